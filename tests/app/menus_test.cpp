/*
 * Builds the controller's menus, reads their titles and shortcuts, and triggers their items. The
 * status menu is built anew for each question, so a test changes the model first and then reads
 * what the menu has become. The main menu is a lasting QMenuBar, so its tests also follow the bar
 * itself: its replacement on a language change and its move onto the window. Effects show in the
 * model, the controller, the counters of application_ or the focused field.
 */
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <tuple>

#include "app_fixture.h"

namespace pim {
namespace {

// A fixed start passed to the clock calls; later moments come from adding, which takes seconds.
const Instant t0{800'000'000};

class StatusMenu : public ControllerTest {
  protected:
    // The menu is a temporary that lasts until the end of this expression, so the titles are
    // copied out before it goes.
    QStringList items() { return titles(*controller().buildStatusMenu()); }
};

TEST_F(StatusMenu, BeforeTheWelcomeOnlyOpenAndQuit) {
    // The block runs without welcome(), so the missing timer items show that the welcome outranks
    // the clock's state.
    startFocus(t0);
    EXPECT_EQ(items(), QStringList({text("open-pim"), "-", text("quit-pim")}));
}

TEST_F(StatusMenu, RunningFocusBlock) {
    welcome();
    startFocus(t0);
    EXPECT_EQ(items(), QStringList({text("open-pim"), text("pause-timer"), text("start-rest"),
                                    text("disable-protection"), text("sleep-pim"), text("hide-pim"),
                                    text("bring-pim"), "-", text("quit-pim")}));
}

TEST_F(StatusMenu, DuringABreakNoSleepItem) {
    welcome();
    // With both preferences off, the two switch items must carry their opposite titles,
    // enable-protection and show-pim. The break adds finish-rest and takes sleep-pim away.
    model_->updatePreferences([](Preferences& p) {
        p.guardEnabled = false;
        p.visible = false;
    });
    model_->startBreak(t0);
    EXPECT_EQ(items(), QStringList({text("open-pim"), text("pause-timer"), text("finish-rest"),
                                    text("enable-protection"), text("show-pim"), text("bring-pim"), "-",
                                    text("quit-pim")}));
}

TEST_F(StatusMenu, ClockItemTitles) {
    welcome();
    EXPECT_EQ(items().at(1), text("new-focus-task")) << "new block, empty task";
    model_->setTaskDraft("   ");
    EXPECT_EQ(items().at(1), text("new-focus-task")) << "new block, blank task";
    model_->setTaskDraft("Write");
    EXPECT_EQ(items().at(1), text("start-focus"));
    // The first toggle starts the block and the second, 30 seconds in, pauses it. The draft is
    // then emptied to show that resuming does not ask for a task as a new block does.
    model_->toggleClock(t0);
    model_->toggleClock(t0.adding(30));
    model_->setTaskDraft("");
    EXPECT_EQ(items().at(1), text("resume-timer")) << "a paused block needs no task";
    model_->setClock(FocusClock(25));
    // The clock enters rest without being started and the draft is still empty, so start-rest
    // depends on the phase and not on a task.
    model_->updateClock([](FocusClock& clock) { clock.move(FocusPhase::rest, 5); });
    EXPECT_EQ(items().at(1), text("start-rest"));
}

TEST_F(StatusMenu, LeaveOpenOnlyWhileATabIsPending) {
    welcome();
    startFocus(t0);
    PimController& c = controller();
    EXPECT_FALSE(items().contains(text("leave-open")));
    // A pending approach is held in two places, the tab in the controller and the domain in the
    // model, so the test sets both.
    PimControllerProbe::pendingTab(c) = pendingSample();
    model_->setPendingDomain(QStringLiteral("blocked.example"));
    const QStringList withPending = items();
    ASSERT_TRUE(withPending.contains(text("leave-open")));
    EXPECT_EQ(withPending.indexOf(text("leave-open")), withPending.indexOf(text("disable-protection")) + 1);
}

TEST_F(StatusMenu, NewTaskItemOpensTheFocusPageAndAsksForTheTask) {
    welcome();
    PimController& c = launched();
    // Starts from another page with the window closed, so the page and the visible window checked
    // below must come from the item.
    c.setPage(Page::settings);
    c.mainWindow()->close();
    const int activations = application_.activations;

    std::unique_ptr<QMenu> menu = c.buildStatusMenu();
    QAction* newTask = item(*menu, text("new-focus-task"));
    ASSERT_NE(newTask, nullptr);
    newTask->trigger();

    EXPECT_EQ(c.page(), Page::focus);
    EXPECT_EQ(c.taskFocusRequest(), 1);
    EXPECT_TRUE(c.mainWindow()->isVisible());
    EXPECT_GT(application_.activations, activations);
    // No deadline means the clock is not running: the item asks for a task and starts nothing yet.
    EXPECT_FALSE(model_->clock().deadline.has_value());
}

TEST_F(StatusMenu, ItemsRunTheirCommands) {
    welcome();
    startFocus(t0);
    PimController& c = launched();
    // Each command changes the state the titles depend on, so the menu is built again before the
    // next. The temporary menu lives until trigger has returned.
    item(*c.buildStatusMenu(), text("disable-protection"))->trigger();
    EXPECT_FALSE(model_->preferences().guardEnabled);
    item(*c.buildStatusMenu(), text("hide-pim"))->trigger();
    EXPECT_FALSE(model_->preferences().visible);
    item(*c.buildStatusMenu(), text("pause-timer"))->trigger();
    EXPECT_FALSE(model_->clock().deadline.has_value());
    std::unique_ptr<QMenu> menu = c.buildStatusMenu();
    for (QAction* action : menu->actions()) {
        const bool quit = action->text() == text("quit-pim");
        EXPECT_EQ(action->shortcut(), quit ? QKeySequence(Qt::CTRL | Qt::Key_Q) : QKeySequence())
            << action->text().toStdString();
    }
    item(*menu, text("quit-pim"))->trigger();
    EXPECT_EQ(application_.terminations, 1);
}

QStringList menuTitles(const QMenuBar& bar) {
    QStringList result;
    for (QAction* action : bar.actions()) {
        result << action->text();
    }
    return result;
}

TEST_F(ControllerTest, MainMenuHasApplicationEditAndWindowMenus) {
    PimController& c = launched();
    QMenuBar* bar = c.mainMenu();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(menuTitles(*bar), QStringList({"Pim", text("edit-menu"), text("window-menu")}));

    const QList<QAction*> menus = bar->actions();
    EXPECT_EQ(titles(*menus[0]->menu()), QStringList({text("hide-app"), "-", text("quit-pim")}));
    QMenu* edit = menus[1]->menu();
    EXPECT_EQ(titles(*edit), QStringList({text("cut"), text("copy"), text("paste"), text("select-all")}));
    EXPECT_EQ(titles(*menus[2]->menu()), QStringList({text("minimize"), text("close-window")}));
    // Every item's key, with the command modifier: (menu, item, key).
    const std::vector<std::tuple<int, int, Qt::Key>> keys = {
        {0, 0, Qt::Key_H}, {0, 2, Qt::Key_Q}, {1, 0, Qt::Key_X}, {1, 1, Qt::Key_C},
        {1, 2, Qt::Key_V}, {1, 3, Qt::Key_A}, {2, 0, Qt::Key_M}, {2, 1, Qt::Key_W}};
    // Positions count separators too: the application menu has its separator at 1, which makes
    // quit item 2.
    for (const auto& [menu, index, key] : keys) {
        EXPECT_EQ(menus[menu]->menu()->actions()[index]->shortcut(), QKeySequence(Qt::CTRL | key))
            << "menu " << menu << " item " << index;
    }

    menus[0]->menu()->actions()[0]->trigger();
    EXPECT_EQ(application_.hides, 1);
    menus[0]->menu()->actions()[2]->trigger();
    EXPECT_EQ(application_.terminations, 1);
}

TEST_F(ControllerTest, LanguageChangeRebuildsTheMainMenu) {
    PimController& c = launched();
    QPointer<QMenuBar> before = c.mainMenu();

    c.setLanguage(Language::spanish);

    QMenuBar* after = c.mainMenu();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before.data());
    // Deferred deletions wait for an event loop, and none is running here, so they are delivered
    // by hand. The two bars are compared before this, while both addresses are still in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull()) << "the old menu bar is gone";
    EXPECT_EQ(c.mainWindow()->menuBar(), after);
    const Language spanish = Language::spanish;
    EXPECT_EQ(menuTitles(*after),
              QStringList({"Pim", spanish.text("edit-menu"), spanish.text("window-menu")}));
    // If both languages had the same word, the titles above would match even on a menu that was
    // not rebuilt.
    EXPECT_NE(spanish.text("edit-menu"), Language(Language::english).text("edit-menu"));
}

TEST_F(ControllerTest, MenuBuiltBeforeTheWindowMovesOntoIt) {
    PimController& c = controller();
    c.setLanguage(Language::spanish);  // builds the main menu without a window
    QMenuBar* bar = c.mainMenu();
    ASSERT_NE(bar, nullptr);
    c.openDashboard();
    EXPECT_EQ(c.mainWindow()->menuBar(), bar);
}

TEST_F(ControllerTest, EditItemsReachTheFocusedField) {
    PimController& c = launched();
    auto* field = new QLineEdit("some text");
    c.mainWindow()->centralWidget()->setLayout(new QVBoxLayout);
    c.mainWindow()->centralWidget()->layout()->addWidget(field);
    c.mainWindow()->activateWindow();
    // A field gets the application's focus only in the active window, so the focus check has to
    // wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.mainWindow()));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    QMenu* edit = c.mainMenu()->actions()[1]->menu();
    edit->actions()[3]->trigger();  // select all
    EXPECT_EQ(field->selectedText(), "some text");
}

}  // namespace
}  // namespace pim
