// The interpreter's values: coercion between the classes (`as text` and the implicit
// ones) and the comparisons of `is`.
#include "osa/InterpreterClass.h"

namespace pim::osa {

// Kinds not listed, missing value and type classes among them, share the answer "class".
QString Interpreter::className(const Descriptor& value) {
    switch (value.kind()) {
        case Descriptor::Kind::text:
            return QStringLiteral("text");
        case Descriptor::Kind::integer:
            return QStringLiteral("integer");
        case Descriptor::Kind::boolean:
            return QStringLiteral("boolean");
        case Descriptor::Kind::list:
            return QStringLiteral("list");
        case Descriptor::Kind::object:
            return QStringLiteral("reference");
        default:
            return QStringLiteral("class");
    }
}

// The conversion itself is in convert(); this adds the size check on its result. The joining of
// lists and the unwrapping of a one-item list come back through here, so intermediate values are
// checked as well as the final one.
std::optional<Descriptor> Interpreter::coerce(const Descriptor& value, const QString& type) {
    std::optional<Descriptor> result = convert(value, type);
    if (result && !bounded(*result)) {
        return std::nullopt;
    }
    return result;
}

// Takes a step before it looks at the type, so converting a long or nested list uses up steps item
// by item. Type names are matched exactly and in lower case, which is how the parser stores them.
// A name outside the four handled here is refused.
std::optional<Descriptor> Interpreter::convert(const Descriptor& value, const QString& type) {
    if (!step()) {
        return std::nullopt;
    }
    if (type == QLatin1String("text")) {
        return convertToText(value);
    }
    if (type == QLatin1String("integer")) {
        return convertToInteger(value);
    }
    if (type == QLatin1String("list")) {
        // A list passes through unchanged and another value is wrapped, so `5 as list` gives {5}.
        return value.kind() == Descriptor::Kind::list ? value : Descriptor::list({value});
    }
    if (type == QLatin1String("boolean")) {
        return convertToBoolean(value);
    }
    return refuse(value, type);
}

std::optional<Descriptor> Interpreter::convertToText(const Descriptor& value) {
    switch (value.kind()) {
        case Descriptor::Kind::text:
            return value;
        case Descriptor::Kind::integer:
            // Relies on an integer having a string value, since the result is dereferenced without
            // a test.
            return Descriptor::text(*value.stringValue());
        case Descriptor::Kind::boolean:
            return Descriptor::text(value.description());
        case Descriptor::Kind::missingValue:
        case Descriptor::Kind::typeClass:
            return Descriptor::text(value.description());
        case Descriptor::Kind::list:
            return joinAsText(value);
        default:
            return refuse(value, QStringLiteral("text"));
    }
}

// Items run together, as with empty text item delimiters.
std::optional<Descriptor> Interpreter::joinAsText(const Descriptor& list) {
    // Items go back through coerce(), so inner lists are flattened: {1, {"a", 2}} becomes "1a2".
    // An empty list gives empty text, and one item that can't be text fails the whole join.
    QString joined;
    for (const Descriptor& item : list.items()) {
        std::optional<Descriptor> part = coerce(item, QStringLiteral("text"));
        if (!part) {
            return std::nullopt;
        }
        const QString piece = *part->stringValue();
        // Charges the characters about to be copied, on top of the step the item's conversion
        // took.
        if (!step(piece.size())) {
            return std::nullopt;
        }
        // Tested before appending, so the joined text does not grow past the limit. With a limit
        // of 10 and 7 characters joined, a piece of 3 still fits and a piece of 4 fails.
        if (joined.size() + piece.size() > limits_.maxValueSize) {
            fail(error::limitExceeded, QStringLiteral("The value is too large."));
            return std::nullopt;
        }
        joined += piece;
    }
    return Descriptor::text(joined);
}

std::optional<Descriptor> Interpreter::convertToInteger(const Descriptor& value) {
    switch (value.kind()) {
        case Descriptor::Kind::integer:
            return value;
        case Descriptor::Kind::text:
        case Descriptor::Kind::boolean: {
            // int32Value() decides which texts count as numbers; when it has no answer, the script
            // gets a coercion error.
            std::optional<std::int32_t> number = value.int32Value();
            return number ? std::optional(Descriptor::integer(*number))
                          : refuse(value, QStringLiteral("integer"));
        }
        case Descriptor::Kind::list:
            // A one-item list stands for its item, and the recursion unwraps further: {{7}} gives
            // 7. Empty and longer lists are refused. Note that at() counts from 1, unlike items().
            return value.count() == 1 ? coerce(*value.at(1), QStringLiteral("integer"))
                                      : refuse(value, QStringLiteral("integer"));
        default:
            return refuse(value, QStringLiteral("integer"));
    }
}

// Text must be exactly "true" or "false" in some mix of letter case, whatever `considering case`
// says. Surrounding blanks are not trimmed, so " true" is refused. Of the integers, 0 and 1
// convert and 2 does not.
std::optional<Descriptor> Interpreter::convertToBoolean(const Descriptor& value) {
    if (value.kind() == Descriptor::Kind::boolean) {
        return value;
    }
    if (value.kind() == Descriptor::Kind::text) {
        if (value.stringValue()->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return Descriptor::boolean(true);
        }
        if (value.stringValue()->compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            return Descriptor::boolean(false);
        }
    }
    if (value.kind() == Descriptor::Kind::integer && (*value.int32Value() == 0 || *value.int32Value() == 1)) {
        return Descriptor::boolean(*value.int32Value() == 1);
    }
    return refuse(value, QStringLiteral("boolean"));
}

// Records the error and answers nothing, so a conversion can return the call directly. Both
// markers are filled by a single arg() call; with two chained calls, a "%2" inside the value's
// description would be taken for the second marker.
std::optional<Descriptor> Interpreter::refuse(const Descriptor& value, const QString& type) {
    fail(error::cannotCoerce, QStringLiteral("Can't make %1 into type %2.").arg(value.description(), type));
    return std::nullopt;
}

Qt::CaseSensitivity Interpreter::caseSensitivity() const {
    return considerCase_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// `is`: values of different kinds are never equal; text ignores letter case unless
// inside `considering case`.
// Each item compared is a step, so comparing large values cannot run unbounded.
std::optional<bool> Interpreter::equal(const Descriptor& left, const Descriptor& right) {
    // An empty answer means that the comparison was stopped, which callers must keep apart from
    // false, meaning unequal.
    if (!step()) {
        return std::nullopt;
    }
    // No coercion here: `1 is "1"` is false and not an error.
    if (left.kind() != right.kind()) {
        return false;
    }
    if (left.kind() == Descriptor::Kind::text) {
        const QString a = *left.stringValue();
        if (!step(a.size())) {
            return std::nullopt;
        }
        return a.compare(*right.stringValue(), caseSensitivity()) == 0;
    }
    if (left.kind() == Descriptor::Kind::list) {
        // Different lengths settle the answer before an item is looked at.
        if (left.count() != right.count()) {
            return false;
        }
        for (int i = 0; i < left.count(); ++i) {
            // The first item that differs or stops the comparison ends the loop, and `same`
            // carries either outcome up unchanged.
            std::optional<bool> same = equal(left.items()[size_t(i)], right.items()[size_t(i)]);
            if (!same || !*same) {
                return same;
            }
        }
        return true;
    }
    return left == right;
}

// `is less than`: the right side is made into the left side's kind, number or text.
std::optional<bool> Interpreter::lessThan(const Descriptor& left, const Descriptor& right) {
    // The left side picks the ordering, so swapping sides can change the result: 2 is less than
    // "10" as numbers, but "2" is not less than 10, because as text "2" sorts after "1".
    if (left.kind() == Descriptor::Kind::integer) {
        std::optional<Descriptor> number = coerce(right, QStringLiteral("integer"));
        if (!number) {
            return std::nullopt;
        }
        return *left.int32Value() < *number->int32Value();
    }
    if (left.kind() == Descriptor::Kind::text) {
        std::optional<Descriptor> text = coerce(right, QStringLiteral("text"));
        if (!text) {
            return std::nullopt;
        }
        // The conversion above has not charged for the left text, so its length is charged here
        // before comparing.
        if (!step(left.stringValue()->size())) {
            return std::nullopt;
        }
        return left.stringValue()->compare(*text->stringValue(), caseSensitivity()) < 0;
    }
    // Other kinds on the left, such as lists and booleans, have no order and end in an error.
    fail(error::cannotCoerce, QStringLiteral("Can't compare %1.").arg(left.description()));
    return std::nullopt;
}

}  // namespace pim::osa
