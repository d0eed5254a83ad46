// Scripts talking to scriptable applications through `tell application id`.
#include <gtest/gtest.h>

#include <thread>

#include "osa/Script.h"
#include "osa/ScriptableApplication.h"
#include "support/FakeScriptableBrowser.h"

namespace pim::osa {
namespace {

using Result = std::variant<Descriptor, ScriptError>;
using Family = FakeScriptableBrowser::Family;

// The same identifier is used for the registration, in the tell block and in the expected
// references; they have to agree for a script to reach the browser and for its answers to compare
// equal.
const QString kChrome = QStringLiteral("test.fake.Chromium");

// Gives each test its own fake browser, registered under kChrome for as long as the test runs.
// run() executes a script body against it and returns the answer or the error; value() is for
// bodies that are expected to succeed.
class ScriptApplications : public ::testing::Test {
  protected:
    // The first window in the list is the front one. active counts from 1, so in window 5 the
    // value 2 means the tab with id 11.
    void SetUp() override {
        browser->windows = {
            {.id = 5,
             .tabs = {{9, "https://a.example/"}, {11, "https://b.example/"}},
             .active = 2,
             .bounds = {10, 30, 910, 630}},
            {.id = 6, .tabs = {{12, "https://c.example/"}}, .active = 1, .bounds = {0, 0, 100, 100}},
        };
    }

    Result run(const QString& body) {
        // The body is wrapped in a handler named t and a tell block. Passing both arguments to one
        // arg() call replaces them in a single pass, so a "%1" inside the body would stay as it
        // is.
        Script script(
            QStringLiteral("on t()\ntell application id \"%1\"\n%2\nend tell\nend t").arg(kChrome, body));
        AppleEvent event(kSubroutineEventClass, kSubroutineEventID);
        // The event calls a handler by name: this parameter names t, and the direct object carries
        // its arguments, here an empty list.
        event.setParameter(kSubroutineNameKeyword, Descriptor::text("t"));
        event.setParameter(kDirectObjectKeyword, Descriptor::list());
        return script.execute(event);
    }
    Descriptor value(const QString& body) {
        Result result = run(body);
        // An error is reported together with the script body, and an empty Descriptor is returned
        // so that the caller's comparison can still run.
        if (auto* error = std::get_if<ScriptError>(&result)) {
            ADD_FAILURE() << body.toStdString() << " -> " << error->message.toStdString();
            return {};
        }
        return std::get<Descriptor>(result);
    }

