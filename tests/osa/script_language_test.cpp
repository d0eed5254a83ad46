// The script language's semantics, pinned by small scripts.
#include <gtest/gtest.h>

#include <cctype>

#include <QStringList>

#include "osa/Script.h"

namespace pim::osa {
namespace {

using Result = std::variant<Descriptor, ScriptError>;

// Arguments travel as one list under the direct object, so the default empty vector sends an empty
// list, which calls a handler without parameters. Tests that need a direct object that is no list,
// or none at all, build their event by hand.
AppleEvent handlerCall(const QString& name, const std::vector<Descriptor>& arguments = {}) {
    AppleEvent event(kSubroutineEventClass, kSubroutineEventID);
    event.setParameter(kSubroutineNameKeyword, Descriptor::text(name));
    event.setParameter(kDirectObjectKeyword, Descriptor::list(arguments));
    return event;
}

// Runs `body` as handler t() and answers its result.
Result runBody(const QString& body) {
    // The line breaks around the body are needed: they put its first and last statements on lines
    // of their own, and the last one ends a trailing `--` comment that would otherwise swallow
    // `end t`.
    Script script(QStringLiteral("on t()\n") + body + QStringLiteral("\nend t\n"));
    // Nothing compiles the script beforehand. Execution does so on first use, so a syntax error in
    // the body arrives through the same variant as a run-time error.
    return script.execute(handlerCall(QStringLiteral("t")));
}

// T, I, B and L keep expected values close to the script's own notation: `{1, "two"}` is written
// L({I(1), T("two")}). The text is read as UTF-8.
Descriptor T(const char* text) {
    return Descriptor::text(QString::fromUtf8(text));
}
Descriptor I(int value) {
    return Descriptor::integer(value);
}
Descriptor B(bool value) {
    return Descriptor::boolean(value);
}
Descriptor L(std::vector<Descriptor> items) {
    return Descriptor::list(std::move(items));
}

// Keeps the listed test names short and on one line.
void printBody(const char* body, std::ostream* os) {
    // At most 32 bytes are kept, and each byte that is no letter or digit becomes an underscore,
    // so `return {}` prints as `return___`.
    std::string text;
    for (const char* p = body; *p && text.size() < 32; ++p) {
        // The cast is needed because isalnum is undefined for negative values, which the bytes of
        // `¬` are where char is signed.
        text += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    *os << text;
}

// One script body and the exact value its handler must return. A body that returns nothing expects
// the empty Descriptor().
struct ValueCase {
    const char* body;
    Descriptor expected;
};
// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// struct. Without it, failures and test listings would show the raw bytes of the case.
void PrintTo(const ValueCase& c, std::ostream* os) {
    printBody(c.body, os);
}

// Values and errors have a fixture each because a parameterised fixture has a single parameter
// type.
class ScriptValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ScriptValues, Answer) {
    const ValueCase& c = GetParam();
    Result result = runBody(QString::fromUtf8(c.body));
    // This must be an ASSERT, since the comparison below takes the Descriptor out of the variant.
    // The streamed part is evaluated only on failure, when the variant does hold the ScriptError
    // it reads.
    ASSERT_TRUE(std::holds_alternative<Descriptor>(result))
        << c.body << "\n -> " << std::get<ScriptError>(result).message.toStdString();
    // Descriptors compare exactly, letter case included, so a row expecting T("yes") would fail on
    // "Yes" although the scripts themselves treat the two as equal.
    EXPECT_EQ(std::get<Descriptor>(result), c.expected)
        << c.body << "\n -> " << std::get<Descriptor>(result).description().toStdString();
}

// Some rows pin more than they seem to. With case considered, "B" (66) sorts before "a" (97); with
// case ignored, "b" follows "A". The row that compares after `end considering` shows that the
// effect ends with its block. A list becomes text without separators, so {1, "b", 3} gives "1b3".
// Count takes top-level items only: {1, {2, 3}} has two. `not 1 is 2` negates the whole
// comparison. A loop variable replaces an earlier variable of that name and keeps its last value,
// 5 for {4, 5}, after the loop.
INSTANTIATE_TEST_SUITE_P(
    Semantics, ScriptValues,
    ::testing::Values(
        // Text comparison ignores letter case, except inside `considering case`.
        ValueCase{R"(return "Example.COM/A" is "example.com/a")", B(true)},
        ValueCase{"considering case\nreturn \"Example.com\" is \"example.com\"\nend considering", B(false)},
        ValueCase{"considering case\nreturn \"Example.com\" is not \"example.com\"\nend considering",
                  B(true)},
        ValueCase{"considering case\nset x to 1\nend considering\nreturn \"A\" is \"a\"", B(true)},
        ValueCase{R"(return "b" is less than "A")", B(false)},
        ValueCase{"considering case\nreturn \"B\" is less than \"a\"\nend considering", B(true)},
        // Values of different kinds are never equal; `is less than` makes the right side a number.
        ValueCase{R"(return "5" is 5)", B(false)}, ValueCase{R"(return 5 is not "5")", B(true)},
        ValueCase{"return 7 is less than \"10\"", B(true)}, ValueCase{"return 10 is less than 7", B(false)},
        ValueCase{"return missing value is missing value", B(true)},
        ValueCase{"return missing value is \"\"", B(false)},
        // Coercions.
        ValueCase{"return 9 as text", T("9")}, ValueCase{R"(return "44" as integer)", I(44)},
        ValueCase{R"(return " 12 " as integer)", I(12)}, ValueCase{"return {5} as integer", I(5)},
        ValueCase{R"(return {1, "b", 3} as text)", T("1b3")},
        ValueCase{"return missing value as text", T("missing value")},
        ValueCase{R"(return "x" as list)", L({T("x")})},
        ValueCase{R"(return "44" as integer is 44)", B(true)},
        // Classes.
        ValueCase{R"(return class of "44" is text)", B(true)},
        ValueCase{"return class of 44 is not text", B(true)},
        ValueCase{"return class of {}", Descriptor::typeClass("list")},
        // Lists.
        ValueCase{"return {}", L({})},
        ValueCase{R"(return {1, "two", {3, 4}})", L({I(1), T("two"), L({I(3), I(4)})})},
        ValueCase{"return count of {1, {2, 3}}", I(2)}, ValueCase{R"(return count "abc")", I(3)},
        ValueCase{R"(return {1, "a"} is {1, "A"})", B(true)},
        ValueCase{"return {1, 2} is {1, 2, 3}", B(false)},
        ValueCase{"repeat with x in {1, 2, 3}\nif (x as text) is \"2\" then return x\nend repeat\nreturn 0",
                  I(2)},
        ValueCase{"set x to 0\nrepeat with x in {4, 5}\nend repeat\nreturn x", I(5)},
        // exists of a plain value is true.
        ValueCase{R"(return exists "abc")", B(true)},
        // Logic, with `and` stopping at the first false operand.
        ValueCase{"return not (1 is 2)", B(true)}, ValueCase{"return not 1 is 2", B(true)},
        ValueCase{"return 1 is 1 and 2 is 3", B(false)},
        ValueCase{"return false and undefinedThing", B(false)},
        // Statements: one-line and block if, set, return without a value.
        ValueCase{"if 1 is 1 then return \"yes\"\nreturn \"no\"", T("yes")},
        ValueCase{"if 1 is 2 then\nreturn \"yes\"\nend if\nreturn \"no\"", T("no")},
        ValueCase{"set Answer to 3\nreturn ANSWER", I(3)}, ValueCase{"return", Descriptor()},
        ValueCase{"set x to 1", Descriptor()},
        // Comments, continuation lines and escapes.
        ValueCase{"-- a comment\nreturn {1, ¬\n 2} -- trailing", L({I(1), I(2)})},
        ValueCase{R"(return "a\"b\\c")", T("a\"b\\c")}));

