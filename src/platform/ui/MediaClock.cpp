/*
 * Answers the time in seconds from the steady clock, or a fixed value once one is forced. The
 * forced value is a single atomic in which NaN means none, so forcing NaN also restores the clock.
 */
#include "platform/ui/MediaClock.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace pim::MediaClock {

namespace {
// NaN while the real clock answers.
std::atomic<double> forced{std::nan("")};
}  // namespace

double now() {
    const double value = forced.load(std::memory_order_relaxed);
    if (!std::isnan(value)) {
        return value;
    }
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void setNowOverride(std::optional<double> seconds) {
    forced.store(seconds ? *seconds : std::nan(""), std::memory_order_relaxed);
}

}  // namespace pim::MediaClock
