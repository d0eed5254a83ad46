#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include "platform/ui/Panel.h"

using pim::Panel;

namespace {

// The offscreen platform has one screen; its height turns y up into y down.
double primaryHeight() {
    return Panel::primaryGeometry().height();
}

}  // namespace

TEST(Panel, FloatsWithoutFocusOrActivation) {
    Panel panel(QRectF(10, 20, 50, 60));
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));

    panel.orderFrontWithoutActivating();
    QApplication::processEvents();
    EXPECT_TRUE(panel.isVisible());
    // (The offscreen platform activates every window it shows, so activation
    // itself is left to the flags above and to a real display.)
    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());
}

TEST(Panel, FrameIsInUpwardScreenCoordinatesAndKeptExactly) {
    Panel panel(QRectF(10.25, 20.5, 50, 60));
    // Lower-left origin, y up; Qt's top edge is the primary height minus the top.
    EXPECT_EQ(panel.geometry(), QRect(10, int(primaryHeight()) - 80, 50, 60));  // 719.5 rounds to 720
    EXPECT_EQ(panel.frame(), QRectF(10.25, 20.5, 50, 60));
    EXPECT_EQ(panel.origin(), QPointF(10.25, 20.5));

    // Partly off screen stays exactly where it was put.
    panel.setOrigin(QPointF(-30, -40));
    panel.orderFrontWithoutActivating();
    QApplication::processEvents();
    EXPECT_EQ(panel.frame(), QRectF(-30, -40, 50, 60));
    EXPECT_EQ(panel.geometry().topLeft(), QPoint(-30, int(primaryHeight()) - 20));

    // Moved by someone else: the frame follows the real window.
    panel.move(100, int(primaryHeight()) - 160);
    EXPECT_EQ(panel.frame(), QRectF(100, 100, 50, 60));
}

TEST(Panel, OriginOfPlainWindowsUsesTheSameConvention) {
    QWidget window;
    window.setGeometry(40, 50, 30, 20);
    EXPECT_EQ(Panel::originOf(&window), QPointF(40, primaryHeight() - 70));
    Panel::setOriginOf(&window, QPointF(5, 6));
    EXPECT_EQ(window.geometry(), QRect(5, int(primaryHeight()) - 26, 30, 20));
}

TEST(Panel, ContentViewFillsThePanel) {
    Panel panel(QRectF(0, 0, 80, 90));
    auto* view = new QWidget;
    panel.setContentView(view);
    EXPECT_EQ(view->parentWidget(), &panel);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 80, 90));
    panel.setFrame(QRectF(0, 0, 120, 130), true);
    panel.orderFrontWithoutActivating();
    QApplication::processEvents();
    EXPECT_EQ(view->geometry(), QRect(0, 0, 120, 130));
}

TEST(Panel, IgnoringTheMouseLetsClicksThroughWithoutRecreatingTheWindow) {
    Panel panel(QRectF(0, 0, 40, 40));
    panel.orderFrontWithoutActivating();
    QApplication::processEvents();
    QWindow* native = panel.windowHandle();
    ASSERT_NE(native, nullptr);

    panel.setIgnoresMouseEvents(true);
    EXPECT_TRUE(panel.ignoresMouseEvents());
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(native->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(panel.windowHandle(), native);
    EXPECT_TRUE(panel.isVisible());

    panel.setIgnoresMouseEvents(false);
    EXPECT_FALSE(panel.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(native->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(panel.isVisible());
}
