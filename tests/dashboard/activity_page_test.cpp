/*
 * Drives the activity page from the model's focus and guard histories and reads the result back
 * from widgets found by object name: figures, day bars, progress bar and history rows. The page
 * tests set the history before opening the page, or call settle() after a later change, and then
 * compare with translated texts or exact numbers. The static helpers for bar height, chart maximum
 * and dates are also checked directly with fixed inputs. The date tests change the process-wide TZ
 * variable, so their fixture puts it back after each test.
 */
#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <ctime>
#include <limits>

#include "dashboard/pages/ActivityPage.h"
#include "dashboard/style/Palette.h"
#include "dashboard/widgets/FittingLabel.h"
#include "focus_fixture.h"

namespace pim::testing {
namespace {

// Dates its records from the model's own days and finds widgets by object name, so renaming a
// widget on the page breaks these helpers even when the page looks the same.
class ActivityPageTest : public PageTest {
  protected:
    // An hour into the day `daysAgo` days before today, in the user's calendar.
    Instant onDay(int daysAgo, double hours = 1) {
        // The totals run from oldest to newest with today last, so with seven days, three days ago
        // is index 7 - 1 - 3 = 3. The subtraction is unsigned: daysAgo must be smaller than the
        // number of days, or the index wraps round to a huge value.
        const std::vector<DayTotal> days = model().dayTotals();
        return days[days.size() - 1 - std::size_t(daysAgo)].date.adding(hours * 3600);
    }

    // A record without a task is listed under the general focus-block title.
    static FocusRecord block(Instant date, std::int64_t minutes, std::optional<QString> task = std::nullopt) {
        return FocusRecord{QUuid::createUuid(), date, minutes, std::move(task)};
    }

    std::vector<DayBarView*> bars() { return all<DayBarView>("dayBar"); }

    // A missing tile or label gives a placeholder text, so the comparison fails with a readable
    // message instead of following a null pointer.
    QString figure(const char* tile, const char* part) {
        QWidget* box = find(tile);
        auto* label = box ? box->findChild<QLabel*>(part) : nullptr;
        return label ? label->text() : QString("<none>");
    }

    // The rows of a history card, as "title | upper | date" lines.
    QStringList rows(const char* card) {
        QStringList lines;
        QWidget* box = find(card);
        // Looking at direct children only gives one line per row and keeps widgets nested inside a
        // row from being taken for rows. The card must exist. Children without a title label,
        // whatever they are, are skipped below.
        for (QWidget* row : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            auto* title = row->findChild<QLabel*>("rowTitle");
            if (!title) {
                continue;
            }
            // An upper label that is not shown becomes a dash, so a test can tell a hidden label
            // from a visible one.
            auto* upper = row->findChild<QLabel*>("rowUpper");
            lines << title->text() + " | " + (shown(upper) ? upper->text() : QString("-")) + " | " +
                         row->findChild<QLabel*>("rowDate")->text();
        }
        return lines;
    }

