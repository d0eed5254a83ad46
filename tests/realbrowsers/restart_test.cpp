// Switching on a Chromium that is already running, through PimController: the bridge's
// files reach a running browser only after a restart, and the browser the user switched
// on and allowed becomes active by itself once its restarted bridge connects.
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/guard_fixture.h"
#include "bridge/BridgeInstaller.h"
#include "bridge/BridgeServer.h"
#include "support/RealBrowser.h"

namespace pim::guardtest {
namespace {

TEST_F(GuardTest, ARunningChromiumSwitchedOnBecomesActiveAfterItsRestart) {
    if (RealBrowser::executable(RealBrowser::Kind::chromium).isEmpty()) {
        GTEST_SKIP() << "Chromium not installed";
    }
    if (BridgeInstaller::hostExecutable().isEmpty()) {
        GTEST_SKIP() << "the bridge host is not built";
    }
    QTemporaryDir root;
    const QString runtime = root.filePath("run");
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
    const QString entry = root.filePath("chromium.desktop");
    {
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Chromium\nExec=chromium %U\n");
    }
    const Browser browser{QStringLiteral("chromium"), QStringLiteral("Chromium"), QUrl::fromLocalFile(entry),
                          Browser::Automation::chromium};
    catalogue = {browser};
    model->updatePreferences([&](Preferences& p) { p.browserProtection = std::map<QString, bool>{}; });
    controller->updateBrowserPermissions();
    const BridgeInstaller::Target target{BridgeInstaller::Family::chromium, QStringLiteral("chromium")};
    for (const QString& path : BridgeInstaller::files(target)) {
        QFile::remove(path);
    }

    // The user allows it; scripts reach it once its bridge is connected.
    AutomationConsent store(root.filePath("consent.ini"));
    store.setAsker([](const RunningApplication&) { return true; });
    store.setReachability([](const RunningApplication& app) {
        return app.bundleIdentifier && osa::ApplicationRegistry::shared().find(*app.bundleIdentifier);
    });
    consent = &store;

    // The running browser cannot reach Pim yet (nothing listens for it), as before the set-up.
    LocalWebServer web;
    RealBrowser real(RealBrowser::Kind::chromium, runtime);
    const QString page = QStringLiteral("http://news.example:%1/").arg(web.port());
    ASSERT_TRUE(real.start(page));
    auto seenRunning = [&] {
        return RunningApplication{pid_t(real.processID()), browser.id, browser.url, browser.name};
    };
    workspace.running = {seenRunning()};

    controller->setBrowserEnabled(browser, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->browserRequestInFlight(); }, 10000));
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-restart"));
    EXPECT_TRUE(model->isBrowserEnabled(browser));
    EXPECT_EQ(model->protectedBrowserCount(), 0);

    // The restart; Pim listens as it always does, and the application refreshes the
    // browsers whenever one connects.
    real.stop();
    workspace.running.clear();
    BridgeServer server;
    server.setResolver([&](pid_t) { return std::optional<RunningApplication>(seenRunning()); });
    ASSERT_TRUE(server.listen(runtime + "/pim/bridge.sock"));
    QObject::connect(&server, &BridgeServer::browsersChanged, controller.get(),
                     [this] { controller->updateBrowserPermissions(); });
    ASSERT_TRUE(real.start(page));
    workspace.running = {seenRunning()};

    ASSERT_TRUE(QTest::qWaitFor([&] { return bannerKey() == "notice-browsers-activated"; }, 30000))
        << qPrintable(real.output());
    EXPECT_EQ(bannerArguments(), (QStringList{"1", "1"}));
    EXPECT_EQ(model->protectedBrowserCount(), 1);
    EXPECT_EQ(model->browserPermissions().at(browser.id), BrowserPermission::granted);
    EXPECT_TRUE(model->browserSetup().empty());
    // And the guard's script reaches the real browser.
    BrowserControl control(browser, workspace,
                           [this](const Browser& b, bool prompt) { return answer(b, prompt); });
    const std::optional<BrowserTab> front = control.readTab();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->address, page);

    consent = nullptr;
    for (const QString& path : BridgeInstaller::files(target)) {
        QFile::remove(path);
    }
}

}  // namespace
}  // namespace pim::guardtest
