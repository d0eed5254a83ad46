// Browser activation and permissions: the catalogue refresh, switching a
// browser on (through the consent layer's prompt) or off, and asking one
// browser after another.
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "app/guard_fixture.h"
#include "bridge/BridgeInstaller.h"
#include "bridge/BridgeServer.h"
#include "bridge/BridgeSetup.h"
#include "support/BridgeTestPeer.h"

namespace pim::guardtest {
namespace {

// Polling a protected browser in front creates its cached control. A refresh with an equal
// catalogue must keep that very object, which is why pointers are compared, while a change to any
// browser clears the whole cache.
TEST_F(GuardTest, AnUnchangedCatalogueKeepsTheControlsAndAnyChangeDropsThem) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_EQ(GuardProbe::controlCount(*controller), 1u);
    const BrowserControl* first = GuardProbe::cachedControl(*controller, chromium->browser.id);

    controller->updateBrowserPermissions();
    EXPECT_EQ(GuardProbe::cachedControl(*controller, chromium->browser.id), first);

    // The changes add up on the same catalogue, each compared with the state the one before it
    // left. They cover name, location, order, automation kind and removal, so order alone counts
    // as a change.
    const std::vector<std::function<void(std::vector<Browser>&)>> changes = {
        [](std::vector<Browser>& list) { list[0].name = QStringLiteral("Renamed"); },
        [](std::vector<Browser>& list) { list[0].url = QUrl::fromLocalFile("/opt/Moved.app"); },
        [](std::vector<Browser>& list) { std::swap(list[0], list[1]); },
        [](std::vector<Browser>& list) { list[2].automation = Browser::Automation::chromium; },
        [](std::vector<Browser>& list) { list.pop_back(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        // Refills the cache emptied by the previous pass; without it the zero below would prove
        // nothing.
        GuardProbe::control(*controller, chromium->browser);
        ASSERT_EQ(GuardProbe::controlCount(*controller), 1u);
        changes[i](catalogue);
        controller->updateBrowserPermissions();
        EXPECT_EQ(GuardProbe::controlCount(*controller), 0u);
        EXPECT_EQ(model->browsers(), catalogue);
    }
}

// Four scriptable browsers cover the cases: one switched on, one switched off, one legacy browser
// without a stored choice and one legacy browser switched off. Only the first and third may be
// queried.
TEST_F(GuardTest, TheRefreshAsksSilentlyOnlyForProtectedAndUndecidedLegacyBrowsers) {
    add(QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome Test"), Browser::Automation::chromium,
        Family::chromium);
    add(QStringLiteral("com.apple.Safari"), QStringLiteral("Safari Legacy"), Browser::Automation::safari,
        Family::safari);
    // Chrome is left out of the map on purpose: a missing entry means undecided, which differs
    // from a stored false.
    model->updatePreferences([&](Preferences& p) {
        p.browserProtection = std::map<QString, bool>{{chromium->browser.id, true},
                                                      {safari->browser.id, false},
                                                      {QStringLiteral("com.apple.Safari"), false}};
    });
    // Drops queries made during the setup, so the list holds just those of the refresh below.
    permissionQueries.clear();
    controller->updateBrowserPermissions();

    EXPECT_EQ(permissionQueries, (std::vector<QString>{chromium->browser.id, "com.google.Chrome"}));
    // The legacy browser's earlier grant switches it on, with no prompt.
    EXPECT_TRUE(model->isBrowserEnabled(browsers[2]->browser));
    EXPECT_EQ(model->browserPermissions().at(QStringLiteral("com.google.Chrome")),
              BrowserPermission::granted);
    EXPECT_FALSE(model->isBrowserEnabled(browsers[3]->browser));
}

// The first pass has no welcome, the second has one but another browser's request is in flight.
// Either condition alone must stop all four operations.
TEST_F(GuardTest, BrowserOperationsWaitForTheWelcomeAndForARequestInFlight) {
    for (bool welcomed : {false, true}) {
        SCOPED_TRACE(welcomed);
        model->updatePreferences([&](Preferences& p) { p.welcomed = welcomed; });
        model->setBrowserRequestInFlight(welcomed ? std::optional<QString>("someone.else") : std::nullopt);
        // Makes the catalogue differ from the model's list in both passes, so the inequality below
        // shows that the refresh returned before taking over the new list.
        catalogue.pop_back();
        permissionQueries.clear();
        // An earlier banner may exist, so the check is that it stays as it was, not that there is
        // none.
        const std::optional<Notice> banner = model->banner();

        controller->updateBrowserPermissions();
        controller->setBrowserEnabled(chromium->browser, false);
        controller->setBrowserEnabled(safari->browser, true);
        controller->activateAllBrowsers();

        EXPECT_NE(model->browsers(), catalogue);
        EXPECT_TRUE(model->isBrowserEnabled(chromium->browser));
        EXPECT_TRUE(permissionQueries.empty());
        EXPECT_EQ(application.activations, 0);
        EXPECT_EQ(bannerKey(), banner ? banner->key() : QString());
    }
}

// Builds up every kind of state the guard keeps for a browser before switching it off: a tab the
// user skipped, which is now allowed, and a second blocked tab that Pim is walking to.
TEST_F(GuardTest, SwitchingABrowserOffCallsOffItsApproachAndForgetsItsTabs) {
    startFocus();
    front(chromium);
    poll();
    // Skipping the first tab puts it among the allowed ones, which frees the guard to take up the
    // next tab.
    controller->skipPending();
    Window& window = chromium->fake->windows.front();
    window.tabs.push_back({12, QStringLiteral("https://social.example/")});
    window.active = 3;
    poll();
    ASSERT_TRUE(pending());
    ASSERT_EQ(GuardProbe::allowedTabs(*controller).size(), 1u);
    // Only the notices from switching off are of interest.
    banners.clear();

    controller->setBrowserEnabled(chromium->browser, false);

    EXPECT_FALSE(model->isBrowserEnabled(chromium->browser));
    EXPECT_FALSE(pending());
    EXPECT_FALSE(controller->mascot().traveling());
    EXPECT_TRUE(GuardProbe::allowedTabs(*controller).empty());
    EXPECT_FALSE(GuardProbe::lastTab(*controller));
    // The approach is called off before the browser is reported as disabled, so the notices come
    // in this order.
    EXPECT_EQ(banners, (std::vector<std::string>{"notice-left-open", "notice-browser-disabled"}));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("Chromium Test")});
}

// Both directions are refused before anything is stored; no entry may appear in the protection
// map, not even a false one.
TEST_F(GuardTest, AnUnscriptableBrowserCannotBeSwitched) {
    const Browser plain = catalogue.back();
    controller->setBrowserEnabled(plain, true);
    controller->setBrowserEnabled(plain, false);
    EXPECT_FALSE(model->browserRequestInFlight());
    EXPECT_FALSE(model->banner());
    EXPECT_FALSE(model->preferences().browserProtection->count(plain.id));
}

// No request is opened for an empty list, so there is neither a summary notice nor an activation
// of this application.
TEST_F(GuardTest, ActivatingAllWithNothingToActivateDoesNothing) {
    controller->activateAllBrowsers();
    EXPECT_FALSE(model->browserRequestInFlight());
    EXPECT_FALSE(model->banner());
    EXPECT_EQ(application.activations, 0);
}

// Requests through the consent layer, whose question the test answers.
class BrowserRequestTest : public GuardTest {
  protected:
    // Puts a real consent layer behind the fixture's permission queries, with a scripted answer in
    // place of a dialog. Permissions and choices are reset afterwards, so every test starts with
    // both browsers undecided in the store and switched off in the model.
    BrowserRequestTest() : store(dir.path() + QStringLiteral("/consent.ini")) {
        consent = &store;
        store.setAsker([this](const RunningApplication& target) {
            asked.push_back(target.bundleIdentifier.value_or(QString()));
            inFlightWhenAsked.push_back(model->browserRequestInFlight().value_or(QString()));
            // Once false it stays false, so one question on a wrong thread is not hidden by later
            // correct ones.
            askedOnMainThread = askedOnMainThread && QThread::currentThread() == qApp->thread();
            // Lets a test change the model while a question is open, before the answer is
            // returned.
            if (whileAsking) {
                whileAsking();
            }
            return allow;
        });
        // Nothing recorded from the fixture's start.
        model->setBrowserPermissions({});
        // Both scriptable browsers start switched off.
        model->updatePreferences([&](Preferences& p) {
            p.browserProtection =
                std::map<QString, bool>{{chromium->browser.id, false}, {safari->browser.id, false}};
        });
    }
    // The store belongs to this class and is destroyed before the base fixture's controller.
    // Queries still running in the thread pool would use it after that, so they are waited for,
    // and the answers they posted are delivered while everything still exists.
    ~BrowserRequestTest() override {
        // The consent layer goes first; nothing may still be asking it.
        (void)QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 5000);
        QCoreApplication::processEvents();
    }

