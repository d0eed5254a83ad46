#include "model/PimModel.h"

namespace pim {

namespace {

// Whether an assignment of the clock changed something worth storing. A
// running clock whose remaining time was only refreshed is not: its deadline
// already says everything.
bool clockNeedsWrite(const FocusClock& before, const FocusClock& after) {
    if (before.deadline != after.deadline) {
        return true;
    }
    if (before.phase != after.phase) {
        return true;
    }
    if (before.plannedMinutes != after.plannedMinutes) {
        return true;
    }
    if (before.taskDescription != after.taskDescription) {
        return true;
    }
    return !after.deadline && before.remaining != after.remaining;
}

Preferences loadPreferences(const Defaults& defaults) {
    if (const auto data = defaults.data(QStringLiteral("preferences"))) {
        if (auto preferences = Preferences::fromJson(*data)) {
            return std::move(*preferences);
        }
    }
    return Preferences();
}

FocusClock loadClock(const Defaults& defaults, std::int64_t fallbackMinutes) {
    if (const auto data = defaults.data(QStringLiteral("clock"))) {
        if (auto clock = FocusClock::fromJson(*data)) {
            return std::move(*clock);
        }
    }
    return FocusClock(fallbackMinutes);
}

template <typename Record>
std::vector<Record> loadHistory(const Defaults& defaults, const QString& key) {
    if (const auto data = defaults.data(key)) {
        if (auto list = Record::listFromJson(*data)) {
            return std::move(*list);
        }
    }
    return {};
}

}  // namespace

PimModel::PimModel(std::shared_ptr<Defaults> defaults, Instant now, QObject* parent)
    : QObject(parent),
      preferences_(loadPreferences(*defaults)),
      clock_(loadClock(*defaults, preferences_.focusMinutes)),
      focusHistory_(loadHistory<FocusRecord>(*defaults, QStringLiteral("focusHistory"))),
      guardHistory_(loadHistory<GuardRecord>(*defaults, QStringLiteral("guardHistory"))),
      defaults_(std::move(defaults)) {
    // Time that passed while the application was closed counts; the deadline
    // stays as stored so the first tick completes what ran out. Not written.
    clock_.refresh(now);
}

PimModel::~PimModel() = default;

void PimModel::store(const QByteArray& json, const QString& key) {
    defaults_->setData(json, key);
}

void PimModel::setPreferences(const Preferences& preferences) {
    preferences_ = preferences;
    store(preferences_.toJson(), QStringLiteral("preferences"));
    emit changed();
}

void PimModel::setClock(const FocusClock& clock) {
    const FocusClock before = clock_;
    clock_ = clock;
    if (clockNeedsWrite(before, clock_)) {
        store(clock_.toJson(), QStringLiteral("clock"));
    }
    emit changed();
}

void PimModel::setFocusHistory(const std::vector<FocusRecord>& history) {
    focusHistory_ = history;
    emit changed();
}

void PimModel::setTaskDraft(const QString& draft) {
    taskDraft_ = draft;
    emit changed();
}

void PimModel::setGuardHistory(const std::vector<GuardRecord>& history) {
    guardHistory_ = history;
    emit changed();
}

void PimModel::setBanner(const std::optional<Notice>& banner) {
    banner_ = banner;
    emit changed();
}

void PimModel::setPendingDomain(const std::optional<QString>& domain) {
    pendingDomain_ = domain;
    emit changed();
}

void PimModel::setCanReopen(bool canReopen) {
    canReopen_ = canReopen;
    emit changed();
}

void PimModel::setBrowsers(const std::vector<Browser>& browsers) {
    browsers_ = browsers;
    emit changed();
}

void PimModel::setBrowserPermissions(const std::map<QString, BrowserPermission>& permissions) {
    browserPermissions_ = permissions;
    emit changed();
}

void PimModel::setBrowserRequestInFlight(const std::optional<QString>& identifier) {
    browserRequestInFlight_ = identifier;
    emit changed();
}

void PimModel::setDemoActive(bool active) {
    demoActive_ = active;
    emit changed();
}

void PimModel::setDemoClosed(bool closed) {
    demoClosed_ = closed;
    emit changed();
}

void PimModel::setManuallySleeping(bool sleeping) {
    manuallySleeping_ = sleeping;
    emit changed();
}

}  // namespace pim
