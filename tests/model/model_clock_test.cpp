/*
 * Drives the focus clock through starts, pauses, breaks, deadlines and resets, passing every
 * instant in so that no test has to wait. toggleClock takes the task from the draft when it starts
 * a block, and tick completes whatever has passed its deadline: a block leads to a running break,
 * and a break to a stopped block. The tests then check the clock, draft, focus history, companion
 * sleep and counters. Counters are often cleared midway, so the expected numbers cover just the
 * last steps.
 */
#include "ModelFixture.h"

namespace pim {
namespace {

// Base of the instants below. adding() takes seconds, so t.adding(60) is the deadline of a
// one-minute block started at t.
const Instant t{700000000};

class ModelClockTest : public testing::ModelTest {
  protected:
    // A welcomed store with one-minute blocks and breaks, as the self-test uses.
    std::unique_ptr<PimModel> oneMinuteStore() {
        auto model = open(t);
        model->updatePreferences([](Preferences& p) {
            p.focusMinutes = 1;
            p.restMinutes = 1;
        });
        // The clock was opened with the default 25 minutes, and the reset sets it up again from
        // the preferences just written. The counters are cleared last, which hides the writes of
        // this setup from the tests.
        model->resetClock();
        resetCounts();
        return model;
    }
};

TEST_F(ModelClockTest, TickWithoutADeadlineChangesNothing) {
    const auto model = oneMinuteStore();
    EXPECT_FALSE(model->tick(t));
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(defaults->total(), 0);
}

TEST_F(ModelClockTest, TickBeforeTheDeadlineOnlyRefreshes) {
    const auto model = oneMinuteStore();
    model->setTaskDraft("Read");
    model->toggleClock(t);
    resetCounts();
    // A tick short of the deadline returns false and recomputes the time left: 60 - 20.5 = 39.5
    // seconds, which the text rounds up to 00:40. Nothing is written, since the stored deadline
    // already determines the remaining time.
    EXPECT_FALSE(model->tick(t.adding(20.5)));
    EXPECT_EQ(model->clock().remaining, 39.5);
    EXPECT_EQ(model->clockText(), "00:40");
    EXPECT_EQ(defaults->total(), 0);
}

TEST_F(ModelClockTest, CompletingABlockRecordsItAtItsDeadlineAndRunsTheBreak) {
    const auto model = oneMinuteStore();
    model->setTaskDraft("  Revisar el informe \n");
    model->toggleClock(t);
    EXPECT_EQ(model->clock().taskDescription, QStringLiteral("Revisar el informe"));
    EXPECT_TRUE(model->taskDraft().isEmpty());
    resetCounts();

    // The tick comes five seconds late, yet the record is dated to the deadline at 60 and the
    // break runs from there to 120, leaving 120 - 65 = 55 seconds. Counting from the tick instead
    // would let late ticks stretch the cycle.
    EXPECT_TRUE(model->tick(t.adding(65)));
    ASSERT_EQ(model->focusHistory().size(), 1u);
    const FocusRecord& record = model->focusHistory()[0];
    EXPECT_EQ(record.date, t.adding(60));
    EXPECT_EQ(record.minutes, 1);
    EXPECT_EQ(record.taskDescription, QStringLiteral("Revisar el informe"));
    EXPECT_EQ(model->clock().phase, FocusPhase::rest);
    EXPECT_EQ(model->clock().deadline, t.adding(120));
    EXPECT_EQ(model->clock().remaining, 55.0);
    EXPECT_FALSE(model->clock().taskDescription);
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->key(), "notice-block-end");
    EXPECT_TRUE(model->companionAsleep());
    EXPECT_EQ(defaults->writes["focusHistory"], 1);
    EXPECT_EQ(defaults->writes["clock"], 1);
    EXPECT_EQ(FocusRecord::listFromJson(*defaults->data("focusHistory"))->size(), 1u);

