// Watching: the poll's preconditions and the rules that decide whether the
// front tab is a new blocked tab, against in-memory browsers.
#include "app/guard_fixture.h"
#include "companion/TabReminder.h"
#include "platform/ui/StatusItem.h"

namespace pim::guardtest {
namespace {

TEST_F(GuardTest, ABlockedTabInFrontSendsTheCompanionToItsCloseButton) {
    startFocus();
    front(chromium);
    poll();

    ASSERT_TRUE(pending());
    EXPECT_EQ(model->pendingDomain(), QStringLiteral("video.example"));
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-approach"));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("video.example")});
    const BrowserTab& tab = *GuardProbe::pendingTab(*controller);
    EXPECT_EQ(tab.address, kBlocked);
    EXPECT_EQ(tab.tabID, QStringLiteral("11"));
    EXPECT_TRUE(GuardProbe::lastTab(*controller)->matches(tab));
    // One silent permission query and one front-tab reading per poll.
    EXPECT_EQ(permissionQueries, std::vector<QString>{chromium->browser.id});
    EXPECT_EQ(chromium->fake->received(QStringLiteral("close")), 0);

    // The walk is instant here: the companion already stands at the tab.
    Mascot& mascot = controller->mascot();
    const QPointF expected =
        Mascot::approachTarget(tab.estimatedClosePoint(screens), Mascot::panelSize(model->companionSize()));
    EXPECT_NEAR(mascot.panel().origin().x(), expected.x(), 0.5);
    EXPECT_NEAR(mascot.panel().origin().y(), expected.y(), 0.5);
}

TEST_F(GuardTest, AHiddenCompanionWalksToTheTabUnseen) {
    model->updatePreferences([](Preferences& p) { p.visible = false; });
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(pending());
    Mascot& mascot = controller->mascot();
    EXPECT_FALSE(mascot.panel().isVisible());

    ASSERT_TRUE(settle());
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-closed"));
    EXPECT_FALSE(mascot.panel().isVisible());
    EXPECT_EQ(mascot.panel().origin(), mascot.home);
}

TEST_F(GuardTest, NothingHappensBeforeTheWelcomeIsFinished) {
    startFocus();
    model->updatePreferences([](Preferences& p) { p.welcomed = false; });
    front(chromium);
    GuardProbe::update(*controller);

    EXPECT_FALSE(pending());
    EXPECT_TRUE(chromium->fake->log.empty());
    EXPECT_TRUE(permissionQueries.empty());
    EXPECT_EQ(bannerKey(), QString());
}

// Polls are spaced on the monotonic clock; the system clock may jump either way.
TEST_F(GuardTest, TheTickerPollsAtMostOncePerSecond) {
    startFocus();
    front(safari);
    const Instant start = Instant::now();
    struct Tick {
        double wall;    // seconds from the start on the system clock
        double steady;  // seconds from the start on the monotonic clock
        bool polls;
    };
    const double hour = 3600;
    const Tick ticks[] = {
        {0, 0, true},
        {0.4, 0.4, false},
        {0.8, 0.8, false},
        {1.2, 1.2, true},
        {1.6, 1.6, false},
        // The system clock is set back an hour: the polls keep their pace.
        {2.2 - hour, 2.2, true},
        {2.6 - hour, 2.6, false},
        {3.4 - hour, 3.4, true},
        // ... and forward ten minutes: no extra poll.
        {3.8 + 600, 3.8, false},
        {4.4 + 600, 4.4, true},
    };
    int reads = 0;
    for (const Tick& tick : ticks) {
        uptime = 500 + tick.steady;
        GuardProbe::update(*controller, start.adding(tick.wall));
        const int now = safari->fake->received(QStringLiteral("count every window"));
        EXPECT_EQ(now > reads, tick.polls) << "tick at " << tick.steady;
        reads = now;
    }
    EXPECT_TRUE(pending()) << "the approach went on throughout";
}

struct ResetCase {
    const char* name;
    std::function<void(GuardTest&)> apply;
    bool queriesPermission;  // the poll still asks the browser's permission
};

class GuardResetTest : public GuardTest, public ::testing::WithParamInterface<ResetCase> {};

// The preconditions whose failure stops watching altogether.
std::vector<ResetCase> watchingStopsCases() {
    return {
        ResetCase{
            "GuardOff",
            [](GuardTest& t) { t.model->updatePreferences([](Preferences& p) { p.guardEnabled = false; }); },
            false},
        ResetCase{"ClockPaused", [](GuardTest& t) { t.model->toggleClock(); }, false},
        ResetCase{"Break", [](GuardTest& t) { t.model->startBreak(); }, false},
        ResetCase{"CompanionAsleep", [](GuardTest& t) { t.model->toggleCompanionSleep(); }, false},
    };
}

std::vector<ResetCase> preconditionCases() {
    std::vector<ResetCase> cases = watchingStopsCases();
    const ResetCase more[] = {
        ResetCase{"DemoRunning", [](GuardTest& t) { t.model->setDemoActive(true); }, false},
        ResetCase{
            "RequestInFlight",
            [](GuardTest& t) { t.model->setBrowserRequestInFlight(QStringLiteral("test.guard.Safari")); },
            false},
        ResetCase{"NothingInFront", [](GuardTest& t) { t.front(nullptr); }, false},
        ResetCase{"UnscriptableBrowserInFront",
                  [](GuardTest& t) {
                      const Browser& plain = t.catalogue.back();
                      t.workspace.frontmost = RunningApplication{getpid(), plain.id, plain.url, plain.name};
                  },
                  false},
        ResetCase{"AnotherCopyOfTheBrowserInFront",
                  [](GuardTest& t) {
                      t.workspace.frontmost = RunningApplication{
                          getpid(), t.chromium->browser.id, QUrl::fromLocalFile("/opt/Other.app"), {}};
                  },
                  false},
        ResetCase{"ProtectionSwitchedOff",
                  [](GuardTest& t) {
                      t.model->updatePreferences(
                          [&](Preferences& p) { (*p.browserProtection)[t.chromium->browser.id] = false; });
                  },
                  false},
        ResetCase{"PermissionWithdrawn",
                  [](GuardTest& t) { t.permissions[t.chromium->browser.id] = BrowserPermission::denied; },
                  true},
        ResetCase{"NoWindowLeft", [](GuardTest& t) { t.chromium->fake->windows.clear(); }, true},
        ResetCase{"BrowserTimesOut", [](GuardTest& t) { t.chromium->fake->replyDelay = 3; }, true},
        ResetCase{"BlockPausedDuringTheReading",
                  [](GuardTest& t) { t.pauseClockDuringNextCommand(t.chromium); }, true},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    return cases;
}

// Every failed precondition forgets the last tab and calls off the approach.
// The poll is called on its own here; where watching stops altogether the tick
// gets there first and cancels silently (next test).
TEST_P(GuardResetTest, ResetsAndCallsOffTheApproach) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(pending());
    permissionQueries.clear();

    GetParam().apply(*this);
    poll();

    EXPECT_FALSE(pending());
    EXPECT_FALSE(model->pendingDomain());
    EXPECT_FALSE(GuardProbe::lastTab(*controller));
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-left-open"));
    EXPECT_EQ(!permissionQueries.empty(), GetParam().queriesPermission);
    EXPECT_FALSE(controller->mascot().traveling());

    // Nothing closes once the companion's wait runs out.
    QTest::qWait(500);
    EXPECT_EQ(chromium->fake->received(QStringLiteral("close")), 0);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-left-open"));
}

INSTANTIATE_TEST_SUITE_P(Preconditions, GuardResetTest, ::testing::ValuesIn(preconditionCases()),
                         [](const ::testing::TestParamInfo<ResetCase>& info) {
                             return std::string(info.param.name);
                         });

// Through the ticker, as users meet it: where watching stops altogether, the
// work-state sync runs before the poll and calls the approach off without the
// left-open notice.
class TickResetTest : public GuardTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(TickResetTest, CallsOffTheApproachSilently) {
    startFocus();
    front(chromium);
    GuardProbe::update(*controller);
    ASSERT_TRUE(pending());
    ASSERT_EQ(bannerKey(), QStringLiteral("notice-approach"));

