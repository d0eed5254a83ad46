/*
 * Turns script source into a program once and runs one of its handlers for each subroutine event.
 * The event passes through a series of checks, its direct object becomes the argument list, and
 * the interpreter does the rest within fixed limits. The parsed program is kept between events,
 * while a flag refuses a second run during the first.
 */
#include "osa/Script.h"

#include "osa/Interpreter.h"
#include "osa/Parser.h"
#include "osa/Syntax.h"

namespace pim::osa {

Script::Script(QString source) : source_(std::move(source)) {}

// Defined here because the header only declares Program, and unique_ptr needs the full type to
// delete it.
Script::~Script() = default;

std::optional<ScriptError> Script::compile() {
    // Only a successful parse sets the program, so a script that failed is parsed again on the
    // next call and reports its error again.
    if (program_) {
        return std::nullopt;
    }
    auto parsed = parseProgram(source_, kMaxSourceLength, kMaxNesting);
    if (auto* failure = std::get_if<ScriptError>(&parsed)) {
        return *failure;
    }
    program_ = std::get<std::unique_ptr<Program>>(std::move(parsed));
    return std::nullopt;
}

std::variant<Descriptor, ScriptError> Script::execute(const AppleEvent& event) {
    if (running_) {
        return ScriptError{error::limitExceeded, QStringLiteral("The script is already running.")};
    }
    if (std::optional<ScriptError> failure = compile()) {
        return *failure;
    }
    if (event.eventClass() != kSubroutineEventClass || event.eventID() != kSubroutineEventID) {
        return ScriptError{error::notUnderstood,
                           QStringLiteral("The script doesn't understand the «event %1%2».")
                               .arg(fourCharCodeText(event.eventClass()), fourCharCodeText(event.eventID()))};
    }
    const std::optional<Descriptor> name = event.parameter(kSubroutineNameKeyword);
    if (!name || name->kind() != Descriptor::Kind::text) {
        return ScriptError{error::notUnderstood, QStringLiteral("The event names no handler.")};
    }
    // The name is known to be text by now. The lookup ignores letter case, and the handler it
    // returns points into the kept program.
    const Handler* handler = program_->find(*name->stringValue());
    if (!handler) {
        return ScriptError{error::notUnderstood,
                           QStringLiteral("The script doesn't understand the “%1” message.")
                               .arg(name->stringValue()->left(64))};
    }
    std::vector<Descriptor> arguments;
    if (const std::optional<Descriptor> direct = event.parameter(kDirectObjectKeyword)) {
        // A list is spread over the parameters: {1, 2} gives two arguments, a lone 5 gives one,
        // and no direct object gives none. To pass one list, the sender wraps it in another.
        if (direct->kind() == Descriptor::Kind::list) {
            arguments = direct->items();
        } else {
            arguments.push_back(*direct);
        }
    }
    running_ = true;
    auto result = runHandler(*handler, arguments,
                             InterpreterLimits{kMaxSteps, kDefaultTimeout, kMaxNesting, kMaxValueSize});
    running_ = false;
    return result;
}

}  // namespace pim::osa
