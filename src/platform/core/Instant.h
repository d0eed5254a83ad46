#pragma once

#include <QDateTime>
#include <compare>

namespace pim {

// A moment in time as seconds since 2001-01-01 00:00:00 UTC, the same number
// the stored JSON forms hold, so a value written and read back compares equal.
struct Instant {
    double seconds = 0;  // since the reference date

    static Instant now();
    // The far past used as "never" (the year 1 in the Julian reckoning).
    static Instant distantPast();
    static Instant fromDateTime(const QDateTime& dateTime);

    QDateTime toDateTime() const;
    Instant adding(double interval) const { return Instant{seconds + interval}; }
    // Seconds from `other` to this instant (positive when this is later).
    double since(Instant other) const { return seconds - other.seconds; }

    auto operator<=>(const Instant&) const = default;
};

// Seconds between the Unix epoch and the reference date.
inline constexpr double kReferenceDateUnixSeconds = 978307200.0;

}  // namespace pim
