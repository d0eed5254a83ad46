// Closing on arrival, verifying, recording, calling off an approach and
// reopening, end to end against in-memory browsers.
#include <QElapsedTimer>

#include "app/guard_fixture.h"

namespace pim {

// Builds a control over a script of the test's own.
struct BrowserControlProbe {
    // An empty optional is passed through as it comes. CloseAnswerTest turns it into an empty
    // string, and its check for the close statement then fails.
    static std::optional<QString> source(const Browser& browser) {
        return BrowserControl::scriptSource(browser);
    }
    static std::unique_ptr<BrowserControl> withScript(const Browser& browser, const QString& source,
                                                      const Workspace& workspace,
                                                      BrowserControl::PermissionQuery permission) {
        // The constructor is called from inside the probe, because std::make_unique could only
        // reach a public one.
        return std::unique_ptr<BrowserControl>(
            new BrowserControl(browser, source, workspace, std::move(permission)));
    }
};

namespace guardtest {
namespace {

TEST_F(GuardTest, ABlockedTabIsClosedVerifiedRecordedAndAnnouncedInBothFamilies) {
    // Both passes share one controller, model and history, so the Safari pass also shows that a
    // finished closure leaves nothing behind that would block the next.
    startFocus();
    // The second closure happens with sounds off: no "Pop".
    for (TestBrowser* browser : {chromium, safari}) {
        SCOPED_TRACE(browser->browser.name.toStdString());
        const bool soundsOn = browser == chromium;
        model->updatePreferences([&](Preferences& p) { p.sounds = soundsOn; });
        // Banners and sounds pile up across passes. They are emptied here so that the exact lists
        // expected below cover this browser only.
        banners.clear();
        sounds.clear();
        front(browser);
        uptime += 2;
        GuardProbe::update(*controller);
        ASSERT_TRUE(pending());
        ASSERT_TRUE(settle());

        EXPECT_EQ(browser->fake->received(QStringLiteral("close")), 1);
        // The window starts with two tabs, so one left means that the blocked tab went and its
        // neighbour stayed.
        EXPECT_EQ(browser->fake->windows.front().tabs.size(), 1u);
        EXPECT_EQ(banners,
                  (std::vector<std::string>{"notice-approach", "notice-confirming", "notice-closed"}));
        EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("video.example")});
        EXPECT_EQ(sounds, soundsOn ? std::vector<QString>{"Pop"} : std::vector<QString>{});
        // An assertion rather than an expectation, since front() on an empty history would be
        // undefined.
        ASSERT_FALSE(model->guardHistory().empty());
        EXPECT_EQ(model->guardHistory().front().domain, QStringLiteral("video.example"));
        // In the second pass the Chromium entry is still stored, yet front() must be Safari's,
        // which pins the history to newest first.
        EXPECT_EQ(model->guardHistory().front().browserName, browser->browser.name);
        EXPECT_TRUE(model->canReopen());
        ASSERT_TRUE(GuardProbe::recentlyClosed(*controller));
        EXPECT_EQ(GuardProbe::recentlyClosed(*controller)->address, kBlocked);
        EXPECT_FALSE(model->pendingDomain());
        EXPECT_FALSE(controller->mascot().traveling());
    }
    // Both entries carry the same domain, so a repeat is added as a record of its own and not
    // merged with the earlier one.
    EXPECT_EQ(model->guardHistory().size(), 2u);
    // The record is saved as it happens.
    EXPECT_EQ(PimModel(defaults_).guardHistory().size(), 2u);
}

TEST_F(GuardTest, AnotherPageOfTheSameDomainIsClosedAtItsFreshAddress) {
    startFocus();
    front(chromium);
    poll();
    // The walk began for the first address. The tab moves before arrival but stays on the listed
    // domain, so the closure goes ahead, and the address kept for reopening is the one read on
    // arrival, /second.
    navigate(chromium, QStringLiteral("https://video.example/second"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(chromium->fake->received(QStringLiteral("close")), 1);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-closed"));
    EXPECT_EQ(GuardProbe::recentlyClosed(*controller)->address,
              QStringLiteral("https://video.example/second"));
}

// One change made between the start of the walk and the arrival. The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct ArrivalCase {
    const char* name;
    std::function<void(GuardTest&)> apply;
};

class GuardArrivalTest : public GuardTest, public ::testing::WithParamInterface<ArrivalCase> {};

// Something changed during the walk: nothing is closed and the companion goes home.
TEST_P(GuardArrivalTest, LeavesTheTabOpen) {
    startFocus();
    front(chromium);
    poll();
    // Without a walk under way the zero closes expected below would prove nothing, so the case
    // stops here if none began.
    ASSERT_TRUE(pending());
    GetParam().apply(*this);
    ASSERT_TRUE(settle());

    EXPECT_EQ(chromium->fake->received(QStringLiteral("close")), 0);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-left-open"));
    EXPECT_TRUE(model->guardHistory().empty());
    EXPECT_FALSE(model->canReopen());
    EXPECT_FALSE(model->pendingDomain());
    EXPECT_FALSE(controller->mascot().traveling());
}

// Two cases are narrower than they look. NavigatedToAnotherBlockedDomain shows that being on the
// list is not enough: the domain must be the one the walk began for. RequestInFlight names Safari
// while the walk is for Chromium, so a request to a different browser is enough to stop the close.
INSTANTIATE_TEST_SUITE_P(
    Arrival, GuardArrivalTest,
    ::testing::Values(
        ArrivalCase{"BrowserNoLongerInFront", [](GuardTest& t) { t.front(nullptr); }},
        ArrivalCase{"ModeSwitchedToGentle",
                    [](GuardTest& t) {
                        t.model->updatePreferences([](Preferences& p) { p.mode = GuardMode::gentle; });
                    }},
        ArrivalCase{"DomainUnlisted",
                    [](GuardTest& t) {
                        // The whole list is replaced, so video.example is no longer on it while
                        // blocking as such carries on.
                        t.model->updatePreferences(
                            [](Preferences& p) { p.domains = {QStringLiteral("social.example")}; });
                    }},
        ArrivalCase{"NavigatedAway",
                    [](GuardTest& t) { t.navigate(t.chromium, QStringLiteral("https://news.example/")); }},
        ArrivalCase{"NavigatedToAnotherBlockedDomain",
                    [](GuardTest& t) { t.navigate(t.chromium, QStringLiteral("https://social.example/")); }},
        ArrivalCase{"AnotherTabInFront", [](GuardTest& t) { t.chromium->fake->windows.front().active = 1; }},
        // Blocked by the same entry, so only its being another tab stops the close.
        ArrivalCase{"AnotherTabOfTheSameDomainInFront",
                    [](GuardTest& t) {
                        // Active tabs count from one: with two tabs in the window, the push makes
                        // three and active becomes 3, the new last tab. In the case above, active
                        // = 1 is likewise the first tab.
                        Window& window = t.chromium->fake->windows.front();
                        window.tabs.push_back({12, QStringLiteral("https://video.example/another")});
                        window.active = int(window.tabs.size());
                    }},
        ArrivalCase{"ProtectionSwitchedOff",
                    [](GuardTest& t) {
                        // Only this browser's entry is turned off. The map is dereferenced
                        // directly, so it must already hold a value by this point.
                        t.model->updatePreferences(
                            [&](Preferences& p) { (*p.browserProtection)[t.chromium->browser.id] = false; });
                    }},
        ArrivalCase{
            "RequestInFlight",
            [](GuardTest& t) { t.model->setBrowserRequestInFlight(QStringLiteral("test.guard.Safari")); }},
        // Everything held on arrival, but the block ends while the tab is read again.
        ArrivalCase{"BlockPausedDuringTheFreshReading",
                    [](GuardTest& t) { t.pauseClockDuringNextCommand(t.chromium); }}),
    [](const ::testing::TestParamInfo<ArrivalCase>& info) { return std::string(info.param.name); });

TEST_F(GuardTest, AWalkBegunInGentleModeNeverCloses) {
    model->updatePreferences([](Preferences& p) { p.mode = GuardMode::gentle; });
    startFocus();
    front(chromium);
    poll();
    // Close mode is back before the arrival, yet the walk keeps the mode it started with. Together
    // with ModeSwitchedToGentle this means a close needs close mode both at the start and on
    // arrival.
    model->updatePreferences([](Preferences& p) { p.mode = GuardMode::close; });
    ASSERT_TRUE(settle(6000));

    EXPECT_EQ(chromium->fake->received(QStringLiteral("close")), 0);
    // The banner keeps the bubble's reminder.
    EXPECT_EQ(bannerKey(), QStringLiteral("tab-reminder"));
    EXPECT_TRUE(model->guardHistory().empty());
}

TEST_F(GuardTest, ChecksOfTheCloseThatFailAreAnnouncedAndNotVerified) {
    struct Case {
        const char* name;
        std::function<void(GuardTest&)> apply;
        QString banner;
        QStringList arguments;
    };
    // A changed tab is announced without arguments, while a failed close names the browser. Each
    // case therefore fixes both the banner and its arguments.
    const std::vector<Case> cases = {
        // Permission is checked again just before closing.
        {"PermissionWithdrawn",
         [](GuardTest& t) { t.permissions[t.chromium->browser.id] = BrowserPermission::denied; },
         "notice-tab-changed",
         {}},
        {"ScriptError",
         [](GuardTest& t) { t.chromium->fake->failClose = true; },
         "notice-close-failed",
         {"Chromium Test"}},
    };
    startFocus();
    front(chromium);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sighting of the tab.
        front(nullptr);
        // A tab seen at the last poll is not taken up again, so a poll with nothing in front has
        // to come between two cases on the same tab.
        poll();
        front(chromium);
        // Undoes what the previous case left behind. This has to happen before the next poll, or a
        // permission still denied could keep the new walk from starting.
        permissions.clear();
        chromium->fake->failClose = false;
        poll();
        ASSERT_TRUE(pending());
        c.apply(*this);
        ASSERT_TRUE(settle());
        EXPECT_EQ(bannerKey(), c.banner);
        EXPECT_EQ(bannerArguments(), c.arguments);
        // Neither failure gets as far as an accepted close request, so no verification is
        // scheduled.
        EXPECT_EQ(chromium->fake->checks(), 0);
        EXPECT_TRUE(model->guardHistory().empty());
        EXPECT_FALSE(model->canReopen());
    }
}

// The Safari family sees a tab opened between the reading and the close.
TEST_F(GuardTest, ATabOpenedJustBeforeTheCloseAnswersChanged) {
    startFocus();
    front(safari);
    poll();
    int readings = 0;
    // Installed after the poll, so commands from the first reading are not counted. The tab is
    // added when the first bounds command passes, which falls after the arrival has begun and
    // before any close.
    safari->fake->after = [&](const QString& command) {
        if (command.startsWith(QStringLiteral("get bounds")) && ++readings == 1) {
            safari->fake->windows.front().tabs.push_back({0, QStringLiteral("https://news.example/new")});
        }
    };
    ASSERT_TRUE(settle());
    // Confirms that the hook really fired, and that the bounds were asked for once in the whole
    // arrival.
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(safari->fake->received(QStringLiteral("close")), 0);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-tab-changed"));
    EXPECT_EQ(safari->fake->checks(), 0);
}

TEST_F(GuardTest, VerificationRetriesQuietlyUntilTheTabIsGone) {
    // The tab still shows at the first two checks and is gone at the third.
    chromium->fake->closesOnCheck = 3;
    // When the close and each check reach the browser.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> closeAndChecks;
    chromium->fake->after = [&](const QString& command) {
        if (command.startsWith(QStringLiteral("close")) || command.startsWith(QStringLiteral("exists"))) {
            closeAndChecks.push_back(clock.elapsed());
        }
    };
    startFocus();
    front(chromium);
    poll();
    // Stops in the gap between the close request and the first check, about 0.35 seconds long. The
    // polls below have to fit into it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return awaiting(); }, 3000));

    // While the closure awaits verification, polls change nothing, whoever is in
    // front: nothing is read or reset, and the tab still showing is not taken up.
    const std::optional<BrowserTab> last = GuardProbe::lastTab(*controller);
    ASSERT_TRUE(last);
    // The log size, the banners and the emptied permission queries are a snapshot. Comparing
    // against them after the loop catches a stray command or query even when it has no visible
    // effect.
    const std::size_t commands = chromium->fake->log.size();
    const std::vector<std::string> shown = banners;
    permissionQueries.clear();
    for (const TestBrowser* inFront : std::vector<const TestBrowser*>{nullptr, chromium, safari}) {
        SCOPED_TRACE(inFront ? inFront->browser.name.toStdString() : "nothing in front");
        front(inFront);
        poll();
        ASSERT_TRUE(GuardProbe::lastTab(*controller));
        // Even with nothing or Safari in front, the remembered tab stays the one being closed.
        EXPECT_TRUE(GuardProbe::lastTab(*controller)->matches(*last));
        EXPECT_FALSE(pending());
        EXPECT_TRUE(awaiting());
        EXPECT_EQ(banners, shown);
    }
    EXPECT_EQ(chromium->fake->log.size(), commands);
    EXPECT_TRUE(safari->fake->log.empty());
    EXPECT_TRUE(permissionQueries.empty());
    // The loop ended with Safari in front. Chromium is put back before the remaining checks run.
    front(chromium);

    ASSERT_TRUE(settle());
    EXPECT_EQ(chromium->fake->checks(), 3);
    // Each check comes about 0.35 seconds after the close or the check before it.
    ASSERT_EQ(closeAndChecks.size(), 4u);
    for (std::size_t i = 1; i < closeAndChecks.size(); ++i) {
        // Only a lower bound, so a slow machine does not fail the test. It is 330 and not 350
        // because a timer may fire slightly early: Qt's coarse timers allow 5%, and 350 less 5% is
        // 332.5.
        EXPECT_GE(closeAndChecks[i] - closeAndChecks[i - 1], 330) << "check " << i;
    }
    // The two checks that still found the tab leave no banner of their own.
    EXPECT_EQ(banners, (std::vector<std::string>{"notice-approach", "notice-confirming", "notice-closed"}));
    EXPECT_EQ(model->guardHistory().size(), 1u);
    EXPECT_EQ(sounds, std::vector<QString>{"Pop"});
}

TEST_F(GuardTest, ATabStillOpenAfterTheLastRetryIsNotRecorded) {
    // More checks than are ever made: verification gives up after four, so the tab never goes.
    chromium->fake->closesOnCheck = 10;
    model->updatePreferences([](Preferences& p) { p.sounds = false; });
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(settle(5000));
    EXPECT_EQ(chromium->fake->checks(), 4);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-still-open"));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("Chromium Test")});
    EXPECT_TRUE(model->guardHistory().empty());
    EXPECT_FALSE(model->canReopen());
    EXPECT_TRUE(sounds.empty());
}

TEST_F(GuardTest, AFailedVerificationIsAnnouncedWithTheBrowser) {
    chromium->fake->closesOnCheck = 2;
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return awaiting(); }, 3000));
    // Withdrawn after the close was requested but before the first check, so the verification
    // fails and not the close. The tab may or may not be gone, and nothing is recorded.
    permissions[chromium->browser.id] = BrowserPermission::missing;
    ASSERT_TRUE(settle());
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-verify-failed"));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("Chromium Test")});
    EXPECT_TRUE(model->guardHistory().empty());
    EXPECT_FALSE(model->canReopen());
}

