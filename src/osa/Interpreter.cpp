#include "osa/Interpreter.h"

#include <QHash>
#include <QStringList>
#include <chrono>
#include <optional>

#include "osa/ScriptableApplication.h"

namespace pim::osa {

namespace {

// An expression's result before it is needed as a value: an object reference that has
// not been asked for yet stays a reference, so `exists`, `count`, `close` and `of` can
// use it as such.
struct Operand {
    std::optional<ObjectSpecifier> reference;
    Descriptor value;
};

class Interpreter {
  public:
    explicit Interpreter(const InterpreterLimits& limits)
        : limits_(limits), timeout_(limits.defaultTimeout) {}

    std::variant<Descriptor, ScriptError> run(const Handler& handler,
                                              const std::vector<Descriptor>& arguments) {
        if (arguments.size() != handler.parameters.size()) {
            return ScriptError{error::wrongParameters,
                               QStringLiteral("The “%1” handler takes %2 parameters but was given %3.")
                                   .arg(handler.name)
                                   .arg(handler.parameters.size())
                                   .arg(arguments.size())};
        }
        for (size_t i = 0; i < arguments.size(); ++i) {
            variables_[handler.parameters[i]] = arguments[i];
        }
        if (execute(handler.body) == Flow::failed) {
            return error_.value_or(ScriptError{error::notUnderstood, QStringLiteral("The script failed.")});
        }
        return result_;
    }

  private:
    enum class Flow { next, returned, failed };

    bool fail(int number, const QString& message) {
        if (!error_) {
            error_ = ScriptError{number, message};
        }
        return false;
    }
    // One step, and one more for every so many characters a text operation goes through.
    bool step(qsizetype characters = 0) {
        constexpr qsizetype kCharactersPerStep = 1024;
        steps_ += 1 + characters / kCharactersPerStep;
        if (steps_ > limits_.maxSteps) {
            return fail(error::limitExceeded, QStringLiteral("The script ran too many steps."));
        }
        return true;
    }

    // Counts one level of evaluation for as long as it lives. The parser bounds the
    // nesting of what it builds; this holds for any handler it is given.
    class Nesting {
      public:
        explicit Nesting(Interpreter& interpreter) : interpreter_(interpreter) { ++interpreter_.depth_; }
        ~Nesting() { --interpreter_.depth_; }
        bool ok() {
            // Blocks and expressions each add a level of evaluation per level of source nesting.
            if (interpreter_.depth_ <= 2 * interpreter_.limits_.maxNesting) {
                return true;
            }
            return interpreter_.fail(error::limitExceeded,
                                     QStringLiteral("The script is nested too deeply."));
        }

      private:
        Interpreter& interpreter_;
    };

    // A value the script made stays within the nesting and size bounds.
    bool bounded(const Descriptor& value) {
        if (value.depth() > limits_.maxNesting) {
            return fail(error::limitExceeded, QStringLiteral("The value is nested too deeply."));
        }
        if (value.weight() > std::size_t(limits_.maxValueSize)) {
            return fail(error::limitExceeded, QStringLiteral("The value is too large."));
        }
        return true;
    }

