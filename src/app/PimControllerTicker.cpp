#include "app/PimController.h"

#include "companion/Mascot.h"
#include "model/PimModel.h"
#include "platform/ui/StatusItem.h"

namespace pim {

namespace {

// Every title begins with a blank, which separates it from the status image.
const QString kTitle = QStringLiteral(" Pim");
const QString kSeparator = QStringLiteral(" \u00B7 ");

}  // namespace

void PimController::update(Instant now) {
    if (!model_.preferences().welcomed) {
        return;
    }
    if (model_.tick(now) && model_.preferences().sounds) {
        services_.playSound(QStringLiteral("Glass"));
    }
    syncWorkState(now);
    // Spaced on the monotonic clock: setting the system clock back must not
    // hold the guard off for as long.
    const double moment = services_.uptime();
    if (!lastCheck_ || moment - *lastCheck_ >= 1) {
        lastCheck_ = moment;
        watchBrowser(now);
    }
}

void PimController::syncWorkState(Instant now) {
    if (!model_.canWatch(now)) {
        lastTab_.reset();
        cancelPending(false);
    }
    updateStatusTitle();
    refreshCompanion();
}

void PimController::refreshCompanion() {
    if (!model_.preferences().welcomed) {
        return;
    }
    if (model_.demoActive()) {
        if (!model_.companionAsleep()) {
            return;  // the demo is driving the companion
        }
        demoWalking_ = false;
    }
    mascot().update(model_.preferences(), model_.companionAsleep());
}

void PimController::updateStatusTitle() {
    QString title;
    if (model_.clock().phase == FocusPhase::rest) {
        title = kTitle + kSeparator + model_.text(QStringLiteral("rest"));
    } else {
        title = kTitle;
    }
    if (model_.clock().deadline) {
        title = QStringLiteral(" ") + model_.clockText();
    }
    if (!model_.preferences().welcomed) {
        title = kTitle;
    } else if (const std::optional<QString>& domain = model_.pendingDomain()) {
        title = kTitle + kSeparator + *domain;
    }
    if (statusItem_ && statusItem_->title() != title) {
        statusItem_->setTitle(title);
    }
}

}  // namespace pim