    // False means that the request was still open after five seconds. Call it right after starting
    // a request, as it returns true at once when none is in flight.
    bool answered() {
        return QTest::qWaitFor([&] { return !model->browserRequestInFlight(); }, 5000);
    }

    // Must stay declared before the store, whose file path is built from this folder in the
    // constructor.
    QTemporaryDir dir;
    AutomationConsent store;
    bool allow = true;
    std::function<void()> whileAsking;
    std::vector<QString> asked;
    std::vector<QString> inFlightWhenAsked;
    bool askedOnMainThread = true;
};

// Follows one successful request from the click to a working guard. The permission is queried
// twice: silently first, then with a prompt, because the silent query found no decision.
TEST_F(BrowserRequestTest, SwitchingOnPromptsOverThisApplicationAndConnects) {
    controller->setBrowserEnabled(safari->browser, true);
    // The request is marked and this application activated before the call returns; the answer
    // itself arrives later through the event loop.
    EXPECT_EQ(model->browserRequestInFlight(), safari->browser.id);
    EXPECT_EQ(application.activations, 1);
    ASSERT_TRUE(answered());

    EXPECT_EQ(asked, std::vector<QString>{safari->browser.id});
    EXPECT_TRUE(askedOnMainThread);
    // The prompting query waits off the main thread; its answer comes back to it.
    EXPECT_FALSE(promptedOnMainThread);
    EXPECT_FALSE(changedOffMainThread);
    EXPECT_EQ(permissionQueries, (std::vector<QString>{safari->browser.id, safari->browser.id + " prompt"}));
    EXPECT_EQ(model->browserPermissions().at(safari->browser.id), BrowserPermission::granted);
    EXPECT_TRUE(model->isBrowserEnabled(safari->browser));
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-connected"));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("Safari Test")});

    // The guard now watches it.
    startFocus();
    // A grant is only useful if polling takes effect, so a blocked tab in the newly enabled
    // browser must become pending.
    front(safari);
    poll();
    EXPECT_TRUE(pending());
}

