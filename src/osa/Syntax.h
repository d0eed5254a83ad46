#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "osa/Descriptor.h"

namespace pim::osa {

// The parsed form of a script. Names of variables, handlers and terms are in lower case:
// the language ignores letter case in them.

enum class Comparison { equal, notEqual, lessThan };

struct Expression {
    enum class Kind {
        literal,     // value
        list,        // operands: the items
        variable,    // name
        property,    // name: the property term; container optional
        element,     // name: the element class; form index or id; key; container optional
        every,       // name: the element class; container optional
        count,       // operands[0]
        exists,      // operands[0]
        get,         // operands[0]
        coercion,    // operands[0] as the class in name
        comparison,  // operands[0] and [1]
        logicalNot,  // operands[0]
        logicalAnd,  // operands[0] and [1]
    };

    Kind kind = Kind::literal;
    int line = 0;
    QString name;
    Descriptor value;
    SpecifierStep::Form form = SpecifierStep::Form::index;
    Comparison comparison = Comparison::equal;
    std::unique_ptr<Expression> key;
    std::unique_ptr<Expression> container;
    std::vector<std::unique_ptr<Expression>> operands;
};

struct Statement {
    enum class Kind {
        tell,         // name: the application's bundle identifier; body
        timeout,      // expression: seconds; body
        considering,  // considering case; body
        conditional,  // expression: condition; body
        assignment,   // name: variable; expression
        returning,    // expression optional
        repetition,   // name: loop variable; expression: the list; body
        close,        // expression: what to close
    };

    Kind kind = Kind::returning;
    int line = 0;
    QString name;
    std::unique_ptr<Expression> expression;
    std::vector<std::unique_ptr<Statement>> body;
};

using Block = std::vector<std::unique_ptr<Statement>>;

struct Handler {
    QString name;
    std::vector<QString> parameters;
    Block body;
};

struct Program {
    std::vector<Handler> handlers;

    const Handler* find(const QString& name) const {
        const QString wanted = name.toLower();
        for (const Handler& handler : handlers) {
            if (handler.name == wanted) {
                return &handler;
            }
        }
        return nullptr;
    }
};

}  // namespace pim::osa
