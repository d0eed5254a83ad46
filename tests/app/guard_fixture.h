// The tab guard end to end: a real model over a throw-away suite, a controller
// over an in-memory workspace, screens and application, and in-memory
// scriptable browsers that the guard's scripts talk to. The companion walks
// instantly (reduce motion) but still waits at the tab before the guard acts.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/PimController.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserPermission.h"
#include "companion/CompanionWindow.h"
#include "companion/Mascot.h"
#include "model/PimModel.h"
#include "osa/ScriptableApplication.h"
#include "platform/core/Defaults.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/AutomationConsent.h"
#include "platform/ui/Application.h"
#include "support/FakeScreens.h"
#include "support/FakeScriptableBrowser.h"
#include "support/FakeWorkspace.h"

#include <unistd.h>

namespace pim {

// The guard's private state and steps, for the tests.
struct GuardProbe {
    static void watch(PimController& c, Instant now = Instant::now()) { c.watchBrowser(now); }
    static void update(PimController& c, Instant now = Instant::now()) { c.update(now); }
    static void cancelPending(PimController& c, bool showNotice) { c.cancelPending(showNotice); }
    static const std::optional<BrowserTab>& lastTab(const PimController& c) { return c.lastTab_; }
    static const std::optional<BrowserTab>& pendingTab(const PimController& c) { return c.pendingTab_; }
    static bool awaitingClosure(const PimController& c) { return c.awaitingClosure_; }
    static const std::map<QString, BrowserTab>& allowedTabs(const PimController& c) { return c.allowedTabs_; }
    static const std::optional<BrowserTab>& recentlyClosed(const PimController& c) {
        return c.recentlyClosed_;
    }
    static bool hasBypass(const PimController& c) { return c.bypass_.has_value(); }
    static BrowserControl& control(PimController& c, const Browser& browser) { return c.control(browser); }
    static std::size_t controlCount(const PimController& c) { return c.browserControls_.size(); }
    static const BrowserControl* cachedControl(const PimController& c, const QString& id) {
        const auto found = c.browserControls_.find(id);
        return found == c.browserControls_.end() ? nullptr : found->second.get();
    }
};

namespace guardtest {

using Family = FakeScriptableBrowser::Family;
using Window = FakeScriptableBrowser::Window;

// Counts what the controller asks of the application as a whole.
class CountingApplication : public Application {
  public:
    int activations = 0;
    void activate() override { ++activations; }
    void hide() override {}
    void terminate() override {}
};

// An in-memory browser with a few ways to misbehave around closing.
class HookedBrowser : public FakeScriptableBrowser {
  public:
    using FakeScriptableBrowser::FakeScriptableBrowser;

    // The closed tab lingers until this verification check (1 = the first); 0 closes at once.
    int closesOnCheck = 0;
    // The close command fails with a script error.
    bool failClose = false;
    // Called after every command, with its description.
    std::function<void(const QString&)> after;

    int checks() const { return received(QStringLiteral("exists")); }

    osa::Answer handle(const osa::Command& command, double timeout) override {
        if (command.verb == osa::Command::Verb::close && failClose) {
            log.push_back(command.description());
            return osa::ScriptError{-10000, QStringLiteral("The tab refuses to close.")};
        }
        if (command.verb == osa::Command::Verb::exists && lingering && checks() + 1 >= closesOnCheck) {
            windows = *lingering;
            lingering.reset();
        }
        std::vector<Window> before = windows;
        osa::Answer answer = FakeScriptableBrowser::handle(command, timeout);
        if (command.verb == osa::Command::Verb::close && closesOnCheck > 0) {
            lingering = windows;
            windows = std::move(before);
        }
        if (after) {
            after(command.description());
        }
        return answer;
    }

  private:
    std::optional<std::vector<Window>> lingering;  // the windows once the close takes effect
};

// A workspace whose launches start the application, as a real launch would.
class LaunchingWorkspace : public FakeWorkspace {
  public:
    std::vector<RunningApplication> launchable;

