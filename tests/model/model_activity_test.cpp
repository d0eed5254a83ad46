/*
 * Tests the figures PimModel derives from the focus history: today's minutes, the totals of the
 * last seven days and the streak of consecutive days. All of them group records by local calendar
 * day, so the fixture fixes the time zone before it computes a date. Each test adds records, opens
 * a model over them with store, and passes in the current instant. Records added after store do
 * not reach that model.
 */
#include <QDateTime>
#include <ctime>

#include "ModelFixture.h"

namespace pim {
namespace {

// Runs a test in a chosen time zone and puts the old one back.
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        set(zone);
    }
    // An unset TZ and an empty one both read back as an empty value but do not mean the same, so
    // the flag decides whether to restore or to unset.
    ~ZoneGuard() {
        if (had_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    // The C library may keep using the zone it read earlier, so tzset has to follow the change.
    // Tests call this directly to switch zones midway, and the fixture's guard still restores the
    // original at the end.
    static void set(const char* zone) {
        qputenv("TZ", zone);
        tzset();
    }

  private:
    bool had_;
    QByteArray old_;
};

// The fields are read in the zone in force at the moment of the call, so the same arguments give
// another instant after ZoneGuard::set.
Instant local(int year, int month, int day, int hour, int minute = 0) {
    return Instant::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime));
}

// A local time on the day `n` days before 14 March 2024.
Instant daysAgo(int n, int hour) {
    return Instant::fromDateTime(QDateTime(QDate(2024, 3, 14).addDays(-n), QTime(hour, 0), Qt::LocalTime));
}

class ActivityTest : public testing::ModelTest {
  protected:
    ActivityTest() : zone_("America/Panama") {}  // UTC-5 all year

    // Puts the new record in front, so adding in time order gives a history with the newest first.
    // Streaks adds the latest day first and so gets the reverse, which must not change the result.
    void add(Instant date, std::int64_t minutes) {
        history_.insert(history_.begin(), FocusRecord{QUuid::createUuid(), date, minutes, std::nullopt});
    }
    std::unique_ptr<PimModel> store() {
        auto model = open();
        model->setFocusHistory(history_);
        return model;
    }

    // Has to be declared before now_: members are initialised in this order, and now_ would
    // otherwise be computed in the machine's own zone.
    ZoneGuard zone_;
    std::vector<FocusRecord> history_;
    const Instant now_ = local(2024, 3, 14, 12);
};

TEST_F(ActivityTest, EmptyHistory) {
    const auto model = store();
    EXPECT_EQ(model->todayMinutes(now_), 0);
    EXPECT_EQ(model->streak(now_), 0);
    const auto totals = model->dayTotals(now_);
    // Days without records are still listed. The seven entries run from the oldest to today, each
    // dated at local midnight, here 8 to 14 March.
    ASSERT_EQ(totals.size(), 7u);
    for (const DayTotal& d : totals) {
        EXPECT_EQ(d.minutes, 0);
    }
    EXPECT_EQ(totals.back().date, local(2024, 3, 14, 0));
    EXPECT_EQ(totals.front().date, local(2024, 3, 8, 0));
}

TEST_F(ActivityTest, TodayOnly) {
    add(local(2024, 3, 14, 9), 25);
    add(local(2024, 3, 14, 10), 25);
    const auto model = store();
    EXPECT_EQ(model->todayMinutes(now_), 50);
    EXPECT_EQ(model->dayTotals(now_).back().minutes, 50);
    EXPECT_EQ(model->streak(now_), 1);
}

// A day without a block yet today does not break a streak, so {1, 2} gives 2. With {2, 3, 4}
// yesterday is empty too and the result is 0, while {0, 2} counts today and stops at the gap.
TEST_F(ActivityTest, Streaks) {
    struct Case {
        const char* name;
        std::vector<int> daysAgo;
        std::int64_t streak;
    };
    const Case cases[] = {
        {"yesterday and the day before", {1, 2}, 2},
        {"today too", {0, 1, 2}, 3},
        {"a gap of two days", {2, 3, 4}, 0},
        {"today and two days ago", {0, 2}, 1},
        {"long run ending yesterday", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 40}, 15},
    };
    for (const Case& c : cases) {
        history_.clear();
        for (int ago : c.daysAgo) {
            add(daysAgo(ago, 8), 25);
        }
        const auto model = store();
        EXPECT_EQ(model->streak(now_), c.streak) << c.name;
    }
}

