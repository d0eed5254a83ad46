#include "platform/core/Instant.h"

#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace pim {

Instant Instant::now() {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return Instant{static_cast<double>(micros) / 1e6 - kReferenceDateUnixSeconds};
}

Instant Instant::distantPast() {
    return Instant{-63114076800.0};
}

Instant Instant::fromDateTime(const QDateTime& dateTime) {
    return Instant{static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateUnixSeconds};
}

QDateTime Instant::toDateTime() const {
    // Stored dates can hold any number; keep the conversion to an integer defined
    // (about three million years either way, far past any real date).
    constexpr double kLimitMs = 1e17;
    double ms = std::floor((seconds + kReferenceDateUnixSeconds) * 1000.0);
    ms = std::isnan(ms) ? 0.0 : std::clamp(ms, -kLimitMs, kLimitMs);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), QTimeZone::systemTimeZone());
}

}  // namespace pim
