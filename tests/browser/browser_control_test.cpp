// BrowserControl's scripts, run by the script engine against in-memory browsers.
#include <gtest/gtest.h>

#include "browser/BrowserControl.h"
#include "osa/Script.h"
#include "osa/ScriptableApplication.h"
#include "support/FakeScriptableBrowser.h"
#include "support/FakeWorkspace.h"

namespace pim {

// Reaches the private halves of BrowserControl that the self-test uses, and lets a test
// give a control a script of its own.
struct BrowserControlProbe {
    static std::unique_ptr<BrowserControl> withScript(const Browser& browser, const QString& source,
                                                      const Workspace& workspace) {
        // The permission function answers granted to whatever it is asked, so a test built on this
        // control depends on the reply of its script and not on consent.
        return std::unique_ptr<BrowserControl>(new BrowserControl(
            browser, source, workspace, [](const Browser&, bool) { return BrowserPermission::granted; }));
    }
    // An empty optional means that the event got no reply.
    // EventsCarryTextIdentifiersAndAnIntegerCount uses this to see the raw descriptor that
    // readTab() and close() would otherwise have interpreted.
    static std::optional<osa::Descriptor> call(BrowserControl& control, const QString& handler,
                                               const std::vector<osa::Descriptor>& args) {
        return control.call(handler, args);
    }
    // Goes past the checks that close() makes on the tab's browser, the application in front and
    // the permission. RepliesMapThroughTheRawValues needs that, because its workspace is never
    // given a frontmost application.
    static BrowserControl::Closure closeMatchingTab(BrowserControl& control, const BrowserTab& tab) {
        return control.closeMatchingTab(tab);
    }
    // The script pointer is tested first, so a control that holds no script counts as not compiled
    // instead of being dereferenced.
    static bool compiled(const BrowserControl& control) {
        return control.script_ && control.script_->isCompiled();
    }
    static std::optional<QString> source(const Browser& browser) {
        return BrowserControl::scriptSource(browser);
    }
    static bool compileReportingErrors(const QString& source) {
        return BrowserControl::compileReportingErrors(source);
    }
};

namespace {

using Closure = BrowserControl::Closure;
using Family = FakeScriptableBrowser::Family;
using Window = FakeScriptableBrowser::Window;
using osa::Descriptor;

// The location follows from the identifier: "test.fake.Safari" lives at
// /Applications/test.fake.Safari.app. Tests that put the browser in front must use this same
// location, since close() compares it as well as the identifier.
Browser makeBrowser(const QString& id, std::optional<Browser::Automation> automation) {
    return Browser{id, QStringLiteral("Fake ") + id,
                   QUrl::fromLocalFile(QStringLiteral("/Applications/%1.app").arg(id)), automation};
}

// One row of a table test: what happens to the browser between reading a tab and acting on it, and
// the answer then expected. The name is printed when the row fails, as rows share one assertion in
// a loop.
struct Change {
    const char* name;
    std::function<void(FakeScriptableBrowser&)> apply;
    Closure expected;
};

// One scriptable browser, in front and with automation granted unless a test says otherwise.
class BrowserControlTest : public ::testing::Test {
  protected:
    // Builds a new browser, fake, registration and control, so a loop can call it once per round
    // without changes leaking from one round to the next. The permission and the recorded queries
    // are left alone: a test that changed the permission keeps its value after another call.
    void use(Family family) {
        const bool chromium = family == Family::chromium;
        browser =
            makeBrowser(chromium ? QStringLiteral("test.fake.Chromium") : QStringLiteral("test.fake.Safari"),
                        chromium ? Browser::Automation::chromium : Browser::Automation::safari);
        fake = std::make_shared<FakeScriptableBrowser>(family, browser.id);
        registration = std::make_unique<osa::ApplicationRegistration>(browser.id, fake);
        // Identifier and location both match the browser, which close() requires. Tests of a
        // refusal overwrite this entry afterwards.
        workspace.frontmost = RunningApplication{100, browser.id, browser.url, browser.name};
        control =
            std::make_unique<BrowserControl>(browser, workspace, [this](const Browser& asked, bool prompt) {
                // Records whether a prompt was allowed as well as who was asked. A bare identifier
                // in the list therefore proves a query without a prompt. The answer is read from
                // the fixture at the time of the query, so a test may change the permission after
                // the control exists.
                permissionQueries.push_back(asked.id + (prompt ? " prompt" : ""));
                return permission;
            });
        if (chromium) {
            // The active position counts from 1, so 2 picks the tab with id 11. Bounds are left,
            // top, right and bottom, not a size: {10, 30, 910, 630} is 900 wide and 600 high. The
            // capitals in the address are there for the tests that change nothing but letter case.
            fake->windows = {
                Window{.id = 5,
                       .tabs = {{9, "https://news.example/"}, {11, "https://Video.example/watch?v=A"}},
                       .active = 2,
                       .bounds = {10, 30, 910, 630}},
                Window{
                    .id = 6, .tabs = {{12, "https://other.example/"}}, .active = 1, .bounds = {0, 0, 50, 50}},
            };
        } else {
            // Tabs of this family carry no usable id, hence the zeros. A reading uses the position
            // in its place, so the third tab is read with the tab id "3".
            fake->windows = {
                Window{.id = 7,
                       .tabs = {{0, "https://a.example/"},
                                {0, "https://b.example/"},
                                {0, "https://Video.example/"}},
                       .active = 3,
                       .bounds = {0, 25, 1200, 800}},
            };
        }
    }

