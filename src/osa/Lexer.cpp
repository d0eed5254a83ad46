/*
 * Turns script source into a flat list of tokens in one pass from left to right, or answers the
 * first error it meets. lex() runs a Scanner, whose loop calls scan() at the current position
 * until the source is used up; scan() picks the branch from the character there. The scanning
 * methods share the position, the line counter and the token list, and each leaves the position
 * just past what it consumed. The list closes with an end token, which the parser's cursor relies
 * on to stop.
 */
#include "osa/Lexer.h"

#include <limits>
#include <optional>

namespace pim::osa {

ScriptError syntaxError(const QString& message) {
    return ScriptError{error::syntax, message};
}

namespace {

// Space and tab alone count; a no-break space, for one, ends up as an unknown token.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isNewline(QChar c) {
    return c == u'\n' || c == u'\r';
}

std::optional<Token::Kind> punctuation(QChar c) {
    switch (c.unicode()) {
        case u'(':
            return Token::Kind::openParen;
        case u')':
            return Token::Kind::closeParen;
        case u'{':
            return Token::Kind::openBrace;
        case u'}':
            return Token::Kind::closeBrace;
        case u',':
            return Token::Kind::comma;
        default:
            return std::nullopt;
    }
}

// The character a backslash escape in a text literal stands for.
std::optional<QChar> escaped(QChar c) {
    // A quote and a backslash stand for themselves. An empty answer makes scanText() report the
    // escape as unknown.
    if (c == u'"' || c == u'\\') {
        return c;
    }
    if (c == u'n') {
        return u'\n';
    }
    if (c == u'r') {
        return u'\r';
    }
    if (c == u't') {
        return u'\t';
    }
    return std::nullopt;
}

// Walks the source once; each scan consumes one token, or the blanks, comment or
// continuation it starts at, and answers the error that stops the lexing, if any.
class Scanner {
  public:
    // Keeps a reference to the source, so the string must outlive the scanner.
    explicit Scanner(const QString& source) : source_(source), n_(source.size()) {}

    std::variant<std::vector<Token>, ScriptError> tokens() {
        while (i_ < n_) {
            // Each successful scan() moves the position forward by at least one character, which
            // is what ends this loop. A new branch must do the same.
            if (std::optional<ScriptError> failure = scan()) {
                return *failure;
            }
        }
        push(Token::Kind::end);
        // Gives the list away, so a scanner is good for one run.
        return std::move(tokens_);
    }

  private:
    std::optional<ScriptError> scan() {
        const QChar c = source_[i_];
        if (isBlank(c)) {
            ++i_;
        } else if (isNewline(c)) {
            // Pushed before the line counter moves, so the token bears the number of the line it
            // ends.
            push(Token::Kind::newline);
            skipNewline();
        } else if (c == u'\u00AC') {
            skipContinuation();
        } else if (c == u'-' && i_ + 1 < n_ && source_[i_ + 1] == u'-') {
            // A single hyphen does not get here and ends as an unknown token, so `-5` is not a
            // number.
            skipComment();
        } else if (c == u'"') {
            return scanText();
        } else if (c.isDigit() && c.unicode() < 128) {
            // Limited to ASCII digits because scanInteger() works out the value by subtracting
            // '0'.
            return scanInteger();
        } else if (c.isLetter() || c == u'_') {
            scanWord();
        } else if (std::optional<Token::Kind> kind = punctuation(c)) {
            push(*kind);
            ++i_;
        } else {
            return syntaxError(QStringLiteral("Unknown token “%1”.").arg(c));
        }
        return std::nullopt;
    }

    void push(Token::Kind kind) {
        Token token;
        token.kind = kind;
        token.line = line_;
        tokens_.push_back(token);
    }

    void skipNewline() {
        // A carriage return and line feed pair is one line break: one token and one line.
        if (source_[i_] == u'\r' && i_ + 1 < n_ && source_[i_ + 1] == u'\n') {
            ++i_;
        }
        ++i_;
        ++line_;
    }

