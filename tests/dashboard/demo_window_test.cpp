/*
 * Checks the demo view both on its own over the fixture's model and inside the window the
 * controller opens. The standalone tests build the view through demo(), change the model, call
 * turn() so that the refresh runs, and then read child widgets by object name. The two controller
 * tests install a WindowFactory before showDemo(), because that call is what builds the window,
 * and then start the walk directly or through the button.
 */
#include <QLabel>

#include "companion/CompanionWindow.h"
#include "companion/Mascot.h"
#include "dashboard/DemoWindow.h"
#include "dashboard/style/Styles.h"
#include "focus_fixture.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Screens.h"

namespace pim::testing {
namespace {

class DemoWindowTest : public PageTest {
  protected:
    // Builds and shows the view on first use, so a test can prepare the model beforehand. The
    // start callback only counts clicks in runs_; no walk happens here.
    DemoWindow& demo() {
        if (!demo_) {
            demo_ = std::make_unique<DemoWindow>(model(), [this] { ++runs_; });
            demo_->show();
        }
        return *demo_;
    }

    // Lets the view's coalesced refresh run.
    void turn() { QCoreApplication::processEvents(); }

    template <typename T = QWidget>
    T* part(const char* name) {
        // Null when no child has both this name and type T. visible() allows for that, while
        // label() dereferences the result and needs the widget to exist.
        return demo().findChild<T*>(name);
    }
    // Measured relative to the demo view, so it does not depend on the window being on screen. A
    // missing widget counts as hidden, so a false result fits both a hidden and a removed part.
    bool visible(const char* name) { return part(name) && part(name)->isVisibleTo(&demo()); }
    QString label(const char* name) { return part<QLabel>(name)->text(); }

    void TearDown() override {
        // The view works on the fixture's model, so it has to go before the base class tears down.
        demo_.reset();
        PageTest::TearDown();
    }

