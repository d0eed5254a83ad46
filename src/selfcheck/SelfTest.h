#pragma once

#include <QString>
#include <optional>

namespace pim {

// Runs the built-in checks in order against a throw-away defaults suite and
// fake browser bundles in the temporary folder, printing "OK  <name>" per
// passed check. Returns nothing when all pass, else the first failure's
// description (a check's name or an error's own text). Whatever the outcome,
// the fixture folder and then the suite are removed before it returns.
std::optional<QString> selfTest();

}  // namespace pim
