#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include "companion/CompanionWindow.h"
#include "companion/TabReminder.h"

using pim::TabReminder;

TEST(TabReminderPlacement, KeepsTheBubbleBesideThePointAndOnScreen) {
    struct Case {
        QSizeF size;
        QPointF point;
        QRectF bounds;
        QPointF origin;
    };
    const QRectF leftScreen(-1200, 25, 1200, 760);
    const Case cases[] = {
        // No room on the right, so left of the point; below it.
        {{235, 35}, {-6, 778}, leftScreen, {-253, 731}},
        // Right of the point; no room below, so above it.
        {{235, 35}, {-1197, 29}, leftScreen, {-1185, 41}},
        // Plenty of room: right and below.
        {{50, 20}, {100, 400}, QRectF(0, 0, 1000, 800), {112, 368}},
        // Wider and taller than the rectangle: the left and bottom edges win.
        {{1300, 900}, {-600, 400}, leftScreen, {-1200, 25}},
        // A point above the rectangle: pulled down under its top edge.
        {{50, 20}, {100, 850}, QRectF(0, 0, 1000, 800), {112, 780}},
    };
    for (const Case& c : cases) {
        const QRectF frame = TabReminder::frame(c.size, c.point, c.bounds);
        EXPECT_DOUBLE_EQ(frame.x(), c.origin.x()) << c.point.x() << "," << c.point.y();
        EXPECT_DOUBLE_EQ(frame.y(), c.origin.y()) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(frame.size(), c.size);
    }
    // The first two cases fit inside the screen.
    EXPECT_TRUE(leftScreen.contains(TabReminder::frame({235, 35}, {-6, 778}, leftScreen)));
    EXPECT_TRUE(leftScreen.contains(TabReminder::frame({235, 35}, {-1197, 29}, leftScreen)));
}

TEST(TabReminder, ShowsBesideThePointWithoutTakingClicksOrFocus) {
    TabReminder reminder;
    EXPECT_FALSE(reminder.panel().isVisible());

    const QRectF bounds(0, 0, 800, 700);
    reminder.show("Back to work?", QPointF(300, 400), bounds);
    QApplication::processEvents();
    const pim::CompanionWindow& panel = reminder.panel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(reminder.text(), "Back to work?");
    const QRectF frame = panel.frame();
    // The label's size plus 13 points each side and 8 above and below.
    const QLabel* label = panel.contentView()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Back to work?");
    EXPECT_EQ(label->pos(), QPoint(13, 8));
    EXPECT_GT(label->width(), 0);
    EXPECT_EQ(frame.size(), QSizeF(label->width() + 26, label->height() + 16));
    EXPECT_EQ(frame, TabReminder::frame(frame.size(), QPointF(300, 400), bounds));
    EXPECT_DOUBLE_EQ(frame.x(), 312);
    EXPECT_TRUE(panel.ignoresMouseEvents());
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));

    // Showing again only replaces the text and the frame.
    reminder.show("A much longer reminder than before", QPointF(300, 400), bounds);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_GT(panel.frame().width(), frame.width());

    reminder.dismiss();
    EXPECT_FALSE(panel.isVisible());
}

TEST(TabReminder, EmptyTextGivesABubbleOfMarginsOnly) {
    TabReminder reminder;
    reminder.show("", QPointF(300, 400), QRectF(0, 0, 800, 700));
    EXPECT_EQ(reminder.panel().frame().width(), 26);
    EXPECT_GT(reminder.panel().frame().height(), 16);
}
