#include "osa/Lexer.h"

#include <limits>

namespace pim::osa {

ScriptError syntaxError(const QString& message) {
    return ScriptError{error::syntax, message};
}

std::variant<std::vector<Token>, ScriptError> lex(const QString& source) {
    std::vector<Token> tokens;
    int line = 1;
    const qsizetype n = source.size();
    qsizetype i = 0;
    auto push = [&](Token::Kind kind) {
        Token token;
        token.kind = kind;
        token.line = line;
        tokens.push_back(token);
    };
    auto isNewline = [](QChar c) { return c == u'\n' || c == u'\r'; };
    auto skipNewline = [&] {
        if (source[i] == u'\r' && i + 1 < n && source[i + 1] == u'\n') {
            ++i;
        }
        ++i;
        ++line;
    };
    while (i < n) {
        const QChar c = source[i];
        if (c == u' ' || c == u'\t') {
            ++i;
        } else if (isNewline(c)) {
            push(Token::Kind::newline);
            skipNewline();
        } else if (c == u'\u00AC') {
            ++i;
            while (i < n && (source[i] == u' ' || source[i] == u'\t')) {
                ++i;
            }
            if (i < n && isNewline(source[i])) {
                skipNewline();
            }
        } else if (c == u'-' && i + 1 < n && source[i + 1] == u'-') {
            while (i < n && !isNewline(source[i])) {
                ++i;
            }
        } else if (c == u'"') {
            Token token;
            token.kind = Token::Kind::text;
            token.line = line;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar d = source[i];
                if (d == u'"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (d == u'\\') {
                    if (i + 1 >= n) {
                        break;
                    }
                    const QChar e = source[i + 1];
                    if (e == u'"' || e == u'\\') {
                        token.text.append(e);
                    } else if (e == u'n') {
                        token.text.append(u'\n');
                    } else if (e == u'r') {
                        token.text.append(u'\r');
                    } else if (e == u't') {
                        token.text.append(u'\t');
                    } else {
                        return syntaxError(QStringLiteral("Unknown escape sequence “\\%1”.").arg(e));
                    }
                    i += 2;
                    continue;
                }
                if (d == u'\n' || (d == u'\r' && !(i + 1 < n && source[i + 1] == u'\n'))) {
                    ++line;
                }
                token.text.append(d);
                ++i;
            }
            if (!closed) {
                return syntaxError(QStringLiteral("Expected “\"” but found end of script."));
            }
            tokens.push_back(token);
        } else if (c.isDigit() && c.unicode() < 128) {
            qint64 value = 0;
            const qsizetype start = i;
            while (i < n && source[i].unicode() < 128 && source[i].isDigit()) {
                value = value * 10 + (source[i].unicode() - u'0');
                if (value > std::numeric_limits<std::int32_t>::max()) {
                    return syntaxError(QStringLiteral("The number %1 is too large.")
                                           .arg(source.mid(start, qMin<qsizetype>(i - start + 1, 20))));
                }
                ++i;
            }
            Token token;
            token.kind = Token::Kind::integer;
            token.integer = std::int32_t(value);
            token.line = line;
            tokens.push_back(token);
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            while (i < n && (source[i].isLetterOrNumber() || source[i] == u'_')) {
                ++i;
            }
            Token token;
            token.kind = Token::Kind::word;
            token.text = source.mid(start, i - start);
            token.lower = token.text.toLower();
            token.line = line;
            tokens.push_back(token);
        } else if (c == u'(') {
            push(Token::Kind::openParen);
            ++i;
        } else if (c == u')') {
            push(Token::Kind::closeParen);
            ++i;
        } else if (c == u'{') {
            push(Token::Kind::openBrace);
            ++i;
        } else if (c == u'}') {
            push(Token::Kind::closeBrace);
            ++i;
        } else if (c == u',') {
            push(Token::Kind::comma);
            ++i;
        } else {
            return syntaxError(QStringLiteral("Unknown token “%1”.").arg(c));
        }
    }
    push(Token::Kind::end);
    return tokens;
}

}  // namespace pim::osa
