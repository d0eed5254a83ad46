// Focus minutes per calendar day, from the focus history at every read.
#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/PimModel.h"

namespace pim {

namespace {

// The user's calendar as it is at the moment of reading: dates in the time
// zone the system has now, taken once per read.
QTimeZone currentZone() {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone.isValid() ? zone : QTimeZone::utc();
}

QDate dateOf(Instant instant, const QTimeZone& zone) {
    const double ms = std::floor((instant.seconds + kReferenceDateUnixSeconds) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), zone).date();
}

Instant startOf(const QDate& day, const QTimeZone& zone) {
    return Instant::fromDateTime(day.startOfDay(zone));
}

// A day as the span from its start to the start of the next day.
struct DaySpan {
    Instant from;
    Instant to;
};

DaySpan spanOf(const QDate& day, const QTimeZone& zone) {
    const QDate next = day.addDays(1);
    return {startOf(day, zone),
            next.isValid() ? startOf(next, zone) : Instant{std::numeric_limits<double>::infinity()}};
}

// Stored data may hold any count; saturate rather than overflow.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// The minutes of the records that the calendar puts on `day`.
std::int64_t minutesOn(const std::vector<FocusRecord>& history, const QDate& day, const QTimeZone& zone) {
    const DaySpan span = spanOf(day, zone);
    std::int64_t sum = 0;
    for (const FocusRecord& record : history) {
        if (record.date >= span.from && record.date < span.to) {
            sum = saturatingAdd(sum, record.minutes);
        }
    }
    return sum;
}

}  // namespace

std::int64_t PimModel::todayMinutes(Instant now) const {
    const QTimeZone zone = currentZone();
    return minutesOn(focusHistory_, dateOf(now, zone), zone);
}

std::vector<DayTotal> PimModel::dayTotals(Instant now) const {
    const QTimeZone zone = currentZone();
    const QDate today = dateOf(now, zone);
    std::vector<DayTotal> totals;
    totals.reserve(7);
    for (int n = 6; n >= 0; --n) {
        const QDate day = today.addDays(-n);
        if (!day.isValid()) {
            continue;
        }
        totals.push_back(DayTotal{startOf(day, zone), minutesOn(focusHistory_, day, zone)});
    }
    return totals;
}

std::int64_t PimModel::streak(Instant now) const {
    // A streak may reach back over years of history, so rather than filtering
    // the whole list once per day, the dates are sorted once per read and each
    // day's records are found by their day's bounds.
    std::vector<std::pair<Instant, std::int64_t>> sorted;
    sorted.reserve(focusHistory_.size());
    for (const FocusRecord& record : focusHistory_) {
        sorted.emplace_back(record.date, record.minutes);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const QTimeZone zone = currentZone();
    // Sum of the day's minutes; `any` tells whether the day has records at all.
    const auto dayMinutes = [&](const QDate& day, bool& any) {
        const DaySpan span = spanOf(day, zone);
        const auto byDate = [](const auto& entry, Instant instant) { return entry.first < instant; };
        const auto first = std::lower_bound(sorted.begin(), sorted.end(), span.from, byDate);
        const auto last = std::lower_bound(first, sorted.end(), span.to, byDate);
        std::int64_t sum = 0;
        for (auto it = first; it != last; ++it) {
            sum = saturatingAdd(sum, it->second);
        }
        any = first != last;
        return sum;
    };

    QDate day = dateOf(now, zone);
    bool any = false;
    // An empty today does not break a streak that ended yesterday.
    if (dayMinutes(day, any) == 0) {
        const QDate yesterday = day.addDays(-1);
        if (yesterday.isValid()) {
            day = yesterday;
        }
    }
    std::int64_t count = 0;
    while (true) {
        const std::int64_t minutes = dayMinutes(day, any);
        if (!any || minutes < 1) {
            break;
        }
        const QDate before = day.addDays(-1);
        if (!before.isValid()) {
            break;
        }
        ++count;
        day = before;
    }
    return count;
}

}  // namespace pim
