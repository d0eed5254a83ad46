// The shell: routing, navigation tabs, the keyboard ring, the footer, the
// task-focus request, the root look and coalesced refreshes.
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QTest>

#include "dashboard/DashboardFactory.h"
#include "dashboard/DemoWindow.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/SegmentedPicker.h"
#include "shell_fixture.h"

namespace pim::testing {
namespace {

// Drives a dashboard through its controller, its model and synthetic input, then reads the result
// back from widgets looked up by object name. Most changes take effect in a refresh that waits for
// the event loop, so tests call settle() between a change and its check. Where settle() is left
// out, the missing call is part of the test: the effect must be immediate, or must not have
// happened yet. The tests share the fixture's model_, controller_ and lazily made dashboard_, so
// what is set before the first dashboard() call is the state the dashboard is built from.
class ShellTest : public DashboardTest {
  protected:
    // Builds the object name from the page's raw value. The result is null while no dashboard has
    // been made, because find() searches below dashboard_.
    QAbstractButton* tab(Page page) const {
        return find<QAbstractButton>(QStringLiteral("tab-") + rawValue(page));
    }
    QWidget* footer() const { return find(QStringLiteral("footer")); }
    QAbstractButton* footerLink() const { return find<QAbstractButton>(QStringLiteral("footerLink")); }
    SymbolView* footerSymbol() const { return find<SymbolView>(QStringLiteral("footerSymbol")); }

    // Sends the event synchronously and straight to the target, so the key arrives without
    // keyboard focus or an active window. It still passes through event filters installed on the
    // application. Only a press is sent, no release.
    static void press(QWidget* target, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(ShellTest, BeforeTheWelcomeNoTabsNoFooterAndTheWelcomeWhateverThePage) {
    // The page is chosen before the dashboard exists and while the welcome is pending. It must not
    // show yet, but it must be kept for when the welcome ends.
    controller_->setPage(Page::settings);
    dashboard();
    EXPECT_FALSE(model_->preferences().welcomed);
    EXPECT_EQ(dashboard().currentPage()->objectName(), QStringLiteral("welcomePage"));
    EXPECT_FALSE(dashboard().routedPage());
    for (const Page page : allPages()) {
        // shown() answers false for a null widget, so without this assertion a tab that was never
        // created would pass as a hidden one.
        ASSERT_NE(tab(page), nullptr);
        EXPECT_FALSE(shown(tab(page)));
    }
    EXPECT_FALSE(shown(footer()));
    // The brand shows from the start.
    EXPECT_TRUE(shown(find(QStringLiteral("brandMark"))));
    EXPECT_EQ(find<QLabel>(QStringLiteral("brandTitle"))->text(), QStringLiteral("Pim"));
    EXPECT_EQ(find(QStringLiteral("navigation"))->height(), 53);

    // Finishing the welcome shows the current page, the tabs and the footer.
    controller_->finishWelcome();
    // finishWelcome() changes the state at once, but the widgets follow only in the refresh that
    // the event loop runs.
    settle();
    // Settings, chosen before the welcome, is routed now rather than a default page.
    EXPECT_EQ(dashboard().routedPage(), Page::settings);
    for (const Page page : allPages()) {
        EXPECT_TRUE(shown(tab(page)));
    }
    EXPECT_TRUE(shown(footer()));
}

// Records every widget that is shown while it is a window of its own.
class WindowShows : public QObject {
  public:
    QStringList shown;

  protected:
    // A widget without a parent counts as a window, so one that is shown before it is put into a
    // layout is caught here. Returning false lets the event continue to its receiver, so watching
    // does not alter what is watched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow()) {
                shown << widget->metaObject()->className() + (':' + widget->objectName());
            }
        }
        return false;
    }
};

TEST_F(ShellTest, OpeningAfterTheWelcomeShowsTheDashboardWindowOnly) {
    // The footer shows only once welcomed; a widget shown before it is placed
    // would flash up as a window of its own.
    welcome();
    WindowShows shows;
    // The filter has to be in place before dashboard() runs, since construction, placing and the
    // first show all happen inside that call. It is removed before shows goes out of scope.
    qApp->installEventFilter(&shows);
    dashboard();
    qApp->removeEventFilter(&shows);
    // Entries are class name, colon, object name. The main window has no object name, hence the
    // bare colon. Comparing the joined list also fixes the count: a second window would append
    // another entry after a comma.
    EXPECT_EQ(shows.shown.join(QStringLiteral(", ")).toStdString(), "QMainWindow:");
}

TEST_F(ShellTest, TabsSwitchPagesAndTheSettingsTabRereadsTheBrowsersEachTime) {
    welcome();
    dashboard();
    EXPECT_EQ(dashboard().routedPage(), Page::focus);
    EXPECT_TRUE(tab(Page::focus)->isChecked());

    const QString titles[] = {text(QStringLiteral("focus")), text(QStringLiteral("activity")),
                              text(QStringLiteral("customize")), text(QStringLiteral("settings"))};
    // The titles are listed in the order of allPages(), so this checks the order of the pages as
    // well as the text on each tab.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tab(allPages()[i])->text(), titles[i]);
    }

