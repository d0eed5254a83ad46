#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/Screens.h"

namespace pim {
namespace {

TEST(ScreensTest, ConvertsQtGeometryToTheUpwardConvention) {
    const QRectF primary(0, 0, 1440, 900);
    // A window 100 from the top of the primary screen.
    EXPECT_EQ(Screens::fromQt(QRectF(10, 100, 200, 300), primary), QRectF(10, 500, 200, 300));
    // A screen to the right whose top lies above the primary's.
    EXPECT_EQ(Screens::fromQt(QRectF(1440, -300, 1920, 1200), primary), QRectF(1440, 0, 1920, 1200));
    // A screen below the primary one has negative y.
    EXPECT_EQ(Screens::fromQt(QRectF(0, 900, 1440, 900), primary), QRectF(0, -900, 1440, 900));
    // A primary screen not at Qt's origin still puts the origin at its lower left.
    EXPECT_EQ(Screens::fromQt(QRectF(100, 50, 800, 600), QRectF(100, 50, 800, 600)), QRectF(0, 0, 800, 600));
    EXPECT_EQ(Screens::fromQt(QPointF(10, 100), primary), QPointF(10, 800));

    for (const QRectF& rect : {QRectF(10, 100, 200, 300), QRectF(-50, 1000, 20, 20)}) {
        const QRectF other(200, -40, 1024, 768);
        EXPECT_EQ(Screens::toQt(Screens::fromQt(rect, other), other), rect);
        EXPECT_EQ(Screens::toQt(Screens::fromQt(rect.topLeft(), other), other), rect.topLeft());
    }
}

TEST(ScreensTest, ListsQtScreensWithThePrimaryFirst) {
    const std::vector<Screen> screens = Screens::shared().screens();
    ASSERT_EQ(screens.size(), size_t(QGuiApplication::screens().size()));
    ASSERT_FALSE(screens.empty());
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(screens.front().frame, QRectF(0, 0, primary.width(), primary.height()));
    EXPECT_TRUE(screens.front().frame.contains(screens.front().visibleFrame));
    ASSERT_TRUE(Screens::shared().mainScreen().has_value());
    EXPECT_EQ(*Screens::shared().mainScreen(), screens.front());
}

}  // namespace
}  // namespace pim
