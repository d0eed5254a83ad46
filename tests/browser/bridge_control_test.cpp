// BrowserControl's unchanged Chromium-family script against browsers on the tab bridge:
// a real socket server, and peers that speak the bridge protocol like host and extension.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "browser/BrowserControl.h"
#include "osa/ScriptableApplication.h"
#include "platform/AutomationConsent.h"
#include "platform/BridgeBrowser.h"
#include "platform/BridgeServer.h"
#include "support/BridgeTestPeer.h"
#include "support/FakeWorkspace.h"

namespace pim {
namespace {

using Closure = BrowserControl::Closure;
using Peer = BridgeTestPeer;

std::vector<Peer::Window> sampleWindows() {
    return {Peer::Window{.id = 5,
                         .tabs = {{9, "https://news.example/", "News"},
                                  {11, "https://Video.example/watch?v=A", "Video"}},
                         .active = 1},
            Peer::Window{.id = 6, .tabs = {{12, "https://other.example/", "Other"}}}};
}

class BridgeControlTest : public ::testing::Test {
  protected:
    struct Connected {
        Browser browser;
        std::unique_ptr<Peer> peer;
        std::unique_ptr<BrowserControl> control;
    };

    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_EQ(::mkdir(QFile::encodeName(root.filePath("run")).constData(), 0700), 0);
        socketPath = root.filePath("run/pim/bridge.sock");
        server.setResolver([this](pid_t) { return next; });
        ASSERT_TRUE(server.listen(socketPath));
    }

    // A desktop file of the browser; the catalogue holds locations with links resolved.
    QUrl desktopFile(const QString& id) {
        QFile file(root.filePath(id + ".desktop"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(QFileInfo(file.fileName()).canonicalFilePath());
    }

    Connected& connect(const QString& id, std::vector<Peer::Window> windows = sampleWindows()) {
        auto entry = std::make_unique<Connected>();
        entry->browser = Browser{id, "Browser " + id, desktopFile(id), Browser::Automation::chromium};
        next = RunningApplication{getpid(), id, entry->browser.url, entry->browser.name};
        entry->peer = std::make_unique<Peer>(socketPath.toStdString());
        entry->peer->windows = std::move(windows);
        EXPECT_TRUE(entry->peer->connect());
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.isConnected(id); }, 5000)) << qPrintable(id);
        workspace.frontmost = next;
        entry->control = std::make_unique<BrowserControl>(
            entry->browser, workspace, [](const Browser&, bool) { return BrowserPermission::granted; });
        entry->peer->takeRequestCount();
        connected.push_back(std::move(entry));
        return *connected.back();
    }

    BrowserTab read(Connected& browser) {
        const std::optional<BrowserTab> tab = browser.control->readTab();
        EXPECT_TRUE(tab);
        return tab.value_or(BrowserTab{});
    }

    QTemporaryDir root;
    QString socketPath;
    BridgeServer server;
    std::optional<RunningApplication> next;
    FakeWorkspace workspace;
    std::vector<std::unique_ptr<Connected>> connected;
};

TEST_F(BridgeControlTest, ReadsClosesAndVerifiesWithOneReadingPerEvent) {
    Connected& chromium = connect("org.chromium.Chromium");
    const BrowserTab tab = read(chromium);
    EXPECT_EQ(tab.windowID, "5");
    EXPECT_EQ(tab.tabID, "11");
    EXPECT_EQ(tab.index, 2);
    EXPECT_EQ(tab.count, 2);
    EXPECT_EQ(tab.address, "https://Video.example/watch?v=A");
    EXPECT_EQ(tab.bounds, QRectF(10, 30, 900, 600));
    EXPECT_EQ(chromium.peer->requestsSnapshot().back(), "front");
    EXPECT_EQ(chromium.peer->takeRequestCount(), 1u);

    // Closing reads once for the script's checks, then asks the browser to close exactly that tab.
    EXPECT_EQ(chromium.control->close(tab), Closure::requested);
    EXPECT_EQ(chromium.peer->takeRequestCount(), 2u);
    EXPECT_EQ(chromium.peer->requestsSnapshot().back(), "close");
    {
        std::lock_guard lock(chromium.peer->mutex);
        ASSERT_EQ(chromium.peer->windows.front().tabs.size(), 1u);
        EXPECT_EQ(chromium.peer->windows.front().tabs.front().id, 9);
    }

    EXPECT_EQ(chromium.control->verifyClosure(tab), Closure::closed);
    EXPECT_EQ(chromium.peer->takeRequestCount(), 1u);
    EXPECT_EQ(chromium.peer->requestsSnapshot().back(), "window");

    // A tab still there is still open; a window that is gone is closed.
    BrowserTab other = tab;
    other.tabID = "9";
    EXPECT_EQ(chromium.control->verifyClosure(other), Closure::stillOpen);
    other.windowID = "77";
    EXPECT_EQ(chromium.control->verifyClosure(other), Closure::closed);
}