    GetParam().apply(*this);
    uptime += 1.2;
    GuardProbe::update(*controller);

    EXPECT_FALSE(pending());
    EXPECT_FALSE(model->pendingDomain());
    EXPECT_FALSE(GuardProbe::lastTab(*controller));
    EXPECT_EQ(banners, (std::vector<std::string>{"notice-approach", ""}))
        << "the approach notice goes and nothing replaces it";
    EXPECT_FALSE(controller->mascot().traveling());
    QTest::qWait(500);
    EXPECT_EQ(chromium->fake->received(QStringLiteral("close")), 0);
    EXPECT_EQ(bannerKey(), QString());
}

INSTANTIATE_TEST_SUITE_P(WatchingStops, TickResetTest, ::testing::ValuesIn(watchingStopsCases()),
                         [](const ::testing::TestParamInfo<ResetCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(GuardTest, TheStatusTitleShowsThePendingDomainFromTheHitUntilTheNextTick) {
    controller->applicationDidFinishLaunching();
    const StatusItem* item = controller->statusItem();
    ASSERT_NE(item, nullptr);
    startFocus();
    front(chromium);
    uptime += 2;
    GuardProbe::update(*controller);  // the sync titles the countdown, then the poll hits

    ASSERT_TRUE(pending());
    EXPECT_EQ(item->title(), QStringLiteral(" Pim \u00B7 video.example"));

    controller->skipPending();
    EXPECT_EQ(item->title(), QStringLiteral(" Pim \u00B7 video.example")) << "the title waits for the tick";
    GuardProbe::update(*controller);
    EXPECT_EQ(item->title(), QStringLiteral(" ") + model->clockText());
}

TEST_F(GuardTest, APendingTabNavigatingWithinTheSameDomainKeepsTheApproach) {
    startFocus();
    front(chromium);
    poll();
    navigate(chromium, QStringLiteral("https://video.example/other"));
    poll();

    ASSERT_TRUE(pending());
    EXPECT_EQ(GuardProbe::pendingTab(*controller)->address, kBlocked);
    EXPECT_EQ(GuardProbe::lastTab(*controller)->address, kBlocked);
    EXPECT_EQ(banners, (std::vector<std::string>{"notice-approach"}));
}

TEST_F(GuardTest, APendingTabNavigatingAwayIsLeftAndANewBlockedDomainApproachedAtOnce) {
    startFocus();
    front(chromium);
    poll();
    navigate(chromium, QStringLiteral("https://news.example/today"));
    poll();
    EXPECT_FALSE(pending());
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-left-open"));
    EXPECT_EQ(GuardProbe::lastTab(*controller)->address, QStringLiteral("https://news.example/today"));

    poll();
    navigate(chromium, QStringLiteral("https://social.example/feed"));
    poll();
    navigate(chromium, QStringLiteral("https://m.video.example/"));
    poll();

    ASSERT_TRUE(pending());
    EXPECT_EQ(model->pendingDomain(), QStringLiteral("video.example"));
    EXPECT_EQ(GuardProbe::pendingTab(*controller)->address, QStringLiteral("https://m.video.example/"));
    EXPECT_EQ(banners, (std::vector<std::string>{"notice-approach", "notice-left-open", "notice-approach",
                                                 "notice-left-open", "notice-approach"}));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("video.example")});
}

TEST_F(GuardTest, TheSameTabAtTheSameAddressIsJudgedOnlyOnceUntilSomethingChanges) {
    startFocus();
    front(chromium);
    chromium->fake->windows.front().active = 1;  // news
    poll();
    EXPECT_FALSE(pending());
    ASSERT_TRUE(GuardProbe::lastTab(*controller));

    model->updatePreferences([](Preferences& p) { p.domains.append(QStringLiteral("news.example")); });
    poll();
    EXPECT_FALSE(pending());

    // Leaving the browser and coming back judges the tab afresh.
    front(nullptr);
    poll();
    front(chromium);
    poll();
    ASSERT_TRUE(pending());
    EXPECT_EQ(model->pendingDomain(), QStringLiteral("news.example"));
}

TEST_F(GuardTest, ATabLeftOpenStaysUntilItNavigatesWhileOtherTabsAreJudged) {
    startFocus();
    front(chromium);
    poll();
    controller->skipPending();
    EXPECT_FALSE(pending());
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-left-open"));
    ASSERT_EQ(GuardProbe::allowedTabs(*controller).count(chromium->browser.id), 1u);

    // Coming back to it: the allowance holds while the address is the same.
    front(nullptr);
    poll();
    front(chromium);
    poll();
    EXPECT_FALSE(pending());

    // Another blocked tab of the same browser is judged; the allowance stays.
    Window& window = chromium->fake->windows.front();
    window.tabs.push_back({12, QStringLiteral("https://social.example/")});
    window.active = 3;
    poll();
    ASSERT_TRUE(pending());
    EXPECT_EQ(model->pendingDomain(), QStringLiteral("social.example"));
    EXPECT_EQ(GuardProbe::allowedTabs(*controller).at(chromium->browser.id).tabID, QStringLiteral("11"));
    controller->skipPending();
    EXPECT_EQ(GuardProbe::allowedTabs(*controller).at(chromium->browser.id).tabID, QStringLiteral("12"));

    // The first allowed tab was replaced; going back to it judges it again.
    window.active = 2;
    poll();
    EXPECT_TRUE(pending());
    controller->skipPending();

    // The allowed tab navigating loses its allowance, even on another page of its
    // blocked domain: the new address is judged ...
    navigate(chromium, QStringLiteral("https://video.example/next"));
    poll();
    ASSERT_TRUE(pending());
    EXPECT_EQ(GuardProbe::pendingTab(*controller)->address, QStringLiteral("https://video.example/next"));
    EXPECT_EQ(GuardProbe::allowedTabs(*controller).count(chromium->browser.id), 0u);
    controller->skipPending();

    // ... as it is on another blocked domain.
    navigate(chromium, QStringLiteral("https://social.example/wall"));
    poll();
    ASSERT_TRUE(pending());
    EXPECT_EQ(GuardProbe::pendingTab(*controller)->address, QStringLiteral("https://social.example/wall"));
    EXPECT_EQ(GuardProbe::allowedTabs(*controller).count(chromium->browser.id), 0u);
    controller->skipPending();

    // Leaving for an unblocked page ends the allowance too: coming back is judged.
    navigate(chromium, QStringLiteral("https://news.example/"));
    poll();
    EXPECT_EQ(GuardProbe::allowedTabs(*controller).count(chromium->browser.id), 0u);
    navigate(chromium, QStringLiteral("https://social.example/wall"));
    poll();
    EXPECT_TRUE(pending());
}

// The approach went on while the tab moved within its domain: what the user
// leaves open is the page in front when they choose, not the one first seen.
TEST_F(GuardTest, ATabLeftOpenAfterMovingWithinItsDomainStaysOpenUntilItNavigatesAgain) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(pending());
    navigate(chromium, QStringLiteral("https://video.example/other"));
    poll();
    ASSERT_TRUE(pending());
    controller->skipPending();
    ASSERT_EQ(GuardProbe::allowedTabs(*controller).count(chromium->browser.id), 1u);
    EXPECT_EQ(GuardProbe::allowedTabs(*controller).at(chromium->browser.id).address,
              QStringLiteral("https://video.example/other"));
    banners.clear();

