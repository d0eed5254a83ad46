#include "osa/Parser.h"

#include "osa/Lexer.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace pim::osa {

namespace {

// Words that are not available as variable or handler names.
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

struct ElementClass {
    const char* singular;
    const char* plural;
};

// The element classes and properties of the browsers' dictionaries, plus `class`.
constexpr std::array<ElementClass, 2> kElementClasses = {{{"window", "windows"}, {"tab", "tabs"}}};
// Longest phrases first, so "active tab index" wins over "active tab".
constexpr std::array<std::array<const char*, 3>, 9> kProperties = {{
    {"active", "tab", "index"},
    {"active", "tab", nullptr},
    {"current", "tab", nullptr},
    {"bounds", nullptr, nullptr},
    {"mode", nullptr, nullptr},
    {"url", nullptr, nullptr},
    {"id", nullptr, nullptr},
    {"index", nullptr, nullptr},
    {"class", nullptr, nullptr},
}};
constexpr std::array<const char*, 4> kTypeClasses = {"text", "integer", "list", "boolean"};

class Parser {
  public:
    Parser(std::vector<Token> tokens, int maxNesting) : tokens_(std::move(tokens)), maxNesting_(maxNesting) {}

    std::unique_ptr<Program> program() {
        auto result = std::make_unique<Program>();
        skipNewlines();
        while (peek().kind != Token::Kind::end) {
            if (!isWord("on")) {
                return fail(QStringLiteral("“on”")), nullptr;
            }
            std::optional<Handler> handler = parseHandler();
            if (!handler) {
                return nullptr;
            }
            if (result->find(handler->name)) {
                error_ = syntaxError(QStringLiteral("The handler “%1” is defined twice.").arg(handler->name));
                return nullptr;
            }
            result->handlers.push_back(std::move(*handler));
            skipNewlines();
        }
        return result;
    }

    ScriptError error() const { return error_.value_or(syntaxError(QStringLiteral("Syntax error."))); }

  private:
    using ExpressionPtr = std::unique_ptr<Expression>;
    using StatementPtr = std::unique_ptr<Statement>;

    // Counts one level of nesting for as long as it lives.
    class Nesting {
      public:
        explicit Nesting(Parser& parser) : parser_(parser) { ++parser_.depth_; }
        ~Nesting() { --parser_.depth_; }
        bool ok() { return within(parser_); }
        static bool within(Parser& parser) {
            if (parser.depth_ <= parser.maxNesting_) {
                return true;
            }
            if (!parser.error_) {
                parser.error_ =
                    ScriptError{error::limitExceeded, QStringLiteral("The script is nested too deeply.")};
            }
            return false;
        }

      private:
        Parser& parser_;
    };

    // A run of binary operators (`a and b and c`, `x as text as list`) builds a tree as deep
    // as the run is long, so each link counts as one more level for the rest of the run.
    class Chain {
      public:
        explicit Chain(Parser& parser) : parser_(parser) {}
        ~Chain() { parser_.depth_ -= links_; }
        bool extend() {
            ++links_;
            ++parser_.depth_;
            return Nesting::within(parser_);
        }

      private:
        Parser& parser_;
        int links_ = 0;
    };

    const Token& peek(size_t ahead = 0) const {
        const size_t index = std::min(pos_ + ahead, tokens_.size() - 1);
        return tokens_[index];
    }
    const Token& next() {
        const Token& token = tokens_[pos_];
        if (pos_ + 1 < tokens_.size()) {
            ++pos_;
        }
        return token;
    }
    bool isWord(const char* word, size_t ahead = 0) const {
        const Token& token = peek(ahead);
        return token.kind == Token::Kind::word && token.lower == QLatin1String(word);
    }
    bool acceptWord(const char* word) {
        if (isWord(word)) {
            next();
            return true;
        }
        return false;
    }
    bool isKind(Token::Kind kind) const { return peek().kind == kind; }
    bool atLineEnd() const { return isKind(Token::Kind::newline) || isKind(Token::Kind::end); }
    void skipNewlines() {
        while (isKind(Token::Kind::newline)) {
            next();
        }
    }

