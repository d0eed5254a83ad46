// BrowserControl's unchanged Chromium-family script against browsers on the tab bridge:
// a real socket server, and peers that speak the bridge protocol like host and extension.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "bridge/BridgeBrowser.h"
#include "bridge/BridgeServer.h"
#include "browser/BrowserControl.h"
#include "osa/ScriptableApplication.h"
#include "platform/desktop/AutomationConsent.h"
#include "support/BridgeTestPeer.h"
#include "support/FakeWorkspace.h"

namespace pim {
namespace {

using Closure = BrowserControl::Closure;
using Peer = BridgeTestPeer;
using nlohmann::json;

// The first window is the one in front. Its active tab is counted from zero, so active 1 means tab
// 11, which a reading reports as index 2 of 2. The capital V in that address matters: one test
// changes only its case.
std::vector<Peer::Window> sampleWindows() {
    return {Peer::Window{.id = 5,
                         .tabs = {{9, "https://news.example/", "News"},
                                  {11, "https://Video.example/watch?v=A", "Video"}},
                         .active = 1},
            Peer::Window{.id = 6, .tabs = {{12, "https://other.example/", "Other"}}}};
}

// Each test runs a server on a socket in a temporary folder and connects one peer for each browser
// it needs. A reading goes from BrowserControl through the server to the peer, which answers from
// its windows list; tests change that list and then check both the result and the requests the
// peer received. The connected entries are declared last, so they are destroyed before the
// workspace and the server.
class BridgeControlTest : public ::testing::Test {
  protected:
    // What a test holds for one browser: its catalogue entry, the peer that plays its extension,
    // and the control under test.
    struct Connected {
        Browser browser;
        std::unique_ptr<Peer> peer;
        std::unique_ptr<BrowserControl> control;
    };

    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // Only the run folder is made here. The pim folder in the socket path does not exist yet,
        // and listen has to succeed all the same.
        ASSERT_EQ(::mkdir(QFile::encodeName(root.filePath("run")).constData(), 0700), 0);
        socketPath = root.filePath("run/pim/bridge.sock");
        // The process id is ignored: a new connection is taken for whatever application next holds
        // at that moment. This lets one test process play several browsers, but next has to be set
        // before a peer connects.
        server.setResolver([this](pid_t) { return next; });
        ASSERT_TRUE(server.listen(socketPath));
    }

    // A desktop file of the browser; the catalogue holds locations with links resolved.
    QUrl desktopFile(const QString& id) {
        // Opening for writing creates the empty file. It has to exist first, since
        // canonicalFilePath returns an empty string for a missing file.
        QFile file(root.filePath(id + ".desktop"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(QFileInfo(file.fileName()).canonicalFilePath());
    }

    // Connects a peer as browser id and returns once the server lists it. Calling it again with
    // the same id adds a second connection of that browser, as the test with two profiles does.
    Connected& connect(const QString& id, std::vector<Peer::Window> windows = sampleWindows(),
                       bool pushes = false) {
        auto entry = std::make_unique<Connected>();
        entry->browser = Browser{id, "Browser " + id, desktopFile(id), Browser::Automation::chromium};
        next = RunningApplication{getpid(), id, entry->browser.url, entry->browser.name};
        entry->peer = std::make_unique<Peer>(socketPath.toStdString());
        entry->peer->windows = std::move(windows);
        entry->peer->pushes = pushes;
        // Taken before connecting, so that the wait below sees the list grow. Waiting for the id
        // instead would end at once when a second connection of the same browser is made.
        const size_t before = server.connectedBrowsers().size();
        EXPECT_TRUE(entry->peer->connect());
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectedBrowsers().size() > before; }, 5000))
            << qPrintable(id);
        // The browser connected last is the frontmost application for the fake workspace;
        // connecting another one replaces it.
        workspace.frontmost = next;
        // Permission is always granted here, so a failed reading in these tests comes from the
        // bridge and not from consent. Consent has its own test at the end.
        entry->control = std::make_unique<BrowserControl>(
            entry->browser, workspace, [](const Browser&, bool) { return BrowserPermission::granted; });
        // Drops whatever was counted while connecting, so that each test counts from zero.
        entry->peer->takeRequestCount();
        // The entries are held by pointer, so a reference returned earlier stays valid when a
        // later connect makes the vector grow.
        connected.push_back(std::move(entry));
        return *connected.back();
    }