    QTest::mouseClick(tab(Page::activity), Qt::LeftButton);
    settle();
    EXPECT_EQ(controller_->page(), Page::activity);
    EXPECT_EQ(dashboard().routedPage(), Page::activity);
    EXPECT_TRUE(tab(Page::activity)->isChecked());
    EXPECT_FALSE(tab(Page::focus)->isChecked());
    // Opening the dashboard on the focus page and moving to activity must not read the browsers at
    // all. The count is a baseline for the settings clicks below.
    EXPECT_EQ(browserReads_, 0);

    QTest::mouseClick(tab(Page::settings), Qt::LeftButton);
    settle();
    EXPECT_EQ(dashboard().routedPage(), Page::settings);
    // The number of reads one visit takes is left open. The count is remembered so that the next
    // click need only raise it.
    const int reads = browserReads_;
    EXPECT_GE(reads, 1);
    // Settings is already the current page here, so a click that reacted only to a page change
    // would leave the count where it is.
    QTest::mouseClick(tab(Page::settings), Qt::LeftButton);
    settle();
    EXPECT_GT(browserReads_, reads);

    // The page column is built anew only when the page changes.
    QWidget* page = dashboard().currentPage();
    // The draft change triggers a refresh while the page stays the same. The unchanged pointer
    // shows that the refresh updated the existing column, which matters for state held in its
    // widgets, such as focus or a cursor.
    model_->setTaskDraft(QStringLiteral("write"));
    settle();
    EXPECT_EQ(dashboard().currentPage(), page);
}

TEST_F(ShellTest, TheRingShowsAfterNavigationKeysOnTheFocusedTabOnly) {
    welcome();
    dashboard();
    ASSERT_TRUE(dashboard().hasNavigationEventMonitor());
    EXPECT_FALSE(dashboard().showsKeyboardFocus());

    // Letters change nothing; Tab and the arrows set the flag, wherever they go.
    press(tab(Page::focus), Qt::Key_A);
    EXPECT_FALSE(dashboard().showsKeyboardFocus());
    for (const int key :
         {Qt::Key_Tab, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Backtab}) {
        // The flag is lowered before each key, otherwise the first key would make the checks for
        // the remaining five pass.
        dashboard().setShowsKeyboardFocus(false);
        press(&dashboard(), key);
        EXPECT_TRUE(dashboard().showsKeyboardFocus()) << key;
    }
    // A letter does not lower the flag either; it leaves a visible ring as it was.
    press(&dashboard(), Qt::Key_B);
    EXPECT_TRUE(dashboard().showsKeyboardFocus());

    // Sets the focused page directly, so the ring can be tested without the window being active or
    // the tab holding real keyboard focus.
    dashboard().setFocusedPage(Page::activity);
    settle();
    // Any mouse button anywhere hides the ring.
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // Raised again for each button so that each one has to hide it. The check follows without
        // settle(), so the flag must drop while the mouse event is being delivered.
        dashboard().setShowsKeyboardFocus(true);
        QTest::mousePress(find(QStringLiteral("footer")), button);
        QTest::mouseRelease(find(QStringLiteral("footer")), button);
        EXPECT_FALSE(dashboard().showsKeyboardFocus()) << int(button);
    }

    // The ring: only on the focused tab and only while the flag is up; the
    // current page keeps its meadow capsule either way.
    dashboard().setShowsKeyboardFocus(true);
    // The flag changes at once, but the tabs are only repainted from it after a refresh, so the
    // pictures below need this.
    settle();
    // Looks for the ring along the top pixel row of the tab, where it touches the edge. A pixel
    // counts when its green is less than 25 away from forest's and its red is below 120. Changing
    // the ring's inset or colour can therefore break the test.
    const auto ringPixels = [](QWidget* widget) {
        const QImage image = widget->grab().toImage();
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, 0);
            count +=
                (std::abs(colour.green() - Palette::forest().green()) < 25 && colour.red() < 120) ? 1 : 0;
        }
        return count;
    };
    EXPECT_GT(ringPixels(tab(Page::activity)), 0);
    // The focus page is the current one but not the focused one. Its capsule must not be counted
    // as a ring, which separates the two markings.
    EXPECT_EQ(ringPixels(tab(Page::focus)), 0);
    EXPECT_TRUE(tab(Page::focus)->isChecked());
    dashboard().setShowsKeyboardFocus(false);
    settle();
    EXPECT_EQ(ringPixels(tab(Page::activity)), 0);
}

