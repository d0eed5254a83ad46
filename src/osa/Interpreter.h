#pragma once

#include <variant>
#include <vector>

#include "osa/Descriptor.h"
#include "osa/ScriptError.h"
#include "osa/Syntax.h"

namespace pim::osa {

struct InterpreterLimits {
    int maxSteps = 0;
    double defaultTimeout = 0;  // seconds
    int maxNesting = 0;         // lists inside lists, and the handler's own nesting
    int maxValueSize = 0;       // items and text characters in one value
};

// Runs one handler with its positional arguments: its return value (null when it
// returned nothing) or the error that stopped it.
std::variant<Descriptor, ScriptError> runHandler(const Handler& handler,
                                                 const std::vector<Descriptor>& arguments,
                                                 const InterpreterLimits& limits);

}  // namespace pim::osa