TEST_F(BridgeControlTest, GuardCloseAnswersChangedWhenTheFrontTabMovedOn) {
    const std::pair<const char*, std::function<void(std::vector<Peer::Window>&)>> changes[] = {
        {"another address", [](auto& w) { w[0].tabs[1].url = "https://Video.example/watch?v=B"; }},
        {"letter case only", [](auto& w) { w[0].tabs[1].url = "https://video.example/watch?v=A"; }},
        {"another tab active", [](auto& w) { w[0].active = 0; }},
        {"another window in front", [](auto& w) { std::swap(w[0], w[1]); }},
        {"front window became private", [](auto& w) { w[0].incognito = true; }},
        {"no window left", [](auto& w) { w.clear(); }},
    };
    Connected& chromium = connect("org.chromium.Chromium");
    for (const auto& [name, change] : changes) {
        {
            std::lock_guard lock(chromium.peer->mutex);
            chromium.peer->windows = sampleWindows();
        }
        const BrowserTab tab = read(chromium);
        {
            std::lock_guard lock(chromium.peer->mutex);
            change(chromium.peer->windows);
        }
        EXPECT_EQ(chromium.control->close(tab), Closure::changed) << name;
        const std::vector<std::string> requests = chromium.peer->requestsSnapshot();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "close"), 0) << name;
    }
}

TEST_F(BridgeControlTest, PrivateOrMissingWindowsAreNeverRead) {
    std::vector<Peer::Window> privateFront = sampleWindows();
    privateFront[0].incognito = true;
    const std::pair<const char*, std::vector<Peer::Window>> cases[] = {
        {"private front window", privateFront},
        {"no window", {}},
        {"front window without tabs", {Peer::Window{.id = 3, .tabs = {}}}},
    };
    Connected& chromium = connect("org.chromium.Chromium");
    for (const auto& [name, windows] : cases) {
        {
            std::lock_guard lock(chromium.peer->mutex);
            chromium.peer->windows = windows;
        }
        EXPECT_FALSE(chromium.control->readTab()) << name;
    }
}

TEST_F(BridgeControlTest, UnknownWindowPositionAimsNearTheTopMiddle) {
    std::vector<Peer::Window> windows = sampleWindows();
    windows[0].left = windows[0].top = windows[0].width = windows[0].height = 0;
    Connected& chromium = connect("org.chromium.Chromium", windows);
    const BrowserTab tab = read(chromium);
    const std::vector<int> edges = BridgeBrowser::unknownBounds();
    EXPECT_EQ(tab.bounds, QRectF(edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]));
    EXPECT_GT(tab.bounds.width(), 0);
    EXPECT_GT(tab.bounds.x(), 0) << "not the corner";
}

TEST_F(BridgeControlTest, BrowserQuittingDuringAReadGivesNoTab) {
    Connected& chromium = connect("org.chromium.Chromium");
    const BrowserTab tab = read(chromium);
    {
        std::lock_guard lock(chromium.peer->mutex);
        chromium.peer->quitOnRequest = true;
    }
    EXPECT_FALSE(chromium.control->readTab());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.isConnected("org.chromium.Chromium"); }, 5000));
    EXPECT_EQ(osa::ApplicationRegistry::shared().find("org.chromium.Chromium"), nullptr);
    EXPECT_FALSE(chromium.control->readTab());
    EXPECT_EQ(chromium.control->verifyClosure(tab), Closure::failed);
}

TEST_F(BridgeControlTest, SilentBrowserTimesOutAndItsLateAnswerIsDropped) {
    Connected& chromium = connect("org.chromium.Chromium");
    {
        std::lock_guard lock(chromium.peer->mutex);
        chromium.peer->delayMilliseconds = 2600;
    }
    EXPECT_FALSE(chromium.control->readTab());
    {
        // The late answer still shows the old address; the next reading must not take it.
        std::lock_guard lock(chromium.peer->mutex);
        chromium.peer->delayMilliseconds = 0;
        chromium.peer->windows[0].tabs[1].url = "https://later.example/";
    }
    EXPECT_EQ(read(chromium).address, "https://later.example/");
    EXPECT_TRUE(server.isConnected("org.chromium.Chromium"));
}