    for (int i = 0; i < 3; ++i) {
        poll();
        EXPECT_FALSE(pending()) << "poll " << i;
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(chromium->fake->received(QStringLiteral("close")), 0);
    EXPECT_TRUE(model->guardHistory().empty());
    EXPECT_TRUE(banners.empty());
    EXPECT_EQ(GuardProbe::allowedTabs(*controller).count(chromium->browser.id), 1u);

    // A later navigation, within the domain too, ends the allowance.
    navigate(chromium, QStringLiteral("https://video.example/third"));
    poll();
    ASSERT_TRUE(pending());
    EXPECT_EQ(GuardProbe::pendingTab(*controller)->address, QStringLiteral("https://video.example/third"));
    EXPECT_EQ(GuardProbe::allowedTabs(*controller).count(chromium->browser.id), 0u);
}

// Between the last poll and the user's choice the tab moved on once more; the
// allowance is for the page it shows then. Had the user already turned to
// another tab, the pending one is the tab left open.
TEST_F(GuardTest, LeavingATabOpenReadsItAsItIsAtThatMoment) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(pending());
    navigate(chromium, QStringLiteral("https://video.example/unseen"));
    controller->skipPending();
    EXPECT_EQ(GuardProbe::allowedTabs(*controller).at(chromium->browser.id).address,
              QStringLiteral("https://video.example/unseen"));
    poll();
    EXPECT_FALSE(pending());
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-left-open"));

