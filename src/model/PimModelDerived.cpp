// Answers derived from the stored state, computed afresh at every use.
#include <cmath>
#include <cstdio>

#include "model/PimModel.h"

namespace pim {

// The strict comparison agrees with tick: at the very second of the deadline the block is over and
// watching has stopped, even if tick has not run yet.
bool PimModel::canWatch(Instant at) const {
    if (!preferences_.guardEnabled) {
        return false;
    }
    if (companionAsleep()) {
        return false;
    }
    if (clock_.phase != FocusPhase::focus) {
        return false;
    }
    return clock_.deadline && *clock_.deadline > at;
}

bool PimModel::companionAsleep() const {
    return clock_.phase == FocusPhase::rest || manuallySleeping_;
}

Language PimModel::language() const {
    return preferences_.language.value_or(Language::english);
}

CompanionSize PimModel::companionSize() const {
    return preferences_.companionSize.value_or(CompanionSize::medium);
}

// True only for a focus block that has not begun; a paused block keeps its task and a rest needs
// none.
bool PimModel::needsTaskDescription() const {
    return clock_.phase == FocusPhase::focus && !clock_.hasStarted();
}

bool PimModel::canStartClock() const {
    return !needsTaskDescription() || !taskDraft_.trimmed().isEmpty();
}

// The deadline is tested first because a running clock has also started; without one, a started
// clock is a paused one.
QString PimModel::timerActionKey() const {
    if (clock_.deadline) {
        return QStringLiteral("pause");
    }
    if (clock_.hasStarted()) {
        return QStringLiteral("resume-timer");
    }
    return clock_.phase.startKey();
}

QString PimModel::sleepActionKey() const {
    return companionAsleep() ? QStringLiteral("wake-pim") : QStringLiteral("sleep-pim");
}

// The first matching reason wins, so the order matters. A rest also makes companionAsleep true and
// must be tested before it, or the break text would not appear. What is left at the end is a focus
// clock that is not running, with at least one protected browser.
QString PimModel::protectionStatusKey(Instant now) const {
    if (!preferences_.guardEnabled) {
        return QStringLiteral("protection-paused");
    }
    if (clock_.phase == FocusPhase::rest) {
        return QStringLiteral("protection-break");
    }
    if (companionAsleep()) {
        return QStringLiteral("protection-sleep");
    }
    if (protectedBrowserCount() == 0) {
        return QStringLiteral("connection-needed");
    }
    if (canWatch(now)) {
        return QStringLiteral("protection-active");
    }
    return QStringLiteral("protection-ready");
}

QString PimModel::bannerText() const {
    if (banner_) {
        return language().text(banner_->key(), banner_->arguments());
    }
    return language().text(QStringLiteral("local-data"));
}

QString PimModel::text(const QString& key, const QStringList& arguments) const {
    return language().text(key, arguments);
}

// Rounds up, so 59.2 seconds show as 01:00 and 0.4 as 00:01; 00:00 appears only when no time is
// left. Minutes are not wrapped into hours: 6000 seconds show as 100:00.
QString PimModel::clockText() const {
    // Stored data may hold any number; keep the conversion defined.
    double rounded = std::ceil(clock_.remaining);
    // Written as a negation so that NaN, which fails each comparison, becomes 0 along with
    // negative values. Converting NaN to an integer would be undefined.
    if (!(rounded > 0)) {
        rounded = 0;
    } else if (rounded > 1e15) {
        // At this cap the text is 16666666666666:40, 17 characters, well within the buffer.
        rounded = 1e15;
    }
    const auto seconds = static_cast<long long>(rounded);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", seconds / 60, seconds % 60);
    return QString::fromLatin1(buffer);
}

}  // namespace pim
