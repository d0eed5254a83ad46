/*
 * Compiles script source into a tree of handlers by recursive descent. parseProgram() checks the
 * length, lexes the source and runs Parser::program(), which reads one handler after another:
 * name, parameters, body and closing `end`. The parsing methods share the token cursor, the
 * nesting depth and the first error found. A failure is passed up as false, null or an empty
 * optional, with its reason in `error_`; the cursor is not wound back, so a parser can't go on
 * after one.
 */
#include "osa/Parser.h"

#include <algorithm>

#include "osa/Lexer.h"
#include "osa/ParserClass.h"

namespace pim::osa {

// Built once, on the first call. Entries must be in lower case, because they are looked up with a
// token's lower-case form. A word listed here can't name a variable, a parameter or a handler, so
// adding one breaks scripts that use it as a name.
const QSet<QString>& reservedWords() {
    static const QSet<QString> words = {
        "on",     "end",   "tell",    "application", "id",   "with",    "timeout", "of",      "seconds",
        "second", "case",  "if",      "then",        "set",  "to",      "return",  "repeat",  "in",
        "close",  "count", "exists",  "get",         "as",   "is",      "not",     "less",    "than",
        "and",    "front", "missing", "value",       "text", "integer", "list",    "boolean", "true",
        "false",  "class", "window",  "windows",     "tab",  "tabs",    "active",  "current", "index",
        "bounds", "mode",  "url",     "considering",
    };
    return words;
}

// Accepts nothing but handlers at the top level. A script that is empty or has just comments and
// blank lines gives a program without handlers.
std::unique_ptr<Program> Parser::program() {
    auto result = std::make_unique<Program>();
    skipNewlines();
    while (peek().kind != Token::Kind::end) {
        if (!isWord("on")) {
            // fail() answers false, and the comma operator drops that in favour of the null
            // pointer needed here.
            return fail(QStringLiteral("“on”")), nullptr;
        }
        std::optional<Handler> handler = parseHandler();
        if (!handler) {
            return nullptr;
        }
        // Names arrive in lower case, so `on go()` and `on Go()` clash. The check comes before the
        // handler is moved into the program.
        if (result->find(handler->name)) {
            error_ = syntaxError(QStringLiteral("The handler “%1” is defined twice.").arg(handler->name));
            return nullptr;
        }
        result->handlers.push_back(std::move(*handler));
        skipNewlines();
    }
    return result;
}

// The general message covers a failure that left no reason behind.
ScriptError Parser::error() const {
    return error_.value_or(syntaxError(QStringLiteral("Syntax error.")));
}

// Looking past the end gives the last token again: with 3 tokens and the cursor at 1, peek(5)
// answers the one at index 2. The list must not be empty, or the subtraction would wrap around;
// lex() ensures that with its end token.
const Token& Parser::peek(size_t ahead) const {
    const size_t index = std::min(pos_ + ahead, tokens_.size() - 1);
    return tokens_[index];
}

// Stays on the last token instead of running off the list. The reference points into `tokens_`, so
// it is still good after the cursor has moved on, which name() makes use of.
const Token& Parser::next() {
    const Token& token = tokens_[pos_];
    if (pos_ + 1 < tokens_.size()) {
        ++pos_;
    }
    return token;
}

// `word` must be given in lower case. The test of the kind keeps a text literal such as "end" from
// passing for the keyword.
bool Parser::isWord(const char* word, size_t ahead) const {
    const Token& token = peek(ahead);
    return token.kind == Token::Kind::word && token.lower == QLatin1String(word);
}

bool Parser::acceptWord(const char* word) {
    if (isWord(word)) {
        next();
        return true;
    }
    return false;
}

bool Parser::isKind(Token::Kind kind) const {
    return peek().kind == kind;
}

bool Parser::atLineEnd() const {
    return isKind(Token::Kind::newline) || isKind(Token::Kind::end);
}

void Parser::skipNewlines() {
    while (isKind(Token::Kind::newline)) {
        next();
    }
}

QString Parser::describe(const Token& token) {
    switch (token.kind) {
        case Token::Kind::word:
            return QStringLiteral("“%1”").arg(token.text);
        case Token::Kind::text:
            // Cut to 40 characters so a long literal doesn't swamp the message.
            return QStringLiteral("“\"%1\"”").arg(token.text.left(40));
        case Token::Kind::integer:
            return QStringLiteral("“%1”").arg(token.integer);
        case Token::Kind::openParen:
            return QStringLiteral("“(”");
        case Token::Kind::closeParen:
            return QStringLiteral("“)”");
        case Token::Kind::openBrace:
            return QStringLiteral("“{”");
        case Token::Kind::closeBrace:
            return QStringLiteral("“}”");
        case Token::Kind::comma:
            return QStringLiteral("“,”");
        case Token::Kind::newline:
            return QStringLiteral("end of line");
        case Token::Kind::end:
            return QStringLiteral("end of script");
    }
    return {};
}

bool Parser::fail(const QString& expected) {
    // Keeps the first reason, so callers may call fail() again on the way out without hiding where
    // the trouble began. The fixed false result lets them return the call directly.
    if (!error_) {
        error_ = syntaxError(QStringLiteral("Expected %1 but found %2.").arg(expected, describe(peek())));
    }
    return false;
}

bool Parser::expectWord(const char* word) {
    if (acceptWord(word)) {
        return true;
    }
    return fail(QStringLiteral("“%1”").arg(QLatin1String(word)));
}

bool Parser::expectKind(Token::Kind kind, const QString& expected) {
    if (isKind(kind)) {
        next();
        return true;
    }
    return fail(expected);
}

bool Parser::expectLineEnd() {
    if (isKind(Token::Kind::newline)) {
        next();
        return true;
    }
    // The last line needs no line break. The end token is left in place for the loops that look
    // for it.
    if (isKind(Token::Kind::end)) {
        return true;
    }
    return fail(QStringLiteral("end of line"));
}

// A name the script chooses: a word that is not part of the language.
std::optional<QString> Parser::name(const QString& expected) {
    const Token& token = peek();
    if (token.kind != Token::Kind::word || reservedWords().contains(token.lower)) {
        fail(expected);
        return std::nullopt;
    }
    next();
    // In lower case, so names in scripts ignore letter case.
    return token.lower;
}

std::optional<Handler> Parser::parseHandler() {
    // The caller has already checked that the cursor is at `on`.
    next();  // on
    Handler handler;
    std::optional<QString> handlerName = name(QStringLiteral("a handler name"));
    if (!handlerName) {
        return std::nullopt;
    }
    handler.name = *handlerName;
    // The conditions run in source order and stop at the first failure. The parentheses are
    // required even without parameters.
    if (!expectKind(Token::Kind::openParen, QStringLiteral("“(”")) || !parseParameters(handler)) {
        return std::nullopt;
    }
    if (!expectKind(Token::Kind::closeParen, QStringLiteral("“)”")) || !expectLineEnd()) {
        return std::nullopt;
    }
    // parseBlock() stops in front of `end`, and parseEnd() consumes it together with the handler's
    // name, if given.
    if (!parseBlock(handler.body) || !parseEnd(handler.name)) {
        return std::nullopt;
    }
    return handler;
}

// The parameter names before the closing parenthesis, each given once.
bool Parser::parseParameters(Handler& handler) {
    // After a comma a name is required, so `()` passes here but `(a, )` fails below.
    if (isKind(Token::Kind::closeParen)) {
        return true;
    }
    while (true) {
        std::optional<QString> parameter = name(QStringLiteral("a parameter name"));
        if (!parameter) {
            return false;
        }
        if (std::find(handler.parameters.begin(), handler.parameters.end(), *parameter) !=
            handler.parameters.end()) {
            error_ = syntaxError(QStringLiteral("The parameter “%1” is given twice.").arg(*parameter));
            return false;
        }
        handler.parameters.push_back(*parameter);
        if (!isKind(Token::Kind::comma)) {
            return true;
        }
        next();
    }
}

// Statements up to (not including) the `end` that closes the block.
bool Parser::parseBlock(Block& block) {
    // Holds one level of depth until the method returns by whichever path, so blocks side by side
    // don't add up while blocks inside each other do.
    Nesting nesting(*this);
    if (!nesting.ok()) {
        return false;
    }
    while (true) {
        skipNewlines();
        // Without this test, a script that runs out inside a block would be handed to the
        // statement parser.
        if (isKind(Token::Kind::end)) {
            return fail(QStringLiteral("“end”"));
        }
        if (isWord("end")) {
            return true;
        }
        StatementPtr statement = parseStatement();
        if (!statement) {
            return false;
        }
        block.push_back(std::move(statement));
    }
}

// The word after `end` is optional, but if present it must be the block's own keyword: `end tell`
// can't close a handler called go. `keyword` must be in lower case to match.
bool Parser::parseEnd(const QString& keyword) {
    if (!expectWord("end")) {
        return false;
    }
    const Token& token = peek();
    if (token.kind == Token::Kind::word) {
        if (token.lower != keyword) {
            if (!error_) {
                error_ = syntaxError(
                    QStringLiteral("Expected “end %1” but found “end %2”.").arg(keyword, token.text));
            }
            return false;
        }
        next();
    }
    return expectLineEnd();
}

std::variant<std::unique_ptr<Program>, ScriptError> parseProgram(const QString& source, int maxLength,
                                                                 int maxNesting) {
    // Done before lexing, so an overlong script costs no tokens. The length is in UTF-16 units, as
    // QString counts.
    if (source.size() > maxLength) {
        return ScriptError{error::limitExceeded, QStringLiteral("The script is too long.")};
    }
    auto lexed = lex(source);
    if (auto* failure = std::get_if<ScriptError>(&lexed)) {
        return *failure;
    }
    // Moves the tokens out of the variant, which must not be read after this.
    Parser parser(std::get<std::vector<Token>>(std::move(lexed)), maxNesting);
    std::unique_ptr<Program> program = parser.program();
    if (!program) {
        return parser.error();
    }
    return program;
}

}  // namespace pim::osa
