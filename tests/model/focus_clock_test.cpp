/*
 * Pins down the FocusClock state machine and its stored JSON form. A clock runs while it has a
 * deadline: start derives the deadline from the remaining seconds, refresh recomputes the
 * remaining seconds from it, and pause does the same and then clears it. move and reset both stop
 * the clock and drop the task, but only move changes the phase. Time is passed into the calls that
 * need it, so nothing here waits or depends on the system clock.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "JsonKeys.h"
#include "model/FocusClock.h"

namespace pim {
namespace {

using Json = nlohmann::ordered_json;

// The fraction .25 is exact in binary, so adding whole seconds loses nothing and the tests can
// compare with plain equality.
const Instant t{700000000.25};

// The raw value is what goes into stored data, while the two keys are separate strings. Reading a
// raw value is exact: neither the title key "focus" nor the lower-case "enfoque" is accepted.
TEST(FocusPhase, RawValuesAndKeys) {
    EXPECT_EQ(FocusPhase(FocusPhase::focus).rawValue(), "Enfoque");
    EXPECT_EQ(FocusPhase(FocusPhase::rest).rawValue(), "Descanso");
    EXPECT_EQ(FocusPhase(FocusPhase::focus).titleKey(), "focus");
    EXPECT_EQ(FocusPhase(FocusPhase::rest).titleKey(), "rest");
    EXPECT_EQ(FocusPhase(FocusPhase::focus).startKey(), "start-focus");
    EXPECT_EQ(FocusPhase(FocusPhase::rest).startKey(), "start-rest");
    EXPECT_EQ(FocusPhase::fromRawValue("Descanso"), FocusPhase::rest);
    EXPECT_FALSE(FocusPhase::fromRawValue("focus"));
    EXPECT_FALSE(FocusPhase::fromRawValue("enfoque"));
}

TEST(FocusClock, FreshClock) {
    const FocusClock clock(25);
    EXPECT_EQ(clock.phase, FocusPhase::focus);
    EXPECT_EQ(clock.remaining, 1500.0);
    EXPECT_EQ(clock.plannedMinutes, 25);
    EXPECT_FALSE(clock.deadline);
    EXPECT_FALSE(clock.taskDescription);
    EXPECT_FALSE(clock.hasStarted());
}

TEST(FocusClock, StartSetsTheDeadlineAndKeepsOrAppliesTheTask) {
    FocusClock clock(25);
    clock.start(t);
    EXPECT_EQ(clock.deadline, t.adding(1500));
    EXPECT_FALSE(clock.taskDescription);
    EXPECT_TRUE(clock.hasStarted());

    // A running clock ignores start entirely, task included.
    clock.start(t.adding(100), QStringLiteral("other"));
    EXPECT_EQ(clock.deadline, t.adding(1500));
    EXPECT_FALSE(clock.taskDescription);

    // An absent task keeps the one already there.
    FocusClock named(1);
    named.start(t, QStringLiteral("Write"));
    named.pause(t.adding(10));
    named.start(t.adding(20));
    EXPECT_EQ(named.taskDescription, QStringLiteral("Write"));
    EXPECT_EQ(named.deadline, t.adding(70));
}

TEST(FocusClock, AnEmptyTaskCountsAsStarted) {
    FocusClock clock(25);
    clock.start(t, QString(""));
    ASSERT_TRUE(clock.taskDescription);
    EXPECT_TRUE(clock.taskDescription->isEmpty());
    // Pausing at the instant of the start leaves the full 1500 seconds and no deadline, so the
    // task, present though empty, is all that still marks the clock as started.
    clock.pause(t);
    EXPECT_EQ(clock.remaining, 1500.0);
    EXPECT_FALSE(clock.deadline);
    EXPECT_TRUE(clock.hasStarted());
}

TEST(FocusClock, PauseAndRefresh) {
    FocusClock clock(25);
    clock.start(t);
    clock.refresh(t.adding(1480));
    EXPECT_EQ(clock.remaining, 20.0);
    EXPECT_EQ(clock.deadline, t.adding(1500));

    // The deadline passed 500 seconds ago, and the remaining time stops at zero instead of going
    // negative. refresh leaves the deadline in place, so a clock that has run out still counts as
    // running until another call clears it.
    clock.refresh(t.adding(2000));
    EXPECT_EQ(clock.remaining, 0.0);
    EXPECT_TRUE(clock.deadline);

    // 1600 is also past the deadline at 1500, so pause has to limit the result to zero as well.
    clock.pause(t.adding(1600));
    EXPECT_EQ(clock.remaining, 0.0);
    EXPECT_FALSE(clock.deadline);

    // Stopped: pause and refresh change nothing.
    FocusClock stopped(25);
    stopped.remaining = 100;
    stopped.pause(t);
    stopped.refresh(t);
    EXPECT_EQ(stopped.remaining, 100.0);
    EXPECT_FALSE(stopped.deadline);
}

TEST(FocusClock, MoveAndReset) {
    FocusClock clock(25);
    clock.start(t, QStringLiteral("Task"));
    clock.move(FocusPhase::rest, 5);
    EXPECT_EQ(clock.phase, FocusPhase::rest);
    EXPECT_FALSE(clock.deadline);
    EXPECT_FALSE(clock.taskDescription);
    EXPECT_EQ(clock.plannedMinutes, 5);
    EXPECT_EQ(clock.remaining, 300.0);

    // The clock is started again so that reset has a deadline to clear. The phase stays at rest,
    // and 7 minutes become 420 seconds.
    clock.start(t);
    clock.reset(7);
    EXPECT_EQ(clock.phase, FocusPhase::rest);
    EXPECT_FALSE(clock.deadline);
    EXPECT_FALSE(clock.taskDescription);
    EXPECT_EQ(clock.remaining, 420.0);
    EXPECT_FALSE(clock.hasStarted());
}

// With no deadline, a clock counts as started if its remaining time is below the full length or a
// task is present. Even a null QString is a task here, since only the optional's presence matters.
TEST(FocusClock, HasStartedRules) {
    FocusClock clock(1);
    EXPECT_FALSE(clock.hasStarted());
    clock.remaining = 60;
    EXPECT_FALSE(clock.hasStarted());  // paused at full length, no task
    clock.remaining = 59.999;
    EXPECT_TRUE(clock.hasStarted());
    clock.remaining = 60;
    clock.taskDescription = QString();
    EXPECT_TRUE(clock.hasStarted());
}

// The seconds have to be computed in floating point. Multiplied by 60 in 64-bit integers, the
// largest count would wrap to -60 and the smallest to 0, and both sign checks would fail.
TEST(FocusClock, HugeMinuteCountsStayInRange) {
    FocusClock clock(std::numeric_limits<std::int64_t>::max());
    EXPECT_GT(clock.remaining, 0.0);
    EXPECT_FALSE(clock.hasStarted());
    clock.reset(std::numeric_limits<std::int64_t>::min());
    EXPECT_LT(clock.remaining, 0.0);
}

// An absent deadline or task is left out instead of being written as null, and the keys keep a
// fixed order with the deadline second.
TEST(FocusClock, StoredFormKeys) {
    EXPECT_EQ(keysOf(FocusClock(25).toJson()),
              (std::vector<std::string>{"phase", "remaining", "plannedMinutes"}));
    FocusClock running(25);
    running.start(t, QStringLiteral("Read"));
    EXPECT_EQ(keysOf(running.toJson()), (std::vector<std::string>{"phase", "deadline", "remaining",
                                                                  "plannedMinutes", "taskDescription"}));
    const Json j = Json::parse(running.toJson().toStdString());
    EXPECT_EQ(j["phase"], "Enfoque");
    EXPECT_EQ(j["plannedMinutes"], 25);
}

TEST(FocusClock, ADeadlineWrittenAndReadBackComparesEqual) {
    // The comparisons below are exact, so the writer has to give enough digits to restore the same
    // double, for very small, very large and negative values alike.
    for (double seconds : {700000000.123456789, -1.0e-300, 0.1, 1.0 / 3.0, 9.87654321e12, -63114076800.0}) {
        FocusClock clock(25);
        clock.start(Instant{seconds}, QStringLiteral("Ñandú"));
        // Set to a value that does not follow from the deadline, which shows that the stored
        // number is read as it is and not recomputed.
        clock.remaining = 1234.5678901234;
        const auto back = FocusClock::fromJson(clock.toJson());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->deadline, clock.deadline) << seconds;
        EXPECT_EQ(back->remaining, clock.remaining);
        EXPECT_EQ(back->taskDescription, QStringLiteral("Ñandú"));
        EXPECT_EQ(back->phase, FocusPhase::focus);
    }
}

// phase, remaining and plannedMinutes are required. deadline and taskDescription may be missing or
// null, but a wrong type in either refuses the whole clock instead of counting as absent. Key
// order is free and unknown keys are ignored, while a fractional minute count such as 5.5 is
// refused.
TEST(FocusClock, ReadingRules) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"phase":"Descanso","remaining":300,"plannedMinutes":5})", true},
        {R"({"phase":"Enfoque","deadline":null,"remaining":1,"plannedMinutes":5,"taskDescription":null})",
         true},
        {R"({"plannedMinutes":5,"remaining":2.5,"phase":"Enfoque","deadline":12.5,"x":[1]})", true},
        {R"({"phase":"focus","remaining":300,"plannedMinutes":5})", false},
        {R"({"remaining":300,"plannedMinutes":5})", false},
        {R"({"phase":1,"remaining":300,"plannedMinutes":5})", false},
        {R"({"phase":"Enfoque","plannedMinutes":5})", false},
        {R"({"phase":"Enfoque","remaining":"300","plannedMinutes":5})", false},
        {R"({"phase":"Enfoque","remaining":300})", false},
        {R"({"phase":"Enfoque","remaining":300,"plannedMinutes":5.5})", false},
        {R"({"phase":"Enfoque","remaining":300,"plannedMinutes":5,"deadline":"soon"})", false},
        {R"({"phase":"Enfoque","remaining":300,"plannedMinutes":5,"taskDescription":3})", false},
        {R"(["Enfoque",300,5])", false},
    };
    for (const auto& [json, reads] : cases) {
        EXPECT_EQ(FocusClock::fromJson(json).has_value(), reads) << json;
    }
    const auto stopped =
        FocusClock::fromJson(R"({"phase":"Enfoque","deadline":null,"remaining":1,"plannedMinutes":5})");
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->deadline);
    EXPECT_FALSE(stopped->taskDescription);
    EXPECT_EQ(stopped->remaining, 1.0);  // reading does not refresh or reset
}

}  // namespace
}  // namespace pim