// A refusal updates the permission but not the user's choice, which was off and stays off.
TEST_F(BrowserRequestTest, ADenialIsRecordedAndAnnouncedWithoutChangingTheChoice) {
    allow = false;
    controller->setBrowserEnabled(safari->browser, true);
    ASSERT_TRUE(answered());
    EXPECT_EQ(model->browserPermissions().at(safari->browser.id), BrowserPermission::denied);
    EXPECT_FALSE(model->isBrowserEnabled(safari->browser));
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-denied"));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("Safari Test")});

    // Asked again, the remembered refusal comes back without a question.
    controller->setBrowserEnabled(safari->browser, true);
    // The question count stays at one because the store remembers the refusal, yet the user still
    // gets the notice again.
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-denied"));
}

// The browser opens without addresses and without coming to the front. This application is
// activated only once the browser is up, just before the question, so the count is 0 at first and
// 1 at the end.
TEST_F(BrowserRequestTest, ABrowserNotRunningIsLaunchedInTheBackgroundThenAsked) {
    workspace.launchable = {safari->running()};
    std::erase(workspace.running, safari->running());
    controller->setBrowserEnabled(safari->browser, true);
    ASSERT_EQ(workspace.openRequests.size(), 1u);
    EXPECT_TRUE(workspace.openRequests[0].addresses.empty());
    EXPECT_EQ(workspace.openRequests[0].applicationURL, safari->browser.url);
    EXPECT_FALSE(workspace.openRequests[0].activates);
    EXPECT_EQ(application.activations, 0);

    ASSERT_TRUE(answered());
    EXPECT_EQ(application.activations, 1);
    EXPECT_EQ(asked, std::vector<QString>{safari->browser.id});
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-connected"));
}

// Here the open request itself fails. The permission becomes unavailable and the notice says that
// the browser could not be opened, with no question asked.
TEST_F(BrowserRequestTest, ALaunchThatFailsEndsWithoutAnAnswer) {
    std::erase(workspace.running, safari->running());
    workspace.openSucceeds = false;
    controller->setBrowserEnabled(safari->browser, true);
    ASSERT_TRUE(answered());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(application.activations, 0);
    EXPECT_EQ(model->browserPermissions().at(safari->browser.id), BrowserPermission::unavailable);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-open"));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("Safari Test")});
}

