#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>

#include "platform/Accessibility.h"
#include "platform/Mouse.h"
#include "platform/Panel.h"

TEST(Accessibility, ReduceMotionCanBeForcedAndReleased) {
    pim::Accessibility::setReduceMotionOverride(true);
    EXPECT_TRUE(pim::Accessibility::reduceMotion());
    pim::Accessibility::setReduceMotionOverride(false);
    EXPECT_FALSE(pim::Accessibility::reduceMotion());
    pim::Accessibility::setReduceMotionOverride(std::nullopt);
    // The desktop's answer, whatever it is, comes back without blocking twice.
    const bool first = pim::Accessibility::reduceMotion();
    EXPECT_EQ(pim::Accessibility::reduceMotion(), first);
}

TEST(Mouse, LocationIsInUpwardScreenCoordinates) {
    QCursor::setPos(120, 130);
    const double height = pim::Panel::primaryGeometry().height();
    EXPECT_EQ(pim::Mouse::location(), QPointF(120, height - 130));
    pim::Mouse::setLocationOverride(QPointF(4.1, 2.5));
    EXPECT_EQ(pim::Mouse::location(), QPointF(4.1, 2.5));
    pim::Mouse::setLocationOverride(std::nullopt);
    EXPECT_EQ(pim::Mouse::location(), QPointF(120, height - 130));
}