    Flow execute(const Block& block) {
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

    Flow execute(const Statement& statement) {
        if (!step()) {
            return Flow::failed;
        }
        switch (statement.kind) {
            case Statement::Kind::tell: {
                const QString outer = target_;
                target_ = statement.name;
                const std::shared_ptr<ScriptableApplication> told =
                    ApplicationRegistry::shared().find(statement.name);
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
            case Statement::Kind::timeout: {
                std::optional<Descriptor> seconds = value(*statement.expression);
                if (!seconds) {
                    return Flow::failed;
                }
                std::optional<Descriptor> whole = coerce(*seconds, QStringLiteral("integer"));
                if (!whole) {
                    return Flow::failed;
                }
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
            case Statement::Kind::considering: {
                const bool outer = considerCase_;
                considerCase_ = true;
                const Flow flow = execute(statement.body);
                considerCase_ = outer;
                return flow;
            }
            case Statement::Kind::conditional: {
                std::optional<bool> condition = truth(*statement.expression);
                if (!condition) {
                    return Flow::failed;
                }
                return *condition ? execute(statement.body) : Flow::next;
            }
            case Statement::Kind::assignment: {
                std::optional<Descriptor> assigned = value(*statement.expression);
                if (!assigned) {
                    return Flow::failed;
                }
                variables_[statement.name] = std::move(*assigned);
                return Flow::next;
            }
            case Statement::Kind::returning: {
                if (statement.expression) {
                    std::optional<Descriptor> returned = value(*statement.expression);
                    if (!returned) {
                        return Flow::failed;
                    }
                    result_ = std::move(*returned);
                }
                return Flow::returned;
            }
            case Statement::Kind::repetition: {
                std::optional<Descriptor> list = value(*statement.expression);
                if (!list) {
                    return Flow::failed;
                }
                if (list->kind() != Descriptor::Kind::list) {
                    fail(error::cannotCoerce,
                         QStringLiteral("Can't make %1 into type list.").arg(list->description()));
                    return Flow::failed;
                }
                for (const Descriptor& item : list->items()) {
                    variables_[statement.name] = item;
                    const Flow flow = execute(statement.body);
                    if (flow != Flow::next) {
                        return flow;
                    }
                }
                return Flow::next;
            }
            case Statement::Kind::close: {
                std::optional<Operand> operand = evaluate(*statement.expression);
                if (!operand) {
                    return Flow::failed;
                }
                std::optional<ObjectSpecifier> target = reference(*operand);
                if (!target) {
                    fail(error::notUnderstood,
                         QStringLiteral("Can't close %1.").arg(operand->value.description()));
                    return Flow::failed;
                }
                return send(Command::Verb::close, *target) ? Flow::next : Flow::failed;
            }
        }
        return Flow::failed;
    }

    static std::optional<ObjectSpecifier> reference(const Operand& operand) {
        if (operand.reference) {
            return operand.reference;
        }
        if (const ObjectSpecifier* object = operand.value.objectSpecifier()) {
            return *object;
        }
        return std::nullopt;
    }

    // Sends one command to the application that owns the object, bounded by the time-out.
    std::optional<Descriptor> send(Command::Verb verb, const ObjectSpecifier& target) {
        if (!step()) {
            return std::nullopt;
        }
        Command command{verb, target};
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
        const auto started = std::chrono::steady_clock::now();
        Answer answer = application->handle(command, timeout_);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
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

    std::optional<Descriptor> value(const Expression& expression) {
        std::optional<Operand> operand = evaluate(expression);
        if (!operand) {
            return std::nullopt;
        }
        if (operand->reference) {
            return send(Command::Verb::get, *operand->reference);
        }
        return std::move(operand->value);
    }

    std::optional<bool> truth(const Expression& expression) {
        std::optional<Descriptor> result = value(expression);
        if (!result) {
            return std::nullopt;
        }
        std::optional<bool> boolean = result->booleanValue();
        if (!boolean) {
            fail(error::cannotCoerce,
                 QStringLiteral("Can't make %1 into type boolean.").arg(result->description()));
        }
        return boolean;
    }

    std::optional<Operand> evaluate(const Expression& expression) {
        Nesting nesting(*this);
        if (!nesting.ok() || !step()) {
            return std::nullopt;
        }
        switch (expression.kind) {
            case Expression::Kind::literal:
                return Operand{std::nullopt, expression.value};
            case Expression::Kind::list: {
                std::vector<Descriptor> items;
                items.reserve(expression.operands.size());
                for (const auto& operand : expression.operands) {
                    std::optional<Descriptor> item = value(*operand);
                    if (!item) {
                        return std::nullopt;
                    }
                    items.push_back(std::move(*item));
                }
                Descriptor list = Descriptor::list(std::move(items));
                if (!bounded(list)) {
                    return std::nullopt;
                }
                return Operand{std::nullopt, std::move(list)};
            }
            case Expression::Kind::variable: {
                const auto it = variables_.constFind(expression.name);
                if (it == variables_.cend()) {
                    fail(error::undefinedVariable,
                         QStringLiteral("The variable %1 is not defined.").arg(expression.name));
                    return std::nullopt;
                }
                return Operand{std::nullopt, it.value()};
            }
            case Expression::Kind::property:
            case Expression::Kind::element:
            case Expression::Kind::every:
                return objectTerm(expression);
            case Expression::Kind::count: {
                std::optional<Operand> operand = evaluate(*expression.operands[0]);
                if (!operand) {
                    return std::nullopt;
                }
                if (std::optional<ObjectSpecifier> target = reference(*operand)) {
                    std::optional<Descriptor> counted = send(Command::Verb::count, *target);
                    if (!counted) {
                        return std::nullopt;
                    }
                    return Operand{std::nullopt, std::move(*counted)};
                }
                const Descriptor& local = operand->value;
                if (local.kind() == Descriptor::Kind::list) {
                    return Operand{std::nullopt, Descriptor::integer(local.count())};
                }
                if (local.kind() == Descriptor::Kind::text) {
                    return Operand{std::nullopt,
                                   Descriptor::integer(std::int32_t(local.stringValue()->size()))};
                }
                fail(error::cannotGet, QStringLiteral("Can't get count of %1.").arg(local.description()));
                return std::nullopt;
            }
            case Expression::Kind::exists: {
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
            case Expression::Kind::get: {
                std::optional<Descriptor> got = value(*expression.operands[0]);
                if (!got) {
                    return std::nullopt;
                }
                return Operand{std::nullopt, std::move(*got)};
            }
            case Expression::Kind::coercion: {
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
            case Expression::Kind::comparison: {
                std::optional<Descriptor> left = value(*expression.operands[0]);
                if (!left) {
                    return std::nullopt;
                }
                std::optional<Descriptor> right = value(*expression.operands[1]);
                if (!right) {
                    return std::nullopt;
                }
                std::optional<bool> outcome;
                switch (expression.comparison) {
                    case Comparison::equal:
                        outcome = equal(*left, *right);
                        break;
                    case Comparison::notEqual:
                        outcome = equal(*left, *right);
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
            case Expression::Kind::logicalNot: {
                std::optional<bool> operand = truth(*expression.operands[0]);
                if (!operand) {
                    return std::nullopt;
                }
                return Operand{std::nullopt, Descriptor::boolean(!*operand)};
            }
            case Expression::Kind::logicalAnd: {
                std::optional<bool> left = truth(*expression.operands[0]);
                if (!left) {
                    return std::nullopt;
                }
                if (!*left) {
                    return Operand{std::nullopt, Descriptor::boolean(false)};
                }
                std::optional<bool> right = truth(*expression.operands[1]);
                if (!right) {
                    return std::nullopt;
                }
                return Operand{std::nullopt, Descriptor::boolean(*right)};
            }
        }
        return std::nullopt;
    }

    // A property, element or every-element term: a reference into the container's
    // application, or, for `class of` a plain value, the value's class.
    std::optional<Operand> objectTerm(const Expression& expression) {
        ObjectSpecifier base{target_, {}};
        if (expression.container) {
            std::optional<Operand> container = evaluate(*expression.container);
            if (!container) {
                return std::nullopt;
            }
            if (std::optional<ObjectSpecifier> object = reference(*container)) {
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
                std::optional<Descriptor> key = value(*expression.key);
                if (!key) {
                    return std::nullopt;
                }
                step.key = std::move(*key);
                break;
            }
        }
        return Operand{base.appending(std::move(step)), Descriptor()};
    }

    std::optional<Operand> localProperty(const Expression& expression, const Descriptor& container) {
        if (expression.kind == Expression::Kind::property && expression.name == QLatin1String("class")) {
            return Operand{std::nullopt, Descriptor::typeClass(className(container))};
        }
        QString term = expression.name;
        if (expression.kind == Expression::Kind::every) {
            term = QStringLiteral("every ") + term;
        }
        fail(error::cannotGet, QStringLiteral("Can't get %1 of %2.").arg(term, container.description()));
        return std::nullopt;
    }

    static QString className(const Descriptor& value) {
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

    std::optional<Descriptor> coerce(const Descriptor& value, const QString& type) {
        std::optional<Descriptor> result = convert(value, type);
        if (result && !bounded(*result)) {
            return std::nullopt;
        }
        return result;
    }

    std::optional<Descriptor> convert(const Descriptor& value, const QString& type) {
        if (!step()) {
            return std::nullopt;
        }
        auto refuse = [&]() -> std::optional<Descriptor> {
            fail(error::cannotCoerce,
                 QStringLiteral("Can't make %1 into type %2.").arg(value.description(), type));
            return std::nullopt;
        };
        if (type == QLatin1String("text")) {
            switch (value.kind()) {
                case Descriptor::Kind::text:
                    return value;
                case Descriptor::Kind::integer:
                    return Descriptor::text(*value.stringValue());
                case Descriptor::Kind::boolean:
                    return Descriptor::text(value.description());
                case Descriptor::Kind::missingValue:
                case Descriptor::Kind::typeClass:
                    return Descriptor::text(value.description());
                case Descriptor::Kind::list: {
                    // Items run together, as with empty text item delimiters.
                    QString joined;
                    for (const Descriptor& item : value.items()) {
                        std::optional<Descriptor> part = coerce(item, type);
                        if (!part) {
                            return std::nullopt;
                        }
                        const QString piece = *part->stringValue();
                        if (!step(piece.size())) {
                            return std::nullopt;
                        }
                        if (joined.size() + piece.size() > limits_.maxValueSize) {
                            fail(error::limitExceeded, QStringLiteral("The value is too large."));
                            return std::nullopt;
                        }
                        joined += piece;
                    }
                    return Descriptor::text(joined);
                }
                default:
                    return refuse();
            }
        }
        if (type == QLatin1String("integer")) {
            switch (value.kind()) {
                case Descriptor::Kind::integer:
                    return value;
                case Descriptor::Kind::text:
                case Descriptor::Kind::boolean: {
                    std::optional<std::int32_t> number = value.int32Value();
                    return number ? std::optional(Descriptor::integer(*number)) : refuse();
                }
                case Descriptor::Kind::list:
                    return value.count() == 1 ? coerce(*value.at(1), type) : refuse();
                default:
                    return refuse();
            }
        }
        if (type == QLatin1String("list")) {
            return value.kind() == Descriptor::Kind::list ? value : Descriptor::list({value});
        }
        if (type == QLatin1String("boolean")) {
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
            if (value.kind() == Descriptor::Kind::integer &&
                (*value.int32Value() == 0 || *value.int32Value() == 1)) {
                return Descriptor::boolean(*value.int32Value() == 1);
            }
            return refuse();
        }
        return refuse();
    }

    Qt::CaseSensitivity caseSensitivity() const {
        return considerCase_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
    }

    // `is`: values of different kinds are never equal; text ignores letter case unless
    // inside `considering case`.
    // Each item compared is a step, so comparing large values cannot run unbounded.
    std::optional<bool> equal(const Descriptor& left, const Descriptor& right) {
        if (!step()) {
            return std::nullopt;
        }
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
            if (left.count() != right.count()) {
                return false;
            }
            for (int i = 0; i < left.count(); ++i) {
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
    std::optional<bool> lessThan(const Descriptor& left, const Descriptor& right) {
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
            if (!step(left.stringValue()->size())) {
                return std::nullopt;
            }
            return left.stringValue()->compare(*text->stringValue(), caseSensitivity()) < 0;
        }
        fail(error::cannotCoerce, QStringLiteral("Can't compare %1.").arg(left.description()));
        return std::nullopt;
    }

    InterpreterLimits limits_;
    QHash<QString, Descriptor> variables_;
    QString target_;
    double timeout_;
    bool considerCase_ = false;
    qsizetype steps_ = 0;
    int depth_ = 0;
    Descriptor result_;
    std::optional<ScriptError> error_;
};

}  // namespace

std::variant<Descriptor, ScriptError> runHandler(const Handler& handler,
                                                 const std::vector<Descriptor>& arguments,
                                                 const InterpreterLimits& limits) {
    Interpreter interpreter(limits);
    return interpreter.run(handler, arguments);
}

}  // namespace pim::osa