// One script body and the error number it must stop with. The wording of run-time messages is left
// open; the test asks only that there is one.
struct ErrorCase {
    const char* body;
    int number;
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
    printBody(c.body, os);
}

class ScriptErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptErrors, Fail) {
    const ErrorCase& c = GetParam();
    Result result = runBody(QString::fromUtf8(c.body));
    // A script that wrongly succeeds stops here and prints its value, before the error is taken
    // out of the variant.
    ASSERT_TRUE(std::holds_alternative<ScriptError>(result))
        << c.body << "\n -> " << std::get<Descriptor>(result).description().toStdString();
    const ScriptError& error = std::get<ScriptError>(result);
    EXPECT_EQ(error.number, c.number) << c.body << "\n -> " << error.message.toStdString();
    EXPECT_FALSE(error.message.isEmpty());
}

// The rows mark where coercion ends. "99999999999" is all digits but exceeds the 32-bit maximum of
// 2147483647. {1, 2} is no integer although the one-item {5} is, and that unwrapping does not
// reach `is less than`, which refuses {1}. A condition must be a truth value, so "yes" fails. A
// timeout of -1 is refused with the coercion error even though -1 is an integer.
INSTANTIATE_TEST_SUITE_P(
    Semantics, ScriptErrors,
    ::testing::Values(
        ErrorCase{"return nothingSetHere", error::undefinedVariable},
        ErrorCase{R"(return "abc" as integer)", error::cannotCoerce},
        ErrorCase{R"(return "99999999999" as integer)", error::cannotCoerce},
        ErrorCase{"return {1, 2} as integer", error::cannotCoerce},
        ErrorCase{"return {1} is less than 2", error::cannotCoerce},
        ErrorCase{R"(if "yes" then return 1)", error::cannotCoerce},
        ErrorCase{"repeat with x in 5\nend repeat", error::cannotCoerce},
        ErrorCase{R"(return id of "abc")", error::cannotGet},
        // Object references outside any application reach nothing.
        ErrorCase{"return front window", error::cannotGet},
        ErrorCase{"return count of windows", error::cannotGet},
        ErrorCase{R"(close "abc")", error::notUnderstood},
        ErrorCase{"tell application id \"test.not.Registered\"\nreturn count of windows\nend tell",
                  error::applicationNotFound},
        ErrorCase{"set n to \"-1\" as integer\nwith timeout of n seconds\nreturn 1\nend timeout",
                  error::cannotCoerce}));