    void openApplication(const QUrl& applicationURL, bool activates, OpenCompletion completion) override {
        if (openSucceeds) {
            for (const RunningApplication& application : launchable) {
                if (application.bundleURL == applicationURL) {
                    running.push_back(application);
                }
            }
        }
        FakeWorkspace::openApplication(applicationURL, activates, std::move(completion));
    }
};

// One scriptable browser of the test: its catalogue entry and its in-memory self.
struct TestBrowser {
    Browser browser;
    std::shared_ptr<HookedBrowser> fake;
    std::unique_ptr<osa::ApplicationRegistration> registration;

    RunningApplication running() const {
        // This process stands in for the browser, so the consent layer finds it alive.
        return RunningApplication{getpid(), browser.id, browser.url, browser.name};
    }
};

inline Browser makeBrowser(const QString& id, const QString& name, std::optional<Browser::Automation> kind) {
    return Browser{id, name, QUrl::fromLocalFile(QStringLiteral("/Applications/%1.app").arg(name)), kind};
}

// Members are public so that table cases can set the scene.
class GuardTest : public ::testing::Test {
  public:
    GuardTest()
        : suiteName_("pim.guard-test." + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          defaults_(Defaults::suite(suiteName_)) {
        Accessibility::setReduceMotionOverride(true);
        screens.list = {Screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}};

        chromium = add(QStringLiteral("test.guard.Chromium"), QStringLiteral("Chromium Test"),
                       Browser::Automation::chromium, Family::chromium);
        safari = add(QStringLiteral("test.guard.Safari"), QStringLiteral("Safari Test"),
                     Browser::Automation::safari, Family::safari);
        catalogue.push_back(
            makeBrowser(QStringLiteral("test.guard.Plain"), QStringLiteral("Plain Test"), std::nullopt));

        chromium->fake->windows = {Window{.id = 5,
                                          .tabs = {{9, "https://news.example/"}, {11, kBlocked}},
                                          .active = 2,
                                          .bounds = {100, 50, 1100, 750}}};
        safari->fake->windows = {Window{.id = 7,
                                        .tabs = {{0, "https://news.example/"}, {0, kBlocked}},
                                        .active = 2,
                                        .bounds = {0, 25, 1200, 800}}};

        model = std::make_unique<PimModel>(defaults_);
        model->updatePreferences([&](Preferences& p) {
            p.welcomed = true;
            p.domains = {QStringLiteral("video.example"), QStringLiteral("social.example")};
            p.browserProtection =
                std::map<QString, bool>{{chromium->browser.id, true}, {safari->browser.id, true}};
        });

        ControllerServices services;
        services.workspace = &workspace;
        services.screens = &screens;
        services.application = &application;
        services.installedBrowsers = [this] { return catalogue; };
        services.permission = [this](const Browser& browser, bool prompt) { return answer(browser, prompt); };
        services.playSound = [this](const QString& name) { sounds.push_back(name); };
        services.uptime = [this] { return uptime; };
        services.makeControl = [this](const Browser& browser) {
            return makeControl ? makeControl(browser)
                               : std::make_unique<BrowserControl>(
                                     browser, workspace,
                                     [this](const Browser& b, bool prompt) { return answer(b, prompt); });
        };
        controller = std::make_unique<PimController>(*model, services);
        QObject::connect(model.get(), &PimModel::changed, [this] {
            if (QThread::currentThread() != qApp->thread()) {
                changedOffMainThread = true;
            }
            const QString key = bannerKey();
            if (key != lastBanner) {
                lastBanner = key;
                banners.push_back(key.toStdString());
            }
        });
        controller->updateBrowserPermissions();
        permissionQueries.clear();
    }

    ~GuardTest() override {
        controller.reset();
        // Let late completions and background queries find the controller gone.
        (void)QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 5000);
        QCoreApplication::processEvents();
        model.reset();
        Defaults::removePersistentDomain(suiteName_);
        Accessibility::setReduceMotionOverride(std::nullopt);
    }