    // Reads the front tab and fails the test if there is none. The empty tab returned then lets
    // the following checks fail by their values instead of reading an empty optional.
    BrowserTab read(Connected& browser) {
        const std::optional<BrowserTab> tab = browser.control->readTab();
        EXPECT_TRUE(tab);
        return tab.value_or(BrowserTab{});
    }

    QTemporaryDir root;
    QString socketPath;
    BridgeServer server;
    // The application the resolver gives to the next connection; also the frontmost one after
    // connect.
    std::optional<RunningApplication> next;
    FakeWorkspace workspace;
    std::vector<std::unique_ptr<Connected>> connected;
};

// Follows one tab through reading, closing and verifying, and counts the requests each step costs
// the browser.
TEST_F(BridgeControlTest, ReadsClosesAndVerifiesWithOneReadingPerEvent) {
    Connected& chromium = connect("org.chromium.Chromium");
    const BrowserTab tab = read(chromium);
    EXPECT_EQ(tab.windowID, "5");
    EXPECT_EQ(tab.tabID, "11");
    EXPECT_EQ(tab.index, 2);
    EXPECT_EQ(tab.count, 2);
    EXPECT_EQ(tab.address, "https://Video.example/watch?v=A");
    // sampleWindows sets no position, so this rectangle comes from the default values of the
    // peer's window.
    EXPECT_EQ(tab.bounds, QRectF(10, 30, 900, 600));
    EXPECT_EQ(chromium.peer->requestsSnapshot().back(), "front");
    // Taking the count resets it but leaves the request log alone, which is why requestsSnapshot
    // can still be read after it.
    EXPECT_EQ(chromium.peer->takeRequestCount(), 1u);

    // Closing reads once for the script's checks, then asks the browser to close exactly that tab.
    EXPECT_EQ(chromium.control->close(tab), Closure::requested);
    EXPECT_EQ(chromium.peer->takeRequestCount(), 2u);
    EXPECT_EQ(chromium.peer->requestsSnapshot().back(), "close");
    {
        // The peer answers from this list, so tests touch it only under its mutex. The block ends
        // before the next call that needs an answer from the peer.
        std::lock_guard lock(chromium.peer->mutex);
        ASSERT_EQ(chromium.peer->windows.front().tabs.size(), 1u);
        EXPECT_EQ(chromium.peer->windows.front().tabs.front().id, 9);
    }

    EXPECT_EQ(chromium.control->verifyClosure(tab), Closure::closed);
    EXPECT_EQ(chromium.peer->takeRequestCount(), 1u);
    // Verifying asks about the tab's window rather than the front tab, so it works on a tab that
    // is no longer active.
    EXPECT_EQ(chromium.peer->requestsSnapshot().back(), "window");

    // A tab still there is still open; a window that is gone is closed.
    BrowserTab other = tab;
    // Tab 9 is the one left in window 5 after tab 11 was closed, so it counts as open. Window 77
    // never existed, and its tab counts as closed although the id 9 is still in use elsewhere.
    other.tabID = "9";
    EXPECT_EQ(chromium.control->verifyClosure(other), Closure::stillOpen);
    other.windowID = "77";
    EXPECT_EQ(chromium.control->verifyClosure(other), Closure::closed);
}

