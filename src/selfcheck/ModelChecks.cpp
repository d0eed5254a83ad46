// Checks 1 to 26: texts, the reminder's placement, the artwork, and the focus
// clock, breaks and manual sleep with protection, on the store's own operations.
#include "companion/Art.h"
#include "companion/TabReminder.h"
#include "model/Domain.h"
#include "model/FocusRecord.h"
#include "selfcheck/Check.h"
#include "selfcheck/SelfTestRun.h"

namespace pim {

// Needs a store with untouched preferences, because the first check expects the default language.
// The Spanish text is asked of a Language value directly, so the model's own language stays
// English for the later groups.
void SelfTestRun::languageAndArtChecks() {
    PimModel& model = *first;
    check(model.language() == Language::english && model.text("settings") == "Settings",
          "English as the default language");
    check(model.text("tab-reminder") == "Remember to close this tab." &&
              Language(Language::spanish).text("tab-reminder") ==
                  QString::fromUtf8("Recuerda cerrar esta pestaña."),
          "the tab reminder follows the selected language");

    // The display lies to the left of the origin and spans x from -1200 to 0 and y from 25 to 785.
    // The points sit by its lower right and upper left corners, so a 235 by 35 frame must be moved
    // inwards to fit, with negative coordinates handled correctly.
    const QRectF display(-1200, 25, 1200, 760);
    for (const QPointF& point : {QPointF(-6, 778), QPointF(-1197, 29)}) {
        check(display.contains(TabReminder::frame(QSizeF(235, 35), point, display)),
              "the reminder fits near the edge of the display");
    }
    check(Art::shared().hasRestAndWalk(), "four walking frames and sleeping bed bundled");
}

// Walks one model through manual sleep and then a break; each check relies on the state the
// previous step left. The calls must keep their order, since the same toggle wakes Pim in focus
// but does nothing in a break.
void SelfTestRun::sleepAndBreakChecks() {
    PimModel& model = *first;
    check(!model.companionAsleep() && !model.canWatch(now),
          "Pim is awake and protection waits for the first focus block");

    model.toggleCompanionSleep();
    check(model.companionAsleep() && model.clock().phase == FocusPhase::focus && !model.clock().deadline,
          "the sleep button sends Pim to bed during focus");

    model.toggleCompanionSleep();
    check(!model.companionAsleep(), "the wake button wakes Pim");

    model.startBreak(now);
    check(model.companionAsleep() && model.clock().deadline && !model.canWatch(now),
          "one action starts the break, sends Pim to sleep, and pauses protection");

    model.toggleCompanionSleep();  // no effect in a break
    check(model.companionAsleep() && model.clock().phase == FocusPhase::rest,
          "Pim stays asleep throughout the break");

    // Pausing clears the deadline but keeps the break, so Pim must still be asleep.
    model.toggleClock(at(10));
    check(model.companionAsleep() && !model.clock().deadline && !model.canWatch(now),
          "pausing the break still leaves tabs alone");

    model.endBreak();
    check(!model.companionAsleep() && model.needsTaskDescription() && !model.canWatch(now),
          "ending the break wakes Pim and waits for a new task");
}

// Uses the first built-in domain in place of a fixed one, so the list may change without breaking
// these checks.
void SelfTestRun::domainChecks() {
    const QStringList& blocked = first->preferences().domains;
    const QString photos = builtInDomains().at(0);
    check(Domain::match("https://www." + photos + "/p/123", blocked) == photos,
          "coincidencia por dominio y subdominio");
    // Two near misses in one address: the host merely ends with the blocked name, without a dot
    // before it, and the real name appears only in the query.
    check(!Domain::match("https://not" + photos + "/?domain=" + photos, blocked),
          QString::fromUtf8("dominios parecidos y parámetros excluidos"));
    check(Domain::normalize("  https://WWW.reddit.com/r/panama ") == QString("reddit.com"),
          QString::fromUtf8("normalización del dominio"));
}

// Follows one timeline given as seconds after the run's start: focus starts at 0, pauses at 20,
// resumes at 24 and is due at 64. Its break ends at 124, and a second block starts at 125.
// Changing one offset shifts the expectations after it.
void SelfTestRun::focusBlockChecks() {
    PimModel& model = *first;
    model.updatePreferences([](Preferences& p) { p.focusMinutes = 1; });
    model.updatePreferences([](Preferences& p) { p.restMinutes = 1; });
    model.resetClock();
    // A draft of blanks counts as empty, so the toggle must leave the clock without a deadline.
    model.setTaskDraft("  \n");
    model.toggleClock(now);
    check(!model.canStartClock() && !model.clock().deadline, "a new focus block requires a nonempty task");

    model.setTaskDraft("  Revisar el informe ");
    model.toggleClock(now);
    check(model.canWatch(now) && model.clock().taskDescription == QString("Revisar el informe") &&
              !model.companionAsleep(),
          "starting a named focus block enables protection");

    model.toggleCompanionSleep();
    check(!model.canWatch(now) && model.clock().deadline,
          "manual sleep suspends protection while the focus clock keeps running");

    model.toggleCompanionSleep();
    check(model.canWatch(now), "waking Pim restores protection in a running focus block");

    // Twenty of the sixty seconds are used up, which leaves 00:40.
    model.toggleClock(at(20));
    check(model.clockText() == "00:40" && !model.canWatch(at(20)), "pausing focus pauses protection");

    model.toggleClock(at(24));
    // A second model over the same suite sees only what the first one stored.
    second = std::make_unique<PimModel>(defaults);
    check(second->clock().deadline == model.clock().deadline && second->clock().plannedMinutes == 1 &&
              second->clock().taskDescription == QString("Revisar el informe"),
          "the running timer and its task survive reopening");

    // The 40 seconds left at 24 run out at 64. No tick has happened yet, so canWatch() has to
    // compare the deadline with the time it is given.
    check(!model.canWatch(at(64)), "the deadline stops protection even before the next timer update");

    check(model.tick(at(65)), QString::fromUtf8("finalización por hora aunque el equipo esté suspendido"));

    // The remaining 00:59 at second 65 shows that the break counts from the focus deadline at 64,
    // not from the late tick.
    check(model.clock().phase == FocusPhase::rest && model.companionAsleep() &&
              model.clockText() == "00:59" && !model.focusHistory().empty() &&
              model.focusHistory().front().minutes == 1 &&
              model.focusHistory().front().taskDescription == QString("Revisar el informe"),
          "completing focus saves its task and starts the break with Pim asleep");

    check(model.tick(at(124)) && !model.clock().deadline && model.needsTaskDescription() &&
              model.taskDraft().isEmpty() && !model.companionAsleep(),
          "the next focus block waits for a new task after the break");

    model.setTaskDraft("Redactar el resumen");
    model.toggleClock(at(125));
    // Focus ends at 185 and its break at 245, so a single tick at 300 must pass through both,
    // record the block and stop before starting a third phase.
    check(model.tick(at(300)) && model.focusHistory().size() == 2 &&
              model.clock().phase == FocusPhase::focus && !model.clock().deadline && !model.canWatch(at(300)),
          "waking the Mac after both timers have elapsed leaves the next block ready");
}

// The record has no task description key at all, and it must still parse. A parse failure throws
// its own error text, so it is reported differently from a failed check.
void SelfTestRun::historyCheck() {
    const std::optional<FocusRecord> record =
        FocusRecord::fromJson(R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"minutes":25})");
    if (!record) {
        throw CheckFailure{"The data couldn’t be read because it isn’t in the correct format."};
    }
    check(!record->taskDescription && record->minutes == 25,
          "existing history opens without a task description");
}

}  // namespace pim
