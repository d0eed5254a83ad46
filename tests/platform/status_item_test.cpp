/*
 * Checks that a status item hands back its title and image, and that a click runs the action if
 * there is one and otherwise opens the menu.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTimer>

#include "platform/StatusItem.h"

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

TEST(StatusItem, ClickRunsTheActionElseShowsTheMenu) {
    StatusItem item;
    item.click();  // neither action nor menu: nothing happens

    QMenu menu;
    menu.addAction("one");
    bool shown = false;
    // Queued before the click because that click blocks while the menu is open; without this close
    // the test would hang.
    QTimer::singleShot(50, [&] {
        shown = menu.isVisible();
        menu.close();
    });
    item.setMenu(&menu);
    item.click();  // returns once the menu has closed
    EXPECT_TRUE(shown);

    int clicks = 0;
    item.setAction([&] { ++clicks; });
    item.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(menu.isVisible());
}

}  // namespace
}  // namespace pim