// Each source breaks a single grammar rule. The test follows the error through compile() and then
// through execute(), which must agree.
TEST(ScriptLanguage, CompileErrorsCarryAMessage) {
    struct Case {
        const char* source;
        const char* message;
    };
    // The message names the first token that does not fit, which may come after the word that
    // looks wrong: `read` passes as an expression, so the complaint falls on the path behind it.
    // `window` is a word of the language and cannot be a variable. `on T()` repeats `on t()`
    // because handler names ignore letter case. Statements outside a handler are refused, hence
    // the expected `on`.
    const Case cases[] = {
        {"on t()\nreturn 1\n", "Expected “end” but found end of script."},
        {"on t()\ntell application id \"x\"\nreturn 1\nend if\nend t",
         "Expected “end tell” but found “end if”."},
        {"on t()\nreturn 1\nend u", "Expected “end t” but found “end u”."},
        {"on t()\nreturn \"open", "Expected “\"” but found end of script."},
        {"on t()\nreturn 1 & 2\nend t", "Unknown token “&”."},
        {"on t()\nset window to 1\nend t", "Expected a variable name but found “window”."},
        {"on t()\nreturn 1 2\nend t", "Expected end of line but found “2”."},
        {"set x to 1", "Expected “on” but found “set”."},
        {"on t()\nend t\non T()\nend t", "The handler “t” is defined twice."},
        // The language has no way to run programs, read files or reach the network.
        {"on t()\ndo shell script \"ls\"\nend t", "Expected a statement but found “do”."},
        {"on t()\nreturn (read \"/etc/passwd\")\nend t", "Expected “)” but found “\"/etc/passwd\"”."},
        {"on t()\nopen location \"https://example.com\"\nend t", "Expected a statement but found “open”."},
    };
    for (const Case& c : cases) {
        Script script(QString::fromUtf8(c.source));
        std::optional<ScriptError> error = script.compile();
        // The optional holds a value only on failure, and the checks below dereference it.
        ASSERT_TRUE(error) << c.source;
        // The local variable does not hide the namespace here: a name before `::` is looked up
        // among namespaces and types only.
        EXPECT_EQ(error->number, error::syntax) << c.source;
        EXPECT_EQ(error->message.toStdString(), std::string(c.message)) << c.source;
        // A failed compile leaves the script uncompiled, so execute() below must report the
        // failure rather than run anything.
        EXPECT_FALSE(script.isCompiled());
        // Executing reports the same compile error.
        Result result = script.execute(handlerCall("t"));
        ASSERT_TRUE(std::holds_alternative<ScriptError>(result));
        EXPECT_EQ(std::get<ScriptError>(result), *error);
    }
}

