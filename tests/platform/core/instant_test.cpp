/*
 * Checks that Instant counts seconds from the start of 2001 in UTC and converts to and from
 * QDateTime, including values far beyond what a date can hold.
 */
#include <gtest/gtest.h>

#include "platform/core/Instant.h"

#include <QTimeZone>
#include <limits>

using pim::Instant;

TEST(Instant, ReferenceDateAndDateTimeRoundTrip) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(Instant::fromDateTime(reference).seconds, 0.0);
    // One day and half a second: the fraction survives because QDateTime keeps milliseconds.
    const Instant later{86400.5};
    EXPECT_EQ(Instant::fromDateTime(later.toDateTime()), later);
    EXPECT_LT(Instant::distantPast(), Instant{0});
    EXPECT_GT(Instant::now(), Instant{700000000});  // well after 2023
}

TEST(Instant, OutOfRangeDatesConvertWithoutOverflow) {
    // Turning such doubles, or NaN, straight into an integer is undefined in C++, so the
    // conversion has to limit them first.
    for (double seconds :
         {1e300, -1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        const QDateTime dateTime = Instant{seconds}.toDateTime();
        EXPECT_TRUE(dateTime.isValid()) << seconds;
    }
    EXPECT_GT(Instant{1e300}.toDateTime(), Instant{0}.toDateTime());
    EXPECT_LT(Instant{-1e300}.toDateTime(), Instant{0}.toDateTime());
}
