#pragma once

namespace pim::MediaClock {

// Seconds on a monotonic clock, for animation timing: never jumps with the
// wall clock. Only differences between two readings are meaningful.
double now();

}  // namespace pim::MediaClock