// Differs from a failed launch: the open request succeeds, but no running application follows.
// That outcome is also kept in the browser setup as didNotStart, and it has a notice of its own.
TEST_F(BrowserRequestTest, ABrowserThatDoesNotComeUpAfterItsLaunchIsToldSoWithoutAQuestion) {
    std::erase(workspace.running, safari->running());  // the launch starts nothing
    controller->setBrowserEnabled(safari->browser, true);
    ASSERT_TRUE(answered());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(model->browserPermissions().at(safari->browser.id), BrowserPermission::unavailable);
    EXPECT_EQ(model->browserSetup().at(safari->browser.id), PimModel::BrowserSetup::didNotStart);
    EXPECT_FALSE(model->isBrowserEnabled(safari->browser));
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-not-started"));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("Safari Test")});

    // The next try starts afresh.
    workspace.launchable = {safari->running()};
    // The new attempt must remove the didNotStart entry of the last one, or the browser would
    // remain marked after connecting.
    controller->setBrowserEnabled(safari->browser, true);
    ASSERT_TRUE(answered());
    EXPECT_TRUE(model->browserSetup().empty());
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-connected"));
}

// The questions come one at a time, in the order of the catalogue, and this application is
// activated once for each of them.
TEST_F(BrowserRequestTest, ActivatingAllAsksOneBrowserAfterAnotherThenSumsUp) {
    controller->activateAllBrowsers();
    ASSERT_TRUE(answered());

    EXPECT_EQ(asked, (std::vector<QString>{chromium->browser.id, safari->browser.id}));
    // The in-flight mark moves along with the list: during each question it names the browser
    // being asked about.
    EXPECT_EQ(inFlightWhenAsked, asked);
    EXPECT_EQ(application.activations, 2);
    EXPECT_TRUE(model->isBrowserEnabled(chromium->browser));
    EXPECT_TRUE(model->isBrowserEnabled(safari->browser));
    // No notice per browser, one at the end.
    EXPECT_EQ(banners, std::vector<std::string>{"notice-browsers-activated"});
    // The first number counts the browsers granted, the second the scriptable ones in the
    // catalogue.
    EXPECT_EQ(bannerArguments(), (QStringList{"2", "2"}));
}

TEST_F(BrowserRequestTest, ActivatingAllCountsOnlyWhatWasGranted) {
    // The first is allowed, the second refused.
    store.setAsker([this](const RunningApplication& target) {
        // The answer depends on the number of questions so far: size 1 gives true for the first
        // browser, size 2 gives false for the second.
        asked.push_back(target.bundleIdentifier.value_or(QString()));
        return asked.size() == 1;
    });
    controller->activateAllBrowsers();
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browsers-activated"));
    // One grant out of two browsers; a refusal lowers the first number only.
    EXPECT_EQ(bannerArguments(), (QStringList{"1", "2"}));
}

// Only the first browser is missing from the running ones. Its failed launch must not end the
// series, so the second is asked as usual.
TEST_F(BrowserRequestTest, ActivatingAllGoesOnAfterABrowserFailsToLaunch) {
    std::erase(workspace.running, chromium->running());
    workspace.openSucceeds = false;
    controller->activateAllBrowsers();
    ASSERT_TRUE(answered());

    // The running browser needs no launch, which leaves a single open request.
    ASSERT_EQ(workspace.openRequests.size(), 1u);
    EXPECT_EQ(workspace.openRequests[0].applicationURL, chromium->browser.url);
    EXPECT_EQ(model->browserPermissions().at(chromium->browser.id), BrowserPermission::unavailable);
    EXPECT_FALSE(model->isBrowserEnabled(chromium->browser));
    // The next browser is still asked, and the summary follows without a notice of its own.
    EXPECT_EQ(asked, std::vector<QString>{safari->browser.id});
    EXPECT_TRUE(model->isBrowserEnabled(safari->browser));
    EXPECT_EQ(banners, std::vector<std::string>{"notice-browsers-activated"});
    EXPECT_EQ(bannerArguments(), (QStringList{"1", "2"}));
}