// Two scripts with the same source take the two routes to the compiled state: one by being
// executed, the other by a direct call to compile().
TEST(ScriptLanguage, CompilesOnFirstExecutionOrExplicitly) {
    Script lazy(QStringLiteral("on t()\nreturn 1\nend t"));
    // Constructing a script only stores its source, so bad source goes unnoticed until the first
    // compile or execution.
    EXPECT_FALSE(lazy.isCompiled());
    EXPECT_EQ(std::get<Descriptor>(lazy.execute(handlerCall("t"))), I(1));
    EXPECT_TRUE(lazy.isCompiled());

    Script eager(QStringLiteral("on t()\nreturn 1\nend t"));
    // False means that no error came back, not that compiling failed. The second call below shows
    // that compiling again is harmless and still reports nothing.
    EXPECT_FALSE(eager.compile());
    EXPECT_TRUE(eager.isCompiled());
    EXPECT_FALSE(eager.compile());
}

TEST(ScriptLanguage, SubroutineEventsCallHandlersByPosition) {
    Script script(
        QStringLiteral("on pair(First, Other)\nreturn {other, first}\nend pair\n"
                       "on none()\nreturn \"none\"\nend none"));
    // The handler returns its parameters swapped, so ("a", 2) must give {2, "a"}; a mix-up of
    // positions would show. The body also spells the parameters in lower case, unlike their
    // declaration.
    EXPECT_EQ(std::get<Descriptor>(script.execute(handlerCall("pair", {T("a"), I(2)}))), L({I(2), T("a")}));
    // Handler names ignore letter case.
    EXPECT_EQ(std::get<Descriptor>(script.execute(handlerCall("NONE"))), T("none"));

    // A direct object that is not a list is the one argument; no direct object is none.
    AppleEvent single(kSubroutineEventClass, kSubroutineEventID);
    single.setParameter(kSubroutineNameKeyword, T("pair"));
    single.setParameter(kDirectObjectKeyword, T("only"));
    // The error is about parameters and not about an unknown handler: `pair` was found, but the
    // text counts as one argument where it takes two.
    EXPECT_EQ(std::get<ScriptError>(script.execute(single)).number, error::wrongParameters);
    AppleEvent bare(kSubroutineEventClass, kSubroutineEventID);
    bare.setParameter(kSubroutineNameKeyword, T("none"));
    EXPECT_EQ(std::get<Descriptor>(script.execute(bare)), T("none"));

    EXPECT_EQ(std::get<ScriptError>(script.execute(handlerCall("pair", {T("a")}))).number,
              error::wrongParameters);
    EXPECT_EQ(std::get<ScriptError>(script.execute(handlerCall("missing"))).number, error::notUnderstood);

    // The name fits an existing handler, but event class and ID are checked too, so an event of
    // another kind never reaches it.
    AppleEvent other(fourCharCode("core"), fourCharCode("getd"));
    other.setParameter(kSubroutineNameKeyword, T("none"));
    EXPECT_EQ(std::get<ScriptError>(script.execute(other)).number, error::notUnderstood);
    AppleEvent unnamed(kSubroutineEventClass, kSubroutineEventID);
    // A name that is not text is refused as not understood; the integer 1 names no handler.
    unnamed.setParameter(kSubroutineNameKeyword, I(1));
    EXPECT_EQ(std::get<ScriptError>(script.execute(unnamed)).number, error::notUnderstood);
}

