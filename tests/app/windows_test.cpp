/*
 * Follows the dashboard and the demo window through being made, shown, closed and shown again, and
 * the companion's walk for the demo. The fixture gives the controller a factory of plain labels
 * and counts how often each is made, which tells a reused window from a new one: the dashboard
 * outlives its closing, the demo does not. Activations and walks finish in the event loop, so
 * waitUntil turns it until a condition holds, while a fixed wait serves where nothing should
 * happen.
 */
#include <QDeadlineTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include "app_fixture.h"
#include "platform/ui/Panel.h"

namespace pim {
namespace {

// Turns the event loop in steps of up to 20 ms until done holds. The condition is tested before
// the deadline, so one already true succeeds at once and one that came true in the last step still
// counts.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 3000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class Windows : public ControllerTest {
  protected:
    // The factory is set before launching so that the dashboard made then comes from it. The
    // lambdas keep a pointer to the fixture to count their calls.
    PimController& launchedWithFactory() {
        WindowFactory factory;
        factory.dashboard = [this](PimController&) {
            ++dashboardsMade_;
            auto* label = new QLabel("dashboard");
            label->setObjectName("dashboard");
            return label;
        };
        factory.demo = [this](PimController&) {
            ++demosMade_;
            return new QLabel("demo");
        };
        controller().setWindowFactory(factory);
        return launched();
    }

    QPointF companionOrigin() { return controller().mascot().panel().origin(); }

    int dashboardsMade_ = 0;
    int demosMade_ = 0;
};

TEST_F(Windows, DashboardIsMadeOnceAndClosingOnlyHidesIt) {
    PimController& c = launchedWithFactory();
    QMainWindow* window = c.mainWindow();
    ASSERT_NE(window, nullptr);
    // The sizes are the dashboard's own; the menu bar sits in this window on top of them.
    QWidget* content = window->centralWidget();
    EXPECT_EQ(content->objectName(), "dashboard");
    EXPECT_EQ(content->size(), QSize(880, 650));
    ASSERT_NE(window->menuBar(), nullptr);
    // QRect::bottom is the last row inside the rectangle: a bar 24 high at the top ends at row 23
    // and the content starts at 24.
    EXPECT_EQ(content->geometry().top(), window->menuBar()->geometry().bottom() + 1);
    window->resize(100, 100);  // held at the smallest size
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(content->size(), QSize(680, 530));

    window->resize(900, 700);
    QCoreApplication::sendPostedEvents();
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Lets work posted by the closing run before the native handle is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowHandle(), nullptr) << "a closed dashboard gives its native window back";
    const int activations = application_.activations;

    EXPECT_TRUE(c.applicationShouldHandleReopen(false));

    EXPECT_EQ(c.mainWindow(), window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->centralWidget(), content);
    EXPECT_EQ(window->size(), QSize(900, 700)) << "reopened at the size it was closed at";
    EXPECT_EQ(application_.activations, activations + 1);
    EXPECT_EQ(dashboardsMade_, 1);
}

TEST_F(Windows, BecomingActiveRereadsTheBrowsersAfterTheWelcome) {
    PimController& c = launchedWithFactory();
    c.applicationDidBecomeActive();
    EXPECT_EQ(browserReads_, 0);
    welcome();
    c.applicationDidBecomeActive();
    EXPECT_EQ(browserReads_, 1);
}

TEST_F(Windows, DemoIsRefusedToASleepingCompanionAndOpenedOnlyOnce) {
    welcome();
    PimController& c = launchedWithFactory();
    model_->toggleCompanionSleep();
    c.showDemo();
    EXPECT_EQ(c.demoWindow(), nullptr);
    EXPECT_FALSE(model_->demoActive());

    model_->toggleCompanionSleep();
    c.showDemo();
    QWidget* demo = c.demoWindow();
    ASSERT_NE(demo, nullptr);
    EXPECT_TRUE(demo->isVisible());
    EXPECT_TRUE(model_->demoActive());
    EXPECT_FALSE(model_->demoClosed());
    EXPECT_EQ(demo->size(), QSize(560, 320));

    // A new demo starts with this flag false, so setting it by hand marks the present one: it
    // would be false again if the second show had started over.
    model_->setDemoClosed(true);
    c.showDemo();
    EXPECT_EQ(c.demoWindow(), demo);
    EXPECT_TRUE(model_->demoClosed()) << "a second show only brings the window forward";
    EXPECT_EQ(demosMade_, 1);
}

