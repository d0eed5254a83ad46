// Browser activation and permissions: the catalogue refresh, switching a
// browser on (through the consent layer's prompt) or off, and asking one
// browser after another.
#include <QTemporaryDir>
#include <QThread>

#include "app/guard_fixture.h"

namespace pim::guardtest {
namespace {

TEST_F(GuardTest, AnUnchangedCatalogueKeepsTheControlsAndAnyChangeDropsThem) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_EQ(GuardProbe::controlCount(*controller), 1u);
    const BrowserControl* first = GuardProbe::cachedControl(*controller, chromium->browser.id);

    controller->updateBrowserPermissions();
    EXPECT_EQ(GuardProbe::cachedControl(*controller, chromium->browser.id), first);

    const std::vector<std::function<void(std::vector<Browser>&)>> changes = {
        [](std::vector<Browser>& list) { list[0].name = QStringLiteral("Renamed"); },
        [](std::vector<Browser>& list) { list[0].url = QUrl::fromLocalFile("/opt/Moved.app"); },
        [](std::vector<Browser>& list) { std::swap(list[0], list[1]); },
        [](std::vector<Browser>& list) { list[2].automation = Browser::Automation::chromium; },
        [](std::vector<Browser>& list) { list.pop_back(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        GuardProbe::control(*controller, chromium->browser);
        ASSERT_EQ(GuardProbe::controlCount(*controller), 1u);
        changes[i](catalogue);
        controller->updateBrowserPermissions();
        EXPECT_EQ(GuardProbe::controlCount(*controller), 0u);
        EXPECT_EQ(model->browsers(), catalogue);
    }
}

TEST_F(GuardTest, TheRefreshAsksSilentlyOnlyForProtectedAndUndecidedLegacyBrowsers) {
    add(QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome Test"), Browser::Automation::chromium,
        Family::chromium);
    add(QStringLiteral("com.apple.Safari"), QStringLiteral("Safari Legacy"), Browser::Automation::safari,
        Family::safari);
    model->updatePreferences([&](Preferences& p) {
        p.browserProtection = std::map<QString, bool>{{chromium->browser.id, true},
                                                      {safari->browser.id, false},
                                                      {QStringLiteral("com.apple.Safari"), false}};
    });
    permissionQueries.clear();
    controller->updateBrowserPermissions();

    EXPECT_EQ(permissionQueries, (std::vector<QString>{chromium->browser.id, "com.google.Chrome"}));
    // The legacy browser's earlier grant switches it on, with no prompt.
    EXPECT_TRUE(model->isBrowserEnabled(browsers[2]->browser));
    EXPECT_EQ(model->browserPermissions().at(QStringLiteral("com.google.Chrome")),
              BrowserPermission::granted);
    EXPECT_FALSE(model->isBrowserEnabled(browsers[3]->browser));
}

TEST_F(GuardTest, BrowserOperationsWaitForTheWelcomeAndForARequestInFlight) {
    for (bool welcomed : {false, true}) {
        SCOPED_TRACE(welcomed);
        model->updatePreferences([&](Preferences& p) { p.welcomed = welcomed; });
        model->setBrowserRequestInFlight(welcomed ? std::optional<QString>("someone.else") : std::nullopt);
        catalogue.pop_back();
        permissionQueries.clear();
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

TEST_F(GuardTest, SwitchingABrowserOffCallsOffItsApproachAndForgetsItsTabs) {
    startFocus();
    front(chromium);
    poll();
    controller->skipPending();
    Window& window = chromium->fake->windows.front();
    window.tabs.push_back({12, QStringLiteral("https://social.example/")});
    window.active = 3;
    poll();
    ASSERT_TRUE(pending());
    ASSERT_EQ(GuardProbe::allowedTabs(*controller).size(), 1u);
    banners.clear();

    controller->setBrowserEnabled(chromium->browser, false);

    EXPECT_FALSE(model->isBrowserEnabled(chromium->browser));
    EXPECT_FALSE(pending());
    EXPECT_FALSE(controller->mascot().traveling());
    EXPECT_TRUE(GuardProbe::allowedTabs(*controller).empty());
    EXPECT_FALSE(GuardProbe::lastTab(*controller));
    EXPECT_EQ(banners, (std::vector<std::string>{"notice-left-open", "notice-browser-disabled"}));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("Chromium Test")});
}

TEST_F(GuardTest, AnUnscriptableBrowserCannotBeSwitched) {
    const Browser plain = catalogue.back();
    controller->setBrowserEnabled(plain, true);
    controller->setBrowserEnabled(plain, false);
    EXPECT_FALSE(model->browserRequestInFlight());
    EXPECT_FALSE(model->banner());
    EXPECT_FALSE(model->preferences().browserProtection->count(plain.id));
}

TEST_F(GuardTest, ActivatingAllWithNothingToActivateDoesNothing) {
    controller->activateAllBrowsers();
    EXPECT_FALSE(model->browserRequestInFlight());
    EXPECT_FALSE(model->banner());
    EXPECT_EQ(application.activations, 0);
}

// Requests through the consent layer, whose question the test answers.
class BrowserRequestTest : public GuardTest {
  protected:
    BrowserRequestTest() : store(dir.path() + QStringLiteral("/consent.ini")) {
        consent = &store;
        store.setAsker([this](const RunningApplication& target) {
            asked.push_back(target.bundleIdentifier.value_or(QString()));
            inFlightWhenAsked.push_back(model->browserRequestInFlight().value_or(QString()));
            askedOnMainThread = askedOnMainThread && QThread::currentThread() == qApp->thread();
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
    ~BrowserRequestTest() override {
        // The consent layer goes first; nothing may still be asking it.
        (void)QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 5000);
        QCoreApplication::processEvents();
    }

    bool answered() {
        return QTest::qWaitFor([&] { return !model->browserRequestInFlight(); }, 5000);
    }

    QTemporaryDir dir;
    AutomationConsent store;
    bool allow = true;
    std::function<void()> whileAsking;
    std::vector<QString> asked;
    std::vector<QString> inFlightWhenAsked;
    bool askedOnMainThread = true;
};

TEST_F(BrowserRequestTest, SwitchingOnPromptsOverThisApplicationAndConnects) {
    controller->setBrowserEnabled(safari->browser, true);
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
    front(safari);
    poll();
    EXPECT_TRUE(pending());
}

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
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-denied"));
}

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

TEST_F(BrowserRequestTest, AStillClosedBrowserAfterItsLaunchIsReportedMissing) {
    std::erase(workspace.running, safari->running());  // the launch starts nothing
    controller->setBrowserEnabled(safari->browser, true);
    ASSERT_TRUE(answered());
    EXPECT_EQ(model->browserPermissions().at(safari->browser.id), BrowserPermission::closed);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browser-missing"));
}

TEST_F(BrowserRequestTest, ActivatingAllAsksOneBrowserAfterAnotherThenSumsUp) {
    controller->activateAllBrowsers();
    ASSERT_TRUE(answered());

    EXPECT_EQ(asked, (std::vector<QString>{chromium->browser.id, safari->browser.id}));
    EXPECT_EQ(inFlightWhenAsked, asked);
    EXPECT_EQ(application.activations, 2);
    EXPECT_TRUE(model->isBrowserEnabled(chromium->browser));
    EXPECT_TRUE(model->isBrowserEnabled(safari->browser));
    // No notice per browser, one at the end.
    EXPECT_EQ(banners, std::vector<std::string>{"notice-browsers-activated"});
    EXPECT_EQ(bannerArguments(), (QStringList{"2", "2"}));
}

TEST_F(BrowserRequestTest, ActivatingAllCountsOnlyWhatWasGranted) {
    // The first is allowed, the second refused.
    store.setAsker([this](const RunningApplication& target) {
        asked.push_back(target.bundleIdentifier.value_or(QString()));
        return asked.size() == 1;
    });
    controller->activateAllBrowsers();
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-browsers-activated"));
    EXPECT_EQ(bannerArguments(), (QStringList{"1", "2"}));
}

TEST_F(BrowserRequestTest, ActivatingAllGoesOnAfterABrowserFailsToLaunch) {
    std::erase(workspace.running, chromium->running());
    workspace.openSucceeds = false;
    controller->activateAllBrowsers();
    ASSERT_TRUE(answered());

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

TEST_F(BrowserRequestTest, AnAnswerAfterTheRequestMovedOnIsDropped) {
    whileAsking = [this] { model->setBrowserRequestInFlight(QStringLiteral("someone.else")); };
    controller->activateAllBrowsers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.empty(); }, 5000));
    QTest::qWait(200);

    EXPECT_EQ(asked.size(), 1u);  // the rest of the list is dropped too
    EXPECT_EQ(model->browserRequestInFlight(), QStringLiteral("someone.else"));
    EXPECT_TRUE(model->browserPermissions().empty());
    EXPECT_FALSE(model->isBrowserEnabled(chromium->browser));
    EXPECT_FALSE(model->banner());
}

TEST_F(BrowserRequestTest, AnAnswerForAControllerThatIsGoneDoesNothing) {
    controller->setBrowserEnabled(safari->browser, true);
    controller.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.empty(); }, 5000));
    QTest::qWait(200);
    EXPECT_TRUE(model->browserPermissions().empty());
    EXPECT_FALSE(model->isBrowserEnabled(safari->browser));
    EXPECT_FALSE(model->banner());
}

}  // namespace
}  // namespace pim::guardtest