// An extension that pushes a reading on every change spares each poll its round trip;
// what may change a reading (a close) still goes to the browser and makes Pim ask again
// until it has a reading made after it.
TEST_F(BridgeControlTest, PushedReadingsAnswerPollsAndClosesStillGoToTheBrowser) {
    Connected& chromium = connect("org.chromium.Chromium", sampleWindows(), true);
    EXPECT_EQ(read(chromium).tabID, "11");
    EXPECT_EQ(chromium.peer->takeRequestCount(), 1u) << "nothing pushed yet: asks";

    chromium.peer->pushReading();
    const BrowserTab video = read(chromium);
    EXPECT_EQ(video.tabID, "11");
    EXPECT_EQ(video.address, "https://Video.example/watch?v=A");
    EXPECT_EQ(chromium.peer->takeRequestCount(), 0u) << "answered from the pushed reading";

    {
        std::lock_guard lock(chromium.peer->mutex);
        // The change alone reaches nobody: until the next push, a reading would still be answered
        // with tab 11.
        chromium.peer->windows.front().active = 0;
    }
    chromium.peer->pushReading();
    const BrowserTab news = read(chromium);
    EXPECT_EQ(news.tabID, "9");
    EXPECT_EQ(news.address, "https://news.example/");
    EXPECT_EQ(news.index, 1);
    EXPECT_EQ(chromium.peer->takeRequestCount(), 0u) << "a push after the change replaced it";

    // The close is the browser's own check-then-close, never answered here.
    EXPECT_EQ(chromium.control->close(news), Closure::requested);
    EXPECT_EQ(chromium.peer->requestsSnapshot().back(), "close");
    // One request, where the plain close test above counts two: the script's own reading was
    // answered from the push, and only the close went out.
    EXPECT_EQ(chromium.peer->takeRequestCount(), 1u);
    chromium.peer->pushReading(0);
    // Tab 9 is gone, so tab 11 is the only one left in window 5 and every later reading has to
    // give it. The push just before is passed over, and this reading asks the browser.
    EXPECT_EQ(read(chromium).tabID, "11");
    EXPECT_EQ(chromium.peer->takeRequestCount(), 1u) << "a reading made before the close does not count";
    EXPECT_EQ(read(chromium).tabID, "11");
    EXPECT_EQ(chromium.peer->takeRequestCount(), 0u) << "the answer made after the close does";
    EXPECT_EQ(chromium.control->verifyClosure(news), Closure::closed);
    EXPECT_EQ(chromium.peer->requestsSnapshot().back(), "window") << "the verification asks";
    EXPECT_EQ(read(chromium).tabID, "11");
    // The one request is the verification's. The reading after it was still answered from what is
    // held, so verifying does not discard a reading as closing does.
    EXPECT_EQ(chromium.peer->takeRequestCount(), 1u) << "only the verification went to the browser";

    // An extension that does not offer pushes is asked at every poll, whatever it sends.
    Connected& old = connect("org.example.Old", sampleWindows(), false);
    // The pushed reading is sent although this peer did not offer pushes when it connected. It
    // must not be used, so the reading below still costs one request.
    old.peer->pushReading();
    EXPECT_EQ(read(old).tabID, "11");
    EXPECT_EQ(old.peer->takeRequestCount(), 1u);
    EXPECT_EQ(old.peer->requestsSnapshot().back(), "front");
}

// A close may only hit the tab that was read. Each case changes the windows between the reading
// and the close, and the close has to notice this from its own fresh reading and send nothing.
TEST_F(BridgeControlTest, GuardCloseAnswersChangedWhenTheFrontTabMovedOn) {
    // In every sample, w[0] is the front window and w[0].tabs[1] its active tab. The second case
    // turns Video into video in the host, which a browser would treat as the same address; the
    // comparison is exact, so it still counts as changed.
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
            // Each case starts from fresh windows, since the change of the case before is still in
            // the peer.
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
        // The log is never cleared, so this covers all cases so far: a close sent in one case
        // makes the later ones fail as well.
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "close"), 0) << name;
    }
}

TEST_F(BridgeControlTest, PrivateOrMissingWindowsAreNeverRead) {
    std::vector<Peer::Window> privateFront = sampleWindows();
    // Only the front window is private. Window 6 behind it is an ordinary one, and it must not be
    // read in its place.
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
    // Four zeros are how a window without a known position looks to the bridge. Taken literally
    // they would give an empty rectangle in the corner of the screen.
    windows[0].left = windows[0].top = windows[0].width = windows[0].height = 0;
    Connected& chromium = connect("org.chromium.Chromium", windows);
    const BrowserTab tab = read(chromium);
    const std::vector<int> edges = BridgeBrowser::unknownBounds();
    // The edges are left, top, right and bottom, while QRectF takes a width and a height, hence
    // the two subtractions.
    EXPECT_EQ(tab.bounds, QRectF(edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]));
    EXPECT_GT(tab.bounds.width(), 0);
    EXPECT_GT(tab.bounds.x(), 0) << "not the corner";
}