TEST_F(ShellTest, EachDisappearanceRemovesTheMonitorAndTheNextInstallsAFreshOne) {
    dashboard();
    ASSERT_TRUE(dashboard().hasNavigationEventMonitor());
    dashboard().setShowsKeyboardFocus(true);
    // Hiding has to take the monitor away and lower the flag by itself, since no events are
    // processed before the checks.
    dashboard().hide();
    EXPECT_FALSE(dashboard().hasNavigationEventMonitor());
    EXPECT_FALSE(dashboard().showsKeyboardFocus());
    // Nothing is watched while hidden.
    press(&dashboard(), Qt::Key_Tab);
    EXPECT_FALSE(dashboard().showsKeyboardFocus());

    dashboard().show();
    // The second show() finds the widget already visible and must leave the monitor installed. The
    // flag stays down after showing, until a new navigation key arrives.
    dashboard().show();
    EXPECT_TRUE(dashboard().hasNavigationEventMonitor());
    EXPECT_FALSE(dashboard().showsKeyboardFocus());
    press(&dashboard(), Qt::Key_Tab);
    EXPECT_TRUE(dashboard().showsKeyboardFocus());
}

// While closed, the dashboard refreshes nothing, whatever changes; shown
// again, it refreshes once, before it is drawn, and shows what is current.
TEST_F(ShellTest, AClosedDashboardRefreshesNothingUntilItIsShownAgain) {
    welcome();
    dashboard();
    int refreshes = 0;
    // The owner is a child of the dashboard, so the binding lives as long as the dashboard does.
    // Binding runs the callback once straight away, which is one reason the counter is reset after
    // closing.
    dashboard().bind(new QWidget(&dashboard()), [&refreshes] { ++refreshes; });
    controller_->mainWindow()->close();
    settle();
    ASSERT_FALSE(dashboard().isVisible());

    refreshes = 0;
    model_->setPendingDomain(QStringLiteral("news.example.com"));
    controller_->setPage(Page::activity);
    model_->updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    settle();
    EXPECT_EQ(refreshes, 0);
    // The controller is already on activity, while the dashboard still routes the page it showed
    // when it was closed.
    EXPECT_EQ(dashboard().routedPage(), Page::focus);

    controller_->openDashboard();
    // No settle() comes before this check, so the refresh must happen within openDashboard(). The
    // three changes made while closed add up to a single run.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(dashboard().routedPage(), Page::activity);
    EXPECT_EQ(footerLink()->text(), text(QStringLiteral("leave-open")));
    EXPECT_EQ(dashboard().locale(), model_->language().locale());
    // The line above compares two live values, which would also agree if both had stayed English.
    // This pins the language down.
    EXPECT_EQ(model_->language(), Language::spanish);
    settle();
    EXPECT_TRUE(shown(footerLink()));
}

TEST_F(ShellTest, TabsTakeKeyboardFocusAndReportIt) {
    welcome();
    dashboard();
    // Keyboard navigation reaches a tab; a click does not take focus.
    EXPECT_EQ(tab(Page::customize)->focusPolicy(), Qt::TabFocus);
    tab(Page::customize)->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // A widget has focus only while its window is active, which not each platform grants at this
    // point. The check is skipped then; the second half of the test insists on an active window.
    if (tab(Page::customize)->hasFocus()) {
        EXPECT_EQ(dashboard().focusedPage(), Page::customize);
        tab(Page::customize)->clearFocus();
        EXPECT_FALSE(dashboard().focusedPage());
    }

    // Tab from the last tab lands on a control of the page, never on an
    // invisible stop between them.
    dashboard().window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dashboard().window()));
    tab(Page::settings)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tab(Page::settings)->hasFocus());
    QTest::keyClick(tab(Page::settings), Qt::Key_Tab);
    settle();
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(dashboard().currentPage()->isAncestorOf(next)) << next->objectName().toStdString();
    // Moving focus into the page must also clear the reported tab, or the ring would have a stale
    // target.
    EXPECT_FALSE(dashboard().focusedPage());
}