    // Another sighting of the tab at a new blocked page, then the user turns to
    // the news tab just before choosing.
    navigate(chromium, QStringLiteral("https://video.example/again"));
    poll();
    ASSERT_TRUE(pending());
    Window& window = chromium->fake->windows.front();
    window.active = 1;
    controller->skipPending();
    const BrowserTab& allowed = GuardProbe::allowedTabs(*controller).at(chromium->browser.id);
    EXPECT_EQ(allowed.tabID, QStringLiteral("11"));
    EXPECT_EQ(allowed.address, QStringLiteral("https://video.example/again"));
    poll();
    window.active = 2;
    poll();
    EXPECT_FALSE(pending()) << "back on the tab left open, at the same page";
}

// Switched off elsewhere (the settings page) and back on from the menu before
// the next tick, the guard still forgets the tab it saw last: a tab the changed
// blocked list now covers is judged at once.
TEST_F(GuardTest, SwitchingTheGuardOnForgetsTheLastTab) {
    startFocus();
    front(chromium);
    chromium->fake->windows.front().active = 1;  // news
    poll();
    ASSERT_TRUE(GuardProbe::lastTab(*controller));
    model->updatePreferences([](Preferences& p) {
        p.domains.append(QStringLiteral("news.example"));
        p.guardEnabled = false;
    });

    controller->toggleGuard();
    ASSERT_TRUE(model->preferences().guardEnabled);
    EXPECT_FALSE(GuardProbe::lastTab(*controller));
    poll();
    ASSERT_TRUE(pending());
    EXPECT_EQ(model->pendingDomain(), QStringLiteral("news.example"));
}

// One control per browser, made on first use: every poll, the close and its
// check go through it.
TEST_F(GuardTest, EachBrowsersControlIsReusedAcrossPolls) {
    std::map<QString, int> made;
    makeControl = [this, &made](const Browser& browser) {
        ++made[browser.id];
        return std::make_unique<BrowserControl>(
            browser, workspace, [this](const Browser& b, bool prompt) { return answer(b, prompt); });
    };
    startFocus();
    front(chromium);
    chromium->fake->windows.front().active = 1;  // news
    poll();
    const BrowserControl* first = GuardProbe::cachedControl(*controller, chromium->browser.id);
    ASSERT_NE(first, nullptr);
    for (int page = 0; page < 3; ++page) {
        navigate(chromium, QStringLiteral("https://news.example/%1").arg(page));
        poll();
    }
    front(safari);
    poll();
    front(chromium);
    chromium->fake->windows.front().active = 2;  // blocked
    poll();
    ASSERT_TRUE(pending());
    ASSERT_TRUE(settle());
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-closed"));

    EXPECT_EQ(made, (std::map<QString, int>{{chromium->browser.id, 1}, {safari->browser.id, 1}}));
    EXPECT_EQ(GuardProbe::controlCount(*controller), 2u);
    EXPECT_EQ(GuardProbe::cachedControl(*controller, chromium->browser.id), first);
}

TEST_F(GuardTest, ARescueDuringAnApproachLetsTheNextPollSendTheCompanionAgain) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(pending());
    controller->rescue();
    EXPECT_FALSE(pending());
    EXPECT_FALSE(model->pendingDomain());
    EXPECT_NE(bannerKey(), QStringLiteral("notice-approach"));