TEST_F(BridgeControlTest, BrowserQuittingDuringAReadGivesNoTab) {
    Connected& chromium = connect("org.chromium.Chromium");
    const BrowserTab tab = read(chromium);
    {
        std::lock_guard lock(chromium.peer->mutex);
        // The peer goes away when the next request reaches it, so the reading is already waiting
        // when the connection ends.
        chromium.peer->quitOnRequest = true;
    }
    EXPECT_FALSE(chromium.control->readTab());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.isConnected("org.chromium.Chromium"); }, 5000));
    // A lost connection also takes the browser out of the registry, through which scripts find it.
    EXPECT_EQ(osa::ApplicationRegistry::shared().find("org.chromium.Chromium"), nullptr);
    EXPECT_FALSE(chromium.control->readTab());
    // With the browser gone nobody can say what became of the tab, so the answer is failed and not
    // closed.
    EXPECT_EQ(chromium.control->verifyClosure(tab), Closure::failed);
}

TEST_F(BridgeControlTest, ABrowserThatLetsAReadTimeOutIsLeftAloneUntilItsLateAnswer) {
    const QString id = "org.chromium.Chromium";
    Connected& chromium = connect(id);
    const BrowserTab tab = read(chromium);
    // Counts the change to not answering and the change back, both checked at the end.
    QSignalSpy changed(&server, &BridgeServer::browsersChanged);
    {
        std::lock_guard lock(chromium.peer->mutex);
        // Longer than a reading waits, so the reading gives up first, yet short enough for the
        // late answer to arrive within the 3000 ms allowed below.
        chromium.peer->delayMilliseconds = 2600;
    }
    EXPECT_FALSE(chromium.control->readTab());
    EXPECT_FALSE(server.isConnected(id)) << "one time-out is enough";
    EXPECT_TRUE(server.isNotAnswering(id));
    EXPECT_TRUE(server.connectedBrowsers().empty());
    EXPECT_EQ(osa::ApplicationRegistry::shared().find(id), nullptr);
    // Drops the request that timed out, so that the zero below speaks only for the calls that
    // follow.
    chromium.peer->takeRequestCount();
    // Nothing waits on it: no request goes out while it has not answered.
    EXPECT_FALSE(chromium.control->readTab());
    // Both calls report failed at once. Neither may take the silence for a tab that changed or
    // closed.
    EXPECT_EQ(chromium.control->close(tab), Closure::failed);
    EXPECT_EQ(chromium.control->verifyClosure(tab), Closure::failed);
    EXPECT_FALSE(server.open(QUrl("https://video.example/"), chromium.browser.url));
    EXPECT_EQ(chromium.peer->takeRequestCount(), 0u);
    {
        // The late answer still shows the old address; the next reading must not take it.
        std::lock_guard lock(chromium.peer->mutex);
        // Applies to later requests, so the reading after the recovery is answered without delay.
        chromium.peer->delayMilliseconds = 0;
        chromium.peer->windows[0].tabs[1].url = "https://later.example/";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.isConnected(id); }, 3000))
        << "the late answer restores it";
    EXPECT_FALSE(server.isNotAnswering(id));
    EXPECT_EQ(read(chromium).address, "https://later.example/");
    EXPECT_GE(changed.count(), 2) << "its settings row hears of both changes";
}

TEST_F(BridgeControlTest, ABrowserThatNeverAnswersThatRequestIsProbedUntilItAnswersAgain) {
    const QString id = "org.chromium.Chromium";
    Connected& chromium = connect(id);
    {
        std::lock_guard lock(chromium.peer->mutex);
        // From here on the peer takes requests without ever answering them, unlike the delayed
        // answer in the test before.
        chromium.peer->answers = false;
    }
    // An open that gets no answer marks the browser as not answering, just as a reading does.
    EXPECT_FALSE(server.open(QUrl("https://video.example/"), chromium.browser.url, 0.3));
    EXPECT_TRUE(server.isNotAnswering(id));
    // Keeps events running for a moment while the peer is still silent, before answers are turned
    // on again.
    QTest::qWait(200);
    {
        std::lock_guard lock(chromium.peer->mutex);
        chromium.peer->answers = true;
    }
    // That request is never answered; a later probe is.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.isConnected(id); },
                                BridgeServer::kProbeIntervalMilliseconds + 2000));
    // A probe is an ordinary front request. No reading was asked for since the open failed, so
    // this one came from the server itself.
    EXPECT_EQ(chromium.peer->requestsSnapshot().back(), "front");
    EXPECT_TRUE(chromium.control->readTab());
}