// The mark changes to another browser while the question is open. The returning answer no longer
// matches the request in flight, so nothing is recorded, switched on or announced, and the other
// mark stays.
TEST_F(BrowserRequestTest, AnAnswerAfterTheRequestMovedOnIsDropped) {
    whileAsking = [this] { model->setBrowserRequestInFlight(QStringLiteral("someone.else")); };
    controller->activateAllBrowsers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.empty(); }, 5000));
    // Gives the late answer time to arrive; checking at once would pass even if it were wrongly
    // applied afterwards.
    QTest::qWait(200);

    EXPECT_EQ(asked.size(), 1u);  // the rest of the list is dropped too
    EXPECT_EQ(model->browserRequestInFlight(), QStringLiteral("someone.else"));
    EXPECT_TRUE(model->browserPermissions().empty());
    EXPECT_FALSE(model->isBrowserEnabled(chromium->browser));
    EXPECT_FALSE(model->banner());
}

// The question is already under way when the controller goes, so it is still asked. Its answer
// must then find no controller and leave the model, which outlives it, unchanged.
TEST_F(BrowserRequestTest, AnAnswerForAControllerThatIsGoneDoesNothing) {
    controller->setBrowserEnabled(safari->browser, true);
    controller.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.empty(); }, 5000));
    QTest::qWait(200);
    EXPECT_TRUE(model->browserPermissions().empty());
    EXPECT_FALSE(model->isBrowserEnabled(safari->browser));
    EXPECT_FALSE(model->banner());
}

// A bridge browser ("chromium", by its desktop entry) on a real bridge socket, its
// extension played by a test peer; the consent layer reaches what the bridge registered,
// and every change of the connected browsers refreshes the controller, as in the
// application.
class BridgeRequestTest : public BrowserRequestTest {
  protected:
    // The order matters: the catalogue refresh for the new browser comes first, then any bridge
    // files are removed, so each test begins without an installed bridge. The socket opens before
    // the controller is connected to its signal.
    BridgeRequestTest() {
        const QString entry = dir.filePath("chromium.desktop");
        QFile file(entry);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Chromium\nExec=chromium %U\n");
        file.close();
        bridged = Browser{"chromium", "Chromium", QUrl::fromLocalFile(entry), Browser::Automation::chromium};
        // Uses the test's own process id, so the running application stands for a process that
        // exists.
        running = RunningApplication{getpid(), bridged.id, bridged.url, bridged.name};
        catalogue.push_back(bridged);
        controller->updateBrowserPermissions();
        // Nothing of the bridge is set up yet.
        for (const QString& path : BridgeInstaller::files(target)) {
            QFile::remove(path);
        }
        // Makes an application reachable only while it is in the registry; without a connected
        // bridge the browser counts as unavailable even when it is running.
        store.setReachability([](const RunningApplication& app) {
            return app.bundleIdentifier && osa::ApplicationRegistry::shared().find(*app.bundleIdentifier);
        });
        // Only the owner may enter this folder. The folder below it is left for listen() to make.
        EXPECT_EQ(::mkdir(QFile::encodeName(dir.filePath("run")).constData(), 0700), 0);
        socketPath = dir.filePath("run/pim/bridge.sock");
        // Every peer is taken for the test browser, since the connecting process is really this
        // test.
        server.setResolver([this](pid_t) { return running; });
        EXPECT_TRUE(server.listen(socketPath));
        // The controller is the context object, so the connection ends with it and a later signal
        // cannot call into a destroyed controller.
        QObject::connect(&server, &BridgeServer::browsersChanged, controller.get(),
                         [this] { controller->updateBrowserPermissions(); });
    }
    // The peer goes before the server it talks to. The bridge files are removed again so that the
    // next test does not find them installed.
    ~BridgeRequestTest() override {
        peer.reset();
        server.close();
        for (const QString& path : BridgeInstaller::files(target)) {
            QFile::remove(path);
        }
    }

    // Each call creates a new peer, as a restarted browser would. The connection counts only once
    // the server has registered it under the browser's identifier, which happens after connect()
    // itself succeeds.
    bool connectBridge() {
        peer = std::make_unique<BridgeTestPeer>(socketPath.toStdString());
        peer->windows = {BridgeTestPeer::Window{.id = 3, .tabs = {{4, "https://news.example/", "News"}}}};
        return peer->connect() && QTest::qWaitFor([&] { return server.isConnected(bridged.id); }, 5000);
    }

