#pragma once

#include <QPointF>
#include <optional>

namespace pim::Mouse {

// The pointer's current position in screen coordinates (origin at the lower
// left of the first screen, y up), read from the display, not from an event.
QPointF location();

// Pins the answer (tests); std::nullopt returns to the real pointer.
void setLocationOverride(std::optional<QPointF> location);

}  // namespace pim::Mouse