TEST_F(BridgeControlTest, OfTwoConnectionsOfOneBrowserTheOneInFrontAnswers) {
    // Two profiles, or two instances with their own profile folders, of one browser.
    const QString id = "org.chromium.Chromium";
    // Window 1 gets tab 10 and window 2 gets tab 20, so the window id in a reading tells which
    // connection answered. Both start without the focus.
    auto window = [](std::int64_t number, const std::string& url) {
        return std::vector{Peer::Window{.id = number, .tabs = {{number * 10, url, "T"}}, .focused = false}};
    };
    // The order matters: second is the newest connection, and the first reading below goes to it.
    Connected& first = connect(id, window(1, "https://first.example/"));
    Connected& second = connect(id, window(2, "https://second.example/"));
    {
        std::lock_guard lock(first.peer->mutex);
        first.peer->windows[0].focused = true;
    }
    // The desktop focus moves to one connection's window, and its extension says so.
    auto focus = [&](Connected& to, bool focused = true) {
        // Clears the flag on the other window too, so that at most one has the focus. With focused
        // false neither has it, as when the user moves to another application.
        for (Connected* each : {&first, &second}) {
            std::lock_guard lock(each->peer->mutex);
            each->peer->windows[0].focused = focused && each == &to;
        }
        // Only one side sends an event. The other connection says nothing about losing the focus,
        // so the server has to conclude that from the newer event.
        to.peer->sendEvent({{"type", "focus"}, {"focused", focused}, {"window", focused ? json(1) : json()}});
        // Lets the server handle the event before the counts are cleared; otherwise requests
        // caused by the focus change could be counted in the next check.
        QTest::qWait(100);
        first.peer->takeRequestCount();
        second.peer->takeRequestCount();
    };
    // Reads once and checks that only the expected peer was asked. Both controls name the same
    // browser, so the choice of control does not decide who answers; the server does.
    auto answeredBy = [&](Connected& expected) {
        Connected& other = &expected == &first ? second : first;
        const BrowserTab tab = read(expected);
        EXPECT_EQ(tab.windowID, &expected == &first ? "1" : "2");
        EXPECT_EQ(expected.peer->takeRequestCount(), 1u);
        EXPECT_EQ(other.peer->takeRequestCount(), 0u) << "the one not in front is not asked";
        return tab;
    };

    // Neither said anything yet: the newest is asked, its reading says it is not in front,
    // so the other is asked next, and its reading says it is.
    answeredBy(second);
    answeredBy(first);
    answeredBy(first);
    focus(second);
    answeredBy(second);
    focus(first);
    const BrowserTab front = answeredBy(first);
    {
        // Its reading inside the close says it lost the focus: the close still goes where that
        // reading came from.
        std::lock_guard lock(first.peer->mutex);
        first.peer->windows[0].focused = false;
    }
    EXPECT_EQ(first.control->close(front), Closure::requested) << "closes where it read";
    EXPECT_EQ(second.peer->takeRequestCount(), 0u);
    focus(first);
    {
        std::lock_guard lock(first.peer->mutex);
        // The close took the window's only tab, 10. Without a new one the later readings from this
        // peer would find no tab.
        first.peer->windows[0].tabs.push_back({11, "https://first.example/again", "T"});
    }
    focus(second);
    answeredBy(second);
    // Firefox says when its window loses the focus; the one that said it had it last answers.
    focus(second, false);
    answeredBy(first);

    // The one in front stops answering: the other answers at once, the first waits on nothing.
    focus(first);
    {
        std::lock_guard lock(first.peer->mutex);
        // Only the first peer falls silent. The open below goes to it, being in front, and runs
        // out of time.
        first.peer->answers = false;
    }
    EXPECT_FALSE(server.open(QUrl("https://video.example/"), first.browser.url, 0.3));
    // Both answers are about the browser and not about one connection: as long as the second still
    // answers, the browser counts as connected.
    EXPECT_TRUE(server.isConnected(id));
    EXPECT_FALSE(server.isNotAnswering(id));
    first.peer->takeRequestCount();
    answeredBy(second);

    second.peer->quit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.isConnected(id); }, 5000));
    // The silent first connection is all that remains, so the browser is now not answering rather
    // than gone.
    EXPECT_TRUE(server.isNotAnswering(id));
}