    const BridgeInstaller::Target target{BridgeInstaller::Family::chromium, QStringLiteral("chromium")};
    Browser bridged;
    RunningApplication running;
    QString socketPath;
    BridgeServer server;
    std::unique_ptr<BridgeTestPeer> peer;
};

// The browser runs without the bridge when it is switched on, so the consent is given at once but
// can take effect only after a restart. The new connection alone must then finish the activation.
TEST_F(BridgeRequestTest, ABrowserAllowedBeforeItsRestartBecomesActiveWhenItsBridgeConnects) {
    if (BridgeInstaller::hostExecutable().isEmpty()) {
        GTEST_SKIP() << "the bridge host is not built";
    }
    // Already running means that no launch happens, and the freshly installed bridge is not loaded
    // in it.
    workspace.running.push_back(running);
    controller->setBrowserEnabled(bridged, true);
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked, std::vector<QString>{bridged.id});
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-restart"));
    // Switched on and allowed, waiting for the restart.
    EXPECT_TRUE(model->isBrowserEnabled(bridged));
    EXPECT_EQ(model->browserSetup().at(bridged.id), PimModel::BrowserSetup::awaitingRestart);
    // Enabled is the user's choice, while protected also needs a browser that can be reached;
    // until the restart the two differ.
    EXPECT_EQ(model->protectedBrowserCount(), 0);

    // The restarted browser's bridge connects; nothing else is done.
    ASSERT_TRUE(connectBridge());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bannerKey() == "notice-browsers-activated"; }, 5000));
    // One browser is now protected out of three scriptable ones, the fixture's two and this one.
    EXPECT_EQ(bannerArguments(), (QStringList{"1", "3"}));
    EXPECT_EQ(model->browserPermissions().at(bridged.id), BrowserPermission::granted);
    EXPECT_EQ(model->protectedBrowserCount(), 1);
    EXPECT_TRUE(model->browserSetup().empty());
    EXPECT_EQ(asked.size(), 1u) << "no second question";

    // Only the first connection after the restart is announced.
    banners.clear();
    // Disconnects and connects again. The awaitingRestart entry is gone by now, so a later
    // connection is an ordinary one and stays silent.
    peer->quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.isConnected(bridged.id); }, 5000));
    ASSERT_TRUE(connectBridge());
    // Leaves time for a wrong notice to appear before its absence is checked.
    QTest::qWait(300);
    EXPECT_TRUE(banners.empty());
}

// Switching off also drops the awaitingRestart entry. The connection that follows therefore finds
// nothing to complete, and the disabled notice remains the last one.
TEST_F(BridgeRequestTest, ABrowserSwitchedOffBeforeItsRestartIsLeftAlone) {
    if (BridgeInstaller::hostExecutable().isEmpty()) {
        GTEST_SKIP() << "the bridge host is not built";
    }
    workspace.running.push_back(running);
    controller->setBrowserEnabled(bridged, true);
    ASSERT_TRUE(answered());
    ASSERT_EQ(model->browserSetup().count(bridged.id), 1u);
    controller->setBrowserEnabled(bridged, false);
    EXPECT_TRUE(model->browserSetup().empty());

    ASSERT_TRUE(connectBridge());
    QTest::qWait(300);
    EXPECT_FALSE(model->isBrowserEnabled(bridged));
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-disabled"));
    EXPECT_EQ(model->protectedBrowserCount(), 0);
}

// The browser is never added to the running ones, so the wait for its bridge has to notice that
// the program is gone and stop early.
TEST_F(BridgeRequestTest, ABrowserThatExitsRightAfterItsStartIsToldAtOnce) {
    // The launch succeeds, but the program is gone before its bridge could connect.
    QElapsedTimer clock;
    clock.start();
    controller->setBrowserEnabled(bridged, true);
    ASSERT_EQ(workspace.openRequests.size(), 1u);
    ASSERT_TRUE(answered());
    // The time is measured because a correct result after the full wait would still be wrong for
    // the user.
    EXPECT_LT(clock.elapsed(), 5000) << "no waiting for a browser that is gone";
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(model->browserSetup().at(bridged.id), PimModel::BrowserSetup::didNotStart);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-not-started"));
    EXPECT_EQ(bannerArguments(), QStringList{"Chromium"});
}

}  // namespace
}  // namespace pim::guardtest
