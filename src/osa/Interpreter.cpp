/*
 * Executes a handler by walking its statement tree, with each statement reporting whether to go
 * on, return or fail. Anything other than going on unwinds through the enclosing blocks up to
 * run(), which turns it into a result or an error. The failure itself is kept in a shared member
 * when it occurs, while callers pass up only a failed flow or an empty optional. Statements that
 * change the target, time-out or case setting save the old value and restore it after their body,
 * whatever its outcome. Commands to applications go through send(), which applies the time-out in
 * force at that moment.
 */
#include "osa/Interpreter.h"

#include <chrono>

#include "osa/InterpreterClass.h"

namespace pim::osa {

std::variant<Descriptor, ScriptError> Interpreter::run(const Handler& handler,
                                                       const std::vector<Descriptor>& arguments) {
    // The loop below pairs names and arguments by index, so the counts must match before it
    // starts.
    if (arguments.size() != handler.parameters.size()) {
        return ScriptError{error::wrongParameters,
                           QStringLiteral("The “%1” handler takes %2 parameters but was given %3.")
                               .arg(handler.name)
                               .arg(handler.parameters.size())
                               .arg(arguments.size())};
    }
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Parameters are ordinary variables from here on, so the body may assign to them. If a
        // name occurred twice, the later argument would win.
        variables_[handler.parameters[i]] = arguments[i];
    }
    // Running off the end counts as success and leaves the result null unless something set it.
    // The fallback error covers a failure that recorded none, such as a statement of an unknown
    // kind.
    if (execute(handler.body) == Flow::failed) {
        return error_.value_or(ScriptError{error::notUnderstood, QStringLiteral("The script failed.")});
    }
    return result_;
}

bool Interpreter::fail(int number, const QString& message) {
    // Later failures during unwinding must not hide the cause. The constant false result lets a
    // bool check fail and return in one statement.
    if (!error_) {
        error_ = ScriptError{number, message};
    }
    return false;
}

// One step, and one more for every so many characters a text operation goes through.
bool Interpreter::step(qsizetype characters) {
    constexpr qsizetype kCharactersPerStep = 1024;
    // Integer division makes short texts free of extra charge: 1000 characters cost 1 step, 5000
    // cost 1 + 4 = 5. Exactly maxSteps steps are allowed, and once the count is past that, every
    // further call fails too.
    steps_ += 1 + characters / kCharactersPerStep;
    if (steps_ > limits_.maxSteps) {
        return fail(error::limitExceeded, QStringLiteral("The script ran too many steps."));
    }
    return true;
}

// A value the script made stays within the nesting and size bounds.
bool Interpreter::bounded(const Descriptor& value) {
    if (value.depth() > limits_.maxNesting) {
        return fail(error::limitExceeded, QStringLiteral("The value is nested too deeply."));
    }
    // The weight includes one for the value itself, so with a limit of 10 a text of 9 characters
    // passes and one of 10 fails.
    if (value.weight() > std::size_t(limits_.maxValueSize)) {
        return fail(error::limitExceeded, QStringLiteral("The value is too large."));
    }
    return true;
}

Interpreter::Flow Interpreter::execute(const Block& block) {
    // Held for the whole block, so the level is given back on every return path, early ones
    // included.
    Nesting nesting(*this);
    if (!nesting.ok()) {
        return Flow::failed;
    }
    for (const auto& statement : block) {
        const Flow flow = execute(*statement);
        if (flow != Flow::next) {
            return flow;
        }
    }
    return Flow::next;
}

Interpreter::Flow Interpreter::execute(const Statement& statement) {
    // Charged before the dispatch, so a statement that fails or sends nothing still costs a step.
    if (!step()) {
        return Flow::failed;
    }
    switch (statement.kind) {
        case Statement::Kind::tell:
            return executeTell(statement);
        case Statement::Kind::timeout:
            return executeTimeout(statement);
        case Statement::Kind::considering:
            return executeConsidering(statement);
        case Statement::Kind::conditional:
            return executeConditional(statement);
        case Statement::Kind::assignment:
            return executeAssignment(statement);
        case Statement::Kind::returning:
            return executeReturn(statement);
        case Statement::Kind::repetition:
            return executeRepetition(statement);
        case Statement::Kind::close:
            return executeClose(statement);
    }
    return Flow::failed;
}

Interpreter::Flow Interpreter::executeTell(const Statement& statement) {
    // target_ is where an object term without a container starts, so a nested tell must put the
    // outer application back when it ends.
    const QString outer = target_;
    target_ = statement.name;
    // An application that isn't found does not stop the body, which may need no command; send()
    // reports the error if one is sent. Holding the pointer makes endTell() reach the same object
    // as beginTell(), and there must be no return between the two.
    const std::shared_ptr<ScriptableApplication> told = ApplicationRegistry::shared().find(statement.name);
    if (told) {
        told->beginTell();
    }
    const Flow flow = execute(statement.body);
    if (told) {
        told->endTell();
    }
    target_ = outer;
    return flow;
}

Interpreter::Flow Interpreter::executeTimeout(const Statement& statement) {
    // Evaluated before timeout_ changes, so any command needed to get the number still runs under
    // the outer time-out.
    std::optional<Descriptor> seconds = value(*statement.expression);
    if (!seconds) {
        return Flow::failed;
    }
    std::optional<Descriptor> whole = coerce(*seconds, QStringLiteral("integer"));
    if (!whole) {
        return Flow::failed;
    }
    // Dereferenced without a check, so a successful coercion to integer must yield a value that
    // int32Value() accepts.
    const std::int32_t limit = *whole->int32Value();
    if (limit < 0) {
        fail(error::cannotCoerce, QStringLiteral("A time-out cannot be negative."));
        return Flow::failed;
    }
    const double outer = timeout_;
    timeout_ = limit;
    const Flow flow = execute(statement.body);
    timeout_ = outer;
    return flow;
}