    // The break ends at its own deadline into a stopped block of focusMinutes.
    EXPECT_TRUE(model->tick(t.adding(120)));
    EXPECT_EQ(model->clock().phase, FocusPhase::focus);
    EXPECT_FALSE(model->clock().deadline);
    EXPECT_EQ(model->clock().remaining, 60.0);
    EXPECT_EQ(model->banner()->key(), "notice-break-end");
    // The finished block's task is not carried over, so the next block needs a new one.
    EXPECT_TRUE(model->needsTaskDescription());
}

TEST_F(ModelClockTest, ABlockAndItsBreakThatRanOutWhileAsleepCompleteInOneTick) {
    const auto model = oneMinuteStore();
    model->setTaskDraft("First");
    model->toggleClock(t);
    // The completion goes through the break start: it empties the draft of the
    // started block and ends the sleep put on by hand.
    model->setTaskDraft("typed meanwhile");
    model->toggleCompanionSleep();
    // The block ended at 60 and its break at 120, so both are over at 300 and one tick goes
    // through both steps. The banner left standing is the later one, for the end of the break.
    EXPECT_TRUE(model->tick(t.adding(300)));
    EXPECT_TRUE(model->taskDraft().isEmpty());
    EXPECT_FALSE(model->companionAsleep());
    EXPECT_EQ(model->clock().phase, FocusPhase::focus);
    EXPECT_FALSE(model->clock().deadline);
    EXPECT_FALSE(model->clock().taskDescription);
    EXPECT_EQ(model->clock().plannedMinutes, 1);
    EXPECT_EQ(model->banner()->key(), "notice-break-end");
    ASSERT_EQ(model->focusHistory().size(), 1u);
    EXPECT_EQ(model->focusHistory()[0].date, t.adding(60));

    model->setTaskDraft("Second");
    model->toggleClock(t.adding(400));
    EXPECT_TRUE(model->tick(t.adding(1000)));
    ASSERT_EQ(model->focusHistory().size(), 2u);
    // The history is newest first, so the second block moves to index 0.
    EXPECT_EQ(model->focusHistory()[0].taskDescription, QStringLiteral("Second"));
}

TEST_F(ModelClockTest, TickExactlyAtTheDeadlineCompletes) {
    const auto model = oneMinuteStore();
    model->setTaskDraft("x");
    model->toggleClock(t);
    // The deadline itself already counts as passed.
    EXPECT_TRUE(model->tick(t.adding(60)));
    EXPECT_EQ(model->clock().phase, FocusPhase::rest);
}

TEST_F(ModelClockTest, TheSameCompletionSeenTwiceRecordsOneBlockButWritesTheHistoryAgain) {
    const auto model = oneMinuteStore();
    // This record has the date and minutes that the coming completion will have, but another id
    // and no task. The size staying at one shows that these two differences don't make a second
    // record.
    model->setFocusHistory({FocusRecord{QUuid::createUuid(), t.adding(60), 1, std::nullopt}});
    model->setTaskDraft("x");
    model->toggleClock(t);
    resetCounts();
    EXPECT_TRUE(model->tick(t.adding(61)));
    EXPECT_EQ(model->focusHistory().size(), 1u);
    EXPECT_EQ(defaults->writes["focusHistory"], 1);
}

TEST_F(ModelClockTest, ToggleOnARunningClockPastItsDeadlineCompletesInsteadOfPausing) {
    const auto model = oneMinuteStore();
    model->setTaskDraft("x");
    model->toggleClock(t);
    // The toggle first completes the overdue block and then stops there. Going on to pause would
    // leave the new break without a deadline.
    model->toggleClock(t.adding(61));
    EXPECT_EQ(model->clock().phase, FocusPhase::rest);
    EXPECT_TRUE(model->clock().deadline);
    EXPECT_EQ(model->focusHistory().size(), 1u);
}

TEST_F(ModelClockTest, PauseAndResumeKeepTheTask) {
    const auto model = oneMinuteStore();
    model->setTaskDraft("Read");
    model->toggleClock(t);
    // Pausing trades the deadline for a fixed remainder, 60 - 20 = 40 seconds.
    model->toggleClock(t.adding(20));
    EXPECT_FALSE(model->clock().deadline);
    EXPECT_EQ(model->clock().remaining, 40.0);
    EXPECT_EQ(model->clockText(), "00:40");
    EXPECT_FALSE(model->canWatch(t.adding(20)));
    EXPECT_EQ(model->timerActionKey(), "resume-timer");

    model->setTaskDraft("ignored");
    // The new deadline is the resume instant plus the remainder, 24 + 40 = 64, so the four paused
    // seconds are not charged to the block.
    model->toggleClock(t.adding(24));
    EXPECT_EQ(model->clock().deadline, t.adding(64));
    EXPECT_EQ(model->clock().taskDescription, QStringLiteral("Read"));
    EXPECT_EQ(model->taskDraft(), "ignored");  // a resumed block takes no task
}

TEST_F(ModelClockTest, ABlankTaskStartsNothing) {
    const auto model = oneMinuteStore();
    model->setTaskDraft("  \n\t ");
    resetCounts();
    // The draft trims to nothing, so the start is refused, and the typed text stays exactly as it
    // was.
    model->toggleClock(t);
    EXPECT_FALSE(model->clock().deadline);
    EXPECT_EQ(defaults->total(), 0);
    EXPECT_EQ(model->taskDraft(), "  \n\t ");
}

TEST_F(ModelClockTest, StartingABlockWakesTheCompanion) {
    const auto model = oneMinuteStore();
    model->toggleCompanionSleep();
    EXPECT_TRUE(model->companionAsleep());
    model->setTaskDraft("x");
    model->toggleClock(t);
    EXPECT_FALSE(model->companionAsleep());
}

TEST_F(ModelClockTest, StartBreakKeepsTheDraftOfABlockNeverBegun) {
    const auto model = oneMinuteStore();
    model->setTaskDraft("typed");
    model->toggleCompanionSleep();
    // The stopped block has no task yet, so the draft still belongs to a block to come and
    // survives the break.
    model->startBreak(t);
    EXPECT_EQ(model->taskDraft(), "typed");
    EXPECT_EQ(model->clock().phase, FocusPhase::rest);
    EXPECT_EQ(model->clock().deadline, t.adding(60));
    EXPECT_EQ(model->clock().plannedMinutes, 1);
    // Starting another break during one does nothing.
    resetCounts();
    model->startBreak(t.adding(5));
    EXPECT_EQ(model->clock().deadline, t.adding(60));
    EXPECT_EQ(notifications, 0);
    // The break cleared the manual sleep, so the companion wakes when it ends.
    model->endBreak();
    EXPECT_FALSE(model->companionAsleep());
}

TEST_F(ModelClockTest, StartBreakEmptiesTheDraftOfAStartedBlock) {
    const auto model = oneMinuteStore();
    model->setTaskDraft("x");
    model->toggleClock(t);
    model->toggleClock(t.adding(10));  // paused
    model->setTaskDraft("typed later");
    // A paused block counts as begun, so its break empties the draft, even text typed after the
    // pause. The break lasts its full minute from here, 20 + 60 = 80.
    model->startBreak(t.adding(20));
    EXPECT_TRUE(model->taskDraft().isEmpty());
    EXPECT_EQ(model->clock().deadline, t.adding(80));
    EXPECT_FALSE(model->clock().taskDescription);
}

TEST_F(ModelClockTest, EndBreakOnlyDuringABreak) {
    const auto model = oneMinuteStore();
    // A length other than the fixture's one minute shows that the block after the break is built
    // from the current preferences: 30 * 60 = 1800 seconds.
    model->updatePreferences([](Preferences& p) { p.focusMinutes = 30; });
    resetCounts();
    model->endBreak();
    EXPECT_EQ(notifications, 0);
    model->startBreak(t);
    model->setTaskDraft("kept");
    model->endBreak();
    EXPECT_EQ(model->clock().phase, FocusPhase::focus);
    EXPECT_FALSE(model->clock().deadline);
    EXPECT_EQ(model->clock().remaining, 1800.0);
    EXPECT_EQ(model->taskDraft(), "kept");
}

TEST_F(ModelClockTest, ResetReturnsTheTaskToTheDraft) {
    const auto model = oneMinuteStore();
    model->setTaskDraft("Write");
    model->toggleClock(t);
    model->resetClock();
    EXPECT_FALSE(model->clock().deadline);
    EXPECT_FALSE(model->clock().taskDescription);
    EXPECT_EQ(model->clock().remaining, 60.0);
    EXPECT_EQ(model->taskDraft(), "Write");

    model->updatePreferences([](Preferences& p) { p.restMinutes = 7; });
    model->startBreak(t);
    // Resetting a break keeps the rest phase and stops it at full length, 7 * 60 = 420 seconds.
    // endBreak is what leads back to a block.
    model->resetClock();
    EXPECT_EQ(model->clock().phase, FocusPhase::rest);
    EXPECT_FALSE(model->clock().deadline);
    EXPECT_EQ(model->clock().remaining, 420.0);
    // A clock without a task leaves the draft alone, and a break takes no task.
    EXPECT_EQ(model->taskDraft(), "Write");
    model->toggleClock(t.adding(10));
    EXPECT_EQ(model->clock().deadline, t.adding(430));
    EXPECT_FALSE(model->clock().taskDescription);
    EXPECT_EQ(model->taskDraft(), "Write");
}

TEST_F(ModelClockTest, CompanionSleepLeavesTheClockAloneAndIsIgnoredDuringBreaks) {
    const auto model = oneMinuteStore();
    model->setTaskDraft("x");
    model->toggleClock(t);
    resetCounts();
    // Manual sleep suspends watching while the block runs on. It is transient, so it notifies
    // without a write.
    model->toggleCompanionSleep();
    EXPECT_EQ(model->clock().deadline, t.adding(60));
    EXPECT_EQ(defaults->total(), 0);
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(model->canWatch(t.adding(1)));
    model->toggleCompanionSleep();
    EXPECT_TRUE(model->canWatch(t.adding(1)));

    model->startBreak(t.adding(2));
    resetCounts();
    // A break keeps the companion asleep by itself, so the toggle is dropped without a
    // notification.
    model->toggleCompanionSleep();
    EXPECT_EQ(notifications, 0);
}

}  // namespace
}  // namespace pim