    std::shared_ptr<FakeScriptableBrowser> browser =
        std::make_shared<FakeScriptableBrowser>(Family::chromium, kChrome);
    // Must stay below browser: members are built in order of declaration, and this one is
    // initialised from browser. It is also destroyed first, which ends the registration before the
    // fixture lets go of the browser.
    ApplicationRegistration registration{kChrome, browser};
};

// Builds the reference a script gets back for a window. It names the window by id, although the
// script asked for the front one.
Descriptor windowID(int id) {
    return Descriptor::object(
        ObjectSpecifier{kChrome, {{SpecifierStep::Form::id, "window", Descriptor::integer(id)}}});
}

TEST_F(ScriptApplications, ObjectReferencesAreSentAsCommands) {
    EXPECT_EQ(value("return count of windows"), Descriptor::integer(2));
    EXPECT_EQ(value("return get front window"), windowID(5));
    // Getting an object answers the application's own reference to it.
    EXPECT_EQ(value("set w to front window\nreturn w"), windowID(5));
    EXPECT_EQ(value("set w to front window\nreturn id of active tab of w as text"), Descriptor::text("11"));
    // The id is given as text and must still find window 5, whose id is a number.
    EXPECT_EQ(value("return id of tabs of window id \"5\""),
              Descriptor::list({Descriptor::integer(9), Descriptor::integer(11)}));
    // Without "id" the number is a position: window 2 is the one with id 6, which has a single
    // tab.
    EXPECT_EQ(value("return count of tabs of window 2"), Descriptor::integer(1));
    EXPECT_EQ(value("return bounds of front window"),
              Descriptor::list({Descriptor::integer(10), Descriptor::integer(30), Descriptor::integer(910),
                                Descriptor::integer(630)}));
    EXPECT_EQ(value("return exists window id 6"), Descriptor::boolean(true));
    EXPECT_EQ(value("return exists window id 99"), Descriptor::boolean(false));
    // Window 5 has two tabs. Asking whether a third exists answers false instead of raising an
    // error.
    EXPECT_EQ(value("return exists tab 3 of window id 5"), Descriptor::boolean(false));

    // Drops the commands logged by the checks above, so that the next log can be compared as a
    // whole.
    browser->log.clear();
    value("set w to get front window\nreturn {mode of w, active tab index of w}");
    // The front window is looked up once, as window 1. After that w stands for window id 5, and
    // each property read through it is a separate command, so w keeps its window even if the order
    // of windows changes.
    EXPECT_EQ(browser->log, (std::vector<QString>{"get window 1", "get mode of window id 5",
                                                  "get active tab index of window id 5"}));
}

TEST_F(ScriptApplications, CloseReachesTheNamedObject) {
    value("set t to get active tab of front window\nclose t");
    // The active tab was resolved to id 11 before closing, so the command names that tab and not
    // whichever is active by then.
    EXPECT_EQ(browser->log.back(), QStringLiteral("close tab id 11 of window id 5"));
    ASSERT_EQ(browser->windows[0].tabs.size(), 1u);
    EXPECT_EQ(browser->windows[0].tabs[0].id, 9);
    // Tab 11 was active at position 2. With only tab 9 left, the active position has to move back
    // to 1.
    EXPECT_EQ(browser->windows[0].active, 1);
}

// A position past the end, window 3 of 2, gives invalidIndex, while an unknown id gives cannotGet,
// as does asking a window for a URL it does not have.
TEST_F(ScriptApplications, ApplicationErrorsStopTheScript) {
    EXPECT_EQ(std::get<ScriptError>(run("return URL of window 1")).number, error::cannotGet);
    EXPECT_EQ(std::get<ScriptError>(run("return mode of window 3")).number, error::invalidIndex);
    EXPECT_EQ(std::get<ScriptError>(run("set m to mode of window id 77\nclose window 1")).number,
              error::cannotGet);
    EXPECT_EQ(browser->windows.size(), 2u);
    // The failed read came before "close window 1", so the close must never have been sent.
    EXPECT_EQ(browser->received("close"), 0);
}

TEST_F(ScriptApplications, CommandsAreBoundedByTheTimeOut) {
    // A delay of 3 seconds lies between the two limits tried next: it is too long for 2 seconds
    // and short enough for 5.
    browser->replyDelay = 3;
    Result late = run("with timeout of 2 seconds\nreturn count of windows\nend timeout");
    ASSERT_TRUE(std::holds_alternative<ScriptError>(late));
    EXPECT_EQ(std::get<ScriptError>(late).number, error::timedOut);
    EXPECT_EQ(value("with timeout of 5 seconds\nreturn count of windows\nend timeout"),
              Descriptor::integer(2));
    // The time-out ends with its block; outside it the default applies.
    EXPECT_EQ(value("with timeout of 5 seconds\nset n to 1\nend timeout\nreturn count of windows"),
              Descriptor::integer(2));
    // One second more than the default, with no timeout block in the script, shows that a limit
    // applies even when none is written.
    browser->replyDelay = Script::kDefaultTimeout + 1;
    EXPECT_EQ(std::get<ScriptError>(run("return count of windows")).number, error::timedOut);
}

// Answers correctly, but only after the sender's time-out has passed.
class SlowApplication : public ScriptableApplication {
  public:
    Answer handle(const Command&, double) override {
        // Any wait is longer than the time-out of 0 seconds used below. The method returns a
        // normal answer and reports no error itself, so the refusal has to come from the side that
        // sent the command.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Descriptor::integer(1);
    }
};

TEST(ScriptApplication, LateAnswersAreRefused) {
    ApplicationRegistration registration("test.slow.App", std::make_shared<SlowApplication>());
    Script script(
        "on t()\ntell application id \"test.slow.App\"\nwith timeout of 0 seconds\nreturn count of windows\n"
        "end timeout\nend tell\nend t");
    AppleEvent event(kSubroutineEventClass, kSubroutineEventID);
    event.setParameter(kSubroutineNameKeyword, Descriptor::text("t"));
    EXPECT_EQ(std::get<ScriptError>(script.execute(event)).number, error::timedOut);
}

// The variable w is filled from the first application and used inside a tell block for the second.
// The reference carries its own application, so the command still goes to the first.
TEST(ScriptApplication, ReferencesKeepTheirApplication) {
    auto first = std::make_shared<FakeScriptableBrowser>(Family::safari, "test.first.App");
    auto second = std::make_shared<FakeScriptableBrowser>(Family::safari, "test.second.App");
    first->windows = {{.id = 1, .tabs = {{0, "https://first.example/"}}}};
    // With no windows of its own, the second application could not supply the expected URL.
    second->windows = {};
    ApplicationRegistration one("test.first.App", first);
    ApplicationRegistration two("test.second.App", second);
    Script script(
        "on t()\ntell application id \"test.first.App\"\nset w to front window\nend tell\n"
        "tell application id \"test.second.App\"\nreturn URL of current tab of w\nend tell\nend t");
    AppleEvent event(kSubroutineEventClass, kSubroutineEventID);
    event.setParameter(kSubroutineNameKeyword, Descriptor::text("t"));
    EXPECT_EQ(std::get<Descriptor>(script.execute(event)), Descriptor::text("https://first.example/"));
    EXPECT_TRUE(second->log.empty());
}

// The same Script runs twice, once while the application is registered and once after. The
// application is therefore looked up at each execution, not when the script is created.
TEST(ScriptApplication, UnregisteredApplicationsCannotBeReached) {
    auto browser = std::make_shared<FakeScriptableBrowser>(Family::chromium, "test.gone.App");
    Script script("on t()\ntell application id \"test.gone.App\"\nreturn count of windows\nend tell\nend t");
    AppleEvent event(kSubroutineEventClass, kSubroutineEventID);
    event.setParameter(kSubroutineNameKeyword, Descriptor::text("t"));
    {
        ApplicationRegistration registration("test.gone.App", browser);
        EXPECT_EQ(std::get<Descriptor>(script.execute(event)), Descriptor::integer(0));
    }
    EXPECT_EQ(std::get<ScriptError>(script.execute(event)).number, error::applicationNotFound);
    // Only the first execution reached the browser; the second failed before any command was
    // delivered.
    EXPECT_EQ(browser->log.size(), 1u);

    // Replacing a registration keeps the newer one when the older goes away.
    auto older = std::make_unique<ApplicationRegistration>("test.gone.App", browser);
    auto newer = std::make_shared<FakeScriptableBrowser>(Family::chromium, "test.gone.App");
    ApplicationRegistration replacement("test.gone.App", newer);
    older.reset();
    // Both browsers carry the same identifier, so only comparing the pointers shows which one is
    // registered. Destroying the older registration must not remove an entry that has since been
    // replaced.
    EXPECT_EQ(ApplicationRegistry::shared().find("test.gone.App"), newer);
}

}  // namespace
}  // namespace pim::osa