Interpreter::Flow Interpreter::executeConsidering(const Statement& statement) {
    // Restoring the saved value, not plain false, keeps case considered after an inner block that
    // sits inside another one.
    const bool outer = considerCase_;
    considerCase_ = true;
    const Flow flow = execute(statement.body);
    considerCase_ = outer;
    return flow;
}

Interpreter::Flow Interpreter::executeConditional(const Statement& statement) {
    std::optional<bool> condition = truth(*statement.expression);
    if (!condition) {
        return Flow::failed;
    }
    // A false condition simply goes on to the next statement. The body's flow is passed up
    // unchanged, so a return inside it ends the handler.
    return *condition ? execute(statement.body) : Flow::next;
}

Interpreter::Flow Interpreter::executeAssignment(const Statement& statement) {
    // The expression is evaluated in full before the variable is written, so it can read the old
    // value, and a failure leaves that value in place. Variables live in one table for the whole
    // run, with no scope per block.
    std::optional<Descriptor> assigned = value(*statement.expression);
    if (!assigned) {
        return Flow::failed;
    }
    variables_[statement.name] = std::move(*assigned);
    return Flow::next;
}

Interpreter::Flow Interpreter::executeReturn(const Statement& statement) {
    // A bare return leaves result_ as it was and only stops the run.
    if (statement.expression) {
        std::optional<Descriptor> returned = value(*statement.expression);
        if (!returned) {
            return Flow::failed;
        }
        result_ = std::move(*returned);
    }
    return Flow::returned;
}

Interpreter::Flow Interpreter::executeRepetition(const Statement& statement) {
    std::optional<Descriptor> list = value(*statement.expression);
    if (!list) {
        return Flow::failed;
    }
    if (list->kind() != Descriptor::Kind::list) {
        fail(error::cannotCoerce, QStringLiteral("Can't make %1 into type list.").arg(list->description()));
        return Flow::failed;
    }
    // The list is evaluated once and held here, so assigning to the variable it came from does not
    // disturb the loop. The loop variable keeps its last value afterwards, and an empty list never
    // sets it.
    for (const Descriptor& item : list->items()) {
        variables_[statement.name] = item;
        const Flow flow = execute(statement.body);
        if (flow != Flow::next) {
            return flow;
        }
    }
    return Flow::next;
}

Interpreter::Flow Interpreter::executeClose(const Statement& statement) {
    // Uses evaluate() and not value(), which would fetch the object with a get before it could be
    // closed.
    std::optional<Operand> operand = evaluate(*statement.expression);
    if (!operand) {
        return Flow::failed;
    }
    std::optional<ObjectSpecifier> target = reference(*operand);
    if (!target) {
        fail(error::notUnderstood, QStringLiteral("Can't close %1.").arg(operand->value.description()));
        return Flow::failed;
    }
    return send(Command::Verb::close, *target) ? Flow::next : Flow::failed;
}

// Accepts both a term not yet fetched and an object value, such as one stored in a variable. Plain
// values give nothing and record no error, because callers treat that case differently.
std::optional<ObjectSpecifier> Interpreter::reference(const Operand& operand) {
    if (operand.reference) {
        return operand.reference;
    }
    if (const ObjectSpecifier* object = operand.value.objectSpecifier()) {
        return *object;
    }
    return std::nullopt;
}

// Sends one command to the application that owns the object, bounded by the time-out.
std::optional<Descriptor> Interpreter::send(Command::Verb verb, const ObjectSpecifier& target) {
    if (!step()) {
        return std::nullopt;
    }
    Command command{verb, target};
    // Empty when the term was built outside any tell block, so there is nowhere to send the
    // command.
    if (target.application.isEmpty()) {
        fail(error::cannotGet, QStringLiteral("Can't get %1.").arg(target.description()));
        return std::nullopt;
    }
    std::shared_ptr<ScriptableApplication> application =
        ApplicationRegistry::shared().find(target.application);
    if (!application) {
        fail(error::applicationNotFound, QStringLiteral("Application isn't running."));
        return std::nullopt;
    }
    // A steady clock is unaffected by changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    Answer answer = application->handle(command, timeout_);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    // The time is measured here as well as passed to the application, so with a limit of 2 seconds
    // an answer after 2.5 is dropped, even if it was an error. The command may still have taken
    // effect.
    if (elapsed.count() > timeout_) {
        fail(error::timedOut, QStringLiteral("AppleEvent timed out."));
        return std::nullopt;
    }
    if (auto* failure = std::get_if<ScriptError>(&answer)) {
        fail(failure->number, failure->message);
        return std::nullopt;
    }
    return std::get<Descriptor>(std::move(answer));
}

std::variant<Descriptor, ScriptError> runHandler(const Handler& handler,
                                                 const std::vector<Descriptor>& arguments,
                                                 const InterpreterLimits& limits) {
    // A new interpreter per call means variables, step count and errors never carry over between
    // runs.
    Interpreter interpreter(limits);
    return interpreter.run(handler, arguments);
}

}  // namespace pim::osa
