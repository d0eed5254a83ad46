/*
 * Checks when two readings count as the same tab, and where on the screen a tab's close button is
 * estimated to be. Three comparisons of rising strictness are told apart: the same tab, the same
 * tab at the same address, and full equality of the readings. The estimate turns window bounds
 * measured from the top of the screen into a point measured from the bottom, using the first
 * screen of a fake list. No browser or real screen is involved.
 */
#include <gtest/gtest.h>

#include "browser/BrowserTab.h"
#include "support/FakeScreens.h"

namespace pim {
namespace {

Browser chrome() {
    return Browser{"com.google.Chrome", "Google Chrome",
                   QUrl::fromLocalFile("/Applications/Google Chrome.app"), Browser::Automation::chromium};
}

// Window "17" and tab "42" are fixed, so two results differ just in what the test passes in.
BrowserTab tab(const Browser& browser = chrome(), QRectF bounds = QRectF(100, 50, 900, 700), int index = 3,
               int count = 5, QString address = "https://news.example.com/a") {
    return BrowserTab{browser, "17", "42", index, count, std::move(address), bounds};
}

FakeScreens oneScreen(double height = 900) {
    FakeScreens screens;
    screens.list = {Screen{QRectF(0, 0, 1440, height), QRectF(0, 25, 1440, height - 50)}};
    return screens;
}

TEST(BrowserTabTest, MatchingIgnoresWindowGeometryButEqualityDoesNot) {
    const BrowserTab first = tab();
    // Position and count differ as well as the bounds, since dragging tabs or opening new ones
    // does not make it another tab.
    BrowserTab moved = tab(chrome(), QRectF(300, 80, 900, 700), 2, 6);
    EXPECT_TRUE(first.matches(moved));
    EXPECT_TRUE(first.sameTab(moved));
    EXPECT_NE(first, moved);
    EXPECT_EQ(first, tab());

    // Tiny differences that Qt's fuzzy rectangle test would hide still make readings unequal.
    const BrowserTab nudged = tab(chrome(), QRectF(100, 50, 900.0000000001, 700));
    EXPECT_NE(first, nudged);

    // The browser's identifier decides a match; its name and automation family count for equality
    // alone.
    Browser renamed = chrome();
    renamed.name = "Chrome";
    renamed.automation = std::nullopt;
    EXPECT_TRUE(first.matches(tab(renamed)));
    EXPECT_NE(first, tab(renamed));
}

TEST(BrowserTabTest, NavigationKeepsTheTabButNotTheMatch) {
    const BrowserTab before = tab();
    const BrowserTab after = tab(chrome(), QRectF(100, 50, 900, 700), 3, 5, "https://other.example.org/");
    EXPECT_TRUE(before.sameTab(after));
    EXPECT_FALSE(before.matches(after));

    // Just the host's letter case differs, which leads to the same site, yet the addresses are
    // compared as plain text and do not match.
    const BrowserTab upper = tab(chrome(), QRectF(100, 50, 900, 700), 3, 5, "https://NEWS.example.com/a");
    EXPECT_FALSE(before.matches(upper));
    EXPECT_TRUE(before.sameTab(upper));
}

TEST(BrowserTabTest, ReadingsFromTwoBrowsersNeverMatch) {
    Browser brave = chrome();
    brave.id = "com.brave.Browser";
    EXPECT_FALSE(tab().matches(tab(brave)));
    EXPECT_FALSE(tab().sameTab(tab(brave)));

    // Either id alone is enough to tell two tabs apart, even with the same address and browser.
    BrowserTab otherWindow = tab();
    otherWindow.windowID = "18";
    EXPECT_FALSE(tab().sameTab(otherWindow));
    BrowserTab otherTab = tab();
    otherTab.tabID = "43";
    EXPECT_FALSE(tab().sameTab(otherTab));
}

TEST(BrowserTabTest, ClosePointFollowsTheTabStripArithmetic) {
    const FakeScreens screens = oneScreen(900);
    struct Case {
        double width;
        int count;
        int index;
        double expectedXOffset;  // from the window's left edge
    };
    // The slot is (width - 148) / count, kept between 0 and 225, with a count below 1 taken as 1.
    // The offset is 78 + slot * index, less 20 or half the slot, whichever is smaller. For 178 and
    // one tab the slot is 30, so 15 is taken off.
    const Case cases[] = {
        {900, 5, 3, 509.2},             // slot 150.4: 78 + 451.2 - 20
        {120, 4, 1, 78},                // narrower than 148: slot 0
        {120, 4, 4, 78},                //
        {2000, 2, 2, 78 + 450 - 20},    // slot capped at 225
        {300, 0, 1, 78 + 152 - 20},     // a count of 0 counts as 1
        {300, -3, 1, 78 + 152 - 20},    //
        {178, 1, 1, 78 + 30 - 15},      // half a small slot
        {900, 5, 0, 78 - 20},           // index 0
        {900, 5, -1, 78 - 150.4 - 20},  // a negative index stays signed
    };
    for (const Case& c : cases) {
        const QPointF point =
            tab(chrome(), QRectF(100, 50, c.width, 700), c.index, c.count).estimatedClosePoint(screens);
        EXPECT_NEAR(point.x(), 100 + c.expectedXOffset, 1e-9) << c.width << " " << c.count << " " << c.index;
        // The window's top is 50 below the screen's top at 900, and the point lies 19 further
        // down: 831.
        EXPECT_DOUBLE_EQ(point.y(), 900 - 50 - 19);
    }
    EXPECT_DOUBLE_EQ(tab().estimatedClosePoint(screens).x(), 100 + 78 + 150.4 * 3 - 20);
}

TEST(BrowserTabTest, ClosePointHeightDependsOnTheFirstScreenAndTheFamily) {
    Browser safari{"com.apple.Safari", "Safari", QUrl::fromLocalFile("/Applications/Safari.app"),
                   Browser::Automation::safari};
    Browser unscripted = chrome();
    unscripted.automation = std::nullopt;

    FakeScreens screens = oneScreen(900);
    // This screen reaches higher than the first, up to 1000, and must not change the result.
    screens.list.push_back(Screen{QRectF(1440, -200, 1920, 1200), QRectF(1440, -200, 1920, 1200)});
    const double chromiumY = tab().estimatedClosePoint(screens).y();
    EXPECT_DOUBLE_EQ(chromiumY, 831);
    // Safari's point lies 30 lower, 49 below the window's top instead of 19; a browser without a
    // family is treated like Chromium.
    EXPECT_DOUBLE_EQ(tab(safari).estimatedClosePoint(screens).y(), chromiumY - 30);
    EXPECT_DOUBLE_EQ(tab(unscripted).estimatedClosePoint(screens).y(), chromiumY);

    // The first screen's top counts even when its frame does not start at zero.
    screens.list.front().frame = QRectF(0, 100, 1440, 900);
    EXPECT_DOUBLE_EQ(tab().estimatedClosePoint(screens).y(), 1000 - 50 - 19);

    // With no screen the top counts as 0, so the result is negative instead of an error.
    const FakeScreens none;
    EXPECT_DOUBLE_EQ(tab().estimatedClosePoint(none).y(), -50 - 19);
    EXPECT_DOUBLE_EQ(tab(safari).estimatedClosePoint(none).y(), -50 - 49);
}

}  // namespace
}  // namespace pim
