#pragma once

#include <optional>

namespace pim::MediaClock {

// Seconds on a monotonic clock, for animation timing: never jumps with the
// wall clock. Only differences between two readings are meaningful.
double now();

// Makes now() answer `seconds` (tests, renders that must repeat exactly);
// std::nullopt returns to the real clock.
void setNowOverride(std::optional<double> seconds);

}  // namespace pim::MediaClock