    static QString describe(const Token& token) {
        switch (token.kind) {
            case Token::Kind::word:
                return QStringLiteral("“%1”").arg(token.text);
            case Token::Kind::text:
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

    bool fail(const QString& expected) {
        if (!error_) {
            error_ = syntaxError(QStringLiteral("Expected %1 but found %2.").arg(expected, describe(peek())));
        }
        return false;
    }
    bool expectWord(const char* word) {
        if (acceptWord(word)) {
            return true;
        }
        return fail(QStringLiteral("“%1”").arg(QLatin1String(word)));
    }
    bool expectKind(Token::Kind kind, const QString& expected) {
        if (isKind(kind)) {
            next();
            return true;
        }
        return fail(expected);
    }
    bool expectLineEnd() {
        if (isKind(Token::Kind::newline)) {
            next();
            return true;
        }
        if (isKind(Token::Kind::end)) {
            return true;
        }
        return fail(QStringLiteral("end of line"));
    }
    // A name the script chooses: a word that is not part of the language.
    std::optional<QString> name(const QString& expected) {
        const Token& token = peek();
        if (token.kind != Token::Kind::word || reservedWords().contains(token.lower)) {
            fail(expected);
            return std::nullopt;
        }
        next();
        return token.lower;
    }

    std::optional<Handler> parseHandler() {
        next();  // on
        Handler handler;
        std::optional<QString> handlerName = name(QStringLiteral("a handler name"));
        if (!handlerName) {
            return std::nullopt;
        }
        handler.name = *handlerName;
        if (!expectKind(Token::Kind::openParen, QStringLiteral("“(”"))) {
            return std::nullopt;
        }
        if (!isKind(Token::Kind::closeParen)) {
            while (true) {
                std::optional<QString> parameter = name(QStringLiteral("a parameter name"));
                if (!parameter) {
                    return std::nullopt;
                }
                if (std::find(handler.parameters.begin(), handler.parameters.end(), *parameter) !=
                    handler.parameters.end()) {
                    error_ =
                        syntaxError(QStringLiteral("The parameter “%1” is given twice.").arg(*parameter));
                    return std::nullopt;
                }
                handler.parameters.push_back(*parameter);
                if (isKind(Token::Kind::comma)) {
                    next();
                    continue;
                }
                break;
            }
        }
        if (!expectKind(Token::Kind::closeParen, QStringLiteral("“)”")) || !expectLineEnd()) {
            return std::nullopt;
        }
        if (!parseBlock(handler.body) || !parseEnd(handler.name)) {
            return std::nullopt;
        }
        return handler;
    }

    // Statements up to (not including) the `end` that closes the block.
    bool parseBlock(Block& block) {
        Nesting nesting(*this);
        if (!nesting.ok()) {
            return false;
        }
        while (true) {
            skipNewlines();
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

    bool parseEnd(const QString& keyword) {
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

    StatementPtr make(Statement::Kind kind, int line) {
        auto statement = std::make_unique<Statement>();
        statement->kind = kind;
        statement->line = line;
        return statement;
    }

    StatementPtr parseStatement() {
        const int line = peek().line;
        if (acceptWord("tell")) {
            StatementPtr statement = make(Statement::Kind::tell, line);
            if (!expectWord("application") || !expectWord("id")) {
                return nullptr;
            }
            if (!isKind(Token::Kind::text)) {
                return fail(QStringLiteral("an application identifier in quotes")), nullptr;
            }
            statement->name = next().text;
            if (!expectLineEnd() || !parseBlock(statement->body) || !parseEnd(QStringLiteral("tell"))) {
                return nullptr;
            }
            return statement;
        }
        if (acceptWord("with")) {
            StatementPtr statement = make(Statement::Kind::timeout, line);
            if (!expectWord("timeout")) {
                return nullptr;
            }
            acceptWord("of");
            statement->expression = parseExpression();
            if (!statement->expression) {
                return nullptr;
            }
            if (!acceptWord("seconds") && !acceptWord("second")) {
                return fail(QStringLiteral("“seconds”")), nullptr;
            }
            if (!expectLineEnd() || !parseBlock(statement->body) || !parseEnd(QStringLiteral("timeout"))) {
                return nullptr;
            }
            return statement;
        }
        if (acceptWord("considering")) {
            StatementPtr statement = make(Statement::Kind::considering, line);
            if (!expectWord("case") || !expectLineEnd() || !parseBlock(statement->body) ||
                !parseEnd(QStringLiteral("considering"))) {
                return nullptr;
            }
            return statement;
        }
        if (acceptWord("if")) {
            StatementPtr statement = make(Statement::Kind::conditional, line);
            statement->expression = parseExpression();
            if (!statement->expression || !expectWord("then")) {
                return nullptr;
            }
            if (isKind(Token::Kind::newline)) {
                next();
                if (!parseBlock(statement->body) || !parseEnd(QStringLiteral("if"))) {
                    return nullptr;
                }
                return statement;
            }
            StatementPtr simple = parseSimple();
            if (!simple || !expectLineEnd()) {
                return nullptr;
            }
            statement->body.push_back(std::move(simple));
            return statement;
        }
        if (acceptWord("repeat")) {
            StatementPtr statement = make(Statement::Kind::repetition, line);
            if (!expectWord("with")) {
                return nullptr;
            }
            std::optional<QString> variable = name(QStringLiteral("a variable name"));
            if (!variable || !expectWord("in")) {
                return nullptr;
            }
            statement->name = *variable;
            statement->expression = parseExpression();
            if (!statement->expression || !expectLineEnd() || !parseBlock(statement->body) ||
                !parseEnd(QStringLiteral("repeat"))) {
                return nullptr;
            }
            return statement;
        }
        StatementPtr statement = parseSimple();
        if (!statement || !expectLineEnd()) {
            return nullptr;
        }
        return statement;
    }

    // The statements that fit on the line of a one-line `if`.
    StatementPtr parseSimple() {
        const int line = peek().line;
        if (acceptWord("set")) {
            StatementPtr statement = make(Statement::Kind::assignment, line);
            std::optional<QString> variable = name(QStringLiteral("a variable name"));
            if (!variable || !expectWord("to")) {
                return nullptr;
            }
            statement->name = *variable;
            statement->expression = parseExpression();
            return statement->expression ? std::move(statement) : nullptr;
        }
        if (acceptWord("return")) {
            StatementPtr statement = make(Statement::Kind::returning, line);
            if (!atLineEnd()) {
                statement->expression = parseExpression();
                if (!statement->expression) {
                    return nullptr;
                }
            }
            return statement;
        }
        if (acceptWord("close")) {
            StatementPtr statement = make(Statement::Kind::close, line);
            statement->expression = parseExpression();
            return statement->expression ? std::move(statement) : nullptr;
        }
        return fail(QStringLiteral("a statement")), nullptr;
    }

    ExpressionPtr make(Expression::Kind kind, int line) {
        auto expression = std::make_unique<Expression>();
        expression->kind = kind;
        expression->line = line;
        return expression;
    }

    ExpressionPtr parseExpression() {
        Nesting nesting(*this);
        if (!nesting.ok()) {
            return nullptr;
        }
        ExpressionPtr left = parseNot();
        Chain chain(*this);
        while (left && isWord("and")) {
            if (!chain.extend()) {
                return nullptr;
            }
            const int line = next().line;
            ExpressionPtr right = parseNot();
            if (!right) {
                return nullptr;
            }
            ExpressionPtr both = make(Expression::Kind::logicalAnd, line);
            both->operands.push_back(std::move(left));
            both->operands.push_back(std::move(right));
            left = std::move(both);
        }
        return left;
    }

    ExpressionPtr parseNot() {
        if (isWord("not")) {
            const int line = next().line;
            Nesting nesting(*this);
            if (!nesting.ok()) {
                return nullptr;
            }
            ExpressionPtr operand = parseNot();
            if (!operand) {
                return nullptr;
            }
            ExpressionPtr result = make(Expression::Kind::logicalNot, line);
            result->operands.push_back(std::move(operand));
            return result;
        }
        return parseComparison();
    }

    ExpressionPtr parseComparison() {
        ExpressionPtr left = parseCoercion();
        Chain chain(*this);
        while (left && isWord("is")) {
            if (!chain.extend()) {
                return nullptr;
            }
            const int line = next().line;
            Comparison comparison = Comparison::equal;
            if (acceptWord("not")) {
                comparison = Comparison::notEqual;
            } else if (acceptWord("less")) {
                if (!expectWord("than")) {
                    return nullptr;
                }
                comparison = Comparison::lessThan;
            }
            ExpressionPtr right = parseCoercion();
            if (!right) {
                return nullptr;
            }
            ExpressionPtr result = make(Expression::Kind::comparison, line);
            result->comparison = comparison;
            result->operands.push_back(std::move(left));
            result->operands.push_back(std::move(right));
            left = std::move(result);
        }
        return left;
    }

    ExpressionPtr parseCoercion() {
        ExpressionPtr operand = parseUnary();
        Chain chain(*this);
        while (operand && isWord("as")) {
            if (!chain.extend()) {
                return nullptr;
            }
            const int line = next().line;
            const Token& token = peek();
            const bool known = token.kind == Token::Kind::word &&
                               std::any_of(kTypeClasses.begin(), kTypeClasses.end(), [&](const char* type) {
                                   return token.lower == QLatin1String(type);
                               });
            if (!known) {
                return fail(QStringLiteral("a class name")), nullptr;
            }
            ExpressionPtr result = make(Expression::Kind::coercion, line);
            result->name = next().lower;
            result->operands.push_back(std::move(operand));
            operand = std::move(result);
        }
        return operand;
    }

    ExpressionPtr parseUnary() {
        const int line = peek().line;
        Expression::Kind kind;
        if (isWord("count")) {
            kind = Expression::Kind::count;
        } else if (isWord("exists")) {
            kind = Expression::Kind::exists;
        } else if (isWord("get")) {
            kind = Expression::Kind::get;
        } else {
            return parseChain();
        }
        next();
        if (kind == Expression::Kind::count) {
            acceptWord("of");
        }
        Nesting nesting(*this);
        if (!nesting.ok()) {
            return nullptr;
        }
        ExpressionPtr operand = parseUnary();
        if (!operand) {
            return nullptr;
        }
        ExpressionPtr result = make(kind, line);
        result->operands.push_back(std::move(operand));
        return result;
    }

    // A term, and for object terms the container after `of`: `id of tabs of window 1`.
    ExpressionPtr parseChain() {
        ExpressionPtr term = parseTerm();
        if (!term) {
            return nullptr;
        }
        const bool takesContainer = term->kind == Expression::Kind::property ||
                                    term->kind == Expression::Kind::element ||
                                    term->kind == Expression::Kind::every;
        if (takesContainer && isWord("of")) {
            next();
            Nesting nesting(*this);
            if (!nesting.ok()) {
                return nullptr;
            }
            term->container = parseChain();
            if (!term->container) {
                return nullptr;
            }
        }
        return term;
    }

    const ElementClass* elementClass(bool plural) const {
        const Token& token = peek();
        if (token.kind != Token::Kind::word) {
            return nullptr;
        }
        for (const ElementClass& element : kElementClasses) {
            if (token.lower == QLatin1String(plural ? element.plural : element.singular)) {
                return &element;
            }
        }
        return nullptr;
    }

    ExpressionPtr parseElementKey(ExpressionPtr element) {
        element->key = parseKey();
        return element->key ? std::move(element) : nullptr;
    }

    // An element's position or identifier: a literal, a variable or a parenthesised expression.
    ExpressionPtr parseKey() {
        const Token& token = peek();
        if (token.kind == Token::Kind::text || token.kind == Token::Kind::integer ||
            token.kind == Token::Kind::openParen) {
            return parseTerm();
        }
        if (token.kind == Token::Kind::word && !reservedWords().contains(token.lower)) {
            return parseTerm();
        }
        return fail(QStringLiteral("an index or identifier")), nullptr;
    }

    ExpressionPtr parseTerm() {
        const Token& token = peek();
        const int line = token.line;
        switch (token.kind) {
            case Token::Kind::text: {
                ExpressionPtr result = make(Expression::Kind::literal, line);
                result->value = Descriptor::text(next().text);
                return result;
            }
            case Token::Kind::integer: {
                ExpressionPtr result = make(Expression::Kind::literal, line);
                result->value = Descriptor::integer(next().integer);
                return result;
            }
            case Token::Kind::openBrace: {
                next();
                Nesting nesting(*this);
                if (!nesting.ok()) {
                    return nullptr;
                }
                ExpressionPtr result = make(Expression::Kind::list, line);
                if (isKind(Token::Kind::closeBrace)) {
                    next();
                    return result;
                }
                while (true) {
                    ExpressionPtr item = parseExpression();
                    if (!item) {
                        return nullptr;
                    }
                    result->operands.push_back(std::move(item));
                    if (isKind(Token::Kind::comma)) {
                        next();
                        continue;
                    }
                    if (!expectKind(Token::Kind::closeBrace, QStringLiteral("“,” or “}”"))) {
                        return nullptr;
                    }
                    return result;
                }
            }
            case Token::Kind::openParen: {
                next();
                ExpressionPtr inner = parseExpression();
                if (!inner || !expectKind(Token::Kind::closeParen, QStringLiteral("“)”"))) {
                    return nullptr;
                }
                return inner;
            }
            case Token::Kind::word:
                return parseWordTerm();
            default:
                return fail(QStringLiteral("an expression")), nullptr;
        }
    }

    ExpressionPtr parseWordTerm() {
        const int line = peek().line;
        if (isWord("missing") && isWord("value", 1)) {
            next();
            next();
            ExpressionPtr result = make(Expression::Kind::literal, line);
            result->value = Descriptor::missingValue();
            return result;
        }
        if (isWord("true") || isWord("false")) {
            ExpressionPtr result = make(Expression::Kind::literal, line);
            result->value = Descriptor::boolean(next().lower == QLatin1String("true"));
            return result;
        }
        for (const char* type : kTypeClasses) {
            if (isWord(type)) {
                next();
                ExpressionPtr result = make(Expression::Kind::literal, line);
                result->value = Descriptor::typeClass(QLatin1String(type));
                return result;
            }
        }
        if (isWord("front")) {
            next();
            const ElementClass* element = elementClass(false);
            if (!element) {
                return fail(QStringLiteral("an element class")), nullptr;
            }
            next();
            ExpressionPtr result = make(Expression::Kind::element, line);
            result->name = QLatin1String(element->singular);
            result->form = SpecifierStep::Form::index;
            result->key = make(Expression::Kind::literal, line);
            result->key->value = Descriptor::integer(1);
            return result;
        }
        if (const ElementClass* element = elementClass(false)) {
            next();
            ExpressionPtr result = make(Expression::Kind::element, line);
            result->name = QLatin1String(element->singular);
            result->form = acceptWord("id") ? SpecifierStep::Form::id : SpecifierStep::Form::index;
            return parseElementKey(std::move(result));
        }
        if (const ElementClass* element = elementClass(true)) {
            next();
            ExpressionPtr result = make(Expression::Kind::every, line);
            result->name = QLatin1String(element->singular);
            return result;
        }
        for (const auto& phrase : kProperties) {
            size_t length = 0;
            while (length < phrase.size() && phrase[length] && isWord(phrase[length], length)) {
                ++length;
            }
            if (length == 0 || (length < phrase.size() && phrase[length])) {
                continue;
            }
            QStringList words;
            for (size_t k = 0; k < length; ++k) {
                words.append(next().lower);
            }
            ExpressionPtr result = make(Expression::Kind::property, line);
            result->name = words.join(u' ');
            return result;
        }
        if (reservedWords().contains(peek().lower)) {
            return fail(QStringLiteral("an expression")), nullptr;
        }
        ExpressionPtr result = make(Expression::Kind::variable, line);
        result->name = next().lower;
        return result;
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    int depth_ = 0;
    int maxNesting_;
    std::optional<ScriptError> error_;
};

}  // namespace

std::variant<std::unique_ptr<Program>, ScriptError> parseProgram(const QString& source, int maxLength,
                                                                 int maxNesting) {
    if (source.size() > maxLength) {
        return ScriptError{error::limitExceeded, QStringLiteral("The script is too long.")};
    }
    auto lexed = lex(source);
    if (auto* failure = std::get_if<ScriptError>(&lexed)) {
        return *failure;
    }
    Parser parser(std::get<std::vector<Token>>(std::move(lexed)), maxNesting);
    std::unique_ptr<Program> program = parser.program();
    if (!program) {
        return parser.error();
    }
    return program;
}

}  // namespace pim::osa