    std::unique_ptr<DemoWindow> demo_;
    int runs_ = 0;
};

TEST_F(DemoWindowTest, FirstLookOffersTheWalk) {
    demo();
    EXPECT_EQ(demo().size(), QSize(560, 320));
    EXPECT_TRUE(visible("notesTab"));
    EXPECT_TRUE(visible("sampleTab"));
    EXPECT_EQ(part("notesTab")->findChild<QLabel*>()->text(), text("notebook"));
    EXPECT_EQ(label("demoHeading"), text("demo-heading"));
    EXPECT_TRUE(Styles::isHeader(part("demoHeading")));
    EXPECT_EQ(label("demoInstruction"), text("demo-instructions"));
    auto* start = part<PimButton>("demoStart");
    ASSERT_TRUE(visible("demoStart"));
    EXPECT_TRUE(start->primary());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(start->text(), text("demo-start"));
    shot("demo-ready", &demo());

    start->click();
    EXPECT_EQ(runs_, 1);
}

TEST_F(DemoWindowTest, TheSampleTabsCloseMarkIsWhereTheWalkAims) {
    // Where the controller's walk aims, from the edges of the demo window's frame:
    // the companion stands at its target at once, which the approach rule maps back.
    WindowFactory factory;
    // The callback is empty because this test calls walkDemo() on the controller itself.
    factory.demo = [](PimController& c) -> QWidget* { return new DemoWindow(c.model(), [] {}); };
    controller().setWindowFactory(factory);
    controller().showDemo();
    QWidget* window = controller().demoWindow();
    ASSERT_NE(window, nullptr);
    controller().walkDemo();
    ASSERT_TRUE(controller().demoWalking());
    const CompanionWindow& panel = controller().mascot().panel();
    // With an aim at the origin, approachTarget() yields just the offset from aim to panel origin.
    // Subtracting that offset from the real origin gives the aim back, and toQt() turns it into
    // Qt's coordinates.
    const QPointF aim = Screens::toQt(
        panel.origin() - Mascot::approachTarget(QPointF(), panel.frame().size()), Panel::primaryGeometry());
    const QPointF fromFrame = aim - QPointF(window->frameGeometry().topLeft());

    // The view laid out under a title bar of 28 points, flush with the frame's sides.
    constexpr int kTitleBar = 28;
    // Moves the point from the frame to the view: 44 below the frame's top becomes 16 below the
    // view's top.
    const QPoint target(qRound(fromFrame.x()), qRound(fromFrame.y()) - kTitleBar);
    auto* view = window->findChild<DemoWindow*>();
    ASSERT_NE(view, nullptr);
    QWidget* sample = view->findChild<QWidget*>("sampleTab");
    const QRect tab(sample->mapTo(view, QPoint(0, 0)), sample->size());
    EXPECT_EQ(tab, QRect(142, 0, 150, 33));
    EXPECT_TRUE(tab.contains(target)) << target.x() << "," << target.y();
    QWidget* mark = view->findChild<QWidget*>("closeMark");
    const QRect markRect(mark->mapTo(view, QPoint(0, 0)), mark->size());
    EXPECT_TRUE(markRect.contains(target)) << target.x() << "," << target.y();
    // QRect::right() is the last column inside, so one is added to get the edge. The tab ends at
    // 292 and the mark must end 13 before it, at 279.
    EXPECT_EQ(markRect.right() + 1, 142 + 150 - 13);
}

TEST_F(DemoWindowTest, StartWaitsWhileTheCompanionSleeps) {
    // Set before demo() builds the view, so the sleeping state must show without a turn().
    model().toggleCompanionSleep();
    demo();
    ASSERT_TRUE(visible("demoStart"));
    EXPECT_FALSE(part("demoStart")->isEnabled());
    shot("demo-asleep", &demo());
    model().toggleCompanionSleep();
    turn();
    EXPECT_TRUE(part("demoStart")->isEnabled());

    model().startBreak(Instant::now());
    turn();
    EXPECT_FALSE(part("demoStart")->isEnabled());
}

TEST_F(DemoWindowTest, SuccessDropsTheSampleTabAndTheButton) {
    demo();
    model().setDemoClosed(true);
    turn();
    EXPECT_TRUE(visible("notesTab"));
    EXPECT_FALSE(visible("sampleTab"));
    EXPECT_FALSE(visible("demoStart"));
    EXPECT_EQ(label("demoHeading"), text("demo-success"));
    EXPECT_EQ(label("demoInstruction"), text("demo-end"));
    EXPECT_EQ(demo().size(), QSize(560, 320));
    shot("demo-done", &demo());

    // A new opening starts from the first look.
    model().setDemoClosed(false);
    turn();
    EXPECT_TRUE(visible("sampleTab"));
    EXPECT_TRUE(visible("demoStart"));
}

TEST_F(DemoWindowTest, FollowsTheLanguageAtOnceAndNeverResizes) {
    demo();
    model().updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    turn();
    const Language spanish = Language::spanish;
    EXPECT_EQ(label("demoHeading"), spanish.text("demo-heading"));
    EXPECT_EQ(label("demoInstruction"), spanish.text("demo-instructions"));
    EXPECT_EQ(part<PimButton>("demoStart")->text(), spanish.text("demo-start"));
    EXPECT_EQ(part("notesTab")->findChild<QLabel*>()->text(), spanish.text("notebook"));
    EXPECT_EQ(demo().locale(), spanish.locale());
    EXPECT_EQ(demo().size(), QSize(560, 320));
    model().setDemoClosed(true);
    turn();
    EXPECT_EQ(label("demoHeading"), spanish.text("demo-success"));
    EXPECT_EQ(demo().size(), QSize(560, 320));
    shot("demo-spanish", &demo());
}

TEST_F(DemoWindowTest, InTheControllersWindowTheButtonRunsTheWalk) {
    WindowFactory factory;
    factory.demo = [](PimController& c) -> QWidget* {
        // The view keeps this callback, so it holds the controller weakly and a click after the
        // controller is gone does nothing.
        QPointer<PimController> weak(&c);
        return new DemoWindow(c.model(), [weak] {
            if (weak) {
                weak->walkDemo();
            }
        });
    };
    controller().setWindowFactory(factory);
    controller().showDemo();
    ASSERT_NE(controller().demoWindow(), nullptr);
    auto* view = controller().demoWindow()->findChild<DemoWindow*>();
    ASSERT_NE(view, nullptr);
    view->findChild<PimButton*>("demoStart")->click();
    // The walk may still be under way or may already have closed the sample tab when click()
    // returns; either proves that the button reached the controller.
    EXPECT_TRUE(controller().demoWalking() || model().demoClosed());
}

}  // namespace
}  // namespace pim::testing
