/*
 * Runs timers on the Qt event loop to check single and repeated firing, and that invalidating or
 * destroying one stops it, even from its own callback. It also checks that the media clock
 * advances in seconds.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <memory>

#include "platform/ui/MediaClock.h"
#include "platform/ui/Timer.h"

using pim::Timer;

TEST(Timer, OnceFiresOnceAfterItsInterval) {
    int fired = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 firedAfter = -1;
    auto timer = Timer::once(0.05, [&] {
        ++fired;
        firedAfter = clock.elapsed();
    });
    EXPECT_TRUE(timer->isValid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 2000));
    // Two more intervals pass, so a wrong second firing would be counted.
    QTest::qWait(100);
    EXPECT_EQ(fired, 1);
    // Leaves 5 ms of slack for a timer that fires slightly early.
    EXPECT_GE(firedAfter, 45);
    EXPECT_FALSE(timer->isValid());
}

TEST(Timer, RepeatsUntilInvalidatedOrDestroyed) {
    int fired = 0;
    auto timer = Timer::repeating(0.01, [&] { ++fired; });
    (void)QTest::qWaitFor([&] { return fired >= 3; }, 1000);
    EXPECT_GE(fired, 3);
    timer->invalidate();
    const int afterInvalidate = fired;
    // Five periods go by, enough for a live timer to show itself.
    QTest::qWait(50);
    EXPECT_EQ(fired, afterInvalidate);

    auto another = Timer::repeating(0.01, [&] { ++fired; });
    another.reset();
    const int afterReset = fired;
    QTest::qWait(50);
    EXPECT_EQ(fired, afterReset);
}

TEST(Timer, MayBeDestroyedFromItsOwnCallback) {
    std::unique_ptr<Timer> timer;
    int fired = 0;
    auto big = std::make_shared<std::vector<int>>(1000, 7);  // a capture that must outlive the call
    // The timer is captured by reference because it is assigned only after this lambda is made.
    // The vector is captured by value, so reading it after the reset shows that the callback
    // outlives its timer.
    timer = Timer::repeating(0.01, [&, big] {
        ++fired;
        timer.reset();
        EXPECT_EQ(big->size(), 1000u);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timer, nullptr);
}

TEST(MediaClock, IsMonotonic) {
    const double a = pim::MediaClock::now();
    QTest::qWait(20);
    const double b = pim::MediaClock::now();
    EXPECT_GE(b - a, 0.015);
}