    // The tab is still in front: the guard takes it up again and closes it.
    poll();
    ASSERT_TRUE(pending());
    ASSERT_TRUE(settle());
    EXPECT_EQ(chromium->fake->received(QStringLiteral("close")), 1);
}

TEST_F(GuardTest, SkipPendingWithNothingPendingChangesNothing) {
    model->setBanner(Notice(QStringLiteral("notice-closed"), QStringLiteral("video.example")));
    controller->skipPending();
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-closed"));
    EXPECT_TRUE(GuardProbe::allowedTabs(*controller).empty());
}

TEST_F(GuardTest, ALegacyBrowserWithoutAChoiceIsWatchedOnceItsGrantIsSeen) {
    TestBrowser* brave = add(QStringLiteral("com.brave.Browser"), QStringLiteral("Brave Test"),
                             Browser::Automation::chromium, Family::chromium);
    brave->fake->windows = {
        Window{.id = 3, .tabs = {{4, kBlocked}}, .active = 1, .bounds = {0, 0, 800, 600}}};
    model->setBrowsers(catalogue);
    startFocus();
    front(brave);

    permissions[brave->browser.id] = BrowserPermission::missing;
    poll();
    EXPECT_FALSE(pending());
    EXPECT_FALSE(model->isBrowserEnabled(brave->browser));

    permissions.erase(brave->browser.id);
    poll();
    EXPECT_TRUE(pending());
    EXPECT_TRUE(model->isBrowserEnabled(brave->browser));
}

