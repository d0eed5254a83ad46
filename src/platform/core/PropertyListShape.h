#pragma once

#include <QByteArray>

// Checks made before libplist reads a property list: it recurses once per level of
// nesting and copies a binary list's shared objects, so some small inputs would
// overflow the stack or fill memory.
namespace pim {

// Deeper nesting than this is refused rather than recursed into.
constexpr int kMaxPropertyListDepth = 256;

// Whether libplist can read `data` (binary, else XML) within the nesting and size
// bounds; false as well for what it would not read as a property list.
bool propertyListShapeIsBounded(const QByteArray& data);

}  // namespace pim