TEST_F(BridgeControlTest, TwoBrowsersAnswerEachForItself) {
    Connected& chromium = connect("org.chromium.Chromium");
    Connected& firefox =
        connect("firefox-esr", {Peer::Window{.id = 1, .tabs = {{2, "https://fox.example/", "Fox"}}}});
    EXPECT_EQ(read(chromium).address, "https://Video.example/watch?v=A");
    EXPECT_EQ(read(firefox).address, "https://fox.example/");
    EXPECT_EQ(chromium.peer->takeRequestCount(), 1u);
    EXPECT_EQ(firefox.peer->takeRequestCount(), 1u);

    firefox.peer->quit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.isConnected("firefox-esr"); }, 5000));
    EXPECT_FALSE(firefox.control->readTab());
    EXPECT_EQ(read(chromium).address, "https://Video.example/watch?v=A");
}

TEST_F(BridgeControlTest, FocusedBrowserIsAskedBeforeItCountsAsInFront) {
    Connected& chromium = connect("org.chromium.Chromium");
    EXPECT_FALSE(server.focusedBrowser()) << "no focus told yet";
    chromium.peer->sendEvent({{"type", "focus"}, {"focused", true}, {"window", 5}});
    std::optional<RunningApplication> front;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (front = server.focusedBrowser()).has_value(); }, 5000));
    EXPECT_EQ(front.value_or(RunningApplication{}).bundleIdentifier, "org.chromium.Chromium");
    {
        // The browser never said it lost the focus, but its reading says so.
        std::lock_guard lock(chromium.peer->mutex);
        chromium.peer->windows[0].focused = false;
    }
    EXPECT_FALSE(server.focusedBrowser());
}

TEST_F(BridgeControlTest, ReopeningOpensANewTabThroughTheBridge) {
    Connected& chromium = connect("org.chromium.Chromium");
    const std::pair<QString, bool> cases[] = {
        {"https://video.example/watch?v=A", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [address, opens] : cases) {
        std::optional<bool> succeeded;
        Workspace::shared().openURLs({QUrl(address)}, chromium.browser.url, [&](bool ok) { succeeded = ok; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return succeeded.has_value(); }, 5000));
        EXPECT_EQ(succeeded.value_or(!opens), opens) << qPrintable(address);
    }
    const std::vector<std::string> requests = chromium.peer->requestsSnapshot();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "open"), 1);
    std::lock_guard lock(chromium.peer->mutex);
    EXPECT_EQ(chromium.peer->windows.front().tabs.back().url, "https://video.example/watch?v=A");
}

TEST_F(BridgeControlTest, PermissionNeedsRunningConnectedAndAllowed) {
    AutomationConsent consent(root.filePath("consent.ini"));
    consent.setReachability([](const RunningApplication& target) {
        return osa::ApplicationRegistry::shared().find(target.bundleIdentifier.value_or(QString())) !=
               nullptr;
    });
    std::optional<bool> allow;
    consent.setAsker([&](const RunningApplication&) { return allow.value_or(false); });
    const Browser connectedBrowser = connect("org.chromium.Chromium").browser;
    const Browser unconnected{"firefox-esr", "Firefox ESR", desktopFile("firefox-esr"),
                              Browser::Automation::chromium};
    auto running = [](const Browser& browser) {
        return RunningApplication{getpid(), browser.id, browser.url, browser.name};
    };

    struct Case {
        const char* name;
        Browser browser;
        bool runs;
        std::optional<bool> decision;  // none: undecided
        BrowserPermission expected;
    };
    const Case cases[] = {
        {"not running", connectedBrowser, false, true, BrowserPermission::closed},
        {"undecided", connectedBrowser, true, std::nullopt, BrowserPermission::missing},
        {"refused", connectedBrowser, true, false, BrowserPermission::denied},
        {"allowed and connected", connectedBrowser, true, true, BrowserPermission::granted},
        {"allowed, bridge not connected", unconnected, true, true, BrowserPermission::unavailable},
    };
    for (const Case& c : cases) {
        QFile::remove(consent.settingsPath());
        workspace.running = c.runs ? std::vector{running(c.browser)} : std::vector<RunningApplication>{};
        if (c.decision) {
            allow = *c.decision;
            // Asking records the decision; the silent query then reads it.
            browserPermission(c.browser, true, workspace, consent);
        }
        EXPECT_EQ(browserPermission(c.browser, false, workspace, consent), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace pim
