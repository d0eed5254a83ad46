/*
 * Puts a companion window partly off the screen and checks that it takes no keyboard focus and
 * that its frame stays exactly where it was set.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "companion/CompanionWindow.h"

using pim::CompanionWindow;

TEST(CompanionWindow, NeverKeyOrMainAndNeverPushedBackOnScreen) {
    CompanionWindow window(QRectF(100, 50, 124, 127));
    EXPECT_FALSE(window.canBecomeKey());
    EXPECT_FALSE(window.canBecomeMain());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(window.focusPolicy(), Qt::NoFocus);

    const QRectF offScreen(-80, -60, 124, 127);
    EXPECT_EQ(window.constrainFrameRect(offScreen), offScreen);
    window.setFrame(offScreen);
    window.orderFrontWithoutActivating();
    // Handling the pending events could still move the window, so the frame is read after them.
    QApplication::processEvents();
    EXPECT_EQ(window.frame(), offScreen);
}