TEST(ScriptLanguage, HandlersStartWithFreshVariables) {
    // Both handlers run on the same Script object, so a variable kept between executions would let
    // `getx` return 1 instead of failing.
    Script script(QStringLiteral("on setx()\nset x to 1\nreturn x\nend setx\non getx()\nreturn x\nend getx"));
    EXPECT_EQ(std::get<Descriptor>(script.execute(handlerCall("setx"))), I(1));
    EXPECT_EQ(std::get<ScriptError>(script.execute(handlerCall("getx"))).number, error::undefinedVariable);
}

TEST(ScriptLanguage, LimitsStopRunawayScripts) {
    // 20^4 loop bodies run past the step limit and stop with an error instead of running on.
    QStringList items;
    for (int i = 0; i < 20; ++i) {
        items.append(QString::number(i));
    }
    // The list is written out as source, {0,1,…,19}. Four nested loops over it would run the
    // innermost statement 160,000 times.
    const QString list = u'{' + items.join(u',') + u'}';
    Result loops = runBody(QStringLiteral("set l to %1\nrepeat with a in l\nrepeat with b in l\n"
                                          "repeat with c in l\nrepeat with d in l\nset x to d\n"
                                          "end repeat\nend repeat\nend repeat\nend repeat\nreturn 1")
                               .arg(list));
    ASSERT_TRUE(std::holds_alternative<ScriptError>(loops));
    EXPECT_EQ(std::get<ScriptError>(loops).number, error::limitExceeded);

    // Deep nesting is refused at compile time, before it can exhaust the stack.
    const QString deep = QString(2000, u'(') + u'1' + QString(2000, u')');
    // Calling compile() rather than execute() proves that the refusal comes before anything runs.
    Script nested(QStringLiteral("on t()\nreturn %1\nend t").arg(deep));
    std::optional<ScriptError> error = nested.compile();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number, error::limitExceeded);

    QString blocks;
    // Blocks nest through statements, not parentheses, so their depth needs a check of its own.
    // The 100 openings are matched by 100 `end if` lines, leaving depth as the only fault.
    for (int i = 0; i < 100; ++i) {
        blocks += QStringLiteral("if true then\n");
    }
    for (int i = 0; i < 100; ++i) {
        blocks += QStringLiteral("end if\n");
    }
    EXPECT_EQ(Script(QStringLiteral("on t()\n") + blocks + QStringLiteral("end t")).compile()->number,
              error::limitExceeded);

    // Moderate nesting is fine.
    EXPECT_EQ(std::get<Descriptor>(runBody(QStringLiteral("return ((((((1))))))"))), I(1));

    QString huge = QStringLiteral("on t()\nreturn \"");
    // The text alone has the full permitted length, so the handler lines and quotes around it push
    // the source past the limit.
    huge += QString(Script::kMaxSourceLength, u'a');
    huge += QStringLiteral("\"\nend t");
    EXPECT_EQ(Script(huge).compile()->number, error::limitExceeded);
}

