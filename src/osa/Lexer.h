#pragma once

#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

#include "osa/ScriptError.h"

namespace pim::osa {

struct Token {
    enum class Kind {
        word,
        text,
        integer,
        openParen,
        closeParen,
        openBrace,
        closeBrace,
        comma,
        newline,
        end
    };

    Kind kind = Kind::end;
    QString text;   // a word as written, or a text literal's characters
    QString lower;  // a word in lower case
    std::int32_t integer = 0;
    int line = 1;
};

ScriptError syntaxError(const QString& message);

// Splits the source into tokens. Comments run from "--" to the end of the line; "¬"
// continues a statement on the next line.
std::variant<std::vector<Token>, ScriptError> lex(const QString& source);

}  // namespace pim::osa
