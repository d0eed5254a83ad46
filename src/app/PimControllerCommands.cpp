#include "app/PimController.h"

#include <QWidget>

#include "companion/Mascot.h"
#include "model/PimModel.h"

namespace pim {

void PimController::toggleClock(Instant now) {
    if (!model_.preferences().welcomed) {
        return;
    }
    if (model_.canStartClock()) {
        model_.toggleClock(now);
        syncWorkState(now);
        return;
    }
    // A new block needs a task first: show where to type it.
    setPage(Page::focus);
    openDashboard();
    ++taskFocusRequest_;
    emit changed();
}

void PimController::resetClock(Instant now) {
    if (!model_.preferences().welcomed) {
        return;
    }
    model_.resetClock();
    syncWorkState(now);
}

void PimController::startBreak(Instant now) {
    if (!model_.preferences().welcomed) {
        return;
    }
    // A block whose deadline has passed is completed and recorded first.
    model_.tick(now);
    model_.startBreak(now);
    model_.setBanner(Notice(QStringLiteral("notice-break-start")));
    syncWorkState(now);
}

void PimController::endBreak(Instant now) {
    if (!model_.preferences().welcomed) {
        return;
    }
    model_.endBreak();
    model_.setBanner(Notice(QStringLiteral("notice-break-end")));
    syncWorkState(now);
}

void PimController::toggleGuard() {
    if (!model_.preferences().welcomed) {
        return;
    }
    model_.updatePreferences(
        [](Preferences& preferences) { preferences.guardEnabled = !preferences.guardEnabled; });
    lastTab_.reset();
    const Instant now = Instant::now();
    syncWorkState(now);
    QString key = model_.protectionStatusKey(now);
    if (key == QLatin1String("connection-needed")) {
        key = QStringLiteral("notice-guard-setup");
    }
    if (!model_.preferences().guardEnabled) {
        key = QStringLiteral("notice-guard-off");
    }
    model_.setBanner(Notice(key));
}

void PimController::toggleCompanionSleep(Instant now) {
    if (!model_.preferences().welcomed) {
        return;
    }
    if (model_.clock().phase != FocusPhase::focus) {
        return;  // during a break the companion sleeps anyway
    }
    model_.toggleCompanionSleep();
    if (!model_.preferences().visible) {
        model_.updatePreferences([](Preferences& preferences) { preferences.visible = true; });
    }
    syncWorkState(now);
}

void PimController::toggleVisibility() {
    if (!model_.preferences().welcomed) {
        return;
    }
    model_.updatePreferences([](Preferences& preferences) { preferences.visible = !preferences.visible; });
    refreshCompanion();
}

void PimController::rescue() {
    if (!model_.preferences().welcomed) {
        return;
    }
    // The rescue stops any walk to a tab without its arrival, so a pending tab
    // would otherwise hold the guard back for as long as it stays in front;
    // forgetting it lets the next poll take the tab up again.
    cancelPending(false);
    lastTab_.reset();
    mascot().rescue();
    // Nor does a practice walk get its arrival: it ends as not done, so the
    // demo's run button works again.
    if (demoWalking_ && !mascot().traveling()) {
        demoWalking_ = false;
    }
    model_.updatePreferences([](Preferences& preferences) { preferences.visible = true; });
    refreshCompanion();
}

void PimController::setCompanionAccessory(Accessory accessory) {
    if (!model_.preferences().welcomed) {
        return;
    }
    // The look changes before the setting is stored; no refresh follows.
    mascot().setAppearance(model_.preferences().fur, accessory);
    model_.updatePreferences([accessory](Preferences& preferences) { preferences.accessory = accessory; });
}

void PimController::setLanguage(Language language) {
    model_.updatePreferences([language](Preferences& preferences) { preferences.language = language; });
    if (demoWindow_) {
        demoWindow_->setWindowTitle(model_.text(QStringLiteral("demo-window")));
    }
    configureMainMenu();
    updateStatusTitle();
    refreshCompanion();
}

void PimController::finishWelcome() {
    model_.updatePreferences([](Preferences& preferences) { preferences.welcomed = true; });
    updateBrowserPermissions();
    refreshCompanion();
}

void PimController::openSettings() {
    setPage(Page::settings);
    updateBrowserPermissions();
    openDashboard();
}

}  // namespace pim