TEST_F(GuardTest, AVerificationDueAfterTheControllerIsGoneDoesNothing) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return awaiting(); }, 3000));
    controller.reset();
    // Longer than the 0.35 seconds to the first check, with the event loop running, so a timer
    // that outlived the controller would have fired by now.
    QTest::qWait(500);
    EXPECT_EQ(chromium->fake->checks(), 0);
    EXPECT_TRUE(model->guardHistory().empty());
}

TEST_F(GuardTest, AReopenAnsweredAfterTheControllerIsGoneDoesNothing) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(settle());
    workspace.openRequests.clear();
    controller->reopen();
    // The request goes out within reopen() itself, while its answer comes later through the event
    // loop. That leaves room to destroy the controller in between.
    ASSERT_EQ(workspace.openRequests.size(), 1u);
    controller.reset();
    QCoreApplication::processEvents();
    // Neither the success nor the failure notice of the reopening replaced the earlier banner.
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-closed"));
}

TEST_F(GuardTest, TheArrivalBeforeTheWelcomeChangesNothing) {
    startFocus();
    front(chromium);
    poll();
    model->updatePreferences([](Preferences& p) { p.welcomed = false; });
    // A fixed wait, because the closure is expected to stay pending and there is no change to wait
    // for.
    QTest::qWait(600);
    EXPECT_TRUE(pending());
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-approach"));
    EXPECT_EQ(chromium->fake->received(QStringLiteral("close")), 0);
}