TEST_F(ShellTest, TheFooterShowsTheBannerAndAtMostOneLinkAPendingTabWinning) {
    welcome();
    dashboard();
    auto* banner = find<QWidget>(QStringLiteral("bannerText"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->accessibleName(), text(QStringLiteral("local-data")));
    EXPECT_EQ(footerSymbol()->name(), QStringLiteral("leaf"));
    EXPECT_FALSE(shown(footerLink()));

    model_->setCanReopen(true);
    settle();
    EXPECT_TRUE(shown(footerLink()));
    EXPECT_EQ(footerLink()->text(), text(QStringLiteral("reopen")));
    EXPECT_EQ(footerSymbol()->name(), QStringLiteral("leaf"));

    // Reopening is still on offer here, so both links have a claim. The pending tab takes the
    // single link and also changes the symbol from leaf to eye.
    model_->setPendingDomain(QStringLiteral("example.com"));
    settle();
    EXPECT_EQ(footerLink()->text(), text(QStringLiteral("leave-open")));
    EXPECT_EQ(footerSymbol()->name(), QStringLiteral("eye"));

    model_->setBanner(Notice(QStringLiteral("notice-guard-off")));
    settle();
    EXPECT_EQ(banner->accessibleName(), text(QStringLiteral("notice-guard-off")));
}

TEST_F(ShellTest, ALongBannerIsCutToTwoLines) {
    welcome();
    dashboard();
    QString longText;
    // Sixty repeats of seven characters give 420 characters, meant to need more than two lines at
    // the window's width.
    for (int i = 0; i < 60; ++i) {
        longText += QStringLiteral("closed ");
    }
    model_->setBanner(Notice(QStringLiteral("notice-closed"), QStringList{longText}));
    settle();
    auto* banner = find<QWidget>(QStringLiteral("bannerText"));
    const QFontMetricsF metrics(banner->font());
    // Line spacing may be fractional, so the height is held between the rounded bounds. With a
    // spacing of 15.5, two lines take 31, and 31 to 32 is accepted. The lower bound rules out a
    // cut to one line.
    EXPECT_LE(banner->height(), int(std::ceil(metrics.lineSpacing() * 2)) + 1);
    EXPECT_GE(banner->height(), int(std::floor(metrics.lineSpacing() * 2)));
}

TEST_F(ShellTest, ATaskFocusRequestFocusesTheFieldOnlyWhenATaskIsNeeded) {
    welcome();
    dashboard();
    EXPECT_FALSE(dashboard().taskFieldFocused());
    // No task typed: the controller asks for one.
    controller_->toggleClock();
    settle();
    EXPECT_TRUE(dashboard().taskFieldFocused());
    // Other refreshes leave the state alone.
    dashboard().setTaskFieldFocused(false);
    model_->setTaskDraft(QStringLiteral("x"));
    settle();
    EXPECT_FALSE(dashboard().taskFieldFocused());
}

TEST_F(ShellTest, GoesAwayCleanlyWithKeyboardFocusInsideAPage) {
    welcome();
    dashboard().window()->activateWindow();
    // QApplication::focusWidget() is null unless a window of the application is active, so the
    // test cannot go on without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dashboard().window()));
    controller_->toggleClock();
    settle();
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(dashboard().isAncestorOf(field));
    // The window and its dashboard go with the controller.
    controller_.reset();
    EXPECT_TRUE(dashboard_.isNull());
    settle();
}

TEST_F(ShellTest, TheFactoryMakesTheDashboardAndTheDemoView) {
    const WindowFactory factory = dashboardWindowFactory();
    // Made without a window, so the test owns it. It refers to the fixture's model and controller
    // and is destroyed at the end of the test body, before they are.
    std::unique_ptr<QWidget> root(factory.dashboard(*controller_));
    auto* made = qobject_cast<Dashboard*>(root.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&made->model(), model_.get());
    EXPECT_EQ(&made->controller(), controller_.get());
    std::unique_ptr<QWidget> demo(factory.demo(*controller_));
    EXPECT_NE(qobject_cast<DemoWindow*>(demo.get()), nullptr);

    // Installed, the controller's windows show them.
    controller_->setWindowFactory(factory);
    // This dashboard comes from the installed factory and not from the fixture's dashboard(), so
    // dashboard_ stays null and the search has to start at the controller's window.
    controller_->openDashboard();
    EXPECT_NE(controller_->mainWindow()->findChild<Dashboard*>(), nullptr);
    controller_->showDemo();
    ASSERT_NE(controller_->demoWindow(), nullptr);
    EXPECT_NE(controller_->demoWindow()->findChild<DemoWindow*>(), nullptr);
}

TEST_F(ShellTest, TheRootIsLightInkOnPaperWithTheLanguagesLocale) {
    dashboard();
    const QPalette palette = dashboard().palette();
    EXPECT_EQ(palette.color(QPalette::Window), Palette::paper());
    EXPECT_EQ(palette.color(QPalette::WindowText), Palette::ink());
    EXPECT_EQ(palette.color(QPalette::Highlight), Palette::forest());
    EXPECT_EQ(dashboard().locale(), Language(Language::english).locale());

    welcome();
    model_->updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    settle();
    EXPECT_EQ(dashboard().locale(), model_->language().locale());
    // Makes sure the locales compared above are Spanish and did not merely both stay as they were.
    EXPECT_EQ(model_->language(), Language::spanish);
    // Children inherit it.
    EXPECT_EQ(dashboard().currentPage()->locale(), Language(Language::spanish).locale());
    EXPECT_EQ(tab(Page::settings)->text(), Language(Language::spanish).text(QStringLiteral("settings")));
}

TEST_F(ShellTest, TheLanguagePickerCallsTheControllerAndFollowsTheModel) {
    dashboard();
    auto* picker = find<SegmentedPicker>(QStringLiteral("languagePicker"));
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->options().size(), 2u);
    EXPECT_EQ(picker->options()[0].title, QStringLiteral("English"));
    EXPECT_EQ(picker->options()[1].title, QStringLiteral("Español"));
    EXPECT_EQ(picker->selected(), int(Language::english));
    // No language has been stored yet, although the picker already marks English. The selection
    // follows the language in effect, not the stored choice.
    EXPECT_FALSE(model_->preferences().language);

    // The picker is one widget that paints its segments, so the click is aimed at the middle of
    // the second one, index 1.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center());
    settle();
    EXPECT_EQ(model_->preferences().language, Language::spanish);
    EXPECT_EQ(reloaded()->preferences().language, Language::spanish);
    // Looked up again, so the test does not rely on the picker surviving the change of language.
    picker = find<SegmentedPicker>(QStringLiteral("languagePicker"));
    EXPECT_EQ(picker->selected(), int(Language::spanish));
    EXPECT_EQ(picker->title(), Language(Language::spanish).text(QStringLiteral("language")));
}

