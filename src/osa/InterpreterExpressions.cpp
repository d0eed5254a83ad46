// The interpreter's expressions: one function per kind, and the object terms that
// become references into an application.
#include "osa/InterpreterClass.h"

namespace pim::osa {

// Turns an operand into a value, sending a get only if it is a pending reference. An object held
// as a plain value is returned as it is, so reading a variable that holds one sends no command.
std::optional<Descriptor> Interpreter::value(const Expression& expression) {
    std::optional<Operand> operand = evaluate(expression);
    if (!operand) {
        return std::nullopt;
    }
    if (operand->reference) {
        return send(Command::Verb::get, *operand->reference);
    }
    return std::move(operand->value);
}

std::optional<bool> Interpreter::truth(const Expression& expression) {
    std::optional<Descriptor> result = value(expression);
    if (!result) {
        return std::nullopt;
    }
    // Nothing is coerced here: the integer 1 or the text "true" is an error, not a true condition.
    std::optional<bool> boolean = result->booleanValue();
    if (!boolean) {
        fail(error::cannotCoerce,
             QStringLiteral("Can't make %1 into type boolean.").arg(result->description()));
    }
    return boolean;
}

std::optional<Operand> Interpreter::evaluate(const Expression& expression) {
    Nesting nesting(*this);
    // Depth is tested before the step is charged. Expressions recurse through this function, so
    // the two checks together bound both how deep and how long evaluation can go.
    if (!nesting.ok() || !step()) {
        return std::nullopt;
    }
    switch (expression.kind) {
        case Expression::Kind::literal:
            return Operand{std::nullopt, expression.value};
        case Expression::Kind::list:
            return evaluateList(expression);
        case Expression::Kind::variable:
            return evaluateVariable(expression);
        case Expression::Kind::property:
        case Expression::Kind::element:
        case Expression::Kind::every:
            return objectTerm(expression);
        case Expression::Kind::count:
            return evaluateCount(expression);
        case Expression::Kind::exists:
            return evaluateExists(expression);
        case Expression::Kind::get:
            return evaluateGet(expression);
        case Expression::Kind::coercion:
            return evaluateCoercion(expression);
        case Expression::Kind::comparison:
            return evaluateComparison(expression);
        case Expression::Kind::logicalNot:
            return evaluateNot(expression);
        case Expression::Kind::logicalAnd:
            return evaluateAnd(expression);
    }
    return std::nullopt;
}

std::optional<Operand> Interpreter::evaluateList(const Expression& expression) {
    std::vector<Descriptor> items;
    items.reserve(expression.operands.size());
    for (const auto& operand : expression.operands) {
        // Items are fetched from left to right, so the list holds values and not pending
        // references. The first failure stops the rest from being evaluated.
        std::optional<Descriptor> item = value(*operand);
        if (!item) {
            return std::nullopt;
        }
        items.push_back(std::move(*item));
    }
    Descriptor list = Descriptor::list(std::move(items));
    // Items that are each within the limits can exceed them together. Assigning {x, x} to x in a
    // loop takes the weight from 1 to 3, 7 and 15, so the check has to be made on each new list.
    if (!bounded(list)) {
        return std::nullopt;
    }
    return Operand{std::nullopt, std::move(list)};
}

std::optional<Operand> Interpreter::evaluateVariable(const Expression& expression) {
    const auto it = variables_.constFind(expression.name);
    // Looks the name up explicitly so that an undefined variable is an error, while one that holds
    // null is still returned.
    if (it == variables_.cend()) {
        fail(error::undefinedVariable,
             QStringLiteral("The variable %1 is not defined.").arg(expression.name));
        return std::nullopt;
    }
    // An object value goes into the value field and not the reference field, which is what keeps
    // value() from fetching it again.
    return Operand{std::nullopt, it.value()};
}

// `count`: the application counts a reference; a list counts its items, text its characters.
std::optional<Operand> Interpreter::evaluateCount(const Expression& expression) {
    // evaluate() leaves a reference unfetched, so the application can count the objects without
    // first handing them over.
    std::optional<Operand> operand = evaluate(*expression.operands[0]);
    if (!operand) {
        return std::nullopt;
    }
    if (std::optional<ObjectSpecifier> target = reference(*operand)) {
        std::optional<Descriptor> counted = send(Command::Verb::count, *target);
        if (!counted) {
            return std::nullopt;
        }
        // The application's answer is passed on as it came, without a check that it is an integer.
        return Operand{std::nullopt, std::move(*counted)};
    }
    const Descriptor& local = operand->value;
    if (local.kind() == Descriptor::Kind::list) {
        return Operand{std::nullopt, Descriptor::integer(local.count())};
    }
    if (local.kind() == Descriptor::Kind::text) {
        // The kind check above guarantees that stringValue() holds a text here. The size is in
        // UTF-16 code units.
        return Operand{std::nullopt, Descriptor::integer(std::int32_t(local.stringValue()->size()))};
    }
    // Integers, booleans, class names and missing value have nothing to count.
    fail(error::cannotGet, QStringLiteral("Can't get count of %1.").arg(local.description()));
    return std::nullopt;
}

// `exists`: the application answers for a reference; any plain value exists.
std::optional<Operand> Interpreter::evaluateExists(const Expression& expression) {
    // The operand is left unfetched, so an absent object can be answered by the application
    // instead of failing in a get. Errors while building the reference still fail: an undefined
    // variable is an error here, not false.
    std::optional<Operand> operand = evaluate(*expression.operands[0]);
    if (!operand) {
        return std::nullopt;
    }
    if (std::optional<ObjectSpecifier> target = reference(*operand)) {
        std::optional<Descriptor> found = send(Command::Verb::exists, *target);
        if (!found) {
            return std::nullopt;
        }
        return Operand{std::nullopt, std::move(*found)};
    }
    return Operand{std::nullopt, Descriptor::boolean(true)};
}

std::optional<Operand> Interpreter::evaluateGet(const Expression& expression) {
    // Forces the fetch at this point, so an enclosing count works on the fetched list or text
    // instead of asking the application to count.
    std::optional<Descriptor> got = value(*expression.operands[0]);
    if (!got) {
        return std::nullopt;
    }
    return Operand{std::nullopt, std::move(*got)};
}

std::optional<Operand> Interpreter::evaluateCoercion(const Expression& expression) {
    // The operand is fetched first because coerce() works on values, so a reference is converted
    // by what it yields.
    std::optional<Descriptor> operand = value(*expression.operands[0]);
    if (!operand) {
        return std::nullopt;
    }
    std::optional<Descriptor> coerced = coerce(*operand, expression.name);
    if (!coerced) {
        return std::nullopt;
    }
    return Operand{std::nullopt, std::move(*coerced)};
}

std::optional<Operand> Interpreter::evaluateComparison(const Expression& expression) {
    std::optional<Descriptor> left = value(*expression.operands[0]);
    if (!left) {
        return std::nullopt;
    }
    // Evaluated only after the left side has succeeded, so commands go out in source order and a
    // failed left side sends none for the right.
    std::optional<Descriptor> right = value(*expression.operands[1]);
    if (!right) {
        return std::nullopt;
    }
    // Stays empty when the comparison itself failed, which must be kept apart from a comparison
    // that came out false.
    std::optional<bool> outcome;
    switch (expression.comparison) {
        case Comparison::equal:
            outcome = equal(*left, *right);
            break;
        case Comparison::notEqual:
            outcome = equal(*left, *right);
            // Only a real answer is negated; an empty one has to stay empty so that the failure is
            // passed up.
            if (outcome) {
                outcome = !*outcome;
            }
            break;
        case Comparison::lessThan:
            outcome = lessThan(*left, *right);
            break;
    }
    if (!outcome) {
        return std::nullopt;
    }
    return Operand{std::nullopt, Descriptor::boolean(*outcome)};
}

std::optional<Operand> Interpreter::evaluateNot(const Expression& expression) {
    // truth() has already recorded the error if the operand is not a boolean.
    std::optional<bool> operand = truth(*expression.operands[0]);
    if (!operand) {
        return std::nullopt;
    }
    return Operand{std::nullopt, Descriptor::boolean(!*operand)};
}

// `and` leaves its right side unevaluated after a false left side.
std::optional<Operand> Interpreter::evaluateAnd(const Expression& expression) {
    std::optional<bool> left = truth(*expression.operands[0]);
    if (!left) {
        return std::nullopt;
    }
    // Lets a left side such as an exists test guard a right side that would fail. It also means
    // that false and 5 gives false, while true and 5 is an error.
    if (!*left) {
        return Operand{std::nullopt, Descriptor::boolean(false)};
    }
    std::optional<bool> right = truth(*expression.operands[1]);
    if (!right) {
        return std::nullopt;
    }
    // The left side is known to be true here, so the right side alone decides.
    return Operand{std::nullopt, Descriptor::boolean(*right)};
}

// A property, element or every-element term: a reference into the container's
// application, or, for `class of` a plain value, the value's class.
std::optional<Operand> Interpreter::objectTerm(const Expression& expression) {
    // Without a container the path starts at the application of the enclosing tell. Outside any
    // tell that name is empty, which is accepted here and becomes an error only when a command is
    // sent.
    ObjectSpecifier base{target_, {}};
    if (expression.container) {
        std::optional<Operand> container = evaluate(*expression.container);
        if (!container) {
            return std::nullopt;
        }
        if (std::optional<ObjectSpecifier> object = reference(*container)) {
            // The container's own application replaces the tell target, so an object stored in a
            // variable keeps pointing to where it came from. For mode of window 1, the container
            // gives the path {window 1} and the code below adds mode to it.
            base = std::move(*object);
        } else {
            return localProperty(expression, container->value);
        }
    }
    SpecifierStep step;
    step.term = expression.name;
    switch (expression.kind) {
        case Expression::Kind::property:
            step.form = SpecifierStep::Form::property;
            break;
        case Expression::Kind::every:
            step.form = SpecifierStep::Form::every;
            break;
        default: {
            step.form = expression.form;
            // The key is fetched now, after the container, and stored as a value. A later change
            // to a variable used in it does not move the reference. An element expression must
            // have a key, since it is dereferenced without a check.
            std::optional<Descriptor> key = value(*expression.key);
            if (!key) {
                return std::nullopt;
            }
            step.key = std::move(*key);
            break;
        }
    }
    // No command is sent yet; the consumer of the operand decides between get, count, exists and
    // close. The null value beside the reference is only a filler.
    return Operand{base.appending(std::move(step)), Descriptor()};
}

std::optional<Operand> Interpreter::localProperty(const Expression& expression, const Descriptor& container) {
    // The kind is checked too, so an element or every term named class still fails on a plain
    // value.
    if (expression.kind == Expression::Kind::property && expression.name == QLatin1String("class")) {
        return Operand{std::nullopt, Descriptor::typeClass(className(container))};
    }
    QString term = expression.name;
    // Puts back the word that the expression kind stands for, so the message matches the form used
    // in the script.
    if (expression.kind == Expression::Kind::every) {
        term = QStringLiteral("every ") + term;
    }
    // Passing both texts in one arg() call fills them in a single pass, so a %2 inside the first
    // is not taken for a placeholder. For name of {1, 2} the message reads Can't get name of {1,
    // 2}.
    fail(error::cannotGet, QStringLiteral("Can't get %1 of %2.").arg(term, container.description()));
    return std::nullopt;
}

}  // namespace pim::osa