    bool emptyNoteShown(const char* card) { return shown(find(card)->findChild<QLabel*>("emptyNote")); }
};

TEST_F(ActivityPageTest, FreshInstallShowsZerosStubsAndBothEmptyNotes) {
    open(Page::activity);
    EXPECT_EQ(figure("todayFigure", "metricValue"), "0 min");
    EXPECT_EQ(figure("todayFigure", "metricLabel"), text("today-focus"));
    EXPECT_EQ(figure("streakFigure", "metricValue"), text("many-days", {"0"}));
    EXPECT_EQ(figure("goalFigure", "metricValue"), "60 min");
    EXPECT_EQ(figure("goalFigure", "metricLabel"), text("daily-goal"));

    ASSERT_EQ(bars().size(), 7u);
    for (DayBarView* bar : bars()) {
        EXPECT_EQ(bar->minutes(), 0);
        // A day without minutes keeps a stub 4 high. The outline colour is what tells it from a
        // day with very few minutes, which has the same height.
        EXPECT_EQ(bar->barHeight(), 4);
        EXPECT_EQ(bar->barColour(), Palette::outlineColor());
        EXPECT_EQ(bar->barRect().height(), 4);
    }
    // Today is the last column.
    const QString todayName = Language().locale().toString(QDateTime::currentDateTime(), "ddd");
    EXPECT_EQ(bars().back()->weekday(), todayName);

    auto* progress = find<ProgressBar>("todayProgress");
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(progress->total(), 60);
    EXPECT_EQ(progress->fraction(), 0);
    EXPECT_EQ(labelText("progressLabel"), text("today-goal", {"0", "60"}));

    EXPECT_TRUE(emptyNoteShown("completedFocusBlocks"));
    EXPECT_TRUE(emptyNoteShown("closedTabs"));
    EXPECT_TRUE(rows("completedFocusBlocks").isEmpty());
    EXPECT_TRUE(rows("closedTabs").isEmpty());
    shot("activity-empty");
}

TEST_F(ActivityPageTest, StreakOfOneUsesTheSingularOnly) {
    open(Page::activity);
    // The page is already open, so the change has to be settled before the tile is read.
    model().setFocusHistory({block(onDay(0), 25)});
    settle();
    EXPECT_EQ(figure("streakFigure", "metricValue"), text("one-day", {"1"}));
    // Today and yesterday are adjacent days, so the streak is 2 and the text switches to the
    // plural key.
    model().setFocusHistory({block(onDay(0), 25), block(onDay(1), 25)});
    settle();
    EXPECT_EQ(figure("streakFigure", "metricValue"), text("many-days", {"2"}));
}

TEST_F(ActivityPageTest, TodayAboveTheGoalFillsTheBarAndSetsTheScale) {
    // Today adds up to 50 + 40 = 90 minutes, above the default goal of 60, so 90 becomes the chart
    // maximum. Yesterday's 45 then gives 45 / 90 = 50 percent, and the single minute three days
    // ago would give about 1.1, which is raised to the stub height of 4.
    model().setFocusHistory(
        {block(onDay(0, 2), 50), block(onDay(0), 40), block(onDay(1), 45), block(onDay(3), 1)});
    open(Page::activity);
    EXPECT_EQ(figure("todayFigure", "metricValue"), "90 min");
    auto* progress = find<ProgressBar>("todayProgress");
    // The bar's value stops at the goal, which keeps the fraction at 1, while the label below
    // still tells the real 90 minutes.
    EXPECT_EQ(progress->value(), 60);
    EXPECT_EQ(progress->total(), 60);
    EXPECT_EQ(progress->fraction(), 1);
    EXPECT_EQ(labelText("progressLabel"), text("today-goal", {"90", "60"}));

    const std::vector<DayBarView*> columns = bars();
    ASSERT_EQ(columns.size(), 7u);
    EXPECT_EQ(columns[6]->barHeight(), 100);  // the busiest day sets the scale
    EXPECT_DOUBLE_EQ(columns[5]->barHeight(), 50);
    EXPECT_EQ(columns[5]->barColour(), Palette::forest());
    // One minute: a forest stub, spoken in the singular.
    EXPECT_EQ(columns[3]->minutes(), 1);
    EXPECT_EQ(columns[3]->barHeight(), 4);
    EXPECT_EQ(columns[3]->barColour(), Palette::forest());
    EXPECT_TRUE(columns[3]->accessibleName().endsWith(", " + text("one-minute", {"1"})))
        << qPrintable(columns[3]->accessibleName());
    EXPECT_TRUE(columns[5]->accessibleName().endsWith(", " + text("many-minutes", {"45"})));
    EXPECT_EQ(columns[3]->accessibleName(),
              ActivityPage::monthDay(model().dayTotals()[3].date, Language::english) + ", " +
                  text("one-minute", {"1"}));
    shot("activity-busy");
}

TEST_F(ActivityPageTest, BarHeights) {
    struct Case {
        std::int64_t minutes;
        double maximum;
        double height;
    };
    // Height is minutes / maximum * 100 with a floor of 4: 3 of 60 gives 5 and is kept, 1 of 60
    // gives about 1.7 and is raised to 4. A maximum of 0 gives the stub too, not the result of a
    // division by zero.
    const Case cases[] = {
        {0, 60, 4}, {1, 60, 4}, {3, 60, 5}, {30, 60, 50}, {60, 60, 100}, {0, 0, 4}, {45, 90, 50},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ActivityPage::barHeight(c.minutes, c.maximum), c.height)
            << c.minutes << " of " << c.maximum;
    }
    // The maximum is the larger of the goal and the busiest day. With no days at all a goal of 0
    // becomes 1, but with days that are all 0 the maximum stays 0, so barHeight() has to accept 0.
    EXPECT_EQ(ActivityPage::chartMaximum(60, {}), 60);
    EXPECT_EQ(ActivityPage::chartMaximum(0, {}), 1);
    EXPECT_EQ(ActivityPage::chartMaximum(60, {DayTotal{Instant{0}, 75}, DayTotal{Instant{86400}, 10}}), 75);
    EXPECT_EQ(ActivityPage::chartMaximum(0, {DayTotal{Instant{0}, 0}}), 0);
}

TEST_F(ActivityPageTest, GoalOfZeroWithAnEmptyWeek) {
    // With no goal and no minutes both the chart maximum and the progress total are 0. Bars and
    // progress must come out as stubs and a fraction of 0, not as NaN.
    model().updatePreferences([](Preferences& p) { p.goalMinutes = 0; });
    open(Page::activity);
    for (DayBarView* bar : bars()) {
        EXPECT_EQ(bar->barHeight(), 4);
    }
    auto* progress = find<ProgressBar>("todayProgress");
    EXPECT_EQ(progress->total(), 0);
    EXPECT_EQ(progress->fraction(), 0);
    EXPECT_EQ(figure("goalFigure", "metricValue"), "0 min");
}

TEST_F(ActivityPageTest, ListsShowTheNewestFourteenRows) {
    std::vector<FocusRecord> blocks;
    std::vector<GuardRecord> tabs;
    const Instant newest = onDay(0, 12);
    // Sixteen entries of each kind, ten minutes apart, are two more than a list shows. The oldest
    // is 15 * 600 s = 2.5 hours before the newest, so all of them fall on the same day.
    for (int i = 0; i < 16; ++i) {
        // The first block has one minute to bring out the singular, and the second has no task, so
        // its title must fall back to the general text.
        blocks.push_back(block(newest.adding(-600.0 * i), i == 0 ? 1 : 25,
                               i == 1 ? std::nullopt : std::optional<QString>(QString("Task %1").arg(i))));
        tabs.push_back(GuardRecord{QUuid::createUuid(), newest.adding(-600.0 * i),
                                   QString("site%1.example").arg(i),
                                   i == 0 ? std::nullopt : std::optional<QString>("Example")});
    }
    model().setFocusHistory(blocks);
    model().setGuardHistory(tabs);
    open(Page::activity);

    const QStringList blockRows = rows("completedFocusBlocks");
    // Entries 0 to 13 remain, newest first; 14 and 15 are the ones left out.
    ASSERT_EQ(blockRows.size(), 14);
    EXPECT_FALSE(emptyNoteShown("completedFocusBlocks"));
    const QString firstDate = ActivityPage::entryDate(newest, Language::english);
    EXPECT_EQ(blockRows[0], "Task 0 | " + text("one-minute", {"1"}) + " | " + firstDate);
    EXPECT_TRUE(blockRows[1].startsWith(text("focus-block") + " | " + text("many-minutes", {"25"})));
    EXPECT_TRUE(blockRows[13].startsWith("Task 13 |"));

    const QStringList tabRows = rows("closedTabs");
    ASSERT_EQ(tabRows.size(), 14);
    EXPECT_FALSE(emptyNoteShown("closedTabs"));
    EXPECT_EQ(tabRows[0], "site0.example | - | " + firstDate);  // no browser name: the date alone
    EXPECT_TRUE(tabRows[1].startsWith("site1.example | Example | "));
    EXPECT_TRUE(tabRows[13].startsWith("site13.example |"));
    shot("activity-lists", dashboard().currentPage());

    // Fewer records shrink the lists in place; none brings the note back.
    model().setFocusHistory({blocks[0], blocks[1]});
    // An empty history has to remove the rows already on display, not just leave them as they
    // were.
    model().setGuardHistory({});
    settle();
    EXPECT_EQ(rows("completedFocusBlocks").size(), 2);
    EXPECT_TRUE(rows("closedTabs").isEmpty());
    EXPECT_TRUE(emptyNoteShown("closedTabs"));
}

// A browser name of a few words stays on its one line beside the domain, in both window
// sizes.
TEST_F(ActivityPageTest, ABrowserNameOfSeveralWordsStaysOnOneLine) {
    const Instant newest = onDay(0, 12);
    model().setGuardHistory(
        {GuardRecord{QUuid::createUuid(), newest, "video.example", "Chromium Web Browser"},
         GuardRecord{QUuid::createUuid(), newest, "a-rather-long-domain-name.social.example",
                     "Firefox ESR Web Browser"}});
    open(Page::activity);
    // The narrow size leaves the least room beside the long domain, which is where a name would
    // wrap first.
    for (const QSize size : {QSize(680, 530), QSize(880, 669)}) {
        dashboard().resize(size);
        settle();
        // Layout work after a resize can arrive as posted events, and the label's width means
        // little until they have run.
        QCoreApplication::processEvents();
        const QList<QLabel*> names = find("closedTabs")->findChildren<QLabel*>("rowUpper");
        ASSERT_EQ(names.size(), 2);
        for (QLabel* label : names) {
            auto* name = qobject_cast<FittingLabel*>(label);
            ASSERT_NE(name, nullptr);
            ASSERT_TRUE(shown(name));
            // lines() breaks the text for the given width. One entry equal to the whole text shows
            // that the name was neither wrapped nor shortened.
            EXPECT_EQ(name->lines(name->contentsRect().width()), QStringList{name->text()})
                << qPrintable(name->text()) << " at " << size.width();
        }
    }
}

TEST_F(ActivityPageTest, SwitchingLanguageReformatsTextsAndDates) {
    model().setFocusHistory({block(onDay(0), 25)});
    open(Page::activity);
    // The page stays open while the language changes, so the texts and dates already on it have to
    // be built again.
    model().updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    settle();
    const Language spanish = Language::spanish;
    EXPECT_EQ(labelText("headingTitle"), spanish.text("activity"));
    EXPECT_EQ(figure("streakFigure", "metricValue"), spanish.text("one-day", {"1"}));
    // value(0) gives an empty string when there is no row, so a missing row fails the comparison
    // instead of reading past the end of the list.
    EXPECT_EQ(rows("completedFocusBlocks").value(0), spanish.text("focus-block") + " | " +
                                                         spanish.text("many-minutes", {"25"}) + " | " +
                                                         ActivityPage::entryDate(onDay(0), spanish));
    EXPECT_EQ(bars().back()->weekday(), spanish.locale().toString(QDateTime::currentDateTime(), "ddd"));
    shot("activity-spanish");
}

// Dates follow the chosen language and the time zone the system has now.
class EntryDates : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = qgetenv("TZ");
        // qgetenv() returns an empty array both for an unset variable and for an empty one, so
        // this flag is needed to restore the right state.
        hadZone_ = qEnvironmentVariableIsSet("TZ");
    }
    void TearDown() override {
        if (hadZone_) {
            qputenv("TZ", saved_);
        } else {
            qunsetenv("TZ");
        }
        // The C library keeps its own copy of the zone, so it has to read TZ again after each
        // change; otherwise later tests could run in the last zone set here.
        tzset();
    }
    static void zone(const char* name) {
        qputenv("TZ", name);
        tzset();
    }
    QByteArray saved_;
    bool hadZone_ = false;
};

