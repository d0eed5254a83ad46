/*
 * Tests what the controller sets up at launch and how its companion, page and quit actions reach
 * the model and the application doubles. Most tests go through launched(), which runs the launch
 * step on the fixture's controller; those that need particular preferences set them before the
 * controller is made. The last test starts the real executable instead, to see how it reads its
 * arguments.
 */
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/Page.h"
#include "app_fixture.h"
#include "platform/ui/StatusItem.h"

namespace pim {
namespace {

// Checks the mapping in both directions, so a renamed raw value fails here. Parsing is exact: a
// different case, a trailing space, an empty string and an unknown word all give nullopt.
TEST(Page, RawValuesAreTheCaseNamesAndNothingElseParses) {
    const std::vector<std::pair<Page, QString>> names = {{Page::focus, "focus"},
                                                         {Page::activity, "activity"},
                                                         {Page::customize, "customize"},
                                                         {Page::settings, "settings"}};
    for (const auto& [page, name] : names) {
        EXPECT_EQ(rawValue(page), name);
        EXPECT_EQ(pageFromRawValue(name), page);
    }
    for (const QString bad : {"Focus", "", "focus ", "home"}) {
        EXPECT_EQ(pageFromRawValue(bad), std::nullopt) << bad.toStdString();
    }
}

// The welcome has not been completed here, so the status item shows the plain name rather than a
// clock text.
TEST_F(ControllerTest, LaunchBringsUpStatusItemDashboardAndTicker) {
    PimController& c = launched();

    ASSERT_NE(c.statusItem(), nullptr);
    EXPECT_EQ(c.statusItem()->image().size(), QSize(19, 19));
    EXPECT_EQ(c.statusItem()->accessibleName(), "Pim");
    EXPECT_EQ(c.statusItem()->title(), " Pim");

    QMainWindow* window = c.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Pim");
    EXPECT_EQ(window->centralWidget()->minimumSize(), QSize(680, 530));
    EXPECT_EQ(window->menuBar(), c.mainMenu());
    EXPECT_GE(application_.activations, 1);

    Timer* ticker = PimControllerProbe::ticker(c);
    ASSERT_NE(ticker, nullptr);
    EXPECT_TRUE(ticker->isValid());
    EXPECT_TRUE(PimControllerProbe::hasMascot(c));
    EXPECT_EQ(c.page(), Page::focus);
    EXPECT_EQ(c.taskFocusRequest(), 0);
}

TEST_F(ControllerTest, LaunchBeforeTheWelcomeLeavesTheCompanionAlone) {
    PimController& c = launched();
    // The companion exists but nothing has shown it.
    EXPECT_FALSE(c.mascot().panel().isVisible());
}

// The welcome and the running clock must be in the model before launched(), because the test looks
// at what launch itself makes of them. No tick is driven by hand in between.
TEST_F(ControllerTest, LaunchAfterTheWelcomeShowsTheCompanionAndCountsDown) {
    welcome();
    model_->setTaskDraft("Write");
    model_->toggleClock();
    PimController& c = launched();
    EXPECT_TRUE(c.mascot().panel().isVisible());
    EXPECT_EQ(c.statusItem()->title(), " " + model_->clockText());
    EXPECT_EQ(browserReads_, 1) << "the installed browsers are read once at launch";
}

// Home point as saved -> where the companion starts.
TEST_F(ControllerTest, CompanionStartsAtTheSavedHomeOnlyWhenBothCoordinatesAreStored) {
    // Half a saved point must not be mixed with half a default one: with only x = 300 stored, the
    // companion starts at the default corner, not at 300 and the corner's y.
    struct Case {
        std::optional<double> x, y;
        bool atSavedHome;
    };
    const QPointF saved(300, 200);
    const std::vector<Case> cases = {{std::nullopt, std::nullopt, false},
                                     {saved.x(), std::nullopt, false},
                                     {std::nullopt, saved.y(), false},
                                     {saved.x(), saved.y(), true}};
    const QPointF corner = Mascot::defaultCorner(screens_.list.front().visibleFrame);
    for (const Case& cs : cases) {
        // The home is read when the companion is made, so each case drops the old controller
        // before changing the preferences and lets controller() build a new one.
        controller_.reset();
        model_->updatePreferences([&](Preferences& p) {
            p.homeX = cs.x;
            p.homeY = cs.y;
        });
        const QPointF home = controller().mascot().home;
        EXPECT_EQ(home, cs.atSavedHome ? saved : corner)
            << "x " << cs.x.has_value() << " y " << cs.y.has_value();
    }
}

TEST_F(ControllerTest, DraggingSavesBothCoordinatesInOneChange) {
    PimController& c = launched();
    std::vector<std::pair<std::optional<double>, std::optional<double>>> seen;
    // Takes a snapshot at every change signal. Two separate saves would show up as two entries,
    // the first with the new x beside an old y.
    QObject::connect(model_.get(), &PimModel::changed,
                     [&] { seen.emplace_back(model_->preferences().homeX, model_->preferences().homeY); });

    // Calls the callback that a finished drag reports through, so no mouse events are needed.
    c.mascot().onMove(QPointF(410, 120));

    // Never a stored home with only x of the new point.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 410);
    EXPECT_EQ(seen[0].second, 120);
    // Reads the point back through a fresh model as well, since the live preferences alone would
    // not show that it was stored.
    const auto stored = reloaded();
    EXPECT_EQ(stored->preferences().homeX, 410);
    EXPECT_EQ(stored->preferences().homeY, 120);
}

// Pets twice, with sounds switched off in between; the single entry must come from the first time.
TEST_F(ControllerTest, PettingPurrsOnlyWithSoundsOn) {
    PimController& c = launched();
    c.mascot().onPet();
    model_->updatePreferences([](Preferences& p) { p.sounds = false; });
    c.mascot().onPet();
    EXPECT_EQ(sounds_, std::vector<QString>{"Purr"});
}

TEST_F(ControllerTest, QuitAsksTheApplicationToTerminate) {
    launched().quit();
    EXPECT_EQ(application_.terminations, 1);
}

TEST_F(ControllerTest, PageChangesAreAnnounced) {
    // No launch is needed here: the page belongs to the controller itself, and setting it must
    // announce exactly one change.
    PimController& c = controller();
    QSignalSpy spy(&c, &PimController::changed);
    c.setPage(Page::activity);
    EXPECT_EQ(c.page(), Page::activity);
    EXPECT_EQ(spy.count(), 1);
}

// The real executable: "--self-test" must be a whole argument to select the
// headless checks; anything else starts the application, which keeps running.
TEST(EntryPoint, OnlyTheExactArgumentSelectsTheSelfTest) {
    // One argument has an extra letter behind the option and the other an extra letter in front,
    // so matching by prefix, suffix or substring would fail one of them.
    for (const QStringList& arguments : {QStringList{"--self-tests"}, QStringList{"x--self-test"}}) {
        // Declared before the process, so the folder outlives it. Together with the variables
        // below it keeps the started application away from the real user's settings.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        // Lets the application run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(QString(PIM_BINARY_DIR) + "/bin/pim", arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        // The self-test would have printed its first line and ended by now.
        EXPECT_FALSE(process.waitForFinished(2500)) << arguments.join(' ').toStdString();
        // The application is still running at this point; any output would mean that checks had
        // begun.
        EXPECT_EQ(process.readAllStandardOutput(), QByteArray()) << arguments.join(' ').toStdString();
        // The process is expected to be running, so it has to be ended here and waited for before
        // its home folder is removed.
        process.kill();
        process.waitForFinished(10000);
    }
}

}  // namespace
}  // namespace pim
