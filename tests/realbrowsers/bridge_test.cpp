// The whole tab bridge with real headless browsers: BrowserControl's script, Pim's socket
// server, the native messaging host and the extension, against pages on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "bridge/BridgeInstaller.h"
#include "bridge/BridgeServer.h"
#include "browser/BrowserControl.h"
#include "model/Domain.h"
#include "osa/ScriptableApplication.h"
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

// The extension pushes a reading on every change, so polls wait for no answer: after a
// tab switch, a page's own navigation and a close, a poll reports what is in front now.
TEST_P(RealBridgeTest, PollsAnswerFromPushedReadingsThatFollowEveryChange) {
    ASSERT_TRUE(waitForTab(address("video", "/watch")));
    // Polls of the front tab until one shows the address without a round trip.
    auto pushedTab = [&](const QString& wanted) {
        std::optional<BrowserTab> tab;
        (void)QTest::qWaitFor(
            [&] {
                const double waited = server.answerWaitSeconds();
                tab = control->readTab();
                return tab && tab->address == wanted && server.answerWaitSeconds() == waited;
            },
            20000);
        EXPECT_TRUE(tab && tab->address == wanted) << qPrintable(tab ? tab->address : QString("no tab"));
        return tab && tab->address == wanted ? tab : std::nullopt;
    };
    web.setScript("/today", "setTimeout(() => location.assign('/later'), 1500)");
    ASSERT_TRUE(server.open(QUrl(address("news", "/today")), browser.url));
    const std::optional<BrowserTab> news = pushedTab(address("news", "/today"));
    ASSERT_TRUE(news);
    EXPECT_EQ(news->count, 2);

    const double waited = server.answerWaitSeconds();
    const std::optional<BrowserTab> later = waitForTab(address("news", "/later"));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->tabID, news->tabID);
    EXPECT_EQ(server.answerWaitSeconds(), waited) << "no poll waited for the browser";

    EXPECT_EQ(control->close(*later), Closure::requested);
    const std::optional<BrowserTab> video = pushedTab(address("video", "/watch"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->count, 1);
    EXPECT_EQ(verified(*later), Closure::closed);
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

// A page sets its own address past the frame cap (Firefox takes addresses up to 1 MiB, so
// there two of 900 kB in one window); the reading cuts the address, and the guard still
// closes exactly that tab.
TEST_P(RealBridgeTest, ATabWithAHugeAddressIsStillReadAndClosed) {
    const bool firefox = GetParam() == Kind::firefox;
    auto grow = [](int length) {
        return "history.replaceState(null, '', location.pathname + '?' + 'a'.repeat(" +
               std::to_string(length) + "))";
    };
    web.setScript("/behind", grow(900'000));
    web.setScript("/front", grow(firefox ? 900'000 : 2'000'000));
    ASSERT_TRUE(server.open(QUrl(address("video", "/behind")), browser.url));
    const QString behind = address("video", "/behind?");
    std::optional<BrowserTab> tab;
    (void)QTest::qWaitFor([&] { return (tab = control->readTab()) && tab->address.startsWith(behind); },
                          20000);
    ASSERT_TRUE(tab && tab->address.startsWith(behind))
        << qPrintable(tab ? tab->address.left(200) : "no tab");
    ASSERT_TRUE(server.open(QUrl(address("video", "/front")), browser.url));

    const QString front = address("video", "/front?");
    (void)QTest::qWaitFor(
        [&] {
            return (tab = control->readTab()) && tab->address.startsWith(front) &&
                   tab->address.size() > 16000;
        },
        20000);
    ASSERT_TRUE(tab && tab->address.startsWith(front)) << qPrintable(tab ? tab->address.left(200) : "no tab");
    EXPECT_EQ(tab->count, 3);
    EXPECT_EQ(tab->address, front + QString(16384 - front.size(), 'a')) << "cut at 16384 code units";
    EXPECT_EQ(Domain::match(tab->address, {"video.example"}), QStringLiteral("video.example"));

    // Headless Chromium can take longer than the script's 2 s to close a tab of
    // megabytes. The guard then tries again on a later poll, once the connection is
    // asked again, and so does this; a late first close leaves the tab gone.
    Closure closure = control->close(*tab);
    for (int i = 0; i < 3 && closure == Closure::failed; ++i) {
        QTest::qWait(3500);
        closure = control->close(*tab);
    }
    EXPECT_TRUE(closure == Closure::requested || closure == Closure::changed) << int(closure);
    EXPECT_EQ(verified(*tab), Closure::closed);
    const std::optional<BrowserTab> left = control->readTab();
    ASSERT_TRUE(left) << "the connection stays";
    EXPECT_TRUE(left->address.startsWith(behind)) << "only that tab was closed";
    EXPECT_EQ(left->count, 2);
}

// Today's reading named every tab's address; with 150 tabs of 8,000-character addresses
// (1.2 MB) it went past the frame cap. Only the front tab's address is read now.
TEST_P(RealBridgeTest, AWindowOfManyTabsIsStillRead) {
    constexpr int kTabs = 150;
    web.setScript("/many", "for (let i = 0; i < " + std::to_string(kTabs) +
                               "; i++) window.open('about:blank#' + String(i).padStart(8000, 'x'))");
    ASSERT_TRUE(server.open(QUrl(address("video", "/many")), browser.url));
    std::optional<BrowserTab> tab;
    (void)QTest::qWaitFor([&] { return (tab = control->readTab()) && tab->count == kTabs + 2; }, 30000);
    ASSERT_TRUE(tab) << "no reading of the window";
    ASSERT_EQ(tab->count, kTabs + 2);

    ASSERT_TRUE(server.open(QUrl(address("news", "/today")), browser.url));
    const std::optional<BrowserTab> news = waitForTab(address("news", "/today"));
    ASSERT_TRUE(news);
    EXPECT_EQ(news->count, kTabs + 3);
    EXPECT_EQ(control->close(*news), Closure::requested);
    EXPECT_EQ(verified(*news), Closure::closed);
}

// Any text a page sets arrives, as U+FFFD where it is not well-formed (Firefox sends a
// lone surrogate as the escape \ud800), and the connection stays.
TEST_P(RealBridgeTest, ALoneSurrogateInATitleArrivesAsAReplacementCharacter) {
    web.setScript("/title", "document.title = 'x\\ud800'");
    ASSERT_TRUE(server.open(QUrl(address("video", "/title")), browser.url));
    ASSERT_TRUE(server.open(QUrl(address("news", "/title")), browser.url));
    const std::optional<BrowserTab> tab = waitForTab(address("news", "/title"));
    ASSERT_TRUE(tab);
    const std::shared_ptr<osa::ScriptableApplication> app =
        osa::ApplicationRegistry::shared().find(browser.id);
    ASSERT_TRUE(app);
    using Step = osa::SpecifierStep;
    const osa::Command title{osa::Command::Verb::get,
                             {browser.id,
                              {{Step::Form::index, "window", osa::Descriptor::integer(1)},
                               {Step::Form::property, "active tab", {}},
                               {Step::Form::property, "title", {}}}}};
    std::optional<QString> text;
    (void)QTest::qWaitFor(
        [&] {
            const osa::Answer answer = app->handle(title, 2.0);
            const auto* value = std::get_if<osa::Descriptor>(&answer);
            text = value ? value->stringValue() : std::nullopt;
            return text && text->startsWith('x');
        },
        10000);
    EXPECT_EQ(text.value_or("no title"), QStringLiteral("x\uFFFD"));
    EXPECT_TRUE(server.isConnected(browser.id));
    EXPECT_EQ(control->close(*tab), Closure::requested);
    EXPECT_EQ(verified(*tab), Closure::closed);
}

INSTANTIATE_TEST_SUITE_P(Browsers, RealBridgeTest, ::testing::Values(Kind::chromium, Kind::firefox),
                         [](const auto& info) {
                             return info.param == Kind::chromium ? "Chromium" : "Firefox";
                         });

}  // namespace
}  // namespace pim
