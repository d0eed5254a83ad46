// One full guard run through PimController against real headless Chromium.
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/guard_fixture.h"
#include "bridge/BridgeServer.h"
#include "support/RealBrowser.h"

namespace pim::guardtest {
namespace {

// Real headless Chromium through the real socket, host and extension; the fixture's
// workspace says it is in front, as the window system would.
TEST_F(GuardTest, AFullGuardRunClosesARealTab) {
    if (RealBrowser::executable(RealBrowser::Kind::chromium).isEmpty()) {
        GTEST_SKIP() << "Chromium not installed";
    }
    QTemporaryDir root;
    const QString runtime = root.filePath("run");
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
    BridgeServer server;
    ASSERT_TRUE(server.listen(runtime + "/pim/bridge.sock"));
    LocalWebServer web;
    RealBrowser real(RealBrowser::Kind::chromium, runtime);
    const QString blocked = QStringLiteral("http://www.video.example:%1/watch?v=1").arg(web.port());
    // A harmless tab stays behind: headless Chromium quits with its last tab.
    ASSERT_TRUE(real.start(QStringLiteral("http://news.example:%1/").arg(web.port())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.connectedBrowsers().empty(); }, 60000))
        << qPrintable(real.output());
    const RunningApplication connected = server.connectedBrowsers().front();
    ASSERT_TRUE(server.open(QUrl(blocked), *connected.bundleURL));
    const Browser browser{*connected.bundleIdentifier, connected.localizedName, *connected.bundleURL,
                          Browser::Automation::chromium};
    catalogue = {browser};
    workspace.running = {connected};
    workspace.frontmost = connected;
    model->updatePreferences([&](Preferences& p) {
        p.mode = GuardMode::close;
        p.browserProtection = std::map<QString, bool>{{browser.id, true}};
    });
    controller->updateBrowserPermissions();
    startFocus();

    // Polls until the page has loaded and the companion sets off for it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            poll();
            return pending();
        },
        20000));
    ASSERT_TRUE(settle(10000));
    EXPECT_EQ(banners.back(), "notice-closed");
    ASSERT_FALSE(model->guardHistory().empty());
    EXPECT_EQ(model->guardHistory().front().domain, QStringLiteral("video.example"));
    EXPECT_EQ(model->guardHistory().front().browserName, browser.name);
    ASSERT_TRUE(GuardProbe::recentlyClosed(*controller));
    EXPECT_EQ(GuardProbe::recentlyClosed(*controller)->address, blocked);
    // The browser really lost the tab; the harmless one is in front again.
    BrowserControl control(browser, workspace,
                           [](const Browser&, bool) { return BrowserPermission::granted; });
    const std::optional<BrowserTab> now = control.readTab();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->count, 1);
    EXPECT_NE(now->address, blocked);
}

}  // namespace
}  // namespace pim::guardtest