TEST_F(GuardTest, CancellingQuietlyClearsOnlyTheGuardsOwnNotices) {
    startFocus();
    front(chromium);
    poll();
    // False makes the cancel quiet: the approach banner is removed and no left-open notice takes
    // its place.
    GuardProbe::cancelPending(*controller, false);
    EXPECT_FALSE(pending());
    EXPECT_FALSE(model->banner());

    poll();  // same tab as last time: nothing new
    EXPECT_FALSE(pending());

    // The gentle mode's notices go too; any other stays.
    for (const char* key : {"notice-detected", "tab-reminder", "notice-closed"}) {
        SCOPED_TRACE(key);
        front(nullptr);
        poll();
        front(chromium);
        poll();
        // A cancel with nothing pending does nothing, so each round needs a walk of its own before
        // the banner is swapped.
        ASSERT_TRUE(pending());
        model->setBanner(Notice(QString::fromLatin1(key), QStringLiteral("video.example")));
        GuardProbe::cancelPending(*controller, false);
        EXPECT_FALSE(pending());
        // The std::string makes this a comparison of text and not of pointers. An empty key stands
        // for no banner.
        EXPECT_EQ(bannerKey(), key == std::string("notice-closed") ? QString::fromLatin1(key) : QString());
    }

    // With nothing pending, even a loud cancel leaves the banner alone.
    GuardProbe::cancelPending(*controller, true);
    // The last round of the loop left this banner up and nothing pending.
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-closed"));
}

