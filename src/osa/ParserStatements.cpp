// The parser's statements: one function per kind, each called after its first word.
#include "osa/ParserClass.h"

namespace pim::osa {

// The caller passes the line of the statement's first word. Fields the kind does not use keep
// their defaults, so a null expression or an empty body stays as it is here.
Parser::StatementPtr Parser::make(Statement::Kind kind, int line) {
    auto statement = std::make_unique<Statement>();
    statement->kind = kind;
    statement->line = line;
    return statement;
}

// Tries the words that open a block first and hands everything else to parseSimple(). A null
// result means the parse failed, and callers pass it on at once.
Parser::StatementPtr Parser::parseStatement() {
    // Read before acceptWord() moves past the word, so the statement carries the line it starts
    // on.
    const int line = peek().line;
    if (acceptWord("tell")) {
        return parseTell(line);
    }
    if (acceptWord("with")) {
        return parseTimeout(line);
    }
    if (acceptWord("considering")) {
        return parseConsidering(line);
    }
    if (acceptWord("if")) {
        return parseConditional(line);
    }
    if (acceptWord("repeat")) {
        return parseRepetition(line);
    }
    // Simple statements leave their line end unread because a one-line `if` uses them too, so it
    // is checked here. The block statements above deal with their own line ends.
    StatementPtr statement = parseSimple();
    if (!statement || !expectLineEnd()) {
        return nullptr;
    }
    return statement;
}

// `tell application id "..."`, after `tell`.
Parser::StatementPtr Parser::parseTell(int line) {
    StatementPtr statement = make(Statement::Kind::tell, line);
    if (!expectWord("application") || !expectWord("id")) {
        return nullptr;
    }
    // The kind is checked before next() takes the token, so only quoted text can become the name.
    if (!isKind(Token::Kind::text)) {
        return fail(QStringLiteral("an application identifier in quotes")), nullptr;
    }
    statement->name = next().text;
    // The order is the grammar: rest of the line, body, closing line. The first part that fails
    // stops the chain.
    if (!expectLineEnd() || !parseBlock(statement->body) || !parseEnd(QStringLiteral("tell"))) {
        return nullptr;
    }
    return statement;
}

// `with timeout [of] N seconds`, after `with`.
Parser::StatementPtr Parser::parseTimeout(int line) {
    StatementPtr statement = make(Statement::Kind::timeout, line);
    if (!expectWord("timeout")) {
        return nullptr;
    }
    // The result is ignored because the word is optional: `with timeout of 5 seconds` and `with
    // timeout 5 seconds` give the same statement.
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

// `considering case`, after `considering`.
Parser::StatementPtr Parser::parseConsidering(int line) {
    StatementPtr statement = make(Statement::Kind::considering, line);
    // Only `case` is accepted, so the statement needs no field to say what is considered.
    if (!expectWord("case") || !expectLineEnd() || !parseBlock(statement->body) ||
        !parseEnd(QStringLiteral("considering"))) {
        return nullptr;
    }
    return statement;
}

// `if condition then`, after `if`: a block, or one simple statement on the same line.
Parser::StatementPtr Parser::parseConditional(int line) {
    StatementPtr statement = make(Statement::Kind::conditional, line);
    statement->expression = parseExpression();
    if (!statement->expression || !expectWord("then")) {
        return nullptr;
    }
    // What follows `then` picks the form. A newline starts a block that needs its closing line; it
    // is skipped first, since parseBlock() begins on the line after.
    if (isKind(Token::Kind::newline)) {
        next();
        if (!parseBlock(statement->body) || !parseEnd(QStringLiteral("if"))) {
            return nullptr;
        }
        return statement;
    }
    // `if x then return 1` gives a body of one statement and takes no closing line. Only `set`,
    // `return` and `close` fit here, so another `if` or a `tell` on this line fails.
    StatementPtr simple = parseSimple();
    if (!simple || !expectLineEnd()) {
        return nullptr;
    }
    statement->body.push_back(std::move(simple));
    return statement;
}

// `repeat with name in list`, after `repeat`.
Parser::StatementPtr Parser::parseRepetition(int line) {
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

// The statements that fit on the line of a one-line `if`.
Parser::StatementPtr Parser::parseSimple() {
    // Read again because parseConditional() calls this directly, without passing through
    // parseStatement().
    const int line = peek().line;
    if (acceptWord("set")) {
        return parseAssignment(line);
    }
    if (acceptWord("return")) {
        return parseReturn(line);
    }
    if (acceptWord("close")) {
        return parseClose(line);
    }
    return fail(QStringLiteral("a statement")), nullptr;
}

// `set name to value`, after `set`.
Parser::StatementPtr Parser::parseAssignment(int line) {
    StatementPtr statement = make(Statement::Kind::assignment, line);
    std::optional<QString> variable = name(QStringLiteral("a variable name"));
    if (!variable || !expectWord("to")) {
        return nullptr;
    }
    statement->name = *variable;
    statement->expression = parseExpression();
    // The move is needed: the conditional expression makes a new pointer, and a unique_ptr cannot
    // be copied into it.
    return statement->expression ? std::move(statement) : nullptr;
}

// `return [value]`, after `return`.
Parser::StatementPtr Parser::parseReturn(int line) {
    StatementPtr statement = make(Statement::Kind::returning, line);
    // A bare `return` leaves the expression null, which sets it apart from `return 3`. Without
    // this test the line end would be parsed as an expression and fail.
    if (!atLineEnd()) {
        statement->expression = parseExpression();
        if (!statement->expression) {
            return nullptr;
        }
    }
    return statement;
}

// `close object`, after `close`.
Parser::StatementPtr Parser::parseClose(int line) {
    StatementPtr statement = make(Statement::Kind::close, line);
    statement->expression = parseExpression();
    return statement->expression ? std::move(statement) : nullptr;
}

}  // namespace pim::osa
