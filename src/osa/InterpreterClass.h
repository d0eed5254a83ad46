#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "osa/Descriptor.h"
#include "osa/Interpreter.h"
#include "osa/ScriptError.h"
#include "osa/ScriptableApplication.h"
#include "osa/Syntax.h"

namespace pim::osa {

// The interpreter behind runHandler(), one class over three files: Interpreter.cpp runs
// the handler's statements and sends commands; InterpreterExpressions.cpp evaluates
// expressions; InterpreterValues.cpp coerces and compares values.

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
                                              const std::vector<Descriptor>& arguments);

  private:
    enum class Flow { next, returned, failed };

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

    // Errors and bounds: the first error is the one reported.
    bool fail(int number, const QString& message);
    bool step(qsizetype characters = 0);
    bool bounded(const Descriptor& value);

    // Statements, and the commands they send.
    Flow execute(const Block& block);
    Flow execute(const Statement& statement);
    Flow executeTell(const Statement& statement);
    Flow executeTimeout(const Statement& statement);
    Flow executeConsidering(const Statement& statement);
    Flow executeConditional(const Statement& statement);
    Flow executeAssignment(const Statement& statement);
    Flow executeReturn(const Statement& statement);
    Flow executeRepetition(const Statement& statement);
    Flow executeClose(const Statement& statement);
    static std::optional<ObjectSpecifier> reference(const Operand& operand);
    std::optional<Descriptor> send(Command::Verb verb, const ObjectSpecifier& target);

    // Expressions.
    std::optional<Descriptor> value(const Expression& expression);
    std::optional<bool> truth(const Expression& expression);
    std::optional<Operand> evaluate(const Expression& expression);
    std::optional<Operand> evaluateList(const Expression& expression);
    std::optional<Operand> evaluateVariable(const Expression& expression);
    std::optional<Operand> evaluateCount(const Expression& expression);
    std::optional<Operand> evaluateExists(const Expression& expression);
    std::optional<Operand> evaluateGet(const Expression& expression);
    std::optional<Operand> evaluateCoercion(const Expression& expression);
    std::optional<Operand> evaluateComparison(const Expression& expression);
    std::optional<Operand> evaluateNot(const Expression& expression);
    std::optional<Operand> evaluateAnd(const Expression& expression);
    std::optional<Operand> objectTerm(const Expression& expression);
    std::optional<Operand> localProperty(const Expression& expression, const Descriptor& container);

    // Values: coercion and comparison.
    static QString className(const Descriptor& value);
    std::optional<Descriptor> coerce(const Descriptor& value, const QString& type);
    std::optional<Descriptor> convert(const Descriptor& value, const QString& type);
    std::optional<Descriptor> convertToText(const Descriptor& value);
    std::optional<Descriptor> joinAsText(const Descriptor& list);
    std::optional<Descriptor> convertToInteger(const Descriptor& value);
    std::optional<Descriptor> convertToBoolean(const Descriptor& value);
    std::optional<Descriptor> refuse(const Descriptor& value, const QString& type);
    Qt::CaseSensitivity caseSensitivity() const;
    std::optional<bool> equal(const Descriptor& left, const Descriptor& right);
    std::optional<bool> lessThan(const Descriptor& left, const Descriptor& right);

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

}  // namespace pim::osa