TEST_F(GuardTest, AClosedTabReopensOnceInItsBrowser) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(settle());
    workspace.openRequests.clear();

    controller->reopen();
    // The closed tab is given up as soon as the request is made, before its answer, so a quick
    // second call cannot open it twice.
    EXPECT_FALSE(model->canReopen());
    EXPECT_FALSE(GuardProbe::recentlyClosed(*controller));
    ASSERT_EQ(workspace.openRequests.size(), 1u);
    EXPECT_EQ(workspace.openRequests[0].addresses, std::vector<QUrl>{QUrl(kBlocked)});
    EXPECT_EQ(workspace.openRequests[0].applicationURL, chromium->browser.url);
    // The answer arrives through the event loop, so the banner has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bannerKey() == QLatin1String("notice-reopened"); }, 2000));
    EXPECT_TRUE(bannerArguments().isEmpty());

    controller->reopen();
    EXPECT_EQ(workspace.openRequests.size(), 1u);
}

TEST_F(GuardTest, AFailedReopenNamesTheBrowser) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(settle());
    workspace.openSucceeds = false;
    controller->reopen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bannerKey() == QLatin1String("notice-reopen-failed"); }, 2000));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("Chromium Test")});
}

TEST_F(GuardTest, ReopeningNeedsTheBrowserInTheCatalogueAndKeepsTheTabOtherwise) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(settle());
    workspace.openRequests.clear();

    // Chromium is taken out of the catalogue, leaving no browser to reopen its tab in.
    model->setBrowsers({safari->browser});
    controller->reopen();
    EXPECT_TRUE(workspace.openRequests.empty());
    EXPECT_TRUE(model->canReopen());
    // The refusal comes before a bypass is granted, so the address is not let through by a
    // reopening that never happened.
    EXPECT_FALSE(GuardProbe::hasBypass(*controller));

    model->updatePreferences([](Preferences& p) { p.welcomed = false; });
    // The full catalogue is restored, so only the missing welcome can be what refuses this second
    // attempt.
    model->setBrowsers(catalogue);
    controller->reopen();
    EXPECT_TRUE(workspace.openRequests.empty());
    EXPECT_TRUE(model->canReopen());
}