// Yesterday has a record but no minutes. If the record alone were enough, the streak would be 2.
TEST_F(ActivityTest, ADayWithOnlyZeroMinuteBlocksEndsAStreak) {
    add(local(2024, 3, 13, 8), 0);
    add(local(2024, 3, 12, 8), 25);
    const auto model = store();
    EXPECT_EQ(model->streak(now_), 0);
}

TEST_F(ActivityTest, ABlockJustBeforeMidnightCountsForThatDay) {
    add(local(2024, 3, 13, 23, 59), 25);
    add(local(2024, 3, 14, 0, 0), 5);
    const auto model = store();
    const auto totals = model->dayTotals(now_);
    EXPECT_EQ(totals[5].minutes, 25);
    EXPECT_EQ(totals[6].minutes, 5);
    EXPECT_EQ(model->todayMinutes(now_), 5);
    EXPECT_EQ(model->streak(now_), 2);
}

TEST_F(ActivityTest, AChangedTimeZoneMovesRecordsToAnotherDayAtTheNextRead) {
    // 03:30 UTC on the 14th: the evening of the 13th in Panama, the 14th in Madrid.
    const Instant block = Instant::fromDateTime(QDateTime(QDate(2024, 3, 14), QTime(3, 30), Qt::UTC));
    add(block, 25);
    // 17:00 UTC is noon in Panama and 18:00 in Madrid, so today is the 14th in both zones and only
    // the block changes its day.
    const Instant noonUtc = Instant::fromDateTime(QDateTime(QDate(2024, 3, 14), QTime(17, 0), Qt::UTC));
    const auto model = store();
    EXPECT_EQ(model->todayMinutes(noonUtc), 0);
    EXPECT_EQ(model->dayTotals(noonUtc)[5].minutes, 25);

    // The same model is asked again without being reopened, so the days have to be worked out at
    // each read and not kept from the first one.
    ZoneGuard::set("Europe/Madrid");
    EXPECT_EQ(model->todayMinutes(noonUtc), 25);
    EXPECT_EQ(model->dayTotals(noonUtc)[6].minutes, 25);
    EXPECT_EQ(model->dayTotals(noonUtc)[6].date,
              Instant::fromDateTime(QDateTime(QDate(2024, 3, 14), QTime(0, 0), Qt::LocalTime)));
    EXPECT_EQ(model->streak(noonUtc), 1);
}

TEST_F(ActivityTest, DaysFollowTheCalendarAcrossADaylightSavingChange) {
    ZoneGuard::set("Europe/Madrid");  // clocks went forward on 31 March 2024
    const Instant now = local(2024, 4, 1, 12);
    add(local(2024, 3, 31, 23, 30), 10);
    add(local(2024, 3, 30, 23, 30), 20);
    const auto model = store();
    const auto totals = model->dayTotals(now);
    ASSERT_EQ(totals.size(), 7u);
    EXPECT_EQ(totals[6].minutes, 0);
    EXPECT_EQ(totals[5].minutes, 10);
    EXPECT_EQ(totals[4].minutes, 20);
    // Midnight to midnight on 31 March is 23 hours. Stepping back by fixed blocks of 24 hours
    // would miss midnight on that day and the days before it.
    EXPECT_EQ(totals[6].date.since(totals[5].date), 23 * 3600.0);  // the short day
    EXPECT_EQ(totals[5].date.since(totals[4].date), 24 * 3600.0);
    EXPECT_EQ(model->streak(now), 2);
}

// The two counts together exceed 64 bits, so the sum has to stop at the largest value instead of
// wrapping to a negative one.
TEST_F(ActivityTest, HugeStoredMinuteCountsDoNotOverflow) {
    add(local(2024, 3, 14, 9), std::numeric_limits<std::int64_t>::max());
    add(local(2024, 3, 14, 10), std::numeric_limits<std::int64_t>::max());
    const auto model = store();
    EXPECT_EQ(model->todayMinutes(now_), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace pim
