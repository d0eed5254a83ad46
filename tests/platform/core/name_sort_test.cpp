/*
 * Checks the order used for names shown to people: numbers count by value and case matters last,
 * yet two different names never tie. The sort helper is tested on top of that comparison.
 */
#include <gtest/gtest.h>

#include "platform/core/NameSort.h"

namespace pim {
namespace {

TEST(NameSortTest, ComparesNumbersByValueAndIgnoresCase) {
    // Character by character "10" would come before "2", since "1" is less than "2".
    EXPECT_LT(localizedStandardCompare("Browser 2", "Browser 10"), 0);
    EXPECT_GT(localizedStandardCompare("Browser 10", "browser 9"), 0);
    EXPECT_LT(localizedStandardCompare("alpha", "Beta"), 0);
}

// Different names never tie: case and width only decide when nothing else does.
TEST(NameSortTest, DifferentNamesNeverCompareEqual) {
    // Each pair is in ascending order: capitals before small letters, and the ordinary 2 before
    // its full-width form. Both directions are checked below.
    const std::vector<std::pair<QString, QString>> ordered{
        {"Twin", "twin"},
        {"Firefox", "firefox"},
        {"Web 2", QString::fromUtf8("Web \uFF12")},
        {"WEB", "Web"},
    };
    for (const auto& [first, second] : ordered) {
        EXPECT_LT(localizedStandardCompare(first, second), 0) << first.toStdString();
        EXPECT_GT(localizedStandardCompare(second, first), 0) << first.toStdString();
    }
    EXPECT_EQ(localizedStandardCompare("Twin", "Twin"), 0);
    // The extra letter outweighs case: "twin" comes first although a capital T would win a tie.
    EXPECT_LT(localizedStandardCompare("twin", "Twins"), 0);
}

TEST(NameSortTest, StableSortKeepsTheOrderOfIdenticalNames) {
    struct Item {
        QString name;
        int order;
    };
    std::vector<Item> items{{"Zed", 0}, {"Web 10", 1}, {"web", 2}, {"Web 9", 3},
                            {"WEB", 4}, {"Arc", 5},    {"Web", 6}, {"web", 7}};
    stableSortByName(items, [](const Item& item) { return item.name; });
    std::vector<int> order;
    for (const Item& item : items) {
        order.push_back(item.order);
    }
    // Arc comes first, then WEB, Web and the two identical "web" in their old order 2, 7, then Web
    // 9 before Web 10, and Zed.
    EXPECT_EQ(order, (std::vector<int>{5, 4, 6, 2, 7, 3, 1, 0}));
}

}  // namespace
}  // namespace pim