    // Swallows the sign, the blanks after it and at most one line break. No newline token is
    // pushed, so the statement goes on, but the line is still counted.
    void skipContinuation() {
        ++i_;
        while (i_ < n_ && isBlank(source_[i_])) {
            ++i_;
        }
        if (i_ < n_ && isNewline(source_[i_])) {
            skipNewline();
        }
    }

    // Stops in front of the line break, so that scan() still pushes the newline that ends the
    // statement.
    void skipComment() {
        while (i_ < n_ && !isNewline(source_[i_])) {
            ++i_;
        }
    }

    std::optional<ScriptError> scanText() {
        Token token;
        token.kind = Token::Kind::text;
        // The line of the opening quote, even if the text runs over several lines.
        token.line = line_;
        ++i_;
        while (i_ < n_) {
            const QChar d = source_[i_];
            if (d == u'"') {
                ++i_;
                tokens_.push_back(token);
                return std::nullopt;
            }
            if (d == u'\\') {
                // A backslash as the last character has nothing to escape and leads to the end of
                // script error below.
                if (i_ + 1 >= n_) {
                    break;
                }
                const QChar e = source_[i_ + 1];
                const std::optional<QChar> character = escaped(e);
                if (!character) {
                    return syntaxError(QStringLiteral("Unknown escape sequence “\\%1”.").arg(e));
                }
                token.text.append(*character);
                i_ += 2;
                continue;
            }
            // Line breaks are allowed inside a text and kept as written. In a carriage return and
            // line feed pair the line is counted at the line feed, so the pair counts once. An
            // escaped `\n` does not get here and leaves the count alone.
            if (d == u'\n' || (d == u'\r' && !(i_ + 1 < n_ && source_[i_ + 1] == u'\n'))) {
                ++line_;
            }
            token.text.append(d);
            ++i_;
        }
        return syntaxError(QStringLiteral("Expected “\"” but found end of script."));
    }

    std::optional<ScriptError> scanInteger() {
        // 64 bits wide, so the next digit can be added before the range is tested: the value is at
        // most 2147483647 before it is multiplied by ten.
        qint64 value = 0;
        const qsizetype start = i_;
        while (i_ < n_ && source_[i_].unicode() < 128 && source_[i_].isDigit()) {
            value = value * 10 + (source_[i_].unicode() - u'0');
            if (value > std::numeric_limits<std::int32_t>::max()) {
                // Quotes the digits read so far, including the one that went over: 99999999999 is
                // reported as 9999999999. The cap of 20 matters for long runs of leading zeros.
                return syntaxError(QStringLiteral("The number %1 is too large.")
                                       .arg(source_.mid(start, qMin<qsizetype>(i_ - start + 1, 20))));
            }
            ++i_;
        }
        Token token;
        token.kind = Token::Kind::integer;
        token.integer = std::int32_t(value);
        token.line = line_;
        tokens_.push_back(token);
        return std::nullopt;
    }

    // Keeps the spelling for messages and a lower-case copy for matching, which makes keywords and
    // names ignore letter case. Digits may follow the first character, including those outside
    // ASCII.
    void scanWord() {
        const qsizetype start = i_;
        while (i_ < n_ && (source_[i_].isLetterOrNumber() || source_[i_] == u'_')) {
            ++i_;
        }
        Token token;
        token.kind = Token::Kind::word;
        token.text = source_.mid(start, i_ - start);
        token.lower = token.text.toLower();
        token.line = line_;
        tokens_.push_back(token);
    }

    const QString& source_;
    const qsizetype n_;
    qsizetype i_ = 0;
    int line_ = 1;
    std::vector<Token> tokens_;
};

}  // namespace

std::variant<std::vector<Token>, ScriptError> lex(const QString& source) {
    return Scanner(source).tokens();
}

}  // namespace pim::osa
