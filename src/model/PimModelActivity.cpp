// Focus minutes per calendar day, from the focus history at every read.
#include <QDate>
#include <QDateTime>
#include <cmath>
#include <limits>

#include "model/PimModel.h"

namespace pim {

namespace {

// The user's calendar as it is at the moment of reading: local dates in the
// current time zone.
QDate localDate(Instant instant) {
    const double ms = std::floor((instant.seconds + kReferenceDateUnixSeconds) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::LocalTime).date();
}

Instant startOf(const QDate& day) {
    return Instant::fromDateTime(day.startOfDay(Qt::LocalTime));
}

// A record is on `day` when its date lies between the start of that day and
// the start of the next, as the calendar puts them.
std::int64_t minutesOn(const std::vector<FocusRecord>& history, const QDate& day, bool* any = nullptr) {
    const QDate next = day.addDays(1);
    const Instant from = startOf(day);
    const Instant to = next.isValid() ? startOf(next) : Instant{std::numeric_limits<double>::infinity()};
    std::int64_t sum = 0;
    bool found = false;
    for (const FocusRecord& record : history) {
        if (record.date >= from && record.date < to) {
            // Stored data may hold any count; saturate rather than overflow.
            if (__builtin_add_overflow(sum, record.minutes, &sum)) {
                sum = record.minutes > 0 ? std::numeric_limits<std::int64_t>::max()
                                         : std::numeric_limits<std::int64_t>::min();
            }
            found = true;
        }
    }
    if (any) {
        *any = found;
    }
    return sum;
}

}  // namespace

std::int64_t PimModel::todayMinutes(Instant now) const {
    return minutesOn(focusHistory_, localDate(now));
}

std::vector<DayTotal> PimModel::dayTotals(Instant now) const {
    const QDate today = localDate(now);
    std::vector<DayTotal> totals;
    totals.reserve(7);
    for (int n = 6; n >= 0; --n) {
        const QDate day = today.addDays(-n);
        if (!day.isValid()) {
            continue;
        }
        totals.push_back(DayTotal{startOf(day), minutesOn(focusHistory_, day)});
    }
    return totals;
}

std::int64_t PimModel::streak(Instant now) const {
    QDate day = localDate(now);
    // An empty today does not break a streak that ended yesterday.
    if (minutesOn(focusHistory_, day) == 0) {
        const QDate yesterday = day.addDays(-1);
        if (yesterday.isValid()) {
            day = yesterday;
        }
    }
    std::int64_t count = 0;
    while (true) {
        bool any = false;
        const std::int64_t minutes = minutesOn(focusHistory_, day, &any);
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