// Scripts that would exhaust the stack or memory stop with a limit error instead.
TEST(ScriptLanguage, HostileScriptsStopAtTheBounds) {
    auto repeated = [](const char* text, int times) { return QString::fromUtf8(text).repeated(times); };
    // The bounds cover depth and size alike. Short chains add two operators at each of 40 levels,
    // so depth builds up from both. Doubling 24 times would give 2^24, or 16,777,216, items at a
    // depth of only 24. The long text would be 11 × 100,000 characters, and the last case turns 8
    // × 2^14, or 131,072, numbers into text twice before comparing.
    const std::vector<std::pair<const char*, QString>> cases{
        // Chains of operators build trees as deep as they are long.
        {"and chain", "return true" + repeated(" and true", 8000)},
        {"coercion chain", "return 1" + repeated(" as text", 8000)},
        {"comparison chain", "return 1" + repeated(" is 1", 8000)},
        {"short chains nested", "return " + repeated("(true and true and ", 40) + "true" + repeated(")", 40)},
        // Values nested or grown at run time.
        {"nested value", "set x to 1\n" + repeated("set x to {x}\n", 200) + "return x as text"},
        {"doubling value", "set x to 1\n" + repeated("set x to {x, x}\n", 24) + "return x"},
        {"long text", "set x to \"" + QString(100000, u'a') +
                          "\"\nset y to {x, x, x, x, x, x, x, x, x, x, x}" + "\nreturn y as text"},
        {"comparing large values", "set x to {1, 2, 3, 4, 5, 6, 7, 8}\n" + repeated("set x to {x, x}\n", 14) +
                                       "set y to {x} as text\nreturn y is x as text"},
    };
    for (const auto& [name, body] : cases) {
        // A case may be refused while compiling or while running; both end in the same error
        // number, so the table need not tell them apart.
        const Result result = runBody(body);
        ASSERT_TRUE(std::holds_alternative<ScriptError>(result)) << name;
        EXPECT_EQ(std::get<ScriptError>(result).number, error::limitExceeded)
            << name << ": " << std::get<ScriptError>(result).message.toStdString();
    }
    // Within the bounds the same forms still work.
    EXPECT_EQ(std::get<Descriptor>(runBody("return true" + repeated(" and true", 20))), B(true));
    // Twenty levels of one-item lists flatten to the text of their single number.
    EXPECT_EQ(
        std::get<Descriptor>(runBody("set x to 1\n" + repeated("set x to {x}\n", 20) + "return x as text")),
        T("1"));
}

// These checks use Descriptor directly, without a script, where the rules are stricter than those
// of the language's own coercions.
TEST(Descriptors, ListsAndValues) {
    Descriptor list = Descriptor::list();
    list.insert(T("b"), 1);
    list.insert(T("a"), 1);
    // Positions count from 1, while 0 and positions past the end append. The list grows as b; a,
    // b; a, b, 3; a, b, 3, 4.
    list.insert(I(3), 0);
    list.insert(I(4), 99);
    EXPECT_EQ(list, L({T("a"), T("b"), I(3), I(4)}));
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.at(1), T("a"));
    // Reading is not as lenient as inserting: 0 and 5 give nothing in a list of four.
    EXPECT_FALSE(list.at(0));
    EXPECT_FALSE(list.at(5));
    // A text has no items here, although `count "abc"` in a script answers its length, 3.
    EXPECT_EQ(T("x").count(), 0);

    EXPECT_EQ(I(-7).stringValue(), QStringLiteral("-7"));
    EXPECT_FALSE(L({}).stringValue());
    EXPECT_FALSE(Descriptor().stringValue());
    EXPECT_EQ(T("12").int32Value(), 12);
    EXPECT_FALSE(T("12a").int32Value());
    // This is one more than the largest 32-bit signed integer; the result is empty rather than
    // wrapped round.
    EXPECT_FALSE(T("2147483648").int32Value());
    // A one-item list is not unwrapped here, unlike `{5} as integer` in a script.
    EXPECT_FALSE(L({I(1)}).int32Value());
    EXPECT_NE(T("A"), T("a"));  // descriptors themselves compare exactly
    EXPECT_EQ(fourCharCodeText(kDirectObjectKeyword), QStringLiteral("----"));
    EXPECT_EQ(kSubroutineEventClass, 0x61736372u);
}

}  // namespace
}  // namespace pim::osa
