#pragma once

#include <QString>
#include <memory>
#include <variant>

#include "osa/ScriptError.h"
#include "osa/Syntax.h"

namespace pim::osa {

// Compiles source text into a program of handlers, or answers the first syntax error.
// `maxNesting` bounds how deeply blocks and expressions may sit inside each other.
std::variant<std::unique_ptr<Program>, ScriptError> parseProgram(const QString& source, int maxLength,
                                                                 int maxNesting);

}  // namespace pim::osa
