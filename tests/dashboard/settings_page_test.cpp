/*
 * Puts the settings page into a state through the model, the controller or simulated clicks and
 * keys, then compares the rows, captions, switches and fields it shows with the catalogue texts
 * and the stored preferences. The helpers look widgets up by object name and turn them into plain
 * values, so a test compares strings and flags instead of holding on to widgets. A change made
 * straight in the model is followed by settle() or open() before the page is read. Some tests also
 * ask reloaded(), to check what was saved and not just what the live model holds.
 */
#include <unistd.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "bridge/BridgeServer.h"
#include "dashboard/pages/SettingsPage.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/SegmentedPicker.h"
#include "dashboard/widgets/Stepper.h"
#include "dashboard/widgets/Toggle.h"
#include "focus_fixture.h"
#include "support/BridgeTestPeer.h"

namespace pim::testing {
namespace {

class SettingsPageTest : public PageTest {
  protected:
    // One browser row as the page shows it.
    struct Row {
        // A browser with no row on the page leaves this false, with the other flags false and both
        // strings empty.
        bool found = false;
        bool hasSwitch = false;
        bool switchOn = false;
        bool switchEnabled = false;
        QString name;
        QString caption;  // empty when none shows
        bool retry = false;
        bool retryEnabled = false;
    };

    // Finds the row by its pimBrowserId property, so neither the order of the rows nor the shown
    // name matters. The loop does not stop at a match: if two rows had the same id, the later one
    // would fill the result.
    Row row(const QString& id) {
        Row result;
        for (QWidget* widget : all("browserRow")) {
            if (widget->property("pimBrowserId").toString() != id) {
                continue;
            }
            result.found = true;
            // A row names its browser in one of two ways: as the text of its switch, or in a plain
            // label where there is no switch. The switch is looked for first, and finding it is
            // what sets hasSwitch.
            if (auto* toggle = widget->findChild<Toggle*>("browserToggle")) {
                result.hasSwitch = true;
                result.switchOn = toggle->isOn();
                result.switchEnabled = toggle->isEnabled();
                result.name = toggle->text();
            } else if (auto* name = widget->findChild<QLabel*>("browserName")) {
                result.name = name->text();
            }
            // A hidden caption may still hold old text, so it counts as empty. The retry button
            // has to exist in each row even when it is not shown, because its enabled state is
            // read without a null check.
            auto* caption = widget->findChild<QLabel*>("browserCaption");
            result.caption = shown(caption) ? caption->text() : QString();
            auto* retry = widget->findChild<QAbstractButton*>("retryPermission");
            result.retry = shown(retry);
            result.retryEnabled = retry->isEnabled();
        }
        return result;
    }

    // Replaces the whole catalogue. Browsers left out of the list are gone from it, so a test that
    // adds a browser passes the earlier ones again.
    void install(const std::vector<Browser>& browsers) {
        model().setBrowsers(browsers);
        settle();
    }

    // The names come in the order in which all() finds the labels, and the tests compare that with
    // the stored order. Labels that are not shown are left out.
    QStringList domainRows() {
        QStringList names;
        for (QLabel* label : all<QLabel>("domainName")) {
            if (shown(label)) {
                names << label->text();
            }
        }
        return names;
    }

    QLineEdit* field() { return find<QLineEdit>("domainField"); }

    // Clears the field first, so the keys replace what an earlier step left there and do not
    // append to it. Nothing is submitted: the test follows with a click on addDomain or with
    // Return.
    void type(const QString& typed) {
        field()->clear();
        QTest::keyClicks(field(), typed);
        settle();
    }

    // An empty string means that no error is on screen, whatever text the hidden label may hold.
    QString error() {
        auto* label = find<QLabel>("domainError");
        return shown(label) ? label->text() : QString();
    }

