/*
 * Runs the controller's commands one at a time and checks what each leaves in the model, the
 * banner, the mascot and the main window. Most tests call welcome() and arrange the model first,
 * then take the controller from launched(), because commands are gated until the welcome is
 * finished. The first two tests skip welcome() to show which commands the gate holds back and
 * which pass it. Where a change has to outlast the session, the test also looks at the preferences
 * through reloaded().
 */
#include <QMainWindow>
#include <functional>

#include "app_fixture.h"

namespace pim {
namespace {

// A fixed start lets deadlines be compared exactly instead of within a tolerance.
const Instant t0{800'000'000};

TEST_F(ControllerTest, GatedCommandsDoNothingBeforeTheWelcome) {
    // The name is only for failure messages. Timed commands run five seconds after the block
    // starts, well inside its 25 minutes.
    const std::vector<std::pair<const char*, std::function<void(PimController&)>>> commands = {
        {"toggleClock", [](PimController& c) { c.toggleClock(t0.adding(5)); }},
        {"resetClock", [](PimController& c) { c.resetClock(t0.adding(5)); }},
        {"startBreak", [](PimController& c) { c.startBreak(t0.adding(5)); }},
        {"endBreak", [](PimController& c) { c.endBreak(t0.adding(5)); }},
        {"toggleGuard", [](PimController& c) { c.toggleGuard(); }},
        {"toggleCompanionSleep", [](PimController& c) { c.toggleCompanionSleep(t0.adding(5)); }},
        {"toggleVisibility", [](PimController& c) { c.toggleVisibility(); }},
        {"rescue", [](PimController& c) { c.rescue(); }},
        {"setCompanionAccessory", [](PimController& c) { c.setCompanionAccessory(Accessory::bow); }},
    };
    // These go straight to the model, which the gate does not cover. A running block and a custom
    // home give the commands something to disturb.
    startFocus(t0);
    model_->updatePreferences([](Preferences& p) {
        p.homeX = 400;
        p.homeY = 300;
    });
    PimController& c = launched();
    // Snapshots are taken after the launch, so nothing the launch writes is blamed on a command.
    const QByteArray preferences = model_->preferences().toJson();
    const QByteArray clock = model_->clock().toJson();
    const QPointF home = c.mascot().home;

    // All commands share one controller and nothing is restored between them, so a change that
    // slips through also fails the later rounds; the first name reported is the culprit.
    for (const auto& [name, command] : commands) {
        command(c);
        EXPECT_EQ(model_->preferences().toJson(), preferences) << name;
        EXPECT_EQ(model_->clock().toJson(), clock) << name;
        EXPECT_FALSE(model_->banner().has_value()) << name;
        EXPECT_FALSE(model_->companionAsleep()) << name;
        EXPECT_EQ(c.mascot().home, home) << name;
        EXPECT_EQ(c.mascot().view().accessory(), Accessory::none) << name;
        EXPECT_FALSE(c.mascot().panel().isVisible()) << name;
        EXPECT_EQ(c.page(), Page::focus) << name;
        // This counter grows when the clock is asked to start without a task; zero shows
        // toggleClock stopped before even looking at the draft.
        EXPECT_EQ(c.taskFocusRequest(), 0) << name;
    }
}

TEST_F(ControllerTest, LanguageSettingsAndFinishingTheWelcomeWorkBeforeIt) {
    PimController& c = launched();

    c.setLanguage(Language::spanish);
    EXPECT_EQ(model_->preferences().language, Language::spanish);

    // With the window closed first, its visibility below can only come from openSettings.
    c.mainWindow()->close();
    c.openSettings();
    EXPECT_EQ(c.page(), Page::settings);
    EXPECT_TRUE(c.mainWindow()->isVisible());
    EXPECT_EQ(browserReads_, 0) << "no browser refresh before the welcome";

    c.finishWelcome();
    EXPECT_TRUE(model_->preferences().welcomed);
    // The browser reading held back by openSettings happens here, so the count goes from 0 to 1.
    EXPECT_EQ(browserReads_, 1);
    EXPECT_TRUE(c.mascot().panel().isVisible()) << "the companion comes out";
    EXPECT_TRUE(reloaded()->preferences().welcomed);
}

TEST_F(ControllerTest, OpeningTheSettingsRereadsTheBrowsersAndTheirPermissions) {
    welcome();
    PimController& c = launched();
    const Browser browser{"org.example.browser", "Example", QUrl::fromLocalFile("/apps/Example.app"),
                          Browser::Automation::chromium};
    // Installed and allowed since the last look.
    browsers_ = {browser};
    model_->updatePreferences([&](Preferences& p) {
        p.browserProtection = std::map<QString, bool>{{browser.id, true}};
    });
    answers_[browser.id] = BrowserPermission::granted;
    // The launch may already have read the browsers, so the test counts from here: exactly one
    // more reading is expected.
    const int reads = browserReads_;
    c.mainWindow()->close();

    c.openSettings();
    EXPECT_EQ(c.page(), Page::settings);
    EXPECT_TRUE(c.mainWindow()->isVisible());
    EXPECT_EQ(browserReads_, reads + 1);
    EXPECT_EQ(model_->browsers(), browsers_);
    EXPECT_EQ(model_->browserPermissions().count(browser.id), 1u);
    EXPECT_EQ(model_->browserPermissions().at(browser.id), BrowserPermission::granted);
}

TEST_F(ControllerTest, ClockWithABlankTaskAsksForOneInstead) {
    welcome();
    // Spaces rather than an empty string: a draft of nothing but blanks must count as no task.
    model_->setTaskDraft("   ");
    PimController& c = launched();
    // Another page and a closed window, so that both have to be brought back by the command.
    c.setPage(Page::activity);
    c.mainWindow()->close();

    c.toggleClock(t0);

    EXPECT_EQ(c.page(), Page::focus);
    EXPECT_EQ(c.taskFocusRequest(), 1);
    EXPECT_TRUE(c.mainWindow()->isVisible());
    EXPECT_FALSE(model_->clock().deadline.has_value());

    model_->setTaskDraft("Write");
    c.toggleClock(t0);
    EXPECT_TRUE(model_->clock().deadline.has_value());
    EXPECT_EQ(c.statusItem()->title(), " " + model_->clockText());
    // Still 1 from the first call: with a real task the clock starts and no second request is
    // made.
    EXPECT_EQ(c.taskFocusRequest(), 1);
}

TEST_F(ControllerTest, BreakAfterAnOverdueBlockRecordsTheBlockFirst) {
    welcome();
    startFocus(t0);
    PimController& c = launched();
    // Thirty minutes in, the 25-minute block is five minutes overdue and not yet recorded.
    const Instant late = t0.adding(30 * 60);

    c.startBreak(late);

    ASSERT_EQ(model_->focusHistory().size(), 1u);
    // The block counts its planned 25 minutes, not the 30 that passed, while the break runs its
    // full five minutes from the late call: t0 + 1800 s + 300 s.
    EXPECT_EQ(model_->focusHistory().front().minutes, 25);
    EXPECT_EQ(model_->clock().phase, FocusPhase::rest);
    ASSERT_TRUE(model_->clock().deadline.has_value());
    EXPECT_EQ(*model_->clock().deadline, late.adding(5 * 60));
    ASSERT_TRUE(model_->banner().has_value());
    // One call both finishes the block and starts the break; the banner left standing is the
    // break's.
    EXPECT_EQ(model_->banner()->key(), "notice-break-start");
    EXPECT_TRUE(model_->banner()->arguments().isEmpty());

    c.endBreak(late.adding(60));
    EXPECT_EQ(model_->clock().phase, FocusPhase::focus);
    EXPECT_EQ(model_->banner()->key(), "notice-break-end");
}

TEST_F(ControllerTest, GuardSwitchPostsWhatProtectionNowDoes) {
    welcome();
    // toggleGuard takes no instant, so the block starts at the real time rather than at t0.
    startFocus(Instant::now());
    PimController& c = launched();

    c.toggleGuard();
    EXPECT_FALSE(model_->preferences().guardEnabled);
    EXPECT_EQ(model_->banner()->key(), "notice-guard-off");
    c.toggleGuard();
    EXPECT_EQ(model_->banner()->key(), "notice-guard-setup") << "no browser protected";

    const Browser browser{"org.example.browser", "Example", QUrl::fromLocalFile("/apps/Example.app"),
                          Browser::Automation::chromium};
    // Protection needs the browser known, switched on and granted; the count confirms this before
    // the banner is checked.
    model_->setBrowsers({browser});
    model_->setBrowserEnabled(browser, true);
    model_->recordBrowserPermission(BrowserPermission::granted, browser);
    ASSERT_EQ(model_->protectedBrowserCount(), 1);
    // The guard is on at this point, so it goes off and on again: the notice about protection
    // belongs to switching on.
    c.toggleGuard();
    c.toggleGuard();
    EXPECT_EQ(model_->banner()->key(), "protection-active");
    EXPECT_TRUE(reloaded()->preferences().guardEnabled);
}

TEST_F(ControllerTest, SleepToggleWorksOnlyInTheFocusPhaseAndShowsTheCompanion) {
    welcome();
    // Hidden beforehand, so that being visible at the end proves the toggle brings the companion
    // out.
    model_->updatePreferences([](Preferences& p) { p.visible = false; });
    model_->startBreak(t0);
    PimController& c = launched();
    const QByteArray preferences = model_->preferences().toJson();

    c.toggleCompanionSleep(t0);
    EXPECT_EQ(model_->preferences().toJson(), preferences) << "during a break nothing happens";
    EXPECT_EQ(model_->sleepActionKey(), "wake-pim");

    model_->endBreak();
    // The toggle works both ways, so the companion must be awake here for the next call to mean
    // sleep.
    ASSERT_FALSE(model_->companionAsleep());
    c.toggleCompanionSleep(t0);
    EXPECT_TRUE(model_->companionAsleep());
    EXPECT_TRUE(model_->preferences().visible);
    EXPECT_TRUE(c.mascot().panel().isVisible());
    EXPECT_EQ(c.mascot().view().pose(), Pose::nap);
}

TEST_F(ControllerTest, RescueBringsAHiddenCompanionToTheDefaultCorner) {
    welcome();
    model_->updatePreferences([](Preferences& p) {
        p.visible = false;
        p.homeX = 1200;
        p.homeY = 700;
    });
    PimController& c = launched();
    ASSERT_FALSE(c.mascot().panel().isVisible());

    c.rescue();

    // The expected corner comes from the same helper and the first screen's visible frame, so the
    // test holds for any screen size.
    const QPointF corner = Mascot::defaultCorner(screens_.list.front().visibleFrame);
    EXPECT_EQ(c.mascot().home, corner);
    EXPECT_TRUE(model_->preferences().visible);
    EXPECT_TRUE(c.mascot().panel().isVisible());
    const auto stored = reloaded();
    // The new home must be stored too, or the next launch would put the companion back at 1200,
    // 700.
    EXPECT_EQ(stored->preferences().homeX, corner.x());
    EXPECT_EQ(stored->preferences().homeY, corner.y());
}

TEST_F(ControllerTest, VisibilityToggleHidesAndShowsTheCompanion) {
    welcome();
    PimController& c = launched();
    ASSERT_TRUE(c.mascot().panel().isVisible());
    c.toggleVisibility();
    EXPECT_FALSE(c.mascot().panel().isVisible());
    c.toggleVisibility();
    EXPECT_TRUE(c.mascot().panel().isVisible());
}

TEST_F(ControllerTest, AccessoryReachesTheCompanionBeforeItIsStored) {
    welcome();
    PimController& c = launched();
    // Starts empty, so the comparison below also fails if the model never signals a change.
    std::optional<Accessory> shownWhenStored;
    // The lambda runs inside the emitting call and reads the view at that moment. Were the
    // preference stored first, it would still see the old accessory.
    QObject::connect(model_.get(), &PimModel::changed,
                     [&] { shownWhenStored = c.mascot().view().accessory(); });

    c.setCompanionAccessory(Accessory::glasses);

    EXPECT_EQ(shownWhenStored, Accessory::glasses);
    EXPECT_EQ(model_->preferences().accessory, Accessory::glasses);
}

TEST_F(ControllerTest, LanguageChangeRetitlesAnOpenDemoWindow) {
    welcome();
    PimController& c = launched();
    c.showDemo();
    ASSERT_NE(c.demoWindow(), nullptr);
    // Checking the English title first shows that the Spanish one comes from the language change,
    // not from how the window was opened.
    EXPECT_EQ(c.demoWindow()->windowTitle(), Language(Language::english).text("demo-window"));

    c.setLanguage(Language::spanish);

    EXPECT_EQ(c.demoWindow()->windowTitle(), Language(Language::spanish).text("demo-window"));
}

}  // namespace
}  // namespace pim
