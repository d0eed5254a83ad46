/*
 * Reads the steady clock as seconds in a double, fractions included.
 */
#include "platform/MediaClock.h"

#include <chrono>

namespace pim::MediaClock {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace pim::MediaClock
