// The whole tab bridge with real headless browsers: BrowserControl's script, Pim's socket
// server, the native messaging host and the extension, against pages on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "browser/BrowserControl.h"
#include "platform/BridgeInstaller.h"
#include "platform/BridgeServer.h"
#include "support/FakeWorkspace.h"
#include "support/RealBrowser.h"

namespace pim {
namespace {

using Closure = BrowserControl::Closure;
using Kind = RealBrowser::Kind;

class RealBridgeTest : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        if (RealBrowser::executable(GetParam()).isEmpty()) {
            GTEST_SKIP() << "browser not installed";
        }
        ASSERT_FALSE(BridgeInstaller::hostExecutable().isEmpty()) << "pim-browser-host not built";
        ASSERT_TRUE(root.isValid());
        runtime = root.filePath("run");
        ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
        ASSERT_TRUE(server.listen(runtime + "/pim/bridge.sock"));
        ASSERT_GT(web.port(), 0);
        realBrowser = std::make_unique<RealBrowser>(GetParam(), runtime);
        ASSERT_TRUE(realBrowser->start(address("video", "/watch")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.connectedBrowsers().empty(); }, 60000))
            << qPrintable(realBrowser->output());
        const RunningApplication connected = server.connectedBrowsers().front();
        // The host's parent is the browser, which its desktop entry names.
        ASSERT_EQ(connected.bundleIdentifier, RealBrowser::desktopID(GetParam()));
        ASSERT_TRUE(connected.bundleURL);
        browser = Browser{*connected.bundleIdentifier, connected.localizedName, *connected.bundleURL,
                          Browser::Automation::chromium};
        workspace.frontmost = connected;
        control = std::make_unique<BrowserControl>(
            browser, workspace, [](const Browser&, bool) { return BrowserPermission::granted; });
    }

    QString address(const char* site, const char* path) const {
        return QStringLiteral("http://%1.example:%2%3").arg(site).arg(web.port()).arg(path);
    }

    // The front tab once it shows the address (pages load in their own time).
    std::optional<BrowserTab> waitForTab(const QString& wanted) {
        std::optional<BrowserTab> tab;
        (void)QTest::qWaitFor([&] { return (tab = control->readTab()) && tab->address == wanted; }, 20000);
        EXPECT_TRUE(tab && tab->address == wanted) << qPrintable(tab ? tab->address : QString("no tab"));
        return tab && tab->address == wanted ? tab : std::nullopt;
    }

    Closure verified(const BrowserTab& tab) {
        Closure answer = Closure::failed;
        (void)QTest::qWaitFor([&] { return (answer = control->verifyClosure(tab)) == Closure::closed; },
                              5000);
        return answer;
    }

    QTemporaryDir root;
    QString runtime;
    LocalWebServer web;
    BridgeServer server;
    std::unique_ptr<RealBrowser> realBrowser;
    Browser browser;
    FakeWorkspace workspace;
    std::unique_ptr<BrowserControl> control;
};

TEST_P(RealBridgeTest, ReadsClosesVerifiesAndReopensRealTabs) {
    const std::optional<BrowserTab> video = waitForTab(address("video", "/watch"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->count, 1);

    // Another tab in front since the reading: the guard must not close anything.
    ASSERT_TRUE(server.open(QUrl(address("news", "/today")), browser.url));
    const std::optional<BrowserTab> news = waitForTab(address("news", "/today"));
    ASSERT_TRUE(news);
    EXPECT_EQ(control->close(*video), Closure::changed);

    EXPECT_EQ(control->close(*news), Closure::requested);
    EXPECT_EQ(verified(*news), Closure::closed);
    EXPECT_EQ(control->verifyClosure(*video), Closure::stillOpen);

    // Reopening goes through the bridge into the same window.
    std::optional<bool> reopened;
    Workspace::shared().openURLs({QUrl(news->address)}, browser.url, [&](bool ok) { reopened = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopened.has_value(); }, 5000));
    EXPECT_TRUE(*reopened);
    const std::optional<BrowserTab> again = waitForTab(news->address);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->windowID, news->windowID);
    EXPECT_NE(again->tabID, news->tabID);
}

TEST_P(RealBridgeTest, ClosingTheLastTabLeavesTheBrowserRunning) {
    const std::optional<BrowserTab> video = waitForTab(address("video", "/watch"));
    ASSERT_TRUE(video);
    EXPECT_EQ(control->close(*video), Closure::requested);
    EXPECT_EQ(verified(*video), Closure::closed);
    EXPECT_TRUE(server.isConnected(browser.id));
    const std::optional<BrowserTab> left = control->readTab();
    ASSERT_TRUE(left) << "a new tab stays";
    EXPECT_EQ(left->windowID, video->windowID);
    EXPECT_NE(left->tabID, video->tabID);
}

TEST_P(RealBridgeTest, ReconnectsAfterPimRestarts) {
    ASSERT_TRUE(waitForTab(address("video", "/watch")));
    const QString path = server.socketPath();
    server.close();
    EXPECT_FALSE(control->readTab());
    ASSERT_TRUE(server.listen(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.isConnected(browser.id); }, 10000));
    EXPECT_TRUE(waitForTab(address("video", "/watch")));
}

INSTANTIATE_TEST_SUITE_P(Browsers, RealBridgeTest, ::testing::Values(Kind::chromium, Kind::firefox),
                         [](const auto& info) {
                             return info.param == Kind::chromium ? "Chromium" : "Firefox";
                         });

}  // namespace
}  // namespace pim