    Stepper* stepper(const char* name) { return find<Stepper>(name); }
};

// With an empty catalogue the help line shows a different text, and the button for activating all
// browsers is not shown.
TEST_F(SettingsPageTest, NoBrowsersInstalled) {
    open(Page::settings);
    EXPECT_EQ(labelText("browserHelp"), text("browser-empty"));
    EXPECT_TRUE(all("browserRow").empty());
    EXPECT_FALSE(shown(find("activateAll")));
    shot("settings-empty");
}

TEST_F(SettingsPageTest, RowCaptionsFollowPermissionsAndSwitches) {
    // Each browser stands for one combination of kind, permission and switch. Only chromium,
    // safari and missing are switched on below. denied and off stay off, which separates captions
    // that depend on the switch from those that do not.
    const Browser plain = plainBrowser("org.example.plain", "Plain");
    const Browser chromium = chromiumBrowser("org.example.chromium", "Chromium");
    const Browser safari = safariBrowser("org.example.safari", "Safari");
    const Browser denied = chromiumBrowser("org.example.denied", "Denied");
    const Browser off = chromiumBrowser("org.example.off", "Off");
    const Browser missing = chromiumBrowser("org.example.missing", "Missing");
    open(Page::settings);
    install({chromium, denied, missing, off, plain, safari});
    model().setBrowserEnabled(chromium, true);
    model().setBrowserEnabled(safari, true);
    model().setBrowserEnabled(missing, true);
    model().setBrowserPermissions({{chromium.id, BrowserPermission::granted},
                                   {safari.id, BrowserPermission::granted},
                                   {denied.id, BrowserPermission::denied},
                                   {off.id, BrowserPermission::missing},
                                   {missing.id, BrowserPermission::missing},
                                   {plain.id, BrowserPermission::denied}});
    // Whatever is stored for an unscriptable browser changes nothing.
    model().updatePreferences([&](Preferences& p) { p.browserProtection->emplace(plain.id, true); });
    settle();

    EXPECT_EQ(labelText("browserHelp"), text("browser-help"));
    ASSERT_EQ(all("browserRow").size(), 6u);

    const Row plainRow = row(plain.id);
    EXPECT_FALSE(plainRow.hasSwitch);
    EXPECT_EQ(plainRow.name, "Plain");
    EXPECT_EQ(plainRow.caption, text("browser-unsupported"));
    EXPECT_FALSE(plainRow.retry);

    const Row chromiumRow = row(chromium.id);
    EXPECT_TRUE(chromiumRow.hasSwitch);
    EXPECT_TRUE(chromiumRow.switchOn);
    EXPECT_TRUE(chromiumRow.switchEnabled);
    EXPECT_EQ(chromiumRow.caption, "");
    EXPECT_FALSE(chromiumRow.retry);

    // Same permission and switch as chromium above, yet Safari still has a caption: the note on
    // private windows is not a permission problem, so it comes without a retry.
    EXPECT_EQ(row(safari.id).caption, text("safari-private"));
    EXPECT_FALSE(row(safari.id).retry);

    // A denied permission is reported even with the switch off, and without a retry. A missing
    // one, checked next, is reported only for a browser that is switched on.
    EXPECT_FALSE(row(denied.id).switchOn);
    EXPECT_EQ(row(denied.id).caption, text("browser-denied"));
    EXPECT_FALSE(row(denied.id).retry);

    EXPECT_EQ(row(off.id).caption, "");  // missing, but switched off

    EXPECT_EQ(row(missing.id).caption, text("browser-missing"));
    EXPECT_TRUE(row(missing.id).retry);
    EXPECT_TRUE(row(missing.id).retryEnabled);
    shot("settings-browsers");

    // A request in flight: its row waits, every switch and retry is disabled.
    model().setBrowserRequestInFlight(denied.id);
    settle();
    EXPECT_EQ(row(denied.id).caption, text("waiting-macos"));
    // plain is left out because its row has no switch. The request concerns denied alone, but the
    // switches of the other rows are locked as well.
    for (const Browser& browser : {chromium, safari, denied, off, missing}) {
        EXPECT_FALSE(row(browser.id).switchEnabled) << qPrintable(browser.id);
    }
    // The retry button stays visible while it is disabled.
    EXPECT_TRUE(row(missing.id).retry);
    EXPECT_FALSE(row(missing.id).retryEnabled);
    EXPECT_FALSE(find("activateAll")->isEnabled());
}

TEST_F(SettingsPageTest, ABrowserThatStoppedAnsweringSaysSo) {
    // Declared first so that it is destroyed last: the directory is removed after the peer, the
    // server and the file inside it are gone.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The file must exist before the URL is built from it, because canonicalFilePath() returns an
    // empty string for a path that does not exist.
    QFile entry(runtime.filePath("chromium.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    const Browser chromium{"org.example.chromium", "Chromium",
                           QUrl::fromLocalFile(QFileInfo(entry).canonicalFilePath()),
                           Browser::Automation::chromium};
    BridgeServer bridge;
    // Whatever process connects is taken for Chromium. The peer runs inside this test, hence
    // getpid(). The lambda holds chromium by reference, which works because chromium is declared
    // before the server and so outlives it.
    bridge.setResolver([&](pid_t) {
        return RunningApplication{getpid(), chromium.id, chromium.url, chromium.name};
    });
    ASSERT_TRUE(bridge.listen(runtime.filePath("pim/bridge.sock")));
    BridgeTestPeer peer(runtime.filePath("pim/bridge.sock").toStdString());
    ASSERT_TRUE(peer.connect());
    // The server takes up the connection through the event loop, so connect() returning true does
    // not yet mean that the browser counts as connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.isConnected(chromium.id); }, 5000));
    open(Page::settings);
    install({chromium});
    model().setBrowserEnabled(chromium, true);
    model().setBrowserPermissions({{chromium.id, BrowserPermission::granted}});
    settle();
    EXPECT_EQ(row(chromium.id).caption, "");

    {
        // The flag is changed under the peer's mutex. The inner block releases the lock before
        // open() is called, so this thread does not hold it during that call.
        std::lock_guard lock(peer.mutex);
        peer.answers = false;
    }
    EXPECT_FALSE(bridge.open(QUrl("https://example.com/"), chromium.url, 0.2));
    // What the permission refresh then records for it.
    model().setBrowserPermissions({{chromium.id, BrowserPermission::unavailable}});
    settle();
    // The same permission reads differently elsewhere: in RowCaptionsTellTheSetUp, which sets up
    // no peer, unavailable without a set-up state shows browser-unavailable. Here a peer connected
    // and then fell silent.
    EXPECT_EQ(row(chromium.id).caption, text("browser-not-answering"));
    model().updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    settle();
    EXPECT_EQ(row(chromium.id).caption, Language(Language::spanish).text("browser-not-answering"));
    // Without this check the test would also pass if the Spanish text were merely the English one.
    EXPECT_NE(row(chromium.id).caption, Language(Language::english).text("browser-not-answering"));
}

// How a browser's set-up stands beyond its permission: the restart it waits for (no
// retry then: asking again does not help), or a start that failed.
TEST_F(SettingsPageTest, RowCaptionsTellTheSetUp) {
    // All three get the same permission, unavailable, so the differences between their captions
    // come from the set-up state and the switch alone.
    const Browser restarting = chromiumBrowser("org.example.restarting", "Restarting");
    const Browser failed = chromiumBrowser("org.example.failed", "Failed");
    const Browser off = chromiumBrowser("org.example.off", "Off");
    open(Page::settings);
    install({restarting, failed, off});
    model().setBrowserEnabled(restarting, true);
    model().setBrowserPermissions({{restarting.id, BrowserPermission::unavailable},
                                   {failed.id, BrowserPermission::unavailable},
                                   {off.id, BrowserPermission::unavailable}});
    model().setBrowserSetup(restarting.id, PimModel::BrowserSetup::awaitingRestart);
    model().setBrowserSetup(failed.id, PimModel::BrowserSetup::didNotStart);
    model().setBrowserSetup(off.id, PimModel::BrowserSetup::awaitingRestart);
    settle();

    EXPECT_EQ(row(restarting.id).caption, text("browser-awaiting-restart"));
    EXPECT_TRUE(row(restarting.id).switchOn);
    EXPECT_FALSE(row(restarting.id).retry);
    // This browser was never switched on, yet its failed start is reported. Waiting for a restart,
    // in contrast, is reported only while the switch is on.
    EXPECT_EQ(row(failed.id).caption, text("browser-not-started"));
    EXPECT_FALSE(row(failed.id).retry);
    // Switched off, it waits for nothing.
    EXPECT_EQ(row(off.id).caption, text("browser-unavailable"));

    // A request in flight takes precedence over the set-up state, which is still awaitingRestart
    // here.
    model().setBrowserRequestInFlight(restarting.id);
    settle();
    EXPECT_EQ(row(restarting.id).caption, text("waiting-macos"));

    // With both the request and the set-up state cleared, only the unavailable permission is left.
    // Asking again can help now, so the retry appears.
    model().setBrowserRequestInFlight(std::nullopt);
    model().setBrowserSetup(restarting.id, std::nullopt);
    settle();
    EXPECT_EQ(row(restarting.id).caption, text("browser-unavailable"));
    EXPECT_TRUE(row(restarting.id).retry);
}

// The waiting caption of a request takes a line the row already had: nothing moves,
// and the page grows no scroll bar.
TEST_F(SettingsPageTest, ARequestInFlightKeepsThePageHeight) {
    const Browser chromium = chromiumBrowser("org.example.chromium", "Chromium");
    const Browser other = chromiumBrowser("org.example.other", "Other");
    open(Page::settings);
    install({chromium, other});
    model().setBrowserEnabled(chromium, true);
    model().setBrowserPermissions({{chromium.id, BrowserPermission::granted}});
    settle();
    QWidget* page = dashboard().currentPage();
    ASSERT_NE(page, nullptr);
    // Measured after settling, while chromium has no caption. The assertion on the next line makes
    // sure of that: a caption already showing would hide the growth this test looks for.
    const int before = page->sizeHint().height();
    ASSERT_EQ(row(chromium.id).caption, "");

    // The second pass moves the request from one row to the other. It covers a browser that is
    // switched on and granted, and one that is off with no permission recorded.
    for (const Browser& asked : {chromium, other}) {
        model().setBrowserRequestInFlight(asked.id);
        settle();
        EXPECT_EQ(row(asked.id).caption, text("waiting-macos"));
        EXPECT_EQ(page->sizeHint().height(), before) << qPrintable(asked.id);
    }
}

TEST_F(SettingsPageTest, ActivateAllNeedsTwoScriptableBrowsersAndSomethingToDo) {
    const Browser a = chromiumBrowser("org.example.a", "A");
    const Browser b = safariBrowser("org.example.b", "B");
    open(Page::settings);
    // Three browsers are installed, but plain ones do not count towards the two that the button
    // needs.
    install({a, plainBrowser("org.example.c", "C"), plainBrowser("org.example.d", "D")});
    EXPECT_FALSE(shown(find("activateAll")));  // one scriptable browser

    install({a, b});
    // With both browsers switched on and granted there is nothing left to activate, so the button
    // shows but is disabled.
    for (const Browser& browser : {a, b}) {
        model().setBrowserEnabled(browser, true);
        model().recordBrowserPermission(BrowserPermission::granted, browser);
    }
    settle();
    ASSERT_TRUE(shown(find("activateAll")));
    EXPECT_EQ(buttonText("activateAll"), text("activate-all-browsers"));
    EXPECT_FALSE(find("activateAll")->isEnabled());

    model().recordBrowserPermission(BrowserPermission::missing, b);
    settle();
    EXPECT_TRUE(find("activateAll")->isEnabled());

    // b still lacks its permission, so there is something to do. The request for a alone is what
    // disables the button.
    model().setBrowserRequestInFlight(a.id);
    settle();
    EXPECT_FALSE(find("activateAll")->isEnabled());
}

TEST_F(SettingsPageTest, CatalogueChangesRebuildTheRows) {
    open(Page::settings);
    install({chromiumBrowser("org.example.a", "A")});
    // Kept to compare widget identity: a rename under the same id must reuse the row and not
    // replace it. The pointer is not used after the set of ids changes below.
    QWidget* first = all("browserRow").front();
    install({chromiumBrowser("org.example.a", "A renamed")});
    EXPECT_EQ(all("browserRow").front(), first);  // same browser: updated in place
    EXPECT_EQ(row("org.example.a").name, "A renamed");
    install({plainBrowser("org.example.b", "B"), chromiumBrowser("org.example.a", "A")});
    EXPECT_EQ(all("browserRow").size(), 2u);
    EXPECT_TRUE(row("org.example.b").found);
    EXPECT_FALSE(row("org.example.b").hasSwitch);
}

TEST_F(SettingsPageTest, SwitchingABrowserOffGoesThroughTheController) {
    const Browser a = chromiumBrowser("org.example.a", "A");
    open(Page::settings);
    install({a});
    model().setBrowserEnabled(a, true);
    settle();
    QWidget* widget = all("browserRow").front();
    // Clicks the switch where other tests call setBrowserEnabled on the model. The banner checked
    // at the end is the sign that the click did more than flip the stored value.
    widget->findChild<Toggle*>("browserToggle")->click();
    settle();
    EXPECT_FALSE(model().isBrowserEnabled(a));
    EXPECT_FALSE(row(a.id).switchOn);
    ASSERT_TRUE(model().banner().has_value());
    EXPECT_EQ(model().banner()->key(), "notice-browser-disabled");
}

TEST_F(SettingsPageTest, AddingDomains) {
    open(Page::settings);
    // A copy taken before anything is typed. Later checks compare with it to show that rejected
    // input leaves the list untouched, and its first entry serves as the duplicate.
    const QStringList builtIn = model().preferences().domains;
    EXPECT_EQ(domainRows(), builtIn);
    EXPECT_EQ(field()->placeholderText(), text("domain-example"));
    EXPECT_EQ(field()->accessibleName(), text("add-domain"));
    EXPECT_EQ(error(), "");

    // Rejected input stays in the field for correction.
    type("not a domain");
    click("addDomain");
    EXPECT_EQ(error(), text("invalid-domain"));
    EXPECT_EQ(field()->text(), "not a domain");
    EXPECT_EQ(model().preferences().domains, builtIn);
    // Blanks alone are an invalid domain, not an empty request to be ignored.
    type("   ");
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(error(), text("invalid-domain"));

    // What reduces to a listed host is a duplicate, by button and by Return alike.
    const QString listed = builtIn.front();
    for (const QString& typed :
         {listed.toUpper(), "  " + listed + "  ", "https://" + listed + "/some/page"}) {
        type(typed);
        click("addDomain");
        EXPECT_EQ(error(), text("duplicate-domain")) << qPrintable(typed);
        EXPECT_EQ(field()->text(), typed);
        type(typed);
        QTest::keyClick(field(), Qt::Key_Return);
        settle();
        EXPECT_EQ(error(), text("duplicate-domain")) << qPrintable(typed);
    }
    EXPECT_EQ(model().preferences().domains, builtIn);
    shot("settings-error");
    shot("settings-error-page", dashboard().currentPage());

    // The error stays across page switches and removals.
    controller().setPage(Page::focus);
    settle();
    controller().setPage(Page::settings);
    settle();
    EXPECT_EQ(error(), text("duplicate-domain"));
    // This is the last spelling typed in the loop above, left in the field because it was refused.
    EXPECT_EQ(field()->text(), "https://" + listed + "/some/page");  // the field's text survives too

    // A success appends, empties the field and clears the error.
    type("News.Example.COM");
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    // The domain is stored in lower case and added at the end, after the built-in ones.
    EXPECT_EQ(model().preferences().domains, builtIn + QStringList{"news.example.com"});
    EXPECT_EQ(domainRows().back(), "news.example.com");
    EXPECT_EQ(field()->text(), "");
    EXPECT_EQ(error(), "");
    type("docs.example.org");
    click("addDomain");
    EXPECT_EQ(model().preferences().domains.back(), "docs.example.org");
}

TEST_F(SettingsPageTest, RemovingADomainDropsEveryEqualEntryAndKeepsTheError) {
    // The repeated entry is written straight into the preferences, since the page refuses
    // duplicates. This happens before the page opens, so its first rows are already built from
    // this list.
    model().updatePreferences([](Preferences& p) {
        p.domains = {"a.example", "b.example", "a.example", "c.example"};
    });
    open(Page::settings);
    type("bad domain");
    click("addDomain");
    ASSERT_EQ(error(), text("invalid-domain"));

    const auto removeButtons = all<QToolButton>("removeDomain");
    // One button for each stored entry, the repeated one included.
    ASSERT_EQ(removeButtons.size(), 4u);
    EXPECT_EQ(removeButtons[0]->accessibleName(), text("remove-domain", {"a.example"}));
    // Removal goes by value, not by position: the button of entry 0 also takes out entry 2, which
    // leaves b.example and c.example in their old order.
    removeButtons[0]->click();
    settle();
    EXPECT_EQ(model().preferences().domains, (QStringList{"b.example", "c.example"}));
    EXPECT_EQ(domainRows(), (QStringList{"b.example", "c.example"}));
    EXPECT_EQ(error(), text("invalid-domain"));
    EXPECT_EQ(reloaded()->preferences().domains, (QStringList{"b.example", "c.example"}));
}

TEST_F(SettingsPageTest, SteppersHoldTheirRanges) {
    open(Page::settings);
    struct Case {
        const char* stepper;
        const char* key;
        // A pointer to the member, so one loop can read and write a different preference for each
        // stepper.
        std::int64_t Preferences::*field;
        std::int64_t minimum, maximum, step;
    };
    const Case cases[] = {
        {"focusMinutesStepper", "focus-minutes", &Preferences::focusMinutes, 1, 180, 1},
        {"restMinutesStepper", "rest-minutes", &Preferences::restMinutes, 1, 60, 1},
        {"goalMinutesStepper", "goal-minutes", &Preferences::goalMinutes, 5, 480, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepper);
        Stepper* control = stepper(c.stepper);
        ASSERT_NE(control, nullptr);
        // Writes past the stepper, so its range does not apply. That is how the loop can store a
        // value above the maximum further down.
        const auto set = [&](std::int64_t value) {
            model().updatePreferences([&](Preferences& p) { p.*c.field = value; });
            settle();
        };
        set(c.minimum);
        EXPECT_EQ(control->labelText(), text(c.key, {QString::number(c.minimum)}));
        EXPECT_FALSE(control->decrementButton()->isEnabled());
        // Clicking a disabled button does nothing in Qt, so the click alone would not test the
        // limit. decrement() is therefore called directly as well, and must also stop at the
        // minimum.
        control->decrementButton()->click();
        control->decrement();
        settle();
        EXPECT_EQ(model().preferences().*c.field, c.minimum);
        control->incrementButton()->click();
        settle();
        EXPECT_EQ(model().preferences().*c.field, c.minimum + c.step);
        EXPECT_EQ(control->labelText(), text(c.key, {QString::number(c.minimum + c.step)}));

        set(c.maximum);
        // Called directly because the button is disabled at the maximum. The goal, for example,
        // stays at 480 and does not become 485.
        control->increment();
        settle();
        EXPECT_EQ(model().preferences().*c.field, c.maximum);
        EXPECT_FALSE(control->incrementButton()->isEnabled());
        control->decrementButton()->click();
        settle();
        EXPECT_EQ(model().preferences().*c.field, c.maximum - c.step);

        // A stored value outside the range shows as it is and steps back into it.
        set(c.maximum + 20);
        EXPECT_EQ(control->labelText(), text(c.key, {QString::number(c.maximum + 20)}));
        EXPECT_FALSE(control->incrementButton()->isEnabled());
        // The step down lands on the maximum, not one step below the stored value: focus minutes
        // go from 200 to 180, not to 199, and the goal from 500 to 480, not to 495.
        control->decrementButton()->click();
        settle();
        EXPECT_EQ(model().preferences().*c.field, c.maximum);
    }
    // Each step is one write of the whole record.
    model().updatePreferences([](Preferences& p) { p.goalMinutes = 60; });
    settle();
    stepper("goalMinutesStepper")->incrementButton()->click();
    settle();
    // One step of the goal is 5, so 60 becomes 65, and the saved record must already hold it.
    EXPECT_EQ(reloaded()->preferences().goalMinutes, 65);
}

TEST_F(SettingsPageTest, ModeAndSoundsWriteTheRecord) {
    open(Page::settings);
    auto* picker = find<SegmentedPicker>("guardModePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), text("action"));
    EXPECT_EQ(labelText("guardModeTitle"), text("action"));
    ASSERT_EQ(picker->options().size(), 2u);
    EXPECT_EQ(picker->options()[0].title, text("close-mode"));
    EXPECT_EQ(picker->options()[1].title, text("gentle-mode"));
    // The options are chosen by index: 0 is the closing mode, selected at the start, and 1 is the
    // gentle one.
    EXPECT_EQ(picker->selected(), 0);
    picker->choose(1);
    settle();
    EXPECT_EQ(model().preferences().mode, GuardMode::gentle);
    EXPECT_EQ(picker->selected(), 1);
    EXPECT_EQ(reloaded()->preferences().mode, GuardMode::gentle);

    auto* sounds = find<Toggle>("soundsToggle");
    EXPECT_EQ(sounds->text(), text("sounds"));
    EXPECT_TRUE(sounds->isOn());
    // Sounds start switched on, so a single click turns them off in the widget, in the model and
    // in what is saved.
    sounds->click();
    settle();
    EXPECT_FALSE(model().preferences().sounds);
    EXPECT_FALSE(sounds->isOn());
    EXPECT_FALSE(reloaded()->preferences().sounds);
}

TEST_F(SettingsPageTest, LanguageSwitchRerendersThePage) {
    // Installed before the page opens, unlike in the other tests, so the page has to pick up a
    // catalogue that is already there.
    install({chromiumBrowser("org.example.a", "A")});
    open(Page::settings);
    // The error is raised in English first. After the switch it must appear in Spanish without the
    // domain being submitted again.
    type("bad");
    click("addDomain");
    // The picker is given the numeric value of the language, so the order of its options has to
    // follow those values.
    find<SegmentedPicker>("languagePicker")->choose(int(Language::spanish));
    settle();
    const Language spanish = Language::spanish;
    EXPECT_EQ(model().language(), Language::spanish);
    EXPECT_EQ(labelText("headingTitle"), spanish.text("settings"));
    EXPECT_EQ(labelText("browserHelp"), spanish.text("browser-help"));
    EXPECT_EQ(error(), spanish.text("invalid-domain"));
    EXPECT_EQ(buttonText("addDomain"), spanish.text("add"));
    // 25 is the focus length the test starts with. The label is translated around the number,
    // which itself does not change.
    EXPECT_EQ(stepper("focusMinutesStepper")->labelText(), spanish.text("focus-minutes", {"25"}));
    EXPECT_EQ(find<SegmentedPicker>("guardModePicker")->options()[1].title, spanish.text("gentle-mode"));
    shot("settings-spanish");
}

}  // namespace
}  // namespace pim::testing