// Whether each window shown asked the window system to leave the focus where it was.
class ShowWatcher : public QObject {
  public:
    ShowWatcher() { qApp->installEventFilter(this); }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }
    // Windows in the order shown, each with the attribute as it was at that moment; a later look
    // could find it already cleared.
    std::vector<std::pair<QWidget*, bool>> shown;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Child widgets get Show events too, so windows are singled out below. The cast relies on
        // isWidgetType having been tested first.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) {
                shown.emplace_back(widget, widget->testAttribute(Qt::WA_ShowWithoutActivating));
            }
        }
        return false;
    }
};

// The demo comes forward among the application's windows, but takes the focus
// only when the application already has it.
TEST_F(Windows, ShowingTheDemoDoesNotActivateTheApplication) {
    welcome();
    PimController& c = launchedWithFactory();
    c.mainWindow()->close();
    // With no window active, the application does not have the focus when the demo is shown.
    ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == nullptr; }));
    const int activations = application_.activations;

    ShowWatcher watcher;
    c.showDemo();
    QCoreApplication::processEvents();

    ASSERT_NE(c.demoWindow(), nullptr);
    EXPECT_TRUE(c.demoWindow()->isVisible());
    ASSERT_EQ(watcher.shown.size(), 1u);
    EXPECT_EQ(watcher.shown[0], std::make_pair(c.demoWindow(), true)) << "shown without taking the focus";
    EXPECT_EQ(application_.activations, activations);

    // Brought forward again while the application is in front, it becomes the key window.
    c.demoWindow()->hide();
    // The demo was hidden so that showing it sends a Show event again, and the dashboard brings
    // the application to the front. The dashboard's own Show is cleared from the list before the
    // demo is shown.
    c.openDashboard();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == c.mainWindow(); }));
    watcher.shown.clear();
    c.showDemo();
    ASSERT_EQ(watcher.shown.size(), 1u);
    EXPECT_EQ(watcher.shown[0], std::make_pair(c.demoWindow(), false));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == c.demoWindow(); }));
    EXPECT_FALSE(c.demoWindow()->testAttribute(Qt::WA_ShowWithoutActivating))
        << "the application's own activation still reaches the window";
}

TEST_F(Windows, DemoCancelsAPendingApproachWithTheLeftOpenNotice) {
    welcome();
    PimController& c = launchedWithFactory();
    PimControllerProbe::pendingTab(c) = pendingSample();
    model_->setPendingDomain(QStringLiteral("blocked.example"));

    // Unlike a pause, which drops a pending tab silently, opening the demo leaves a notice.
    c.showDemo();

    EXPECT_FALSE(c.hasPendingTab());
    EXPECT_EQ(model_->pendingDomain(), std::nullopt);
    ASSERT_TRUE(model_->banner().has_value());
    EXPECT_EQ(model_->banner()->key(), "notice-left-open");
}

TEST_F(Windows, DemoTargetFollowsTheWindowAndTheWalkRunsOnce) {
    welcome();
    PimController& c = launchedWithFactory();
    c.showDemo();
    QWidget* demo = c.demoWindow();

    // Where the companion stands for a press with the window at `topLeft` (Qt coordinates).
    auto pressAt = [&](QPoint topLeft) {
        // The window is moved before the press, since the walk takes its target from where the
        // window is then.
        demo->move(topLeft);
        c.walkDemo();
        return companionOrigin();
    };
    const QPointF first = pressAt(QPoint(100, 150));
    ASSERT_TRUE(c.demoWalking());
    ASSERT_TRUE(waitUntil([&] { return model_->demoClosed(); }));
    EXPECT_FALSE(c.demoWalking());
    EXPECT_EQ(companionOrigin(), c.mascot().home) << "home again after the sample tab";

    model_->setDemoClosed(false);  // as if shown anew, so the run button works again
    const QPointF second = pressAt(QPoint(160, 110));
    // The window went from (100, 150) to (160, 110): 60 to the right and 40 up on the screen. Qt
    // counts y downwards and the companion's origin upwards, so both differences are positive,
    // with a tolerance of 1.
    EXPECT_NEAR(second.x() - first.x(), 60, 1);
    EXPECT_NEAR(second.y() - first.y(), 40, 1) << "y grows upwards";

    // A second press during the walk changes nothing.
    demo->move(QPoint(300, 300));
    // The window now stands elsewhere, so a walk begun anew would move the companion away from
    // second.
    c.walkDemo();
    EXPECT_EQ(companionOrigin(), second);

    ASSERT_TRUE(waitUntil([&] { return model_->demoClosed(); }));
    const QPointF home = companionOrigin();
    c.walkDemo();
    EXPECT_FALSE(c.demoWalking()) << "after success the run button does nothing";
    EXPECT_EQ(companionOrigin(), home);
}

