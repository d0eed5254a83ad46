/*
 * Checks that names compare with digit runs taken as numbers and with case ignored, and that
 * sorting by name leaves equal names in input order.
 */
#include <gtest/gtest.h>

#include "platform/NameSort.h"

namespace pim {
namespace {

TEST(NameSortTest, ComparesNumbersByValueAndIgnoresCase) {
    EXPECT_LT(localizedStandardCompare("Browser 2", "Browser 10"), 0);
    EXPECT_GT(localizedStandardCompare("Browser 10", "browser 9"), 0);
    EXPECT_LT(localizedStandardCompare("alpha", "Beta"), 0);
    EXPECT_EQ(localizedStandardCompare("Firefox", "firefox"), 0);
}

TEST(NameSortTest, StableSortKeepsTheOrderOfEqualNames) {
    struct Item {
        QString name;
        int order;
    };
    std::vector<Item> items{{"Zed", 0}, {"Web 10", 1}, {"web", 2}, {"Web 9", 3},
                            {"WEB", 4}, {"Arc", 5},    {"Web", 6}};
    stableSortByName(items, [](const Item& item) { return item.name; });
    std::vector<int> order;
    for (const Item& item : items) {
        order.push_back(item.order);
    }
    // "web", "WEB" and "Web" compare equal, so they stay as 2, 4, 6; "Web 9" (3) then goes before
    // "Web 10" (1).
    EXPECT_EQ(order, (std::vector<int>{5, 2, 4, 6, 3, 1, 0}));
}

}  // namespace
}  // namespace pim
