// The operations that move the focus clock.
#include <algorithm>

#include "model/PimModel.h"

namespace pim {

// Returns true when a phase has ended, and false when no deadline is set or the countdown was
// merely refreshed. A deadline equal to `now` already counts as over.
bool PimModel::tick(Instant now) {
    if (!clock_.deadline) {
        return false;
    }
    if (*clock_.deadline > now) {
        FocusClock refreshed = clock_;
        refreshed.refresh(now);
        setClock(refreshed);
        return false;
    }
    if (clock_.phase == FocusPhase::rest) {
        endBreak();
        setBanner(Notice(QStringLiteral("notice-break-end")));
        return true;
    }

    // Copied because startBreak replaces clock_, deadline included. The record carries this time
    // rather than `now`, so a late tick still dates the block by its end and the duplicate check
    // below can match on it.
    const Instant deadline = *clock_.deadline;
    // The same completion seen twice records one block.
    const bool recorded = std::any_of(focusHistory_.begin(), focusHistory_.end(),
                                      [&](const FocusRecord& r) { return r.date == deadline; });
    if (!recorded) {
        std::vector<FocusRecord> history;
        history.reserve(focusHistory_.size() + 1);
        history.push_back(
            FocusRecord{QUuid::createUuid(), deadline, clock_.plannedMinutes, clock_.taskDescription});
        history.insert(history.end(), focusHistory_.begin(), focusHistory_.end());
        setFocusHistory(history);
    }
    store(FocusRecord::listToJson(focusHistory_), QStringLiteral("focusHistory"));

    // The break runs from the moment the block ended.
    startBreak(deadline);
    // A late tick may find the break over as well. With a block due at 10:00 and a break deadline
    // of 10:05, a tick at 10:03 leaves the break running, while one at 10:20 goes on to endBreak
    // and returns to focus.
    if (clock_.deadline && *clock_.deadline > now) {
        FocusClock refreshed = clock_;
        refreshed.refresh(now);
        setClock(refreshed);
        setBanner(Notice(QStringLiteral("notice-block-end")));
        return true;
    }
    endBreak();
    setBanner(Notice(QStringLiteral("notice-break-end")));
    return true;
}

void PimModel::toggleClock(Instant now) {
    if (clock_.deadline) {
        // Ticking first lets a deadline that has already passed complete its phase, with its
        // record and banner, instead of being paused.
        if (tick(now)) {
            return;
        }
        FocusClock paused = clock_;
        paused.pause(now);
        setClock(paused);
        return;
    }
    if (!canStartClock()) {
        return;
    }
    // A task is taken only when a focus block begins; resuming a block or starting a rest passes
    // none. canStartClock has already refused a blank draft, so a task taken here has text.
    const std::optional<QString> task =
        needsTaskDescription() ? std::optional<QString>(taskDraft_.trimmed()) : std::nullopt;
    if (clock_.phase == FocusPhase::focus) {
        setManuallySleeping(false);
    }
    FocusClock started = clock_;
    started.start(now, task);
    setClock(started);
    if (task) {
        setTaskDraft(QString());
    }
}

// Does nothing during a rest, so a running break is not restarted. The draft is cleared only if
// the block had started; text typed for a block still to come survives the break.
void PimModel::startBreak(Instant now) {
    if (clock_.phase == FocusPhase::rest) {
        return;
    }
    if (clock_.hasStarted()) {
        setTaskDraft(QString());
    }
    setManuallySleeping(false);
    FocusClock rest = clock_;
    rest.move(FocusPhase::rest, preferences_.restMinutes);
    rest.start(now, std::nullopt);
    setClock(rest);
}

// Moves to the focus phase without calling start, unlike startBreak, which does both.
void PimModel::endBreak() {
    if (clock_.phase != FocusPhase::rest) {
        return;
    }
    FocusClock focus = clock_;
    focus.move(FocusPhase::focus, preferences_.focusMinutes);
    setClock(focus);
}

// Puts the block's task text back into the draft, where toggleClock looks for the task of a new
// block.
void PimModel::resetClock() {
    if (clock_.taskDescription) {
        setTaskDraft(*clock_.taskDescription);
    }
    FocusClock reset = clock_;
    reset.reset(clock_.phase == FocusPhase::rest ? preferences_.restMinutes : preferences_.focusMinutes);
    setClock(reset);
}

// Ignored during a rest, when companionAsleep is true whatever the manual flag says.
void PimModel::toggleCompanionSleep() {
    if (clock_.phase == FocusPhase::rest) {
        return;
    }
    setManuallySleeping(!manuallySleeping_);
}

}  // namespace pim
