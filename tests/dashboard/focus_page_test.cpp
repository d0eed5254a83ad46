/*
 * Drives the focus page through a real model and controller and checks what its widgets then show.
 * Tests change the model or click a button, call settle() so that the dashboard refreshes, and
 * look widgets up by object name on the current page. The later tests go the other way, from
 * clicks and keys to the clock, the preferences and the routed page. A last test fills three pages
 * with very long words and checks that the smallest window still holds them.
 */
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QTest>

#include "companion/CompanionView.h"
#include "dashboard/pages/FocusPage.h"
#include "dashboard/pages/PageParts.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/FittingLabel.h"
#include "dashboard/widgets/SceneCard.h"
#include "focus_fixture.h"

namespace pim::testing {
namespace {

// A fixed start for blocks, so that tests set elapsed time by hand, as in a pause at
// kNow.adding(60).
constexpr Instant kNow{800000000};

class FocusPageTest : public PageTest {
  protected:
    // These look the widget up on every call. settle() deletes replaced pages, so a pointer kept
    // across a page change could dangle.
    PimButton* primary() { return find<PimButton>("timerButton"); }
    QLineEdit* taskField() { return find<QLineEdit>("taskField"); }
    SceneCard* scene() { return find<SceneCard>("focusScene"); }

    // One protected, granted browser, so the guard may act.
    void protectBrowser() {
        // The browser is listed, enabled and granted permission. With these in place the
        // protection status moves from "connection-needed" to "protection-ready".
        const Browser browser = chromiumBrowser("org.example.browser", "Example");
        model().setBrowsers({browser});
        model().setBrowserEnabled(browser, true);
        model().recordBrowserPermission(BrowserPermission::granted, browser);
    }
};

TEST_F(FocusPageTest, NewBlockWaitsForATask) {
    open(Page::focus);
    EXPECT_EQ(labelText("phaseTitle"), text("focus").toUpper());
    EXPECT_EQ(labelText("countdown"), "25:00");
    EXPECT_EQ(find<QLabel>("countdown")->accessibleName(), text("focus") + ", 25:00");
    ASSERT_TRUE(shown(taskField()));
    // shown() is also false for a null pointer, so such checks accept a widget that is hidden or
    // one that does not exist.
    EXPECT_FALSE(shown(find("taskText")));
    EXPECT_EQ(taskField()->placeholderText(), text("task-placeholder"));
    EXPECT_EQ(taskField()->accessibleName(), text("focus-task"));
    EXPECT_EQ(primary()->text(), text("start-focus"));
    EXPECT_TRUE(primary()->primary());
    EXPECT_EQ(buttonText("breakLink"), text("start-rest"));
    EXPECT_EQ(find<PimButton>("resetButton")->accessibleName(), text("reset-timer"));
    EXPECT_TRUE(find<PimButton>("resetButton")->isEnabled());
    shot("focus-new");

    // Blank drafts cannot start the block; Return does nothing then.
    EXPECT_FALSE(primary()->isEnabled());
    // The draft keeps the three spaces as typed; blankness is judged when the block is to start,
    // not while typing.
    QTest::keyClicks(taskField(), "   ");
    settle();
    EXPECT_EQ(model().taskDraft(), "   ");
    EXPECT_FALSE(primary()->isEnabled());
    QTest::keyClick(taskField(), Qt::Key_Return);
    settle();
    // A deadline exists only while the clock runs, so its absence shows that Return started
    // nothing.
    EXPECT_FALSE(model().clock().deadline.has_value());

    // The draft is now three spaces and an "x", which is enough to enable the button.
    QTest::keyClicks(taskField(), "x");
    settle();
    EXPECT_TRUE(primary()->isEnabled());
}

TEST_F(FocusPageTest, TheFieldFollowsTheDraftWithoutLosingTyping) {
    model().setTaskDraft("Draft from the menu");
    open(Page::focus);
    EXPECT_EQ(taskField()->text(), "Draft from the menu");
    // QLineEdit::setText() moves the cursor to the end, so a cursor still at 5 after a refresh
    // proves that the same text was not written again.
    taskField()->setCursorPosition(5);
    settle();
    EXPECT_EQ(taskField()->cursorPosition(), 5);  // an unchanged draft leaves the field alone
    model().setTaskDraft("Another");
    settle();
    EXPECT_EQ(taskField()->text(), "Another");
}

TEST_F(FocusPageTest, RunningAndPausedBlocksShowTheirTask) {
    // The spaces around the draft are dropped when the block starts, as the label below shows.
    model().setTaskDraft("  Write the report ");
    model().toggleClock(kNow);
    open(Page::focus);
    EXPECT_EQ(primary()->text(), text("pause"));
    EXPECT_TRUE(primary()->isEnabled());
    EXPECT_FALSE(shown(taskField()));
    ASSERT_TRUE(shown(find("taskText")));
    EXPECT_EQ(labelText("taskText"), "Write the report");
    shot("focus-running");

    // The second toggle, a minute later, pauses the block. The task stays as text and does not
    // return to the field.
    model().toggleClock(kNow.adding(60));
    settle();
    EXPECT_EQ(primary()->text(), text("resume-timer"));
    EXPECT_EQ(labelText("taskText"), "Write the report");
}

TEST_F(FocusPageTest, AStartedBlockWithoutTaskShowsTheBlockText) {
    // Puts the clock directly into a state with a running block and no description, which the page
    // has to cover with a general text.
    model().updateClock([](FocusClock& clock) {
        clock.start(kNow, QString());
        clock.taskDescription.reset();
    });
    open(Page::focus);
    ASSERT_TRUE(shown(find("taskText")));
    EXPECT_EQ(labelText("taskText"), text("focus-block"));
}

TEST_F(FocusPageTest, BreakShowsNoTaskAndOnlyTheCustomizeLink) {
    // The page treats a break as a nap: the scene shows the sleeping pose, and the controls for
    // sleeping and walking go away although nobody put the companion to sleep.
    model().startBreak(kNow);
    open(Page::focus);
    EXPECT_EQ(labelText("phaseTitle"), text("rest").toUpper());
    EXPECT_FALSE(shown(find("focusTask")));
    EXPECT_EQ(buttonText("breakLink"), text("finish-rest"));
    EXPECT_TRUE(shown(primary()));
    EXPECT_TRUE(shown(find("resetButton")));
    EXPECT_FALSE(shown(find("sleepButton")));
    EXPECT_FALSE(shown(find("tryWalk")));
    EXPECT_TRUE(shown(find("customizeLink")));
    EXPECT_EQ(scene()->heading(), text("pim-napping"));
    EXPECT_EQ(scene()->artwork().pose, Pose::nap);
    shot("focus-break");
}

TEST_F(FocusPageTest, SleepingByHandWinsOverTheStatus) {
    protectBrowser();
    model().setTaskDraft("Task");
    // Protection is active from here, so the scene begins on patrol. The toggle below must
    // override that while the block goes on running.
    model().toggleClock(Instant::now());
    open(Page::focus);
    EXPECT_EQ(scene()->heading(), text("pim-on-patrol"));
    EXPECT_EQ(scene()->note(), text("pim-wanders"));
    EXPECT_EQ(scene()->artwork().pose, Pose::idle);
    EXPECT_EQ(buttonText("sleepButton"), text("sleep-pim"));
    EXPECT_EQ(find<PimButton>("sleepButton")->symbol(), "moon");
    EXPECT_TRUE(shown(find("tryWalk")));

    model().toggleCompanionSleep();
    settle();
    EXPECT_EQ(scene()->heading(), text("pim-napping"));
    EXPECT_EQ(scene()->note(), text("pim-tucked-in"));
    EXPECT_EQ(scene()->artwork().pose, Pose::nap);
    // The artwork is what the card was given and companion() is the view inside it; both have to
    // change.
    EXPECT_EQ(scene()->companion()->pose(), Pose::nap);
    EXPECT_EQ(buttonText("sleepButton"), text("wake-pim"));
    EXPECT_EQ(find<PimButton>("sleepButton")->symbol(), "sun.max");
    EXPECT_FALSE(shown(find("tryWalk")));
    EXPECT_TRUE(shown(find("sleepButton")));
    shot("focus-asleep");
}

TEST_F(FocusPageTest, ProtectionCardFollowsTheStatusKey) {
    open(Page::focus);
    auto* status = find<SymbolLabel>("protectionStatus");
    ASSERT_NE(status, nullptr);
    // Checks the model's key and the card together, so a failure tells whether the status or its
    // display is wrong. The status pointer is taken once and read after each settle(), which
    // relies on refreshes updating this page in place.
    const auto expectCard = [&](const char* key, bool link, bool caption) {
        SCOPED_TRACE(key);
        EXPECT_EQ(model().protectionStatusKey(), key);
        EXPECT_EQ(status->title()->text(), text(key));
        EXPECT_EQ(status->symbol()->name(),
                  QString(key) == "protection-active" ? "shield.checkered" : "shield");
        EXPECT_EQ(shown(find("connectBrowsers")), link);
        EXPECT_EQ(shown(find("guardModeCaption")), caption);
    };

    // Guard on, nothing connected: the link, and the button still offers to switch off.
    expectCard("connection-needed", true, false);
    EXPECT_EQ(buttonText("connectBrowsers"), text("connect-browsers"));
    EXPECT_EQ(buttonText("protectionButton"), text("disable-protection"));

    protectBrowser();
    settle();
    expectCard("protection-ready", false, true);
    EXPECT_EQ(labelText("guardModeCaption"), text("close-mode"));
    // Changing the mode alters the caption while the browser stays connected.
    model().updatePreferences([](Preferences& p) { p.mode = GuardMode::gentle; });
    settle();
    EXPECT_EQ(labelText("guardModeCaption"), text("gentle-mode"));

    model().setTaskDraft("Task");
    // The running block turns "protection-ready" into "protection-active", the one status with the
    // checkered shield.
    model().toggleClock(Instant::now());
    settle();
    expectCard("protection-active", false, true);
    shot("focus-active");

    // The block is still running, so sleep takes precedence over it.
    model().toggleCompanionSleep();
    settle();
    expectCard("protection-sleep", false, false);

    // The companion is still asleep here, so a guard that is switched off takes precedence over
    // sleep.
    model().updatePreferences([](Preferences& p) { p.guardEnabled = false; });
    settle();
    expectCard("protection-paused", false, false);
    EXPECT_EQ(buttonText("protectionButton"), text("enable-protection"));

    model().updatePreferences([](Preferences& p) { p.guardEnabled = true; });
    // Nothing here wakes the companion, yet the key is the break's, so the break is considered
    // before sleep.
    model().startBreak(Instant::now());
    settle();
    expectCard("protection-break", false, false);
}

TEST_F(FocusPageTest, SwitchingLanguageRendersTheWholePageAnew) {
    open(Page::focus);
    model().updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    settle();
    const QLocale spanish = Language(Language::spanish).locale();
    // Upper-casing goes through the Spanish locale, as the page does it, and not through
    // QString::toUpper(), which ignores locales.
    EXPECT_EQ(labelText("phaseTitle"), spanish.toUpper(Language(Language::spanish).text("focus")));
    EXPECT_EQ(labelText("headingTitle"), Language(Language::spanish).text("focus-heading"));
    EXPECT_EQ(labelText("headingSubtitle"), Language(Language::spanish).text("focus-subtitle"));
    EXPECT_EQ(primary()->text(), Language(Language::spanish).text("start-focus"));
    EXPECT_EQ(taskField()->placeholderText(), Language(Language::spanish).text("task-placeholder"));
    EXPECT_EQ(buttonText("customizeLink"), Language(Language::spanish).text("customize"));
    // Guards the checks above: if the Spanish heading equalled the English one, they could pass
    // without any change of language.
    EXPECT_NE(text("focus-heading"), Language(Language::english).text("focus-heading"));
    shot("focus-spanish");
}

TEST_F(FocusPageTest, PhaseTitleUpperCasesWithTheChosenLanguage) {
    // Upper-casing goes by the language's locale, whatever the process's is.
    model().updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    model().startBreak(kNow);
    const QString rest = Language(Language::spanish).text("rest");
    // phaseTitle() needs only the model, so no page is opened. The second check makes sure that
    // the text was not in capitals already, which would make the first one prove nothing.
    EXPECT_EQ(FocusPage::phaseTitle(model()), Language(Language::spanish).locale().toUpper(rest));
    EXPECT_NE(FocusPage::phaseTitle(model()), rest);
}

// ---- Actions, through the controller's commands.

TEST_F(FocusPageTest, TimerButtonsDriveTheClock) {
    open(Page::focus);
    QTest::keyClicks(taskField(), "Read");
    settle();
    // Return in the field starts the block just as the button would, and the typed draft becomes
    // the clock's task.
    QTest::keyClick(taskField(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(model().clock().deadline.has_value());
    EXPECT_EQ(model().clock().taskDescription, "Read");
    EXPECT_EQ(labelText("taskText"), "Read");

    // Pausing clears the deadline but keeps the block, so the button offers to resume it. After
    // the reset hasStarted() is false too.
    click("timerButton");
    EXPECT_FALSE(model().clock().deadline.has_value());
    EXPECT_EQ(primary()->text(), text("resume-timer"));

    click("resetButton");
    EXPECT_FALSE(model().clock().hasStarted());
    ASSERT_TRUE(shown(taskField()));
    EXPECT_EQ(taskField()->text(), "Read");  // the reset puts the task back into the draft

    // One link serves both directions: it starts a break during focus and ends it during a break,
    // returning the phase to focus.
    click("breakLink");
    EXPECT_EQ(model().clock().phase, FocusPhase::rest);
    EXPECT_EQ(buttonText("breakLink"), text("finish-rest"));
    click("breakLink");
    EXPECT_EQ(model().clock().phase, FocusPhase::focus);
}

TEST_F(FocusPageTest, ProtectionAndPageLinks) {
    open(Page::focus);
    click("protectionButton");
    EXPECT_FALSE(model().preferences().guardEnabled);
    EXPECT_EQ(buttonText("protectionButton"), text("enable-protection"));
    click("protectionButton");
    EXPECT_TRUE(model().preferences().guardEnabled);

    click("connectBrowsers");
    // The controller holds the requested page and the dashboard the one it has routed to; click()
    // settles, so both must agree by now.
    EXPECT_EQ(controller().page(), Page::settings);
    EXPECT_EQ(dashboard().routedPage(), Page::settings);

    // Clicks search the current page only, so the focus page has to be back before its other link
    // can be found.
    controller().setPage(Page::focus);
    settle();
    click("customizeLink");
    EXPECT_EQ(controller().page(), Page::customize);
}

TEST_F(FocusPageTest, SleepButtonSetsThePreviewOnlyOnTheCustomizePage) {
    open(Page::focus);
    click("sleepButton");
    EXPECT_TRUE(model().companionAsleep());
    EXPECT_EQ(dashboard().preview(), CompanionPreview::standing);  // not from the focus page

    // The same button on the customise page switches the preview too.
    controller().setPage(Page::customize);
    settle();
    // The button comes without a parent, so the test owns it. It acts on the dashboard's current
    // state and need not be part of a page.
    std::unique_ptr<QWidget> button(PageParts::sleepButton(dashboard()));
    // The companion is asleep from the first click, so this one wakes it and leaves the preview
    // standing, as it already was. The second click is the one that shows the preview changing.
    static_cast<QAbstractButton*>(button.get())->click();
    EXPECT_FALSE(model().companionAsleep());
    EXPECT_EQ(dashboard().preview(), CompanionPreview::standing);
    static_cast<QAbstractButton*>(button.get())->click();
    EXPECT_TRUE(model().companionAsleep());
    EXPECT_EQ(dashboard().preview(), CompanionPreview::napping);
}

TEST_F(FocusPageTest, TaskFocusRequestPutsTheCursorInTheField) {
    // The dashboard inside the controller's own window, as the application has it.
    WindowFactory factory;
    factory.dashboard = [](PimController& c) { return new Dashboard(c.model(), c); };
    controller().setWindowFactory(factory);
    // Starts on another page, so the request for a task has to switch pages as well as set the
    // focus.
    controller().setPage(Page::activity);
    controller().openDashboard();
    auto* view = controller().mainWindow()->findChild<Dashboard*>();
    ASSERT_NE(view, nullptr);
    // settle() refreshes only the fixture's own dashboard, which this test never creates, so the
    // same steps are done by hand on this view.
    view->refreshNow();

    // QApplication::focusWidget() is null while no window of the application is active.
    QApplication::setActiveWindow(controller().mainWindow());
    QCoreApplication::processEvents();
    controller().toggleClock();  // no task yet: the controller asks for one
    view->refreshNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view->refreshNow();
    ASSERT_EQ(view->routedPage(), Page::focus);
    EXPECT_TRUE(view->taskFieldFocused());
    EXPECT_EQ(QApplication::focusWidget(), view->currentPage()->findChild<QLineEdit*>("taskField"));
}

}  // namespace
}  // namespace pim::testing

namespace pim::testing {
namespace {

// At the window's smallest size every page still fits its column, in both
// languages, with the longest texts the pages show, and with long words from
// the user and other applications: they break inside the word, whole.
TEST_F(PageTest, PagesFitTheSmallestWindow) {
    browsers_ = {};
    // Without a space the text offers no ordinary place to wrap. The host has 139 characters, the
    // address below 200 and the browser name 127, all above the limit of 100 used to pick labels
    // further down.
    const QString longHost = QString("a").repeated(63) + "." + QString("b").repeated(63) + ".example.com";
    const QString longWord = "https://example.com/" + QString("x").repeated(180);
    model().setBrowsers({chromiumBrowser("org.example.a", "A"), safariBrowser("org.example.b", "B"),
                         plainBrowser("org.example.c", "Browser" + QString("z").repeated(120))});
    model().setBrowserRequestInFlight(QString("org.example.a"));
    model().updatePreferences([&](Preferences& p) { p.domains.append(longHost); });
    model().setFocusHistory({FocusRecord{QUuid::createUuid(), Instant::now(), 25, longWord}});
    model().setGuardHistory(
        {GuardRecord{QUuid::createUuid(), Instant::now(), longHost, "Browser" + QString("z").repeated(120)}});
    // A paused block keeps its task on display, which puts the long word on the focus page.
    model().updateClock([&](FocusClock& clock) {
        clock.start(kNow, longWord);
        clock.pause(kNow.adding(60));
    });
    for (const Language language : Language::allCases()) {
        model().updatePreferences([&](Preferences& p) { p.language = language; });
        for (const Page page : {Page::focus, Page::activity, Page::settings}) {
            SCOPED_TRACE(qPrintable(rawValue(page) + "/" + language.rawValue()));
            open(page);
            // The dashboard is sized only when first created, at 880 by 650, so the small size is
            // set here after opening.
            dashboard().resize(680, 530);
            settle();
            QWidget* shownPage = dashboard().currentPage();
            const int viewport = dashboard().findChild<QScrollArea*>("pageScroll")->viewport()->width();
            // The page must end at least 27 pixels before the viewport does: in a viewport 680
            // wide, its right edge may be at 653 at most.
            EXPECT_LE(shownPage->geometry().right() + 1, viewport - 27);
            for (QWidget* child : shownPage->findChildren<QWidget*>()) {
                if (child->isVisibleTo(shownPage)) {
                    // A child's own geometry is relative to its direct parent, so nested widgets
                    // are mapped to the page before comparing.
                    const QRect box(child->mapTo(shownPage, QPoint(0, 0)), child->size());
                    EXPECT_LE(box.right(), shownPage->width()) << qPrintable(child->objectName());
                }
            }
            int fitted = 0;
            for (FittingLabel* label : shownPage->findChildren<FittingLabel*>()) {
                if (label->isVisibleTo(shownPage) && label->text().size() > 100) {
                    ++fitted;
                    // The lines are joined with nothing between them, so a lost character or an
                    // added hyphen would show. The height check then makes sure that no line is
                    // cut off.
                    EXPECT_EQ(label->lines(label->width()).join(QString()), label->text());
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                }
            }
            // Without a minimum, the loop would pass if it found no long label at all. The
            // activity page has three from its two records: the task, the host and the browser
            // name.
            EXPECT_GE(fitted, page == Page::activity ? 3 : 1);
            shot("small-" + rawValue(page) + "-" + language.rawValue());
        }
    }
}

}  // namespace
}  // namespace pim::testing
