#pragma once

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/ControllerServices.h"
#include "app/Page.h"
#include "app/WindowFactory.h"
#include "browser/Browser.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserPermission.h"
#include "browser/BrowserTab.h"
#include "model/Accessory.h"
#include "model/GuardMode.h"
#include "model/Language.h"
#include "platform/core/Instant.h"

class QMainWindow;
class QMenu;
class QWidget;

namespace pim {

class Mascot;
class PimModel;
class StatusItem;
class Timer;

// The application's one controller: it brings the application up, owns the
// dashboard and demo windows, the status item, the 0.4-second ticker and the
// companion, serves the main and status menus and the dashboard with its
// commands, and runs the tab guard. Main thread only. Work handed to a later
// moment holds it through a QPointer and does nothing once it is gone.
class PimController : public QObject {
    Q_OBJECT

  public:
    // `model` must outlive the controller. Nothing happens until
    // `applicationDidFinishLaunching()`.
    explicit PimController(PimModel& model, ControllerServices services = {}, QObject* parent = nullptr);
    PimController() = delete;
    ~PimController() override;
    PimController(const PimController&) = delete;
    PimController& operator=(const PimController&) = delete;

    PimModel& model() const { return model_; }
    // Installed by the entry point before launch; the windows made afterwards use it.
    void setWindowFactory(WindowFactory factory);

    // Published: the dashboard's current page, and a counter whose every
    // increase asks the dashboard to move keyboard focus to the task field.
    Page page() const { return page_; }
    void setPage(Page page);
    int taskFocusRequest() const { return taskFocusRequest_; }

    // Application events and the actions menus call.
    void applicationDidFinishLaunching();
    // A reopen request (the tray's middle click): opens the dashboard; always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationDidBecomeActive();
    void openDashboard();
    void toggleGuard();
    void toggleClock(Instant now = Instant::now());
    void toggleVisibility();
    void toggleCompanionSleep(Instant now = Instant::now());
    void startBreak(Instant now = Instant::now());
    void endBreak(Instant now = Instant::now());
    void rescue();
    void skipPending();
    // The demo window is closing; `window` null stands for a notice without a window.
    void windowWillClose(QObject* window);
    void openStatusMenu();
    void quit();

    // Commands of the dashboard.
    void resetClock(Instant now = Instant::now());
    void setCompanionAccessory(Accessory accessory);
    void setLanguage(Language language);
    void finishWelcome();
    void openSettings();
    void showDemo();
    // The demo window's run action.
    void walkDemo();
    void reopen(Instant now = Instant::now());

    // Browser activation and permissions.
    void updateBrowserPermissions();
    void setBrowserEnabled(const Browser& browser, bool enabled);
    void activateAllBrowsers();

    // The companion, created on first use at the saved home point.
    Mascot& mascot();

    // What the entry point, views and tests may look at.
    QMainWindow* mainWindow() const { return mainWindow_.get(); }
    QWidget* demoWindow() const { return demoWindow_.get(); }
    StatusItem* statusItem() const { return statusItem_.get(); }
    QMenuBar* mainMenu() const { return mainMenu_; }
    bool demoWalking() const { return demoWalking_; }
    bool hasPendingTab() const { return pendingTab_.has_value(); }
    // The status menu as a click now would show it.
    std::unique_ptr<QMenu> buildStatusMenu();

  signals:
    // `page` or `taskFocusRequest` changed.
    void changed();

  private:
    friend struct PimControllerProbe;
    friend struct GuardProbe;

    struct Bypass {
        Browser browser;
        QString address;
        Instant until;
    };

    // Ticker, work state and status title.
    void update(Instant now = Instant::now());
    void syncWorkState(Instant now = Instant::now());
    void refreshCompanion();
    void updateStatusTitle();
    // Menus.
    void configureMainMenu();
    // Windows.
    QWidget* makeContent(const std::function<QWidget*(PimController&)>& make);
    void demoArrived();
    bool goHomeVisibility() const;

    // Tab guard: watching.
    void watchBrowser(Instant now = Instant::now());
    std::optional<BrowserTab> readFrontTab(Instant now);
    bool isFreshTab(const BrowserTab& tab, const std::optional<QString>& domain);
    bool isAllowedTab(const BrowserTab& tab, Instant now);
    void approachTab(const BrowserTab& tab, const QString& domain);
    bool canWatch(const Browser& browser);
    BrowserControl& control(const Browser& browser);
    // Tab guard: closing, verifying, reopening.
    void finishGuard(const BrowserTab& tab, const QString& domain, GuardMode mode);
    void confirmClosure(const BrowserTab& tab, const QString& domain, int retries);
    void cancelPending(bool showNotice);
    // Browser activation and permissions.
    void activateBrowsers(std::vector<Browser> slice, bool all);
    // The completion gets the answer, or none when the browser could not be opened or,
    // started for the question, did not come up (`didNotStart`).
    void requestBrowserPermission(
        const Browser& browser,
        std::function<void(std::optional<BrowserPermission>, bool didNotStart)> completion);
    void announceBrowsersActivated();

    // Stored state, in this order.
    PimModel& model_;
    std::map<QString, std::unique_ptr<BrowserControl>> browserControls_;
    std::shared_ptr<Mascot> mascot_;
    std::unique_ptr<QMainWindow> mainWindow_;
    std::unique_ptr<QWidget> demoWindow_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<Timer> ticker_;
    // When the last poll started, on `services_.uptime`; none before the first.
    std::optional<double> lastCheck_;
    std::optional<BrowserTab> lastTab_;
    std::optional<BrowserTab> pendingTab_;
    bool awaitingClosure_ = false;
    std::map<QString, BrowserTab> allowedTabs_;
    std::optional<BrowserTab> recentlyClosed_;
    std::optional<Bypass> bypass_;
    bool demoWalking_ = false;
    Page page_ = Page::focus;
    int taskFocusRequest_ = 0;

    // What the platform gives it.
    ControllerServices services_;
    WindowFactory windowFactory_;
    // The current main menu; owned by the dashboard window once it exists,
    // until then by `detachedMenu_`.
    QPointer<QMenuBar> mainMenu_;
    std::unique_ptr<QMenuBar> detachedMenu_;
};

}  // namespace pim
