#pragma once

#include <QString>

namespace pim::osa {

// Why a script did not compile or run: the error number and the message a user would read.
struct ScriptError {
    int number = 0;
    QString message;

    bool operator==(const ScriptError&) const = default;
};

// The error numbers this engine produces.
namespace error {
inline constexpr int syntax = -2741;              // the source does not parse
inline constexpr int cannotGet = -1728;           // no such object or property
inline constexpr int invalidIndex = -1719;        // an element position out of range
inline constexpr int cannotCoerce = -1700;        // a value that cannot become the asked type
inline constexpr int notUnderstood = -1708;       // an event or command nobody handles
inline constexpr int wrongParameters = -1721;     // a handler called with the wrong number of arguments
inline constexpr int undefinedVariable = -2753;   // a variable read before it was set
inline constexpr int timedOut = -1712;            // an application did not answer within the time-out
inline constexpr int applicationNotFound = -600;  // no such application is running
inline constexpr int limitExceeded = -2706;       // too many steps or too deep nesting
}  // namespace error

}  // namespace pim::osa
