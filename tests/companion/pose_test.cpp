/*
 * Checks Pose as a value type: how elapsed time selects a walk frame, how poses compare, hash and
 * sort, and which drawing numbers each pose yields. The timing tests compare walking() with
 * walk(), so they rely on the equality that a later test pins down. The drawing numbers are
 * written out as literals, so a changed value in Pose has to be changed here too. No state passes
 * between the tests.
 */
#include "companion/Pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace pim {
namespace {

TEST(PoseWalking, PicksTheFrameForTheElapsedTime) {
    // The frame is the number of whole steps modulo 4: 1.0 / 0.13 is about 7.69, so 7 steps, and 7
    // mod 4 gives frame 3. At 0.52 four steps have passed and the cycle is back at 0. A negative
    // time must give frame 0.
    const struct {
        double elapsed;
        int frame;
    } cases[] = {
        {0, 0}, {0.12, 0}, {0.13, 1}, {0.26, 2}, {0.39, 3}, {0.52, 0}, {1.0, 3}, {-1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pose::walking(c.elapsed), Pose::walk(c.frame)) << "at " << c.elapsed;
    }
    EXPECT_DOUBLE_EQ(Pose::stepDuration, 0.13);
    // Far into a long walk the frame still cycles through 0 to 3.
    const Pose late = Pose::walking(1e12);
    // About 7.7e12 steps have passed, more than a 32-bit int holds, so only the range is checked,
    // not the exact frame.
    EXPECT_TRUE(late.isWalk());
    EXPECT_GE(late.frame(), 0);
    EXPECT_LE(late.frame(), 3);
}

TEST(PoseWalking, NonFiniteTimeStartsTheWalk) {
    // Converting NaN or infinity to an integer is undefined in C++, so these need an answer of
    // their own.
    EXPECT_EQ(Pose::walking(std::numeric_limits<double>::quiet_NaN()), Pose::walk(0));
    EXPECT_EQ(Pose::walking(std::numeric_limits<double>::infinity()), Pose::walk(0));
}

TEST(PoseIdentity, CaseAndFrameDecideEqualityAndHashing) {
    EXPECT_EQ(Pose::walk(2), Pose::walk(2));
    EXPECT_NE(Pose::walk(1), Pose::walk(3));
    EXPECT_NE(Pose::idle, Pose::walk(0));
    EXPECT_NE(Pose::reach, Pose::nap);
    const std::unordered_set<Pose> keys{Pose::idle,    Pose::walk(0), Pose::walk(1), Pose::walk(2),
                                        Pose::walk(3), Pose::reach,   Pose::nap,     Pose::walk(2)};
    // Eight poses go in, but walk(2) is there twice and must collapse into one key.
    EXPECT_EQ(keys.size(), 7u);
    // Declaration order: idle, walk, reach, nap.
    EXPECT_LT(Pose::idle, Pose::walk(0));
    // The highest walk frame still sorts before reach: the case outranks the frame.
    EXPECT_LT(Pose::walk(3), Pose::reach);
    EXPECT_LT(Pose::reach, Pose::nap);
}

TEST(PoseRegistration, MatchesTheTable) {
    // Walk frames outside 0 to 3 do not wrap: walk(4) gets scale 1 and no offset, not the values
    // of walk(0).
    const struct {
        Pose pose;
        double scale, x, y;
    } cases[] = {
        {Pose::idle, 1, 0, 0},
        {Pose::reach, 0.964, 0.02, -0.01},
        {Pose::nap, 1, 0, -0.07},
        {Pose::walk(0), 1.11, -0.01, -0.038},
        {Pose::walk(1), 1.11, 0.036, -0.037},
        {Pose::walk(2), 1.11, -0.01, -0.038},
        {Pose::walk(3), 1.11, 0.036, -0.04},
        {Pose::walk(4), 1, 0, 0},
        {Pose::walk(-1), 1, 0, 0},
    };
    for (const auto& c : cases) {
        const Pose::Registration r = c.pose.registration();
        EXPECT_DOUBLE_EQ(r.scale, c.scale) << int(c.pose.kind()) << "/" << c.pose.frame();
        EXPECT_DOUBLE_EQ(r.offset.x(), c.x) << int(c.pose.kind()) << "/" << c.pose.frame();
        EXPECT_DOUBLE_EQ(r.offset.y(), c.y) << int(c.pose.kind()) << "/" << c.pose.frame();
    }
}

TEST(PoseAccessoryPlacement, OddWalkFramesSitFurtherLeft) {
    // About 0.043, so an odd frame's bow sits at x = 0.688 instead of 0.731.
    const double d = 11.0 / 256.0;
    const Pose::AccessoryPlacement even = Pose::walk(0).accessoryPlacement();
    EXPECT_EQ(even.bow, QPointF(0.731, 0.858));
    EXPECT_EQ(even.leftEye, QPointF(0.559, 0.654));
    EXPECT_EQ(even.rightEye, QPointF(0.724, 0.667));
    // Only parity counts here, so frame 5 is shifted too, although it lies outside the walk cycle.
    for (const int n : {1, 3, 5}) {
        const Pose::AccessoryPlacement odd = Pose::walk(n).accessoryPlacement();
        EXPECT_DOUBLE_EQ(odd.bow.x(), 0.731 - d);
        EXPECT_DOUBLE_EQ(odd.leftEye.x(), 0.559 - d);
        EXPECT_DOUBLE_EQ(odd.rightEye.x(), 0.724 - d);
        EXPECT_EQ(odd.bow.y(), even.bow.y());
        EXPECT_EQ(odd.leftEye.y(), even.leftEye.y());
        EXPECT_EQ(odd.rightEye.y(), even.rightEye.y());
    }
    const Pose::AccessoryPlacement two = Pose::walk(2).accessoryPlacement();
    EXPECT_EQ(two.leftEye, even.leftEye);
}

TEST(PoseAccessoryPlacement, StandingPosesAndNap) {
    const Pose::AccessoryPlacement idle = Pose::idle.accessoryPlacement();
    EXPECT_EQ(idle.bow, QPointF(0.731, 0.852));
    EXPECT_EQ(idle.leftEye, QPointF(0.558, 0.634));
    EXPECT_EQ(idle.rightEye, QPointF(0.743, 0.649));
    const Pose::AccessoryPlacement reach = Pose::reach.accessoryPlacement();
    EXPECT_EQ(reach.bow, QPointF(0.735, 0.87));
    EXPECT_EQ(reach.leftEye, QPointF(0.561, 0.649));
    EXPECT_EQ(reach.rightEye, QPointF(0.749, 0.663));
    const Pose::AccessoryPlacement nap = Pose::nap.accessoryPlacement();
    EXPECT_EQ(nap.bow, QPointF(0.161, 0.646));
    // Nap places only the bow; both eye points are the origin.
    EXPECT_EQ(nap.leftEye, QPointF(0, 0));
    EXPECT_EQ(nap.rightEye, QPointF(0, 0));
}

}  // namespace
}  // namespace pim