TEST_F(EntryDates, InTheLanguagesLocaleAndTheCurrentZone) {
    // 2026-03-05 15:07 UTC, a Thursday.
    const Instant date = Instant::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(15, 7), QTimeZone::utc()));
    // The instant itself is fixed; only the zone used to format it changes between the two halves
    // of this test.
    zone("UTC");
    EXPECT_EQ(ActivityPage::entryDate(date, Language::english), "Mar 5, 3:07 PM");
    EXPECT_EQ(ActivityPage::monthDay(date, Language::english), "Mar 5");
    EXPECT_EQ(ActivityPage::weekday(date, Language::english), "Thu");
    EXPECT_EQ(ActivityPage::monthDay(date, Language::spanish), "5 mar");
    EXPECT_EQ(ActivityPage::weekday(date, Language::spanish), "jue");
    // Only the start is compared, which leaves open how the locale data spells the Spanish marker
    // for the afternoon.
    EXPECT_TRUE(ActivityPage::entryDate(date, Language::spanish).startsWith("5 mar, 3:07"))
        << qPrintable(ActivityPage::entryDate(date, Language::spanish));

    zone("Asia/Tokyo");  // nine hours ahead: already the next day
    // 15:07 plus nine hours is 24:07, so hour, day and weekday all have to move on together.
    EXPECT_EQ(ActivityPage::entryDate(date, Language::english), "Mar 6, 12:07 AM");
    EXPECT_EQ(ActivityPage::weekday(date, Language::english), "Fri");
}

}  // namespace
}  // namespace pim::testing
