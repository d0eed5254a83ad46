#pragma once

#include <QString>

namespace pim {

// The reason a self-test run stopped: a failed check's name, or the
// description of the error that ended the run. Thrown only inside the
// self-test; `selfTest()` hands it on as a value.
struct CheckFailure {
    QString description;
};

// Prints "OK  " and the name on standard output when the condition holds;
// otherwise throws a CheckFailure carrying the name.
void check(bool condition, const QString& name);

}  // namespace pim