// A close handler that answers what only the verification should: the browser
// is not behaving as asked, so nothing is verified or recorded.
class CloseAnswerTest : public GuardTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CloseAnswerTest, AnAnswerOtherThanRequestedOrChangedIsACloseFailure) {
    // Set before the first poll. The rest of the path is unchanged: the real script runs with one
    // statement altered, and permission still comes from the fixture.
    makeControl = [this](const Browser& browser) {
        QString source = BrowserControlProbe::source(browser).value_or(QString());
        const QString close = QStringLiteral("close liveTab\n            return \"requested\"");
        // The text must match down to the line break and indentation. If the script's layout
        // changes, replace() would quietly do nothing and the real close would run, so the
        // mismatch is reported here.
        EXPECT_TRUE(source.contains(close));
        // The close command goes along with its answer, so for "closed" the script claims success
        // while both tabs stay open.
        source.replace(close, QStringLiteral("return \"%1\"").arg(QString::fromUtf8(GetParam())));
        return BrowserControlProbe::withScript(
            browser, source, workspace, [this](const Browser& b, bool prompt) { return answer(b, prompt); });
    };
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(pending());
    ASSERT_TRUE(settle());

    // No confirming notice appears between the two: that stage is reached only when the close
    // answers as requested.
    EXPECT_EQ(banners, (std::vector<std::string>{"notice-approach", "notice-close-failed"}));
    EXPECT_EQ(bannerArguments(), QStringList{QStringLiteral("Chromium Test")});
    EXPECT_EQ(chromium->fake->checks(), 0);
    EXPECT_EQ(chromium->fake->windows.front().tabs.size(), 2u);
    EXPECT_TRUE(model->guardHistory().empty());
    EXPECT_FALSE(model->canReopen());
    EXPECT_FALSE(controller->mascot().traveling());
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseAnswerTest, ::testing::Values("closed", "stillOpen", "nonsense"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// Two browsers: the user turns from one blocked tab to another browser's.
TEST_F(GuardTest, SwitchingTheFrontBrowserDuringAWalkSendsTheCompanionToTheNewOne) {
    startFocus();
    front(chromium);
    poll();
    ASSERT_TRUE(pending());

    front(safari);
    // This single poll both calls off the Chromium walk and starts the Safari one, which is why
    // the left-open notice sits between two approaches below.
    poll();

    ASSERT_TRUE(pending());
    EXPECT_EQ(GuardProbe::pendingTab(*controller)->browser.id, safari->browser.id);
    EXPECT_EQ(banners, (std::vector<std::string>{"notice-approach", "notice-left-open", "notice-approach"}));
    ASSERT_TRUE(settle());
    // The abandoned walk must not close its tab later, even though that tab is still blocked and
    // open.
    EXPECT_EQ(chromium->fake->received(QStringLiteral("close")), 0);
    EXPECT_EQ(safari->fake->received(QStringLiteral("close")), 1);
    ASSERT_EQ(model->guardHistory().size(), 1u);
    EXPECT_EQ(model->guardHistory().front().browserName, safari->browser.name);
    EXPECT_EQ(bannerKey(), QStringLiteral("notice-closed"));
}

}  // namespace
}  // namespace guardtest
}  // namespace pim
