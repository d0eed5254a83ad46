#pragma once

#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "osa/Lexer.h"
#include "osa/ScriptError.h"
#include "osa/Syntax.h"

namespace pim::osa {

// The parser behind parseProgram(), one class over three files: Parser.cpp has the token
// cursor, errors, handlers and blocks; ParserStatements.cpp one function per statement;
// ParserExpressions.cpp the operators and terms.

// Words that are not available as variable or handler names.
const QSet<QString>& reservedWords();

struct ElementClass {
    const char* singular;
    const char* plural;
};

class Parser {
  public:
    Parser(std::vector<Token> tokens, int maxNesting) : tokens_(std::move(tokens)), maxNesting_(maxNesting) {}

    std::unique_ptr<Program> program();
    ScriptError error() const;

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

    // The token cursor.
    const Token& peek(size_t ahead = 0) const;
    const Token& next();
    bool isWord(const char* word, size_t ahead = 0) const;
    bool acceptWord(const char* word);
    bool isKind(Token::Kind kind) const;
    bool atLineEnd() const;
    void skipNewlines();

    // Errors: the first one found is the one reported.
    static QString describe(const Token& token);
    bool fail(const QString& expected);
    bool expectWord(const char* word);
    bool expectKind(Token::Kind kind, const QString& expected);
    bool expectLineEnd();
    std::optional<QString> name(const QString& expected);

    // Handlers and blocks.
    std::optional<Handler> parseHandler();
    bool parseParameters(Handler& handler);
    bool parseBlock(Block& block);
    bool parseEnd(const QString& keyword);

    // Statements.
    StatementPtr make(Statement::Kind kind, int line);
    StatementPtr parseStatement();
    StatementPtr parseTell(int line);
    StatementPtr parseTimeout(int line);
    StatementPtr parseConsidering(int line);
    StatementPtr parseConditional(int line);
    StatementPtr parseRepetition(int line);
    StatementPtr parseSimple();
    StatementPtr parseAssignment(int line);
    StatementPtr parseReturn(int line);
    StatementPtr parseClose(int line);

    // Expressions, loosest binding first.
    ExpressionPtr make(Expression::Kind kind, int line);
    ExpressionPtr parseExpression();
    ExpressionPtr parseNot();
    ExpressionPtr parseComparison();
    ExpressionPtr parseCoercion();
    ExpressionPtr parseUnary();
    ExpressionPtr parseChain();
    ExpressionPtr parseTerm();
    ExpressionPtr parseList(int line);
    ExpressionPtr parseParenthesised();
    ExpressionPtr parseWordTerm();
    std::optional<Descriptor> wordLiteral();
    ExpressionPtr parseFrontElement(int line);
    std::optional<QString> propertyPhrase();
    const ElementClass* elementClass(bool plural) const;
    ExpressionPtr parseElementKey(ExpressionPtr element);
    ExpressionPtr parseKey();

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    int depth_ = 0;
    int maxNesting_;
    std::optional<ScriptError> error_;
};

}  // namespace pim::osa