    // Reads the front tab of a fresh browser, changes the browser, then closes the tab read.
    void expectCloses(Family family, const std::vector<Change>& changes) {
        // A fresh browser per row is needed because both the change and a successful close alter
        // the fake. The count of close commands is checked along with the answer: a refusal must
        // not merely be reported, it must also have sent no close.
        for (const Change& change : changes) {
            use(family);
            const BrowserTab tab = read();
            // Applied to the fake directly, behind the control's back, so the tab read above is
            // now out of date in the way the row describes.
            change.apply(*fake);
            EXPECT_EQ(control->close(tab), change.expected) << change.name;
            EXPECT_EQ(fake->received("close"), change.expected == Closure::requested ? 1 : 0) << change.name;
        }
    }

    // Falls back to an empty tab when there is no reading, so the failed expectation is reported
    // and the test runs on without dereferencing an empty optional.
    BrowserTab read() {
        std::optional<BrowserTab> tab = control->readTab();
        EXPECT_TRUE(tab);
        return tab.value_or(BrowserTab{});
    }

    Browser browser;
    std::shared_ptr<FakeScriptableBrowser> fake;
    // The script engine finds the fake under its identifier for as long as this object lives.
    // Resetting it makes the browser look as if it had quit.
    std::unique_ptr<osa::ApplicationRegistration> registration;
    FakeWorkspace workspace;
    BrowserPermission permission = BrowserPermission::granted;
    std::vector<QString> permissionQueries;
    // Declared last so that it is destroyed first: its permission function captures the fixture
    // and uses the members above.
    std::unique_ptr<BrowserControl> control;
};

TEST_F(BrowserControlTest, ChromiumReadsTheActiveTabOfTheFrontWindow) {
    use(Family::chromium);
    EXPECT_FALSE(BrowserControlProbe::compiled(*control));  // compiled by the first event, not at creation
    const BrowserTab tab = read();
    EXPECT_TRUE(BrowserControlProbe::compiled(*control));
    // Position 2 of 2 in window 5. The bounds 10, 30, 910, 630 become an origin and a size: 910 -
    // 10 = 900 and 630 - 30 = 600.
    EXPECT_EQ(tab, (BrowserTab{browser, "5", "11", 2, 2, "https://Video.example/watch?v=A",
                               QRectF(10, 30, 900, 600)}));

    fake->windows[0].mode = QStringLiteral("incognito");
    // Drops the commands of the first reading, which did ask for the active tab and would spoil
    // the count below.
    fake->log.clear();
    EXPECT_FALSE(control->readTab());
    EXPECT_EQ(fake->received("get active tab of"), 0);  // only normal windows are read

    fake->windows.clear();
    EXPECT_FALSE(control->readTab());
    // The count of windows is the last command in the log, so with no window the handler stops
    // there and asks for nothing that could raise an error.
    EXPECT_EQ(fake->log.back(), QStringLiteral("count every window"));
}

TEST_F(BrowserControlTest, SafariReadsTheCurrentTabOfTheFrontWindow) {
    use(Family::safari);
    // The tab id "3" is the position again, given as text. The height is 800 - 25 = 775.
    EXPECT_EQ(read(),
              (BrowserTab{browser, "7", "3", 3, 3, "https://Video.example/", QRectF(0, 25, 1200, 775)}));

    // A tab without an address gives no reading at all. That differs from an address that is an
    // empty text, which ReplyShapes shows is kept.
    fake->windows[0].tabs[2].url.reset();
    EXPECT_FALSE(control->readTab());
    fake->windows[0].active = 0;  // no current tab
    EXPECT_FALSE(control->readTab());
    fake->windows.clear();
    EXPECT_FALSE(control->readTab());
}

TEST_F(BrowserControlTest, ClosingTheSameTabAtTheSameAddress) {
    for (Family family : {Family::chromium, Family::safari}) {
        use(family);
        const BrowserTab tab = read();
        EXPECT_EQ(control->close(tab), Closure::requested);
        EXPECT_EQ(fake->received("close"), 1);
        // Chromium's command names the tab by its own id, Safari's by its position. Both name the
        // window by id instead of saying "front window", so a window that comes forward in between
        // is not hit.
        EXPECT_EQ(fake->log.back(), family == Family::chromium
                                        ? QStringLiteral("close tab id 11 of window id 5")
                                        : QStringLiteral("close tab 3 of window id 7"));
        // Has to be checked before verifyClosure(), which needs the permission too and could add a
        // query of its own to the list.
        EXPECT_EQ(permissionQueries.back(), browser.id);  // asked without prompting
        EXPECT_EQ(control->verifyClosure(tab), Closure::closed);
    }
}

// AppleScript ignores letter case when it compares texts unless told otherwise, so the first row
// fails if the script compares addresses the plain way. The remaining refusals cover the active
// tab, the front window, its mode and having no window at all.
TEST_F(BrowserControlTest, ChromiumClosesNothingThatChanged) {
    const std::vector<Change> changes = {
        {"address differs only in letter case",
         [](FakeScriptableBrowser& b) { b.windows[0].tabs[1].url = "https://video.example/watch?v=a"; },
         Closure::changed},
        {"another tab is active", [](FakeScriptableBrowser& b) { b.windows[0].active = 1; },
         Closure::changed},
        {"another window in front", [](FakeScriptableBrowser& b) { std::swap(b.windows[0], b.windows[1]); },
         Closure::changed},
        {"window no longer normal", [](FakeScriptableBrowser& b) { b.windows[0].mode = "incognito"; },
         Closure::changed},
        {"no window", [](FakeScriptableBrowser& b) { b.windows.clear(); }, Closure::changed},
        // The Chromium family does not compare tab counts.
        {"another tab opened",
         [](FakeScriptableBrowser& b) {
             // The tab count goes from 2 to 3 while tab 11 stays active. Its id still identifies
             // it beyond doubt, so the close goes ahead.
             b.windows[0].tabs.push_back({20, "https://x/"});
         },
         Closure::requested},
        {"window moved",
         [](FakeScriptableBrowser& b) {
             // Bounds belong to the reading but not to the tab's identity, so a window moved by
             // the user does not block the close.
             b.windows[0].bounds = {0, 0, 10, 10};
         },
         Closure::requested},
    };
    expectCloses(Family::chromium, changes);
}

// With a position as the only tab id, the tab count is part of the check here: any tab opened or
// closed since the reading may have shifted positions, so the script refuses even when the right
// page is still current.
TEST_F(BrowserControlTest, SafariClosesNothingThatChanged) {
    const std::vector<Change> changes = {
        {"address differs only in letter case",
         [](FakeScriptableBrowser& b) { b.windows[0].tabs[2].url = "https://video.example/"; },
         Closure::changed},
        {"another tab opened",
         [](FakeScriptableBrowser& b) {
             // Position 3 still shows the same page, but the count is now 4 where the reading had
             // 3, and that alone is enough to refuse.
             b.windows[0].tabs.push_back({0, "https://x/"});
         },
         Closure::changed},
        {"another tab closed",
         [](FakeScriptableBrowser& b) {
             // Removing the first tab moves the page that was read from position 3 to position 2.
             // The active position has to follow, or the row would test a missing current tab
             // instead of a changed count.
             b.windows[0].tabs.erase(b.windows[0].tabs.begin());
             b.windows[0].active = 2;
         },
         Closure::changed},
        {"another tab is current", [](FakeScriptableBrowser& b) { b.windows[0].active = 1; },
         Closure::changed},
        {"another window in front",
         [](FakeScriptableBrowser& b) {
             // The new front window shows the very same address, so a check of the address alone
             // would close a tab in the wrong window.
             b.windows.insert(b.windows.begin(), Window{.id = 8, .tabs = {{0, "https://Video.example/"}}});
         },
         Closure::changed},
        {"no window", [](FakeScriptableBrowser& b) { b.windows.clear(); }, Closure::changed},
        {"no current tab", [](FakeScriptableBrowser& b) { b.windows[0].active = 0; }, Closure::failed},
        {"unchanged", [](FakeScriptableBrowser&) {}, Closure::requested},
    };
    expectCloses(Family::safari, changes);
}

TEST_F(BrowserControlTest, CloseRefusesBeforeAskingTheBrowser) {
    use(Family::chromium);
    const BrowserTab tab = read();
    // The log stays untouched until the check that it is empty, so that one check covers all the
    // refusals in between, including the failed verification of the renamed tab.
    fake->log.clear();

    // The tab must carry exactly the control's browser; a different name is enough to break that.
    // The two calls answer differently: closing reports a changed tab, verifying reports failure
    // because it cannot say anything about a foreign tab.
    BrowserTab renamed = tab;
    renamed.browser.name = QStringLiteral("Renamed");
    EXPECT_EQ(control->close(renamed), Closure::changed);
    EXPECT_EQ(control->verifyClosure(renamed), Closure::failed);

    workspace.frontmost =
        RunningApplication{200, QStringLiteral("test.other.App"), QUrl::fromLocalFile("/x.app"), {}};
    EXPECT_EQ(control->close(tab), Closure::changed);
    // A second copy of the browser at another location is not this browser.
    workspace.frontmost = RunningApplication{101, browser.id, QUrl::fromLocalFile("/Other/Copy.app"), {}};
    EXPECT_EQ(control->close(tab), Closure::changed);
    // No application in front counts as a mismatch, like a different one, and not as a failure.
    workspace.frontmost.reset();
    EXPECT_EQ(control->close(tab), Closure::changed);
    EXPECT_TRUE(fake->log.empty());

    // Verification does not need the browser in front.
    EXPECT_EQ(control->verifyClosure(tab), Closure::stillOpen);

    // Puts the browser back in front, so the permission is the one thing left that can cause the
    // refusals below.
    workspace.frontmost = RunningApplication{100, browser.id, browser.url, browser.name};
    for (BrowserPermission refused : {BrowserPermission::missing, BrowserPermission::denied,
                                      BrowserPermission::closed, BrowserPermission::unavailable}) {
        permission = refused;
        // Cleared in each round, since the verification above did reach the browser and its
        // commands would be taken for ones sent without permission.
        fake->log.clear();
        EXPECT_EQ(control->close(tab), Closure::changed);
        EXPECT_EQ(control->verifyClosure(tab), Closure::failed);
        EXPECT_TRUE(fake->log.empty());
    }
}

// No close is sent here: each row imitates what may have become of the tab by the time of the
// check. Window and tab are looked up by id, so neither the tab's position nor the window's place
// in the stack matters, and a missing window means that the tab is gone.
TEST_F(BrowserControlTest, ChromiumVerification) {
    const std::vector<Change> changes = {
        {"tab still open", [](FakeScriptableBrowser&) {}, Closure::stillOpen},
        {"tab moved to another position",
         [](FakeScriptableBrowser& b) { std::swap(b.windows[0].tabs[0], b.windows[0].tabs[1]); },
         Closure::stillOpen},
        {"tab gone", [](FakeScriptableBrowser& b) { b.windows[0].tabs.erase(b.windows[0].tabs.begin() + 1); },
         Closure::closed},
        {"window gone", [](FakeScriptableBrowser& b) { b.windows.erase(b.windows.begin()); },
         Closure::closed},
        {"window now behind another", [](FakeScriptableBrowser& b) { std::swap(b.windows[0], b.windows[1]); },
         Closure::stillOpen},
    };
    for (const Change& change : changes) {
        use(Family::chromium);
        const BrowserTab tab = read();
        change.apply(*fake);
        EXPECT_EQ(control->verifyClosure(tab), change.expected) << change.name;
    }
}

// Without tab ids the check can only compare counts. The reading had 3 tabs: 3 or 4 now mean still
// open, 2 mean closed, and so does a missing window.
TEST_F(BrowserControlTest, SafariVerification) {
    const std::vector<Change> changes = {
        {"same tabs", [](FakeScriptableBrowser&) {}, Closure::stillOpen},
        {"more tabs",
         [](FakeScriptableBrowser& b) {
             b.windows[0].tabs.push_back({0, "https://x/"});
         },
         Closure::stillOpen},
        {"fewer tabs", [](FakeScriptableBrowser& b) { b.windows[0].tabs.pop_back(); }, Closure::closed},
        {"window gone", [](FakeScriptableBrowser& b) { b.windows.clear(); }, Closure::closed},
    };
    for (const Change& change : changes) {
        use(Family::safari);
        const BrowserTab tab = read();
        change.apply(*fake);
        EXPECT_EQ(control->verifyClosure(tab), change.expected) << change.name;
    }
}

TEST_F(BrowserControlTest, TimeOutGivesNoReply) {
    use(Family::chromium);
    const BrowserTab tab = read();
    fake->replyDelay = 2.5;  // past the scripts' 2-second time-out
    // Leaves out the first reading, so the size checked below is one command for each of the three
    // calls.
    fake->log.clear();
    EXPECT_FALSE(control->readTab());
    EXPECT_EQ(control->close(tab), Closure::failed);
    EXPECT_EQ(control->verifyClosure(tab), Closure::failed);
    EXPECT_EQ(fake->log.size(), 3u);  // each handler stops at its first command
    // Both tabs remain: close() gave up on an earlier command and never got as far as closing.
    EXPECT_EQ(fake->windows[0].tabs.size(), 2u);

    // Slow, but within the limit. A reading takes more than one command, such as counting the
    // windows before asking for the active tab, and still succeeds.
    fake->replyDelay = 1.5;
    EXPECT_TRUE(control->readTab());
}

TEST_F(BrowserControlTest, BrowserThatIsNotRunningGivesNoReply) {
    use(Family::safari);
    const BrowserTab tab = read();
    // From here on the events have no receiver, while the workspace still shows the browser in
    // front and the permission is still granted. close() therefore passes its own checks and
    // answers failed, not changed.
    registration.reset();
    EXPECT_FALSE(control->readTab());
    EXPECT_EQ(control->close(tab), Closure::failed);
    EXPECT_EQ(control->verifyClosure(tab), Closure::failed);
}

TEST(BrowserControl, ReplyShapes) {
    struct Case {
        const char* reply;
        std::optional<BrowserTab> expected;
    };
    const Browser browser = makeBrowser("test.fake.Shapes", Browser::Automation::chromium);
    // Returns an optional so the result can stand in the table beside std::nullopt.
    auto tab = [&](QString window, QString tabID, int index, int count, QString address, QRectF bounds) {
        return std::optional(BrowserTab{browser, window, tabID, index, count, address, bounds});
    };
    // A reply is accepted as a list of exactly six items whose window id is not empty and whose
    // bounds are a list of four; one item too few or too many discards it whole. In the last row
    // the width would be 10 - 910 = -900 and becomes 0. The unreadable "y" counts as 0, so the
    // height would be 0 - 630 and becomes 0 too.
    const Case cases[] = {
        {R"({"44", "9", 3, 5, "https://a/", {10, 30, 910, 630}})",
         tab("44", "9", 3, 5, "https://a/", {10, 30, 900, 600})},
        {R"({"44", "9", 3, 5, "https://a/"})", std::nullopt},
        {R"({"44", "9", 3, 5, "https://a/", {10, 30, 910, 630}, 7})", std::nullopt},
        {R"({"", "9", 3, 5, "https://a/", {10, 30, 910, 630}})", std::nullopt},
        {R"({"44", "9", 3, 5, "https://a/", {10, 30, 910}})", std::nullopt},
        {R"({"44", "9", 3, 5, "https://a/", "10, 30, 910, 630"})", std::nullopt},
        {R"({{"44"}, "9", 3, 5, "https://a/", {10, 30, 910, 630}})", std::nullopt},
        {R"({"44", "9", 3, 5, missing value, {10, 30, 910, 630}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"("44")", std::nullopt},
        // Empty tab ids and addresses are kept; numbers stand in for texts.
        {R"({44, "", 3, 5, "", {10, 30, 910, 630}})", tab("44", "", 3, 5, "", {10, 30, 900, 600})},
        // A right edge left of the left edge gives width 0; unreadable numbers count 0.
        {R"({"1", "2", "x", {}, "u", {910, 630, 10, "y"}})", tab("1", "2", 0, 0, "u", {910, 630, 0, 0})},
    };
    // The script consists of one handler that returns the row's literal, so no browser is
    // addressed and the result shows nothing but how readTab() interprets a reply.
    for (const Case& c : cases) {
        auto control = BrowserControlProbe::withScript(
            browser, QStringLiteral("on fronttab()\nreturn %1\nend fronttab").arg(c.reply), FakeWorkspace());
        EXPECT_EQ(control->readTab(), c.expected) << c.reply;
    }
}

TEST(BrowserControl, RepliesMapThroughTheRawValues) {
    const Browser browser = makeBrowser("test.fake.Replies", Browser::Automation::safari);
    FakeWorkspace workspace;
    const BrowserTab tab{browser, "1", "2", 2, 3, "https://a/", {}};
    // The match is exact, letter case included, and whatever is not one of the five words means
    // failed. A list holding the right word is refused too, although AppleScript itself would turn
    // a one-item list into text. The empty row makes a bare return, which yields no text to look
    // up.
    const std::pair<const char*, Closure> cases[] = {
        {R"("requested")", Closure::requested},
        {R"("closed")", Closure::closed},
        {R"("changed")", Closure::changed},
        {R"("stillOpen")", Closure::stillOpen},
        {R"("failed")", Closure::failed},
        {R"("Requested")", Closure::failed},
        {R"("stillopen")", Closure::failed},
        {R"("done")", Closure::failed},
        {R"({"requested"})", Closure::failed},
        {"1", Closure::failed},
        {"", Closure::failed},
    };
    for (const auto& [reply, expected] : cases) {
        // QString::arg replaces both places marked %1, so the two handlers give the same reply and
        // one row tests closing and verifying together.
        auto control = BrowserControlProbe::withScript(
            browser,
            QStringLiteral("on guardclose(a, b, c, d)\nreturn %1\nend guardclose\n"
                           "on guardverify(a, b, c)\nreturn %1\nend guardverify")
                .arg(reply),
            workspace);
        EXPECT_EQ(BrowserControlProbe::closeMatchingTab(*control, tab), expected) << reply;
        EXPECT_EQ(control->verifyClosure(tab), expected) << reply;
    }

    // Guards the pair of functions against drifting apart: a word changed in one of them alone
    // would turn a good reply into failed.
    for (Closure closure :
         {Closure::requested, Closure::closed, Closure::changed, Closure::stillOpen, Closure::failed}) {
        EXPECT_EQ(closureFromRawValue(rawValue(closure)), closure);
    }
    EXPECT_EQ(rawValue(Closure::stillOpen), QStringLiteral("stillOpen"));
    EXPECT_FALSE(closureFromRawValue(QStringLiteral("Closed")));
}

TEST(BrowserControl, EventsCarryTextIdentifiersAndAnIntegerCount) {
    const Browser browser = makeBrowser("test.fake.Events", Browser::Automation::chromium);
    // The handler returns the class of each argument ahead of its value, so a number sent where a
    // text is expected shows up even if both would print alike.
    auto control = BrowserControlProbe::withScript(
        browser,
        "on guardclose(w, t, a, c)\nreturn {class of w, class of t, class of a, class of c, w, t, a, c}\n"
        "end guardclose",
        FakeWorkspace());
    // The name is written in mixed case on purpose: the handler is found all the same, as
    // AppleScript names do not depend on letter case.
    EXPECT_EQ(BrowserControlProbe::call(*control, "GuardClose",
                                        {Descriptor::text("5"), Descriptor::text("9"),
                                         Descriptor::text("https://a/"), Descriptor::integer(3)}),
              Descriptor::list({Descriptor::typeClass("text"), Descriptor::typeClass("text"),
                                Descriptor::typeClass("text"), Descriptor::typeClass("integer"),
                                Descriptor::text("5"), Descriptor::text("9"), Descriptor::text("https://a/"),
                                Descriptor::integer(3)}));
}

TEST(BrowserControl, NoAutomationNoScript) {
    const Browser plain = makeBrowser("test.fake.Plain", std::nullopt);
    FakeWorkspace workspace;
    // In front and with permission granted, so the failed answers below can come only from the
    // browser having no automation family and hence no script.
    workspace.frontmost = RunningApplication{1, plain.id, plain.url, plain.name};
    BrowserControl control(plain, workspace, [](const Browser&, bool) { return BrowserPermission::granted; });
    const BrowserTab tab{plain, "1", "2", 1, 1, "https://a/", {}};
    EXPECT_FALSE(control.readTab());
    EXPECT_EQ(control.close(tab), Closure::failed);
    EXPECT_EQ(control.verifyClosure(tab), Closure::failed);

    ::testing::internal::CaptureStderr();
    // Having no script is not a compile error: the answer is false, but nothing is written.
    EXPECT_FALSE(BrowserControl::compiles(plain));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(BrowserControl, TemplatesCompile) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(BrowserControl::compiles(makeBrowser("com.example.Chromium", Browser::Automation::chromium)));
    EXPECT_TRUE(BrowserControl::compiles(makeBrowser("com.example.Safari", Browser::Automation::safari)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Each handler of each template names the browser once.
    const QString source =
        *BrowserControlProbe::source(makeBrowser("com.example.X", Browser::Automation::safari));
    EXPECT_EQ(source.count(QStringLiteral("tell application id \"com.example.X\"")), 3);
    EXPECT_FALSE(source.contains(QStringLiteral("__PIM_BROWSER_ID__")));
}

TEST(BrowserControl, CompileErrorIsWrittenAfterAppleScript) {
    ::testing::internal::CaptureStderr();
    // The list opened by the brace is never finished, so the parser meets the end of the line
    // where it needs an expression.
    EXPECT_FALSE(BrowserControlProbe::compileReportingErrors("on fronttab()\nreturn {\nend fronttab"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "AppleScript: Expected an expression but found end of line.\n");

    // A compile error at the first event gives no reply.
    auto control =
        BrowserControlProbe::withScript(makeBrowser("test.fake.Broken", Browser::Automation::chromium),
                                        "on fronttab()\nreturn {\nend fronttab", FakeWorkspace());
    // Compiling waits for the first event, so the control could be created from the broken source.
    // The error then ends as an empty reading, like any other missing reply.
    EXPECT_FALSE(control->readTab());
}

TEST(BrowserControl, DescriptorRoundTrip) {
    EXPECT_TRUE(BrowserControl::descriptorRoundTrip(
        makeBrowser("test.example.Browser", Browser::Automation::chromium)));
    // The round trip holds for a browser without an automation family too, so it does not depend
    // on a script template.
    EXPECT_TRUE(BrowserControl::descriptorRoundTrip(makeBrowser("test.example.Plain", std::nullopt)));
}

// The identifier is written into the script's text; whatever it holds, it must stay the
// name of the application addressed and nothing more.
TEST(BrowserControl, HostileIdentifierCannotChangeTheScript) {
    // Each part would do something else if it reached the script unescaped. The quote ends the
    // string, the line break starts a statement, and the dashes and the bracket with a star open
    // comments. The backslash before the last quote catches an escape that handles quotes alone:
    // the result would be two backslashes and a quote, which ends the string after all.
    const QString hostile =
        QStringLiteral("test.evil\"\nclose front window\ntell application id \"test.victim\\\" -- ¬\r\n(*");
    const Browser browser = makeBrowser(hostile, Browser::Automation::chromium);
    auto addressed = std::make_shared<FakeScriptableBrowser>(Family::chromium, hostile);
    addressed->windows = {Window{.id = 1, .tabs = {{2, "https://a/"}}, .bounds = {0, 0, 10, 10}}};
    auto victim = std::make_shared<FakeScriptableBrowser>(Family::chromium, "test.victim");
    // The second application could answer just as well as the first, so a misdirected reading
    // would look correct. Its empty log at the end is what tells them apart.
    victim->windows = addressed->windows;
    osa::ApplicationRegistration one(hostile, addressed);
    osa::ApplicationRegistration two("test.victim", victim);
    // The name that would be addressed if quotes were escaped but backslashes were not. It is
    // registered so that such a command lands in the victim's log instead of going nowhere.
    osa::ApplicationRegistration three("test.victim\\", victim);

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(BrowserControl::compiles(browser));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    FakeWorkspace workspace;
    BrowserControl control(browser, workspace,
                           [](const Browser&, bool) { return BrowserPermission::granted; });
    const std::optional<BrowserTab> tab = control.readTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->address, QStringLiteral("https://a/"));
    // Runs a second handler, since the identifier is written into each of them separately.
    EXPECT_EQ(control.verifyClosure(*tab), Closure::stillOpen);
    EXPECT_FALSE(addressed->log.empty());
    EXPECT_TRUE(victim->log.empty());
    EXPECT_EQ(addressed->received("close"), 0);
}

}  // namespace
}  // namespace pim