TEST_F(BridgeControlTest, TwoBrowsersAnswerEachForItself) {
    Connected& chromium = connect("org.chromium.Chromium");
    // connect gives every browser the Chromium automation, so Firefox is read by the same script
    // as Chromium. It is also frontmost now, yet reading Chromium must still ask Chromium's own
    // peer.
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
    // The event arrives some time after it was sent, so the question is repeated until there is an
    // answer, and the lambda keeps that answer for the check below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (front = server.focusedBrowser()).has_value(); }, 5000));
    EXPECT_EQ(front.value_or(RunningApplication{}).bundleIdentifier, "org.chromium.Chromium");
    {
        // The browser never said it lost the focus, but its reading says so.
        std::lock_guard lock(chromium.peer->mutex);
        chromium.peer->windows[0].focused = false;
    }
    // The last event still claims the focus. The result is empty because the browser is asked for
    // a reading first, and that outweighs the event.
    EXPECT_FALSE(server.focusedBrowser());
}

TEST_F(BridgeControlTest, ReopeningOpensANewTabThroughTheBridge) {
    Connected& chromium = connect("org.chromium.Chromium");
    // Only the web address may reach the browser; the file and script addresses have to be
    // refused.
    const std::pair<QString, bool> cases[] = {
        {"https://video.example/watch?v=A", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [address, opens] : cases) {
        std::optional<bool> succeeded;
        // Goes through the shared workspace and not the fake one, as reopening does in the
        // application, so this also checks that it hands the address to the bridge.
        Workspace::shared().openURLs({QUrl(address)}, chromium.browser.url, [&](bool ok) { succeeded = ok; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return succeeded.has_value(); }, 5000));
        // The fallback is the opposite of what is expected, so a callback that never came fails in
        // every case.
        EXPECT_EQ(succeeded.value_or(!opens), opens) << qPrintable(address);
    }
    const std::vector<std::string> requests = chromium.peer->requestsSnapshot();
    // One open for three addresses: the two refused ones were stopped before the bridge sent
    // anything.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "open"), 1);
    std::lock_guard lock(chromium.peer->mutex);
    EXPECT_EQ(chromium.peer->windows.front().tabs.back().url, "https://video.example/watch?v=A");
}

TEST_F(BridgeControlTest, PermissionNeedsRunningConnectedAndAllowed) {
    AutomationConsent consent(root.filePath("consent.ini"));
    // A browser counts as reachable while the registry holds it, which is as long as its bridge is
    // connected.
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

    // The workspace runs neither: a connected browser is known by its bridge's process, with
    // no look through the running processes.
    struct Case {
        const char* name;
        Browser browser;
        // Whether the fake workspace lists the browser as running. It is false for the connected
        // browser throughout, which still must not come out as closed.
        bool runs;
        std::optional<bool> decision;  // none: undecided
        BrowserPermission expected;
    };
    // The first and last cases differ only in whether the browser runs: allowed but not running
    // gives closed, allowed and running without a bridge gives unavailable.
    const Case cases[] = {
        {"not running", unconnected, false, true, BrowserPermission::closed},
        {"undecided", connectedBrowser, false, std::nullopt, BrowserPermission::missing},
        {"refused", connectedBrowser, false, false, BrowserPermission::denied},
        {"allowed and connected", connectedBrowser, false, true, BrowserPermission::granted},
        {"allowed, bridge not connected", unconnected, true, true, BrowserPermission::unavailable},
    };
    for (const Case& c : cases) {
        // Forgets the decision of the case before. Otherwise the refusal in the third case could
        // still stand when the fourth one asks.
        QFile::remove(consent.settingsPath());
        workspace.running = c.runs ? std::vector{running(c.browser)} : std::vector<RunningApplication>{};
        workspace.runningQueries.clear();
        if (c.decision) {
            allow = *c.decision;
            // Asking records the decision; the silent query then reads it.
            browserPermission(c.browser, true, workspace, consent);
        }
        EXPECT_EQ(browserPermission(c.browser, false, workspace, consent), c.expected) << c.name;
        // The log was cleared before the asking call, so this covers both calls: the process list
        // is consulted for the unconnected browser and not for the connected one.
        EXPECT_EQ(workspace.runningQueries.empty(), c.browser.id == connectedBrowser.id) << c.name;
    }
}

}  // namespace
}  // namespace pim