TEST_F(Windows, ClosingTheDemoDuringTheWalkSendsTheCompanionHomeAtOnce) {
    welcome();
    PimController& c = launchedWithFactory();
    c.showDemo();
    c.walkDemo();
    // The walk must have taken the companion away from home, or the check for its return below
    // would pass without one.
    ASSERT_NE(companionOrigin(), c.mascot().home);

    c.demoWindow()->close();

    EXPECT_EQ(c.demoWindow(), nullptr);
    EXPECT_FALSE(model_->demoActive());
    EXPECT_FALSE(c.demoWalking());
    EXPECT_EQ(companionOrigin(), c.mascot().home);
    // Gives an arrival left over from the walk time to set demoClosed; there is no condition to
    // wait for, as nothing should happen.
    QTest::qWait(600);
    EXPECT_FALSE(model_->demoClosed()) << "no arrival after the window went";
}

// The rescue stops the walk without its arrival: the walk ends as not done.
TEST_F(Windows, BringingTheCompanionBackDuringTheWalkLeavesTheRunButtonWorking) {
    welcome();
    PimController& c = launchedWithFactory();
    c.showDemo();
    c.walkDemo();
    ASSERT_TRUE(c.demoWalking());

    c.rescue();

    EXPECT_FALSE(c.demoWalking());
    EXPECT_FALSE(c.mascot().traveling());
    EXPECT_EQ(companionOrigin(), c.mascot().home);
    QTest::qWait(600);
    EXPECT_FALSE(model_->demoClosed()) << "the sample tab was not reached";

    // demoClosed is still false, so this press may start a walk; after an arrival it would do
    // nothing.
    c.walkDemo();
    EXPECT_TRUE(c.demoWalking()) << "a second press starts the walk again";
    ASSERT_TRUE(waitUntil([&] { return model_->demoClosed(); }));
    EXPECT_FALSE(c.demoWalking());
}

TEST_F(Windows, BeforeTheWelcomeTheCompanionShowsOnlyForThePracticeWalk) {
    PimController& c = launchedWithFactory();
    ASSERT_FALSE(c.mascot().panel().isVisible());
    c.showDemo();
    c.walkDemo();
    EXPECT_TRUE(c.mascot().panel().isVisible());

    // The walk shows the companion although the welcome is not done, and its arrival must hide it
    // again.
    ASSERT_TRUE(waitUntil([&] { return model_->demoClosed(); }));

    EXPECT_FALSE(c.mascot().panel().isVisible());
    EXPECT_EQ(companionOrigin(), c.mascot().home);
}

TEST_F(Windows, CloseNoticesOfOtherWindowsAreIgnored) {
    welcome();
    PimController& c = launchedWithFactory();
    c.showDemo();
    // Neither the dashboard nor null is the demo, so the demo's state has to stay as it is.
    c.windowWillClose(c.mainWindow());
    c.windowWillClose(nullptr);
    EXPECT_NE(c.demoWindow(), nullptr);
    EXPECT_TRUE(model_->demoActive());

    c.demoWindow()->close();
    EXPECT_FALSE(model_->demoActive());
    c.showDemo();
    EXPECT_NE(c.demoWindow(), nullptr) << "a closed demo opens anew";
    EXPECT_EQ(demosMade_, 2);
}

}  // namespace
}  // namespace pim
