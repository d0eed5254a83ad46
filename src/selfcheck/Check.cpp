#include "selfcheck/Check.h"

#include <cstdio>

namespace pim {

void check(bool condition, const QString& name) {
    if (!condition) {
        throw CheckFailure{name};
    }
    const QByteArray line = "OK  " + name.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    // Flushed per line so that a later failure never hides what already passed.
    std::fflush(stdout);
}

}  // namespace pim