TEST_F(ShellTest, ChangesAreCoalescedIntoOneRefresh) {
    dashboard();
    QWidget probe;
    int runs = 0;
    dashboard().bind(&probe, [&runs] { ++runs; });
    // Binding runs the callback at once, so a new owner is filled in without waiting for a change.
    EXPECT_EQ(runs, 1);
    for (int i = 0; i < 5; ++i) {
        model_->setTaskDraft(QString::number(i));
    }
    controller_->setPage(Page::activity);
    dashboard().setPreview(CompanionPreview::napping);
    // Five drafts, one page and one preview make seven changes, yet nothing runs until the event
    // loop turns. The count then goes from 1 to 2, not to 8.
    EXPECT_EQ(runs, 1);
    settle();
    EXPECT_EQ(runs, 2);
    // A binding ends with its owner.
    {
        QWidget shortLived;
        int count = 0;
        // The callback holds a reference to a local of this block. If the binding outlived its
        // owner, the next refresh would write to a variable that no longer exists.
        dashboard().bind(&shortLived, [&count] { ++count; });
        EXPECT_EQ(count, 1);
    }
    model_->setTaskDraft(QStringLiteral("again"));
    settle();
    EXPECT_EQ(runs, 3);
}

TEST_F(ShellTest, ThePageColumnIsCentredAndNeverWiderThan1060) {
    welcome();
    dashboard().resize(1500, 700);
    settle();
    QWidget* page = dashboard().currentPage();
    const QRect inWindow(page->mapTo(&dashboard(), QPoint(0, 0)), page->size());
    // The column is capped at 1060 and has a margin of 27 on either side, which leaves 1006 for
    // the page.
    EXPECT_EQ(inWindow.width(), 1060 - 54);
    // Despite its name, this holds the width of the viewport, the area left beside a vertical
    // scroll bar. The column is centred in that area, not in the whole dashboard.
    const int scrollBar = find<QScrollArea>(QStringLiteral("pageScroll"))->viewport()->width();
    // With a viewport of 1500 the left edge is 220 + 27 = 247. The tolerance of 1 covers an odd
    // remainder when halving.
    EXPECT_NEAR(inWindow.left(), (scrollBar - 1060) / 2 + 27, 1);
    // The navigation bar of 53, its divider of 1 and a top margin of 25 put the page at 79.
    EXPECT_EQ(inWindow.top(), 53 + 1 + 25);
}

}  // namespace
}  // namespace pim::testing
