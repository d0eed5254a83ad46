/*
 * Checks the title, image and tooltip of a status item and what a click does. The tooltip is built
 * from the accessible name and the title, while the title itself stays as it was set.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTimer>

#include "platform/ui/StatusItem.h"

namespace pim {
namespace {

TEST(StatusItem, TitleAndImageAreKept) {
    StatusItem item;
    item.setTitle(" Pim \u00B7 break");
    EXPECT_EQ(item.title(), " Pim \u00B7 break");
    QImage image(19, 19, QImage::Format_ARGB32);
    image.fill(Qt::red);
    item.setImage(image);
    EXPECT_EQ(item.image().size(), QSize(19, 19));
    item.setImage(QImage());
    EXPECT_TRUE(item.image().isNull());
}

// The tray reads its tooltip out, so the accessible name leads every title.
TEST(StatusItem, TheAccessibleNameLeadsTheToolTip) {
    StatusItem item;
    item.setTitle(" 24:59");
    EXPECT_EQ(item.toolTip(), "24:59") << "no name given";
    item.setAccessibleName("Pim");
    // The name is put in front only where the title does not already begin with it, so " Pim"
    // gives "Pim" and not the name twice. An empty title leaves the name alone, without a
    // separator.
    const std::pair<QString, QString> cases[] = {
        {" 24:59", "Pim \u00B7 24:59"},
        {" Pim", "Pim"},
        {" Pim \u00B7 video.example", "Pim \u00B7 video.example"},
        {"", "Pim"},
    };
    for (const auto& [title, tip] : cases) {
        item.setTitle(title);
        EXPECT_EQ(item.toolTip(), tip) << qPrintable(title);
        EXPECT_EQ(item.title(), title);
    }
}

TEST(StatusItem, ClickRunsTheActionElseShowsTheMenu) {
    StatusItem item;
    item.click();  // neither action nor menu: nothing happens

    QMenu menu;
    menu.addAction("one");
    bool shown = false;
    // Runs inside the blocking click below, and closing the menu is what lets that click return.
    QTimer::singleShot(50, [&] {
        shown = menu.isVisible();
        menu.close();
    });
    item.setMenu(&menu);
    item.click();  // returns once the menu has closed
    EXPECT_TRUE(shown);

    int clicks = 0;
    // The menu is still set here, so this shows that the action wins.
    item.setAction([&] { ++clicks; });
    item.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(menu.isVisible());
}

}  // namespace
}  // namespace pim
