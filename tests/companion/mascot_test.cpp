/*
 * Exercises the desktop companion through its public interface: first the static placement and
 * duration rules, then whole errands, naps, drags and patrols on fake displays. Screen coordinates
 * grow upwards, so a rectangle's y is its bottom edge. A fixture owns the displays, the
 * preferences and the mascot; a test changes the preferences and passes them on with refresh(),
 * then reads the panel, pose and timer state or the recorded callbacks. Time comes from two
 * sources: patrols and the end of a pet follow the Instant given to refresh(), so tests can jump
 * ahead, while walks and waits at a tab run in real time and need the event loop to spin. The
 * second fixture repeats the setup with motion turned on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "companion/CompanionView.h"
#include "companion/CompanionWindow.h"
#include "companion/Mascot.h"
#include "companion/TabReminder.h"
#include "platform/desktop/Accessibility.h"
#include "platform/ui/MediaClock.h"
#include "platform/ui/Mouse.h"
#include "support/FakeScreens.h"

using pim::Instant;
using pim::Mascot;
using pim::Pose;
using pim::Preferences;

namespace {

// One 1440 x 900 display with a 25-point menu bar.
pim::FakeScreens desktop() {
    pim::FakeScreens screens;
    screens.list.push_back({QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)});
    return screens;
}

// Panel size of a medium companion. Many expected values below follow from it: on the 1440-point
// display the rightmost origin is 1440 - 124 = 1316, and the highest is 900 - 127 = 773.
const QSizeF kMedium(124, 127);

// Compares each coordinate within a tolerance, for positions that come out of fractional
// arithmetic or a finished walk.
void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

}  // namespace

// ---- the rules

TEST(MascotRules, DefaultCornerAndClamping) {
    const pim::FakeScreens screens = desktop();
    // The corner is measured for a medium panel: 46 points in from the right edge and 28 up from
    // the bottom of the visible frame, so 1440 - 124 - 46 = 1270 and 25 + 28 = 53.
    EXPECT_EQ(Mascot::defaultCorner(QRectF(0, 25, 1440, 875)), QPointF(1270, 53));
    EXPECT_EQ(Mascot::defaultCorner(QRectF(0, 0, 1024, 768)), QPointF(854, 28));

    struct Case {
        QPointF point;
        QSizeF size;
        QPointF expected;
    };
    pim::FakeScreens two = desktop();
    // Its full frame is 800 high but its visible frame only 780, so the cases can tell which one
    // picks the screen and which one limits the panel.
    two.list.push_back({QRectF(-1200, 0, 1200, 800), QRectF(-1200, 0, 1200, 780)});
    // The origin picks the screen, not the larger overlap: a panel at x -20 covers more of the
    // main display, yet it is pushed left to -124. The full frame does the picking and the visible
    // frame the limiting: y 790 is above the left screen's visible area but still belongs to it,
    // and becomes 780 - 127 = 653. For an oversized panel the right and top limits are applied
    // last, giving 1440 - 2000 = -560 and 900 - 1000 = -100.
    const Case cases[] = {
        {{500, 400}, kMedium, {500, 400}},         // inside: unchanged
        {{1400, 880}, kMedium, {1316, 773}},       // right and top edges
        {{5000, -3000}, kMedium, {1316, 25}},      // off every screen: the main one
        {{-20, 10}, kMedium, {-124, 10}},          // on the left screen: kept wholly on it
        {{-1190, 790}, kMedium, {-1190, 653}},     // the left screen's own top edge
        {{100, 100}, {2000, 1000}, {-560, -100}},  // larger than the screen: right and top win
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mascot::clamp(c.point, c.size, two), c.expected) << c.point.x() << "," << c.point.y();
    }
    const pim::FakeScreens none;
    // With no screen there is nothing to clamp against, so the point comes back unchanged.
    EXPECT_EQ(Mascot::clamp({5000, -3000}, kMedium, none), QPointF(5000, -3000));
}

TEST(MascotRules, ApproachTargetAndDuration) {
    // The panel stands to the lower left of the tab's point: 800 - 0.81 * 124 = 699.56 and 600 -
    // 0.52 * 127 = 533.96.
    expectNear(Mascot::approachTarget({800, 600}, kMedium), {699.56, 533.96});
    // Duration grows with straight-line distance between two limits. 100 points gives the minimum
    // of 0.85 seconds, the 3-4-5 triangle of 500 points gives 500 / 390 = 1.282, and 2000 points
    // is cut to 2.65.
    EXPECT_DOUBLE_EQ(Mascot::approachDuration({0, 0}, {100, 0}), 0.85);
    EXPECT_NEAR(Mascot::approachDuration({0, 0}, {300, 400}), 1.282, 0.001);
    EXPECT_DOUBLE_EQ(Mascot::approachDuration({0, 0}, {0, 2000}), 2.65);
    EXPECT_EQ(Mascot::panelSize(pim::CompanionSize::small), QSizeF(98, 101));
    EXPECT_EQ(Mascot::panelSize(pim::CompanionSize::large), QSizeF(154, 157));
}

TEST(MascotRules, InitialiserPlacesThePanelHiddenAtItsClampedHome) {
    const pim::FakeScreens screens = desktop();
    auto mascot = Mascot::create(std::nullopt, pim::CompanionSize::medium, screens);
    EXPECT_EQ(mascot->home, QPointF(1270, 53));
    EXPECT_EQ(mascot->panel().frame(), QRectF(1270, 53, 124, 127));
    EXPECT_FALSE(mascot->panel().isVisible());
    EXPECT_EQ(mascot->view().pose(), Pose::idle);
    EXPECT_EQ(mascot->view().geometry(), QRect(0, 0, 124, 127));

    // A saved position far off every screen is pulled back at creation, using the small size: the
    // left edge is 0 and the top limit is 900 - 101 = 799.
    auto far = Mascot::create(QPointF(-4000, 9000), pim::CompanionSize::small, screens);
    EXPECT_EQ(far->home, QPointF(0, 799));

    const pim::FakeScreens none;
    auto headless = Mascot::create(std::nullopt, pim::CompanionSize::medium, none);
    // Without a display the default corner is worked out for a 1024 x 768 area, the same result as
    // in the corner rule above.
    EXPECT_EQ(headless->home, QPointF(854, 28));
}

// ---- behaviour, with reduced motion so that walks arrive at once

namespace {

// Holds one medium companion at (1000, 53) and records its move and pet callbacks. Patrol is off
// by default so that refresh() starts no walk unless a test asks for it.
class MascotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The override is shared by the whole process, as is the mouse position, so TearDown has
        // to clear both or later tests would inherit them.
        pim::Accessibility::setReduceMotionOverride(true);
        mascot = Mascot::create(QPointF(1000, 53), pim::CompanionSize::medium, screens);
        mascot->onMove = [this](QPointF p) { moves.push_back(p); };
        mascot->onPet = [this] { ++pets; };
        prefs.patrol = false;
    }
    void TearDown() override {
        mascot.reset();
        pim::Accessibility::setReduceMotionOverride(std::nullopt);
        pim::Mouse::setLocationOverride(std::nullopt);
    }
    // Passing a later `now` makes the companion believe that time has passed, without waiting.
    // Walks already under way are not hurried by it.
    void refresh(bool resting = false, Instant now = Instant::now()) { mascot->update(prefs, resting, now); }
    QPointF origin() const { return mascot->panel().origin(); }
    // The mascot hands out its view as const; the cast lets a test call the view's onPet directly
    // instead of holding a real press.
    pim::CompanionView& view() { return const_cast<pim::CompanionView&>(mascot->view()); }

    // The mouse through the panel's window, as the user would.
    void press(QPointF at) {
        // The override is the pointer's place on the screen and decides how far a drag goes; the
        // point given to QTest is only a spot inside the window. The override must be set before
        // the event is sent, because the handler runs during that call.
        pim::Mouse::setLocationOverride(at);
        QTest::mousePress(mascot->panel().windowHandle(), Qt::LeftButton, {}, QPoint(60, 60));
    }
    // Qt drops a move to the spot of the last one, so each goes one point further.
    void moveTo(QPointF at) {
        pim::Mouse::setLocationOverride(at);
        QTest::mouseMove(mascot->panel().windowHandle(), QPoint(60 + ++mouseMoves, 60));
    }
    void release() {
        // Uses the local spot of the last move, so that the release happens where the pointer
        // already is.
        QTest::mouseRelease(mascot->panel().windowHandle(), Qt::LeftButton, {}, QPoint(60 + mouseMoves, 60));
    }

    // Must be declared before the mascot, since members are destroyed in reverse order and the
    // companion keeps consulting this list. Tests that add or clear displays after creation rely
    // on that.
    pim::FakeScreens screens = desktop();
    std::shared_ptr<Mascot> mascot;
    Preferences prefs;
    std::vector<QPointF> moves;
    int pets = 0;
    int mouseMoves = 0;
};

}  // namespace

TEST_F(MascotTest, RefreshShowsHidesAndAppliesTheLook) {
    prefs.fur = pim::Fur::mist;
    prefs.accessory = pim::Accessory::glasses;
    refresh();
    EXPECT_TRUE(mascot->panel().isVisible());
    EXPECT_EQ(mascot->view().fur(), pim::Fur::mist);
    EXPECT_EQ(mascot->view().accessory(), pim::Accessory::glasses);

    prefs.visible = false;
    refresh();
    EXPECT_FALSE(mascot->panel().isVisible());
    prefs.visible = true;
    refresh();
    EXPECT_TRUE(mascot->panel().isVisible());
}

TEST_F(MascotTest, SizeChangeKeepsTheCentreLineAndReportsTheNewHomeOnce) {
    prefs.companionSize = pim::CompanionSize::large;
    refresh();
    // The middle stays at 1000 + 62 = 1062, so the large panel starts at 1062 - 77 = 985. The
    // bottom edge stays at 53.
    EXPECT_EQ(mascot->home, QPointF(985, 53));
    EXPECT_EQ(mascot->panel().frame(), QRectF(985, 53, 154, 157));
    EXPECT_EQ(mascot->view().size(), QSize(154, 157));
    EXPECT_EQ(mascot->displayedSize(), pim::CompanionSize::large);
    // A second refresh with the same size must not report the home again.
    refresh();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], QPointF(985, 53));

    // Unset means medium.
    prefs.companionSize.reset();
    refresh();
    EXPECT_EQ(mascot->home, QPointF(1000, 53));
    EXPECT_EQ(moves.size(), 2u);

    // Not while travelling: the errand goes on, the new size waits for the walk home.
    mascot->approach({800, 600}, std::nullopt, true, nullptr, [] {});
    prefs.companionSize = pim::CompanionSize::small;
    refresh();
    EXPECT_EQ(mascot->displayedSize(), pim::CompanionSize::medium);
    EXPECT_TRUE(mascot->traveling());
    EXPECT_EQ(mascot->view().pose(), Pose::reach);
    // With reduced motion the companion is home when this returns, so the next refresh may apply
    // the small size: home becomes 1062 - 49 = 1013, which is the third reported move.
    mascot->goHome(true);
    refresh();
    EXPECT_EQ(mascot->displayedSize(), pim::CompanionSize::small);
    EXPECT_EQ(moves.size(), 3u);
}

TEST_F(MascotTest, ApproachWithoutReminderReachesThenFinishesOnce) {
    refresh();
    view().onPet();
    ASSERT_TRUE(mascot->view().petting());
    int finished = 0, reminded = 0;
    const double start = pim::MediaClock::now();
    double finishedAfter = 0;
    mascot->approach(
        {800, 600}, std::nullopt, true, [&] { ++reminded; },
        [&] {
            ++finished;
            finishedAfter = pim::MediaClock::now() - start;
        });
    expectNear(origin(), {699.56, 533.96}, 1e-6);
    EXPECT_EQ(mascot->view().pose(), Pose::reach);
    // Faces right once it has arrived, although the tab lay to its left.
    EXPECT_EQ(mascot->view().face(), 1);
    EXPECT_FALSE(mascot->view().petting());  // an errand ends the pet at once
    EXPECT_TRUE(mascot->traveling());
    EXPECT_TRUE(mascot->panel().ignoresMouseEvents());
    EXPECT_EQ(finished, 0);
    (void)QTest::qWaitFor([&] { return finished > 0; }, 2000);
    EXPECT_EQ(finished, 1);
    EXPECT_GE(finishedAfter, 0.35);  // the reach lasts 0.36 second
    EXPECT_LT(finishedAfter, 1.0);
    EXPECT_EQ(reminded, 0);
    // Waiting for the owner: still travelling, still not taking clicks.
    QTest::qWait(400);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(mascot->traveling());
    EXPECT_TRUE(mascot->panel().ignoresMouseEvents());
    // The errand is still open but has no work pending; only goHome() or a rest ends it from here.
    EXPECT_FALSE(mascot->timerRunning());

    mascot->goHome(true);
    EXPECT_EQ(origin(), mascot->home);
    EXPECT_FALSE(mascot->traveling());
    EXPECT_FALSE(mascot->panel().ignoresMouseEvents());
    EXPECT_EQ(mascot->view().pose(), Pose::idle);
}

TEST_F(MascotTest, ApproachWithReminderStandsBesideTheTabWithTheBubble) {
    refresh();
    int finished = 0, reminded = 0;
    const double start = pim::MediaClock::now();
    double finishedAfter = 0;
    mascot->approach(
        {800, 600}, QString("Still here?"), true, [&] { ++reminded; },
        [&] {
            ++finished;
            finishedAfter = pim::MediaClock::now() - start;
        });
    EXPECT_EQ(mascot->view().pose(), Pose::idle);
    // The reminder callback has already run when approach() returns, because the walk arrives at
    // once. The finish callback comes later, through the event loop.
    EXPECT_EQ(reminded, 1);
    ASSERT_NE(mascot->tabReminder(), nullptr);
    const pim::TabReminder& bubble = *mascot->tabReminder();
    EXPECT_TRUE(bubble.panel().isVisible());
    EXPECT_EQ(bubble.text(), "Still here?");
    // The bubble's own size is put into the expected frame, so the check covers its placement and
    // not the measured size of the text.
    EXPECT_EQ(bubble.panel().frame(),
              pim::TabReminder::frame(bubble.panel().frame().size(), {800, 600}, QRectF(0, 25, 1440, 875)));

    (void)QTest::qWaitFor([&] { return finished > 0; }, 6000);
    EXPECT_EQ(finished, 1);
    EXPECT_GE(finishedAfter, pim::TabReminder::displayTime - 0.05);
    EXPECT_LT(finishedAfter, pim::TabReminder::displayTime + 0.6);
    EXPECT_TRUE(bubble.panel().isVisible());  // until the owner sends it home

    mascot->goHome(true);
    // The reference is still used here, which works because going home hides the bubble and does
    // not destroy it.
    EXPECT_FALSE(bubble.panel().isVisible());
}

TEST_F(MascotTest, HiddenCompanionWalksUnseenUnlessRevealed) {
    prefs.visible = false;
    refresh();
    // The third argument asks for a hidden companion to be revealed. When it is false the errand
    // runs in full, but the panel stays hidden, and refresh() keeps it so.
    mascot->approach({800, 600}, std::nullopt, false, nullptr, [] {});
    EXPECT_FALSE(mascot->panel().isVisible());
    refresh();
    EXPECT_FALSE(mascot->panel().isVisible());

    // Starting another errand before the first has ended replaces it, and this one may bring the
    // panel into view.
    mascot->approach({800, 600}, std::nullopt, true, nullptr, [] {});
    EXPECT_TRUE(mascot->panel().isVisible());
    refresh();  // the reveal outlasts the settings' "hidden"
    EXPECT_TRUE(mascot->panel().isVisible());

    mascot->goHome(false);
    EXPECT_FALSE(mascot->panel().isVisible());
    EXPECT_EQ(origin(), mascot->home);
}

TEST_F(MascotTest, RestingCutsAnApproachShortAndItsCallbackNeverComes) {
    refresh();
    int finished = 0;
    mascot->approach({800, 600}, std::nullopt, true, nullptr, [&] { ++finished; });
    // One refresh with resting set does everything at once: it drops the errand, puts the panel
    // back home and lays the companion down.
    refresh(true);
    EXPECT_EQ(mascot->view().pose(), Pose::nap);
    EXPECT_EQ(origin(), mascot->home);
    EXPECT_EQ(mascot->view().face(), 1);
    EXPECT_FALSE(mascot->traveling());
    // Longer than the 0.36 seconds of the reach, so a callback that survived would have shown
    // itself by now.
    QTest::qWait(600);
    EXPECT_EQ(finished, 0);

    // Resting ended: standing again at the next refresh.
    refresh(false);
    EXPECT_EQ(mascot->view().pose(), Pose::idle);
}

TEST_F(MascotTest, NoPatrolWithReducedMotion) {
    prefs.patrol = true;
    const Instant now = Instant::now();
    for (int i = 0; i < 5; ++i) {
        // Steps of seven seconds exceed the six-second pause between patrols, so reduced motion is
        // the one thing left that holds them back.
        refresh(false, now.adding(i * 7));
        EXPECT_FALSE(mascot->timerRunning());
        EXPECT_EQ(origin(), mascot->home);
    }
}

TEST_F(MascotTest, PetIsIgnoredWhileTravellingAndKeepsANapAsleep) {
    refresh();
    mascot->approach({800, 600}, std::nullopt, true, nullptr, [] {});
    view().onPet();
    EXPECT_EQ(pets, 0);
    EXPECT_FALSE(mascot->view().petting());
    mascot->goHome(true);

    // Asleep, then a real press held long enough.
    refresh(true);
    ASSERT_EQ(mascot->view().pose(), Pose::nap);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mascot->panel().windowHandle()));
    // The moment of the pet is taken inside the callback, because the heart's 1.35 seconds are
    // counted from there and not from the press or the release.
    Instant petAt;
    mascot->onPet = [&] {
        ++pets;
        petAt = Instant::now();
    };
    press({1050, 110});
    QTest::qWait(500);
    (void)QTest::qWaitFor([&] { return pets > 0; }, 2000);
    release();
    // Still one: letting go after the hold does not count as another pet.
    EXPECT_EQ(pets, 1);
    EXPECT_TRUE(mascot->view().petting());
    EXPECT_EQ(mascot->view().pose(), Pose::nap);

    refresh(true, petAt.adding(1.0));  // the heart lasts 1.35 seconds
    EXPECT_TRUE(mascot->view().petting());
    refresh(true, petAt.adding(1.4));
    EXPECT_FALSE(mascot->view().petting());
    EXPECT_EQ(mascot->view().pose(), Pose::nap);
}

TEST_F(MascotTest, DraggingMovesHomeToTheClampedDropPoint) {
    refresh();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mascot->panel().windowHandle()));
    // Grabbed 50 points right of and 57 above the panel's origin. That offset is kept while
    // dragging, so a pointer at (1060, 110) puts the origin at (1010, 53).
    press({1050, 110});
    moveTo({1060, 110});
    EXPECT_TRUE(mascot->dragging());
    EXPECT_EQ(origin(), QPointF(1010, 53));
    refresh();  // a refresh during the drag leaves it alone
    EXPECT_TRUE(mascot->dragging());
    moveTo({1050, 80});  // 30 points down: below the visible frame
    // The panel follows the pointer freely during the drag, even out of the visible frame. Only
    // the drop clamps it, raising y from 23 to 25, and only the clamped point is reported.
    EXPECT_EQ(origin(), QPointF(1000, 23));
    release();
    EXPECT_FALSE(mascot->dragging());
    EXPECT_EQ(mascot->home, QPointF(1000, 25));
    EXPECT_EQ(origin(), QPointF(1000, 25));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], QPointF(1000, 25));
}

TEST_F(MascotTest, ASleepingCompanionStaysAsleepWhileCarried) {
    refresh(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mascot->panel().windowHandle()));
    press({1050, 110});
    moveTo({900, 300});
    EXPECT_EQ(mascot->view().pose(), Pose::nap);
    release();
    // The pointer went 150 left and 190 up, so (1000, 53) becomes (850, 243), which needs no
    // clamping.
    EXPECT_EQ(mascot->home, QPointF(850, 243));
    EXPECT_EQ(mascot->view().pose(), Pose::nap);
    refresh(true);
    EXPECT_EQ(origin(), QPointF(850, 243));
}

TEST_F(MascotTest, RescueMovesHomeToTheMainScreensCorner) {
    mascot->home = QPointF(-5000, 4000);
    mascot->rescue();
    EXPECT_EQ(mascot->home, QPointF(1270, 53));
    EXPECT_EQ(origin(), QPointF(1270, 53));
    ASSERT_EQ(moves.size(), 1u);

    // With no display there is no corner to move to, so the rescue leaves home alone and reports
    // nothing.
    screens.list.clear();
    mascot->home = QPointF(-5000, 4000);
    mascot->rescue();
    EXPECT_EQ(mascot->home, QPointF(-5000, 4000));
    EXPECT_EQ(moves.size(), 1u);
}

TEST_F(MascotTest, GoingHomeToAPointOffEveryScreenClampsItSilently) {
    mascot->home = QPointF(3000, 53);
    mascot->goHome(true);
    EXPECT_EQ(mascot->home, QPointF(1316, 53));
    EXPECT_EQ(origin(), QPointF(1316, 53));
    // Unlike a rescue or a drop, this correction changes home without calling onMove.
    EXPECT_TRUE(moves.empty());
}

// The wait at the tab, with and without the bubble, outlives a companion
// that goes: twins that stay show when each callback was due.
TEST_F(MascotTest, WorkLeftBehindDoesNothingOnceTheCompanionIsGone) {
    struct Errand {
        std::optional<QString> reminder;
        std::shared_ptr<Mascot> gone, twin;
        int goneFinished = 0, goneReminded = 0, twinFinished = 0;
    };
    // Sized once and not grown afterwards, because the callbacks below hold references to its
    // elements.
    std::vector<Errand> errands(2);
    errands[0].reminder = QString("Hi");
    for (Errand& errand : errands) {
        errand.gone = Mascot::create(QPointF(1000, 53), pim::CompanionSize::medium, screens);
        errand.twin = Mascot::create(QPointF(1000, 53), pim::CompanionSize::medium, screens);
        errand.gone->update(prefs, false, Instant::now());
        errand.twin->update(prefs, false, Instant::now());
        errand.twin->approach({800, 600}, errand.reminder, true, nullptr,
                              [&errand] { ++errand.twinFinished; });
        errand.gone->approach(
            {800, 600}, errand.reminder, true, [&errand] { ++errand.goneReminded; },
            [&errand] { ++errand.goneFinished; });
        ASSERT_TRUE(errand.gone->traveling());
        EXPECT_EQ(errand.goneReminded, errand.reminder ? 1 : 0) << "walks arrive at once";
        // Drops the test's own reference while the wait at the tab is still pending. The callback
        // must neither fire nor keep the companion alive.
        errand.gone.reset();
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(errands.begin(), errands.end(),
                               [](const Errand& e) { return e.twinFinished > 0; });
        },
        6000));
    // One more pass of the event loop delivers whatever became due while the twins were finishing.
    QCoreApplication::processEvents();
    for (const Errand& errand : errands) {
        EXPECT_EQ(errand.goneFinished, 0) << (errand.reminder ? "with the bubble" : "without");
        EXPECT_EQ(errand.twinFinished, 1);
    }
}

TEST_F(MascotTest, TheBubbleUsesTheTabsScreenElseThePanels) {
    // A second display to the right; the tab's point lies just past its right edge.
    screens.list.push_back({QRectF(1440, 0, 1000, 800), QRectF(1440, 0, 1000, 780)});
    refresh();
    struct Case {
        QPointF point;
        QRectF bounds;  // the visible frame the bubble is kept in
    };
    const Case cases[] = {
        {{1600, 300}, QRectF(1440, 0, 1000, 780)},  // on the right display
        {{800, 300}, QRectF(0, 25, 1440, 875)},     // on the main display
        {{2450, 300}, QRectF(1440, 0, 1000, 780)},  // off both: the panel stands mostly on the right one
    };
    // Each approach follows the last without going home, so the same companion is sent from one
    // display to the other. For the point at 2450 the approach target starts at x 2349.56, inside
    // the right display that ends at 2440.
    for (const Case& c : cases) {
        int reminded = 0;
        mascot->approach(
            c.point, QString("Hi"), true, [&] { ++reminded; }, [] {});
        ASSERT_NE(mascot->tabReminder(), nullptr);
        const pim::CompanionWindow& bubble = mascot->tabReminder()->panel();
        EXPECT_TRUE(bubble.isVisible());
        EXPECT_EQ(bubble.frame(), pim::TabReminder::frame(bubble.frame().size(), c.point, c.bounds))
            << c.point.x();
        EXPECT_EQ(reminded, 1);
    }

    // No display at all: no bubble, but the owner still hears of the reminder.
    auto bare = Mascot::create(QPointF(1000, 53), pim::CompanionSize::medium, screens);
    // Cleared after creation, so the approach finds no display when it looks for one to hold the
    // bubble.
    screens.list.clear();
    int reminded = 0;
    bare->approach(
        {800, 600}, QString("Hi"), true, [&] { ++reminded; }, [] {});
    EXPECT_EQ(bare->tabReminder(), nullptr);
    EXPECT_EQ(reminded, 1);
    EXPECT_TRUE(bare->timerRunning());  // the wait beside the tab still comes
}

TEST_F(MascotTest, ANappingCompanionOnTheDesktopAnimatesItsZs) {
    refresh(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mascot->panel().windowHandle()));
    // Polled for up to a second, as the animation may start or stop a little after the refresh
    // that causes it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mascot->view().sleepAnimationStart().has_value(); }, 1000));
    prefs.visible = false;
    refresh(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mascot->view().sleepAnimationStart().has_value(); }, 1000));
}

// ---- real walks

namespace {

class MascotWalkTest : public MascotTest {
  protected:
    void SetUp() override {
        // The base setup turns reduced motion on, so it has to run before the override is switched
        // off. The base TearDown clears the override for both fixtures.
        MascotTest::SetUp();
        pim::Accessibility::setReduceMotionOverride(false);
    }
};

}  // namespace

TEST_F(MascotWalkTest, ApproachWalksThereInItsDurationWithAnimatedFrames) {
    refresh();
    const QPointF from = origin();
    const QPointF target = Mascot::approachTarget({800, 600}, kMedium);
    const double duration = Mascot::approachDuration(from, target);
    // The path is about 567 points long, so 567 / 390 gives some 1.45 seconds. A much shorter walk
    // would leave too little time to sample it halfway.
    ASSERT_GT(duration, 1.0);
    int finished = 0;
    bool sawWalkFrame = false;
    double arrivedAfter = -1;
    const double start = pim::MediaClock::now();
    mascot->approach({800, 600}, std::nullopt, true, nullptr, [&] { ++finished; });
    EXPECT_TRUE(mascot->timerRunning());

    QTest::qWait(int(duration * 500));
    const double elapsed = pim::MediaClock::now() - start;
    sawWalkFrame = mascot->view().pose().isWalk();
    EXPECT_EQ(mascot->view().face(), -1);  // the tab lies to the left
    // Linear in time (the bob is vertical), as of the last tick before now.
    const double share = (origin().x() - from.x()) / (target.x() - from.x());
    // The position may lag behind the clock, since it changes only on a tick, but it must not run
    // ahead. The lower bound allows a quarter of a second for a late tick.
    EXPECT_LE(share, elapsed / duration + 0.01);
    EXPECT_GE(share, (elapsed - 0.25) / duration);
    EXPECT_TRUE(sawWalkFrame);

    (void)QTest::qWaitFor([&] { return mascot->view().pose() == Pose::reach; }, 6000);
    arrivedAfter = pim::MediaClock::now() - start;
    EXPECT_GE(arrivedAfter, duration);
    EXPECT_LT(arrivedAfter, duration + 0.5);
    expectNear(origin(), target, 1e-6);
    EXPECT_EQ(mascot->view().face(), 1);
    (void)QTest::qWaitFor([&] { return finished > 0; }, 1500);
    EXPECT_EQ(finished, 1);
}

TEST_F(MascotWalkTest, PatrolGoesRightThenLeftAtMostEverySixSeconds) {
    prefs.patrol = true;
    const Instant now = Instant::now();
    refresh(false, now);
    EXPECT_TRUE(mascot->timerRunning());  // the first patrol goes right
    (void)QTest::qWaitFor([&] { return !mascot->timerRunning(); }, 3000);
    // The first patrol goes 120 points right of home. The second ends at 1000 - 90 = 910, measured
    // from home and not from where the first one stopped.
    expectNear(origin(), {1120, 53}, 1e-6);
    EXPECT_EQ(mascot->view().pose(), Pose::idle);

    refresh(false, now.adding(5.9));
    EXPECT_FALSE(mascot->timerRunning());
    // The six seconds count from the start of the first patrol, in the time given to refresh(), so
    // the real walk in between does not matter.
    refresh(false, now.adding(6.0));
    EXPECT_TRUE(mascot->timerRunning());
    (void)QTest::qWaitFor([&] { return !mascot->timerRunning(); }, 3000);
    expectNear(origin(), {910, 53}, 1e-6);
    EXPECT_EQ(mascot->view().face(), -1);
}

TEST_F(MascotWalkTest, PatrolTurnedOffStopsTheWalkWhereItIs) {
    prefs.patrol = true;
    refresh();
    ASSERT_TRUE(mascot->timerRunning());
    (void)QTest::qWaitFor([&] { return origin().x() > 1010; }, 2000);
    prefs.patrol = false;
    refresh();
    EXPECT_FALSE(mascot->timerRunning());
    EXPECT_EQ(mascot->view().pose(), Pose::idle);
    const QPointF stopped = origin();
    EXPECT_GT(stopped.x(), 1010);
    // Short of the patrol's end at 1120, which shows that the walk was cut off and not merely
    // finished.
    EXPECT_LT(stopped.x(), 1120);
    QTest::qWait(200);
    EXPECT_EQ(origin(), stopped);
}

TEST_F(MascotWalkTest, RestingDuringTheWalkSendsItHomeAsleepWithoutItsCallback) {
    refresh();
    int finished = 0;
    // The target is about 1070 points away, so the walk takes the longest duration, 2.65 seconds,
    // and the rest can begin while it is under way.
    mascot->approach({200, 700}, std::nullopt, true, nullptr, [&] { ++finished; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return mascot->view().pose().isWalk(); }, 2000));
    refresh(true);
    EXPECT_EQ(mascot->view().pose(), Pose::nap);
    EXPECT_EQ(origin(), mascot->home);
    EXPECT_FALSE(mascot->timerRunning());
    QTest::qWait(3000);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(origin(), mascot->home);
}

TEST_F(MascotWalkTest, GoingHomeNearbyDoesNotWalkButPostponesThePatrol) {
    prefs.patrol = true;
    // Four points from home is too near for a walk, yet the call still puts off the next patrol to
    // three seconds after `now`.
    mascot->panel().setOrigin(QPointF(1004, 53));
    const Instant now = Instant::now();
    mascot->goHome(true, now);
    EXPECT_FALSE(mascot->timerRunning());
    EXPECT_FALSE(mascot->traveling());
    refresh(false, now.adding(2.9));
    EXPECT_FALSE(mascot->timerRunning());
    refresh(false, now.adding(3.1));
    EXPECT_TRUE(mascot->timerRunning());
}

TEST_F(MascotWalkTest, GoingHomeFromAfarWalksInAboutOneSecond) {
    refresh();
    // Moving the panel directly starts no errand, so it is goHome() itself that must mark the
    // companion as travelling and stop it from taking clicks.
    mascot->panel().setOrigin(QPointF(600, 400));
    const double start = pim::MediaClock::now();
    mascot->goHome(true);
    EXPECT_TRUE(mascot->traveling());
    EXPECT_TRUE(mascot->panel().ignoresMouseEvents());
    (void)QTest::qWaitFor([&] { return !mascot->traveling(); }, 4000);
    EXPECT_GE(pim::MediaClock::now() - start, 1.1);
    EXPECT_LT(pim::MediaClock::now() - start, 1.7);
    expectNear(origin(), mascot->home, 1e-6);
    EXPECT_FALSE(mascot->panel().ignoresMouseEvents());
}

TEST_F(MascotWalkTest, TheWalkBobsUpAndDownAsItGoes) {
    prefs.patrol = true;
    refresh();  // to (1120, 53) in 1.45 seconds
    ASSERT_TRUE(mascot->timerRunning());
    int samples = 0;
    double highest = 0;
    while (mascot->timerRunning()) {
        QTest::qWait(7);
        const QPointF at = origin();
        if (at.x() <= 1000 || at.x() >= 1120) {
            continue;
        }
        // The share of the walk, and so the time into it, is read off x.
        const double p = (at.x() - 1000) / 120;
        const double t = p * 1.45;
        // The second sine is zero at both ends, so the bob fades in and out and the walk lands
        // exactly on its line. Halfway, at x 1060, t is 0.725 and the bob is 0.8 * -0.971 * 1 =
        // -0.78, so y is about 52.22.
        const double bob = 0.8 * std::sin(std::numbers::pi * t / 0.13) * std::sin(std::numbers::pi * p);
        EXPECT_NEAR(at.y() - 53, bob, 1e-6) << "p " << p;
        highest = std::max(highest, std::abs(at.y() - 53));
        ++samples;
    }
    // Keeps the test from passing when the loop caught no positions, and the next check does the
    // same for a walk that stayed flat.
    EXPECT_GT(samples, 10);
    EXPECT_GT(highest, 0.3);
    EXPECT_EQ(origin(), QPointF(1120, 53));
}

TEST_F(MascotWalkTest, PatrolTargetsAreClampedAndShortOnesAreSkipped) {
    prefs.patrol = true;
    // 4 points from the right edge of the visible frame (1316 for a medium companion).
    mascot->home = QPointF(1312, 53);
    // Assigning home does not move the panel, so both have to be set.
    mascot->panel().setOrigin(mascot->home);
    const Instant now = Instant::now();
    // 1312 + 120 is clamped to 1316, too short a way to walk. The skipped patrol still counts: the
    // next one waits the full six seconds and goes the other way, to 1312 - 90 = 1222.
    refresh(false, now);  // right: clamped to 1316, only 4 points away
    EXPECT_FALSE(mascot->timerRunning());
    EXPECT_EQ(origin(), QPointF(1312, 53));
    refresh(false, now.adding(5.9));
    EXPECT_FALSE(mascot->timerRunning());
    refresh(false, now.adding(6));  // then left, 90 points
    ASSERT_TRUE(mascot->timerRunning());
    (void)QTest::qWaitFor([&] { return !mascot->timerRunning(); }, 3000);
    expectNear(origin(), {1222, 53}, 1e-6);
}

TEST_F(MascotWalkTest, PettingAndDroppingPostponeThePatrol) {
    refresh();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mascot->panel().windowHandle()));
    // Turned on only after the first refresh, which shows the window without starting a walk.
    prefs.patrol = true;
    struct Case {
        const char* name;
        std::function<void()> act;
        double patrolAfter;  // seconds
    };
    const Case cases[] = {
        {"pet", [&] { view().onPet(); }, 1.35 + 2},
        {"drop",
         [&] {
             press({1050, 110});
             moveTo({1070, 110});
             release();
         },
         3},
    };
    for (const Case& c : cases) {
        c.act();
        // Taken just after the action, so slightly later than the moment the companion counts
        // from. The margin of 0.1 second before the deadline absorbs that difference.
        const Instant after = Instant::now();
        refresh(false, after.adding(c.patrolAfter - 0.1));
        EXPECT_FALSE(mascot->timerRunning()) << c.name;
        refresh(false, after.adding(c.patrolAfter + 0.05));
        EXPECT_TRUE(mascot->timerRunning()) << c.name;
        // Ends the patrol just started, so the next case begins with no timer running.
        mascot->stop();
    }
}
