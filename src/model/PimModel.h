#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "browser/Browser.h"
#include "browser/BrowserPermission.h"
#include "model/DayTotal.h"
#include "model/FocusClock.h"
#include "model/FocusRecord.h"
#include "model/GuardRecord.h"
#include "model/Notice.h"
#include "model/Preferences.h"
#include "platform/core/Defaults.h"
#include "platform/core/Instant.h"

namespace pim {

// The one observable store: settings, the focus clock, both histories and the
// transient state the controller, dashboard and menus share. It is the only
// place that reads or writes persistent data; each stored value is written at
// the moment it changes. Every assignment of a property emits `changed()`
// once, also when the new value equals the old one.
class PimModel : public QObject {
    Q_OBJECT

  public:
    // Loads from `defaults`; writes nothing. A running clock is brought up to `now`.
    explicit PimModel(std::shared_ptr<Defaults> defaults = Defaults::standard(), Instant now = Instant::now(),
                      QObject* parent = nullptr);
    ~PimModel() override;

    // When something stored could not be read whole: copies the file aside
    // (once) and says so in the banner and on standard error. The first write
    // does this by itself; the application calls it at launch so the notice
    // comes at once.
    void keepCopyOfUnreadableData();

    // Published properties.
    const Preferences& preferences() const { return preferences_; }
    void setPreferences(const Preferences& preferences);
    // An in-place change of the settings: one assignment, one write.
    template <typename Change>
    void updatePreferences(Change&& change) {
        Preferences copy = preferences_;
        change(copy);
        setPreferences(copy);
    }

    const FocusClock& clock() const { return clock_; }
    void setClock(const FocusClock& clock);
    template <typename Change>
    void updateClock(Change&& change) {
        FocusClock copy = clock_;
        change(copy);
        setClock(copy);
    }

    const std::vector<FocusRecord>& focusHistory() const { return focusHistory_; }
    void setFocusHistory(const std::vector<FocusRecord>& history);

    const QString& taskDraft() const { return taskDraft_; }
    void setTaskDraft(const QString& draft);

    const std::vector<GuardRecord>& guardHistory() const { return guardHistory_; }
    void setGuardHistory(const std::vector<GuardRecord>& history);

    const std::optional<Notice>& banner() const { return banner_; }
    void setBanner(const std::optional<Notice>& banner);

    const std::optional<QString>& pendingDomain() const { return pendingDomain_; }
    void setPendingDomain(const std::optional<QString>& domain);

    bool canReopen() const { return canReopen_; }
    void setCanReopen(bool canReopen);

    const std::vector<Browser>& browsers() const { return browsers_; }
    void setBrowsers(const std::vector<Browser>& browsers);

    const std::map<QString, BrowserPermission>& browserPermissions() const { return browserPermissions_; }
    void setBrowserPermissions(const std::map<QString, BrowserPermission>& permissions);

    const std::optional<QString>& browserRequestInFlight() const { return browserRequestInFlight_; }
    void setBrowserRequestInFlight(const std::optional<QString>& identifier);

    // Where a browser's set-up stands beyond its permission, by browser identifier; kept
    // in memory only, like the permissions.
    enum class BrowserSetup {
        awaitingRestart,  // switched on and allowed; its bridge connects after a restart
        didNotStart,      // Pim started it for the question and it did not come up
    };
    const std::map<QString, BrowserSetup>& browserSetup() const { return browserSetup_; }
    void setBrowserSetup(const QString& identifier, std::optional<BrowserSetup> setup);

    bool demoActive() const { return demoActive_; }
    void setDemoActive(bool active);

    bool demoClosed() const { return demoClosed_; }
    void setDemoClosed(bool closed);

    // Clock operations.
    // Refreshes the remaining time, or completes the block or break that ran
    // out; true when a phase ended.
    bool tick(Instant now = Instant::now());
    void toggleClock(Instant now = Instant::now());
    void startBreak(Instant now = Instant::now());
    void endBreak();
    void resetClock();
    void toggleCompanionSleep();

    // Derived state and text keys.
    bool canWatch(Instant at = Instant::now()) const;
    bool companionAsleep() const;
    Language language() const;
    CompanionSize companionSize() const;
    bool needsTaskDescription() const;
    bool canStartClock() const;
    QString timerActionKey() const;
    QString sleepActionKey() const;
    QString protectionStatusKey(Instant now = Instant::now()) const;
    QString bannerText() const;
    QString text(const QString& key, const QStringList& arguments = {}) const;
    QString clockText() const;

    // Browser choices and closed tabs.
    bool isBrowserEnabled(const Browser& browser) const;
    void setBrowserEnabled(const Browser& browser, bool enabled);
    void recordBrowserPermission(BrowserPermission permission, const Browser& browser);
    bool browserNeedsActivation(const Browser& browser) const;
    std::int64_t protectedBrowserCount() const;
    void recordClosure(const QString& domain, const Browser& browser, Instant now = Instant::now());

    // Activity figures, in the user's calendar and time zone at the moment of reading.
    std::int64_t todayMinutes(Instant now = Instant::now()) const;
    std::vector<DayTotal> dayTotals(Instant now = Instant::now()) const;
    std::int64_t streak(Instant now = Instant::now()) const;

    static constexpr std::size_t kGuardHistoryLimit = 100;

  signals:
    void changed();

  private:
    void setManuallySleeping(bool sleeping);
    void store(const QByteArray& json, const QString& key);
    // One line on standard error and the notice in the banner.
    void report(const QString& line, const Notice& notice);

    Preferences preferences_;
    FocusClock clock_;
    std::vector<FocusRecord> focusHistory_;
    QString taskDraft_;
    std::vector<GuardRecord> guardHistory_;
    std::optional<Notice> banner_;
    std::optional<QString> pendingDomain_;
    bool canReopen_ = false;
    std::vector<Browser> browsers_;
    std::map<QString, BrowserPermission> browserPermissions_;
    std::optional<QString> browserRequestInFlight_;
    std::map<QString, BrowserSetup> browserSetup_;
    bool demoActive_ = false;
    bool demoClosed_ = false;
    bool manuallySleeping_ = false;
    const std::shared_ptr<Defaults> defaults_;
    bool keepCopyBeforeWrite_ = false;
    bool writeFailureReported_ = false;
};

}  // namespace pim