    TestBrowser* add(const QString& id, const QString& name, Browser::Automation kind, Family family) {
        auto entry = std::make_unique<TestBrowser>();
        entry->browser = makeBrowser(id, name, kind);
        entry->fake = std::make_shared<HookedBrowser>(family, id);
        entry->registration = std::make_unique<osa::ApplicationRegistration>(id, entry->fake);
        catalogue.push_back(entry->browser);
        workspace.running.push_back(entry->running());
        browsers.push_back(std::move(entry));
        return browsers.back().get();
    }

    // The permission the guard sees: from the consent layer when a test gives one, else
    // granted unless a test says otherwise. The prompting query comes from the thread pool.
    BrowserPermission answer(const Browser& browser, bool prompt) {
        {
            std::lock_guard lock(queriesMutex);
            permissionQueries.push_back(browser.id + (prompt ? QStringLiteral(" prompt") : QString()));
            if (prompt && QThread::currentThread() == qApp->thread()) {
                promptedOnMainThread = true;
            }
        }
        if (consent) {
            return browserPermission(browser, prompt, workspace, *consent);
        }
        const auto found = permissions.find(browser.id);
        return found == permissions.end() ? BrowserPermission::granted : found->second;
    }

    void front(const TestBrowser* browser) {
        workspace.frontmost = browser ? std::optional(browser->running()) : std::nullopt;
    }

    // A running focus block, started now.
    void startFocus() {
        model->setTaskDraft(QStringLiteral("Write the report"));
        model->toggleClock(Instant::now());
        ASSERT_TRUE(model->canWatch());
    }

    void poll(Instant now = Instant::now()) { GuardProbe::watch(*controller, now); }

    QString bannerKey() const { return model->banner() ? model->banner()->key() : QString(); }
    QStringList bannerArguments() const {
        return model->banner() ? model->banner()->arguments() : QStringList();
    }
    bool pending() const { return GuardProbe::pendingTab(*controller).has_value(); }
    bool awaiting() const { return GuardProbe::awaitingClosure(*controller); }
    QString frontAddress(const TestBrowser* browser) const {
        const Window& window = browser->fake->windows.front();
        return window.tabs[size_t(window.active - 1)].url.value_or(QString());
    }
    void navigate(TestBrowser* browser, const QString& address) {
        Window& window = browser->fake->windows.front();
        window.tabs[size_t(window.active - 1)].url = address;
    }

    // Pauses the focus block while the browser answers its next command, as if the
    // block ended during the reading.
    void pauseClockDuringNextCommand(TestBrowser* browser) {
        auto armed = std::make_shared<bool>(true);
        browser->fake->after = [this, armed](const QString&) {
            if (*armed) {
                *armed = false;
                model->toggleClock();
            }
        };
    }

    // Waits for the companion's arrival and everything the guard does after it.
    bool settle(int timeoutMs = 4000) {
        return QTest::qWaitFor([this] { return !pending() && !awaiting(); }, timeoutMs);
    }

    static inline const QString kBlocked = QStringLiteral("https://www.video.example/watch?v=1");

    QString suiteName_;
    std::shared_ptr<Defaults> defaults_;
    LaunchingWorkspace workspace;
    FakeScreens screens;
    CountingApplication application;
    std::vector<std::unique_ptr<TestBrowser>> browsers;
    std::vector<Browser> catalogue;
    TestBrowser* chromium = nullptr;
    TestBrowser* safari = nullptr;
    std::map<QString, BrowserPermission> permissions;
    std::vector<QString> permissionQueries;
    std::mutex queriesMutex;
    bool promptedOnMainThread = false;  // a prompting query blocked the main thread
    bool changedOffMainThread = false;  // the model changed on another thread
    AutomationConsent* consent = nullptr;
    std::vector<QString> sounds;
    // The monotonic clock the ticker spaces its polls on; tests move it.
    double uptime = 0;
    // Makes the guard's browser controls when a test needs other ones.
    std::function<std::unique_ptr<BrowserControl>(const Browser&)> makeControl;
    // Each banner key in the order shown ("" while there is none).
    std::vector<std::string> banners;
    QString lastBanner;
    std::unique_ptr<PimModel> model;
    std::unique_ptr<PimController> controller;
};

}  // namespace guardtest
}  // namespace pim