TEST_F(GuardTest, ABrowserOutsideTheLegacyListWithoutAChoiceIsNeverAsked) {
    model->updatePreferences([](Preferences& p) { p.browserProtection.reset(); });
    startFocus();
    front(chromium);
    poll();
    EXPECT_FALSE(pending());
    EXPECT_TRUE(permissionQueries.empty());
    EXPECT_TRUE(chromium->fake->log.empty());
}

TEST_F(GuardTest, GentleModeRemindsWithTheBubbleAndTink) {
    model->updatePreferences([](Preferences& p) { p.mode = GuardMode::gentle; });
    startFocus();
    front(chromium);
    poll();

    ASSERT_TRUE(pending());
    EXPECT_EQ(banners, (std::vector<std::string>{"notice-detected", "tab-reminder"}));
    EXPECT_EQ(sounds, std::vector<QString>{"Tink"});
    const TabReminder* bubble = controller->mascot().tabReminder();
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(bubble->panel().isVisible());
    EXPECT_EQ(bubble->text(), model->text(QStringLiteral("tab-reminder")));
}

TEST_F(GuardTest, GentleModeWithoutSoundsIsSilent) {
    model->updatePreferences([](Preferences& p) {
        p.mode = GuardMode::gentle;
        p.sounds = false;
    });
    startFocus();
    front(chromium);
    poll();
    EXPECT_EQ(bannerKey(), QStringLiteral("tab-reminder"));
    EXPECT_TRUE(sounds.empty());
}

TEST_F(GuardTest, AReopenedAddressPassesOnceInItsOwnBrowserWithinTwelveSeconds) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(model->canReopen());
    const Instant reopened = Instant::now();
    controller->reopen(reopened);
    EXPECT_TRUE(GuardProbe::hasBypass(*controller));

    // The same address in the other browser is judged normally and keeps the bypass.
    front(safari);
    poll();
    EXPECT_TRUE(pending());
    EXPECT_TRUE(GuardProbe::hasBypass(*controller));
    controller->skipPending();

    // The reopened tab in its own browser, late within the twelve seconds, passes
    // and becomes the allowed tab.
    Window& window = chromium->fake->windows.front();
    window.tabs.push_back({20, kBlocked});
    window.active = int(window.tabs.size());
    front(chromium);
    poll(reopened.adding(11.5));
    EXPECT_FALSE(pending());
    EXPECT_FALSE(GuardProbe::hasBypass(*controller));
    EXPECT_EQ(GuardProbe::allowedTabs(*controller).at(chromium->browser.id).tabID, QStringLiteral("20"));
}

TEST_F(GuardTest, ABypassExpiresAfterTwelveSecondsAndARedirectIsJudged) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(settle());
    const Instant reopened = Instant::now();
    controller->reopen(reopened);

    // The reopened browser lands on another address: judged, bypass kept.
    Window& window = chromium->fake->windows.front();
    window.tabs.push_back({20, QStringLiteral("https://video.example/landing")});
    window.active = int(window.tabs.size());
    poll(reopened.adding(1));
    EXPECT_TRUE(pending());
    EXPECT_TRUE(GuardProbe::hasBypass(*controller));
    controller->skipPending();

    // Twelve seconds later the reopened address is judged normally too.
    window.tabs.push_back({21, kBlocked});
    window.active = int(window.tabs.size());
    poll(reopened.adding(12));
    EXPECT_FALSE(GuardProbe::hasBypass(*controller));
    EXPECT_TRUE(pending());
}

}  // namespace
}  // namespace pim::guardtest
