/*
 * Runs the controller's recurring work at chosen moments through PimControllerProbe and checks
 * what it changes: the clock, the history, the sounds, the status title, the guard's tabs and the
 * companion. A test sets up a state on the model, calls one step such as update or syncWorkState,
 * and reads the outcome from the model or the controller. The last test instead leaves the ticker
 * to fire by itself while the status menu is open.
 */
#include <QMenu>
#include <QTimer>

#include "app_fixture.h"
#include "companion/CompanionWindow.h"
#include "platform/ui/StatusItem.h"

namespace pim {
namespace {

const Instant t0{800'000'000};

BrowserTab sampleTab() {
    BrowserTab tab = pendingSample();
    tab.index = 1;
    tab.count = 1;
    tab.address = "https://blocked.example/feed";
    return tab;
}

TEST_F(ControllerTest, BeforeTheWelcomeATickChangesNothing) {
    startFocus(t0);
    PimController& c = launched();
    // The clock is compared as JSON, so a change in any field written there would show. The update
    // comes 26 minutes in, one past the end of the 25-minute block, so a tick that took effect
    // would end it.
    const QByteArray clockBefore = model_->clock().toJson();
    const Instant late = t0.adding(26 * 60);

    PimControllerProbe::update(c, late);

    EXPECT_EQ(model_->clock().toJson(), clockBefore);
    EXPECT_TRUE(model_->focusHistory().empty());
    EXPECT_TRUE(sounds_.empty());
    EXPECT_EQ(PimControllerProbe::lastCheck(c), std::nullopt) << "the guard never polled";
    EXPECT_EQ(c.statusItem()->title(), " Pim");
}

TEST_F(ControllerTest, AnEndedBlockSoundsGlassOnceOnlyWithSoundsOn) {
    for (const bool sounds : {true, false}) {
        // Each pass gets a new controller, a new clock and an emptied history and sound list, so
        // the second cannot count what the first left.
        controller_.reset();
        model_->setFocusHistory({});
        model_->setClock(FocusClock(25));
        sounds_.clear();
        model_->updatePreferences([&](Preferences& p) {
            p.welcomed = true;
            p.sounds = sounds;
        });
        startFocus(t0);
        PimController& c = launched();

        // The block ends 1500 seconds in. The first update comes at 1501 and the second at 1501.4,
        // one ticker interval later, which must neither record the block nor sound again.
        PimControllerProbe::update(c, t0.adding(25 * 60 + 1));
        PimControllerProbe::update(c, t0.adding(25 * 60 + 1.4));

        EXPECT_EQ(model_->focusHistory().size(), 1u) << "sounds " << sounds;
        EXPECT_EQ(model_->clock().phase, FocusPhase::rest);
        EXPECT_EQ(sounds_, sounds ? std::vector<QString>{"Glass"} : std::vector<QString>{});
    }
}

// How often the guard polls within that is the guard suite's to show.
TEST_F(ControllerTest, TheTickerRepeatsEveryFourTenthsOfASecond) {
    PimController& c = launched();
    const Timer* ticker = PimControllerProbe::ticker(c);
    ASSERT_NE(ticker, nullptr);
    EXPECT_DOUBLE_EQ(ticker->interval(), 0.4);
    EXPECT_TRUE(ticker->repeats());
    EXPECT_TRUE(ticker->isValid());
}

TEST_F(ControllerTest, StatusTitleFollowsItsPrecedence) {
    PimController& c = launched();
    const QString dot = QStringLiteral(" \u00B7 ");
    // The title is worked out anew before it is read, since the changes to the model here come
    // without a tick.
    auto title = [&] {
        PimControllerProbe::updateStatusTitle(c);
        return c.statusItem()->title();
    };

    startFocus(t0);
    EXPECT_EQ(title(), " Pim") << "welcome not finished";
    model_->setPendingDomain(QStringLiteral("blocked.example"));
    EXPECT_EQ(title(), " Pim") << "welcome not finished, a domain pending";

    welcome();
    EXPECT_EQ(title(), " Pim" + dot + "blocked.example") << "pending wins over the countdown";
    model_->setPendingDomain(std::nullopt);
    EXPECT_EQ(title(), " " + model_->clockText());
    // No update has moved the clock on, so the whole block is still shown; mid(1) drops the
    // leading space.
    EXPECT_EQ(title().mid(1), "25:00");

    model_->toggleClock(t0.adding(60));
    EXPECT_EQ(title(), " Pim") << "paused focus block";

    model_->startBreak(t0.adding(70));
    EXPECT_EQ(title(), " " + model_->clockText()) << "running break";
    model_->toggleClock(t0.adding(80));
    EXPECT_EQ(title(), " Pim" + dot + text("rest")) << "paused break";

    c.setLanguage(Language::spanish);
    // Read without the helper: setLanguage itself has to refresh the title.
    EXPECT_EQ(c.statusItem()->title(), " Pim" + dot + Language(Language::spanish).text("rest"));
    EXPECT_NE(Language(Language::spanish).text("rest"), Language(Language::english).text("rest"));
}

TEST_F(ControllerTest, SyncForgetsTheGuardsTabsOnceWatchingStops) {
    welcome();
    startFocus(t0);
    PimController& c = launched();
    PimControllerProbe::lastTab(c) = sampleTab();
    PimControllerProbe::pendingTab(c) = sampleTab();
    model_->setPendingDomain(QStringLiteral("blocked.example"));
    model_->setBanner(Notice("notice-approach", "blocked.example"));

    PimControllerProbe::syncWorkState(c, t0.adding(1));
    EXPECT_TRUE(PimControllerProbe::lastTab(c).has_value()) << "watching is still allowed";

    // Pausing ends the watching. The next sync must clear the controller's two tabs together with
    // the domain and banner held by the model.
    model_->toggleClock(t0.adding(2));  // paused
    PimControllerProbe::syncWorkState(c, t0.adding(2));

    EXPECT_FALSE(PimControllerProbe::lastTab(c).has_value());
    EXPECT_FALSE(c.hasPendingTab());
    EXPECT_EQ(model_->pendingDomain(), std::nullopt);
    EXPECT_FALSE(model_->banner().has_value()) << "dropped without a notice";
}

TEST_F(ControllerTest, RefreshLeavesAnAwakeCompanionToTheDemo) {
    welcome();
    PimController& c = launched();
    Mascot& mascot = c.mascot();
    ASSERT_TRUE(mascot.panel().isVisible());

    model_->setDemoActive(true);
    PimControllerProbe::demoWalking(c) = true;
    // Applying this setting would hide the panel, so a panel still visible shows that the refresh
    // left it alone.
    model_->updatePreferences([](Preferences& p) { p.visible = false; });
    PimControllerProbe::refreshCompanion(c);
    EXPECT_TRUE(mascot.panel().isVisible()) << "the demo drives an awake companion";
    EXPECT_TRUE(c.demoWalking());

    model_->toggleCompanionSleep();
    PimControllerProbe::refreshCompanion(c);
    EXPECT_FALSE(c.demoWalking());
    EXPECT_FALSE(mascot.panel().isVisible()) << "asleep, the settings apply again";
}

// Qt's timers run in the menu's own event loop too.
TEST_F(ControllerTest, TickerKeepsFiringWhileTheStatusMenuIsOpen) {
    welcome();
    // The ticker runs in real time here, so the block starts at the present moment instead of t0.
    startFocus(Instant::now());
    PimController& c = launched();
    ASSERT_EQ(PimControllerProbe::lastCheck(c), std::nullopt);

    bool menuWasSet = false;
    std::optional<double> polledDuringMenu;
    // Set up before the menu opens, because openStatusMenu returns only after the menu has closed;
    // this timer fires inside the menu's loop and closes it. One second leaves room for ticks at
    // 0.4 and 0.8 seconds.
    QTimer::singleShot(1000, [&] {
        polledDuringMenu = PimControllerProbe::lastCheck(c);
        QMenu* open = c.statusItem()->menu();
        menuWasSet = open != nullptr;
        if (open) {
            open->close();
        }
    });
    c.openStatusMenu();

    EXPECT_TRUE(menuWasSet);
    EXPECT_TRUE(polledDuringMenu.has_value());
    EXPECT_EQ(c.statusItem()->menu(), nullptr) << "the menu is removed once closed";
}

}  // namespace
}  // namespace pim
