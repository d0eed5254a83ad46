/*
 * Loads the stored entries once at construction, then holds the state in memory and announces each
 * assignment through `changed()`. An entry that does not decode falls back to a default and raises
 * a flag, and that flag makes the first write copy the old file aside. Setters assign first and
 * emit last, so listeners read the new value. Saving preferences or the clock goes through
 * `store`, whose failures reach the user as a banner.
 */
#include "model/PimModel.h"

#include <QFileInfo>
#include <cstdio>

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
    // A running clock refreshed from 1500 to 1499 seconds gives false, which spares a write on
    // each refresh; the same change on a stopped clock gives true, since no deadline could restore
    // it.
    return !after.deadline && before.remaining != after.remaining;
}

// These names are also spelled out in `setPreferences` and `setClock`; the two spellings must
// agree, or saved values would not be found at the next launch.
const QString kPreferencesKey = QStringLiteral("preferences");
const QString kClockKey = QStringLiteral("clock");
const QString kFocusHistoryKey = QStringLiteral("focusHistory");
const QString kGuardHistoryKey = QStringLiteral("guardHistory");

// One stored entry decoded all-or-nothing; `unreadable` is set when the key
// holds something that does not decode, which then reads as absent.
template <typename Value, typename Decode>
std::optional<Value> load(const Defaults& defaults, const QString& key, Decode decode, bool& unreadable) {
    if (const auto data = defaults.data(key)) {
        if (auto value = decode(*data)) {
            return value;
        }
    }
    // Tells a key that is present but unusable from one that is absent. The flag is only raised
    // here, never cleared, so successive loads can share it.
    if (defaults.contains(key)) {
        unreadable = true;
    }
    return std::nullopt;
}

// A file that holds none of the stored entries but something else was
// garbled beyond recognition.
bool holdsOnlyStrangers(const Defaults& defaults) {
    // An empty file does not count, so a first launch raises no alarm.
    const QStringList keys = defaults.keys();
    return !keys.isEmpty() && !keys.contains(kPreferencesKey) && !keys.contains(kClockKey) &&
           !keys.contains(kFocusHistoryKey) && !keys.contains(kGuardHistoryKey);
}

}  // namespace

// `clock_` gets a provisional value in the initialiser list because `FocusClock` has no default
// constructor; the body replaces it.
PimModel::PimModel(std::shared_ptr<Defaults> defaults, Instant now, QObject* parent)
    : QObject(parent), clock_(Preferences().focusMinutes), defaults_(std::move(defaults)) {
    const Defaults& stored = *defaults_;
    bool unreadable = stored.fileDamaged() || holdsOnlyStrangers(stored);
    preferences_ = load<Preferences>(stored, kPreferencesKey, &Preferences::fromJson, unreadable)
                       .value_or(Preferences());
    // Needs `preferences_` loaded first: without a usable stored clock, the new one takes its
    // length from the user's focus minutes.
    clock_ = load<FocusClock>(stored, kClockKey, &FocusClock::fromJson, unreadable)
                 .value_or(FocusClock(preferences_.focusMinutes));
    focusHistory_ =
        load<std::vector<FocusRecord>>(stored, kFocusHistoryKey, &FocusRecord::listFromJson, unreadable)
            .value_or(std::vector<FocusRecord>());
    guardHistory_ =
        load<std::vector<GuardRecord>>(stored, kGuardHistoryKey, &GuardRecord::listFromJson, unreadable)
            .value_or(std::vector<GuardRecord>());
    // Set after the last load, so one bad entry among the four is enough.
    keepCopyBeforeWrite_ = unreadable;
    // Time that passed while the application was closed counts; the deadline
    // stays as stored so the first tick completes what ran out. Not written.
    clock_.refresh(now);
}

PimModel::~PimModel() = default;

void PimModel::keepCopyOfUnreadableData() {
    if (!keepCopyBeforeWrite_) {
        return;
    }
    // Cleared before reporting, because the banner emits `changed()` and a listener that saves
    // something would otherwise come back here and copy again.
    keepCopyBeforeWrite_ = false;
    if (const auto copy = defaults_->keepCopyOfFile()) {
        report("pim: " + defaults_->filePath() + " could not be read whole; a copy is kept as " + *copy,
               Notice(QStringLiteral("notice-settings-copied"), QFileInfo(*copy).fileName()));
    }
}

void PimModel::store(const QByteArray& json, const QString& key) {
    // What could not be read is copied aside before the first write replaces it.
    keepCopyOfUnreadableData();
    defaults_->setData(json, key);
    // Reported once per model, so repeated failures do not keep replacing the banner. The flag is
    // set before the report for the same re-entry reason.
    if (defaults_->lastWriteFailed() && !writeFailureReported_) {
        writeFailureReported_ = true;
        report("pim: cannot save to " + defaults_->filePath() + "; changes are kept only until Pim quits",
               Notice(QStringLiteral("notice-save-failed"), defaults_->filePath()));
    }
}

void PimModel::report(const QString& line, const Notice& notice) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
    setBanner(notice);
}

// If saving raises a banner, `changed()` is emitted for that first and then again here;
// `preferences_` already holds the new value both times.
void PimModel::setPreferences(const Preferences& preferences) {
    preferences_ = preferences;
    store(preferences_.toJson(), QStringLiteral("preferences"));
    emit changed();
}

void PimModel::setClock(const FocusClock& clock) {
    // The old clock is copied before the assignment, since the write decision compares the two.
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

// `nullopt` takes the banner down; a new notice replaces the current one, as there is no queue.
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

// Replaces the whole map, so an identifier missing from `permissions` loses its entry.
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

// Private to the class, so other code can change this state only through the model's own
// operations.
void PimModel::setManuallySleeping(bool sleeping) {
    manuallySleeping_ = sleeping;
    emit changed();
}

}  // namespace pim
