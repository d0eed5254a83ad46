// The activity page: today's figures, the week chart and the two history
// lists. Read-only; every refresh reads the model afresh.
#include "dashboard/pages/ActivityPage.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dashboard/pages/PageText.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/FittingLabel.h"
#include "dashboard/widgets/LabelText.h"
#include "model/PimModel.h"

namespace pim {

// The value that a full-height bar stands for: the goal or the busiest day, whichever is more.
// With a goal of 60 and days of 30, 90 and 45 it is 90; with a goal of 120 it is 120. So no day's
// bar goes past full height.
double ActivityPage::chartMaximum(std::int64_t goalMinutes, const std::vector<DayTotal>& days) {
    const double goal = double(goalMinutes);
    if (days.empty()) {
        // Without days the result is at least 1, so it can be divided by even when the goal is 0.
        return std::max(goal, 1.0);
    }
    std::int64_t busiest = days.front().minutes;
    for (const DayTotal& day : days) {
        busiest = std::max(busiest, day.minutes);
    }
    return std::max(goal, double(busiest));
}

// Scales to 100 points at the maximum, with a stub of 4 as the least: 45 of 90 gives 50, and 2 of
// 90 would give 2.2 and so becomes 4.
double ActivityPage::barHeight(std::int64_t minutes, double maximum) {
    const double ratio = double(minutes) / maximum;
    // A NaN ratio (0 of 0) fails the comparison and so takes the stub.
    const double height = ratio * 100;
    return height > 4 ? height : 4;
}

namespace {

// Dates and times are shown in the user's time zone, so the conversion comes before any
// formatting.
QDateTime local(Instant date) {
    return date.toDateTime().toLocalTime();
}

// Abbreviated month and day in the order the locale writes dates.
QString monthDayPattern(const QLocale& locale) {
    const QString longFormat = locale.dateFormat(QLocale::LongFormat);
    // The search for the day starts after the weekday's "dddd", whose first letter would otherwise
    // be taken for it. In "dddd, d MMMM yyyy" the day is at 6 and the month at 8, so the day goes
    // first; in "dddd, MMMM d, yyyy" the month is at 6 and the day at 11. If either is not found,
    // the month goes first.
    const qsizetype day = longFormat.indexOf(QLatin1Char('d'), longFormat.indexOf(QLatin1String("dddd")) + 4);
    const qsizetype month = longFormat.indexOf(QLatin1Char('M'));
    return (day >= 0 && month >= 0 && day < month) ? QStringLiteral("d MMM") : QStringLiteral("MMM d");
}

// The locale's short time, with the day-period marker in the locale's own case.
QString timePattern(const QLocale& locale) {
    QString pattern = locale.timeFormat(QLocale::ShortFormat);
    // Qt writes "AP" in upper case, "ap" in lower case and "Ap" as the locale has it. The
    // replacements heed case, so the second one leaves the result of the first alone, and a
    // 24-hour pattern without a marker stays as it is.
    pattern.replace(QLatin1String("AP"), QLatin1String("Ap"));
    pattern.replace(QLatin1String("ap"), QLatin1String("Ap"));
    return pattern;
}

}  // namespace

QString ActivityPage::entryDate(Instant date, Language language) {
    const QLocale locale = language.locale();
    // Joins both patterns into one, such as "MMM d, h:mm Ap", which gives "Mar 5, 2:30 PM" in
    // American English.
    return locale.toString(local(date), monthDayPattern(locale) + QStringLiteral(", ") + timePattern(locale));
}

QString ActivityPage::monthDay(Instant date, Language language) {
    const QLocale locale = language.locale();
    return locale.toString(local(date), monthDayPattern(locale));
}

QString ActivityPage::weekday(Instant date, Language language) {
    return language.locale().toString(local(date), QStringLiteral("ddd"));
}

// ---- DayBarView

namespace {

// The gap between the bar and the minutes above it, and again between the bar and the weekday
// below it.
constexpr double kColumnSpacing = 5;
constexpr double kBarsHeight = 128;

QFont minutesFont() {
    return Styles::font(TextStyle::caption);
}

QFont weekdayFont() {
    return Styles::font(TextStyle::caption, QFont::Medium);
}

// sizeHint(), barRect() and paintEvent() all measure lines with this, so the room reserved and the
// places drawn agree.
double lineHeight(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height());
}

}  // namespace

DayBarView::DayBarView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is settled once from the fonts; only the width is left to the layout.
    setFixedHeight(sizeHint().height());
}

void DayBarView::setDay(std::int64_t minutes, double maximum, const QString& weekday,
                        const QString& accessibleLabel) {
    // A refresh sets all the bars again, so one with nothing new returns here without a repaint.
    // The accessible name itself serves as the stored copy of the label.
    if (minutes_ == minutes && maximum_ == maximum && weekday_ == weekday &&
        accessibleName() == accessibleLabel) {
        return;
    }
    minutes_ = minutes;
    maximum_ = maximum;
    weekday_ = weekday;
    setAccessibleName(accessibleLabel);
    update();
}

double DayBarView::barHeight() const {
    return ActivityPage::barHeight(minutes_, maximum_);
}

QColor DayBarView::barColour() const {
    // A day without minutes has the same stub height as a very short one, so the colour is what
    // tells them apart.
    return minutes_ < 1 ? Palette::outlineColor() : Palette::forest();
}

QRectF DayBarView::barRect() const {
    // The bar stands on a line fixed by the weekday text and the gap, so bars of equal widget
    // height share one base and grow upwards.
    const double bottom = height() - lineHeight(weekdayFont()) - kColumnSpacing;
    const double bar = barHeight();
    return QRectF(0, bottom - bar, width(), bar);
}

QSize DayBarView::sizeHint() const {
    // Both texts and the tallest bar must fit; the chart's frame is 128 points.
    const double needed = lineHeight(minutesFont()) + lineHeight(weekdayFont()) + 2 * kColumnSpacing + 100;
    return QSize(40, int(std::ceil(std::max(kBarsHeight, needed))));
}

QSize DayBarView::minimumSizeHint() const {
    // A bar may get as narrow as 12 points, but its height never gives way.
    return QSize(12, sizeHint().height());
}

void DayBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();

    QPainterPath capsule;
    // Half the shorter side, so a stub 4 points high is rounded by 2 and not by half its width.
    const double radius = std::min(bar.width(), bar.height()) / 2;
    capsule.addRoundedRect(bar, radius, radius);
    painter.fillPath(capsule, barColour());

    painter.setPen(Palette::muted());
    painter.setFont(minutesFont());
    const double minutesLine = lineHeight(minutesFont());
    // The minutes ride on top of the bar and move with its height, while the weekday below stays
    // at the widget's foot.
    painter.drawText(QRectF(0, bar.top() - kColumnSpacing - minutesLine, width(), minutesLine),
                     Qt::AlignHCenter | Qt::AlignBottom, QString::number(minutes_));
    painter.setFont(weekdayFont());
    const double weekdayLine = lineHeight(weekdayFont());
    painter.drawText(QRectF(0, height() - weekdayLine, width(), weekdayLine),
                     Qt::AlignHCenter | Qt::AlignBottom, weekday_);
}

// ---- ProgressBar

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

void ProgressBar::setProgress(double value, double total) {
    // Equal values skip the repaint, so the page can set the progress on each refresh.
    if (value_ != value || total_ != total) {
        value_ = value;
        total_ = total;
        update();
    }
}

double ProgressBar::fraction() const {
    // The comparisons are written with a negation so that a NaN also ends up here. A total of 0
    // gives an empty bar and is never divided by.
    if (!(total_ > 0) || !(value_ > 0)) {
        return 0;
    }
    // A value beyond the total counts as full.
    return std::min(value_ / total_, 1.0);
}

QSize ProgressBar::sizeHint() const {
    return QSize(120, 6);
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height());
    const double radius = track.height() / 2;
    QPainterPath background;
    background.addRoundedRect(track, radius, radius);
    painter.fillPath(background, Palette::outlineColor());
    const double filled = track.width() * fraction();
    if (filled > 0) {
        QPainterPath bar;
        // The fill is at least as wide as the track is high, to leave room for its round ends. On
        // a track of 120 x 6, 1 of 60 would be 2 points wide and is drawn 6 wide.
        bar.addRoundedRect(QRectF(0, 0, std::max(filled, track.height()), track.height()), radius, radius);
        // Cutting the fill to the track's shape keeps it from showing past the track's round ends.
        painter.fillPath(bar.intersected(background), Palette::forest());
    }
}

// ---- The page

namespace {

QString minutesText(const PageContext& context, std::int64_t minutes) {
    // Only exactly 1 takes the singular text; 0 uses the plural one.
    return context.text(minutes == 1 ? "one-minute" : "many-minutes", {QString::number(minutes)});
}

// Keeps exactly `count` rows in `layout` from index `first` on, making new
// ones with `make`; rows are reused by position and filled by the caller.
template <typename Make>
void keepRows(QVBoxLayout* layout, int first, std::size_t count, Make make) {
    // Surplus rows go from the end, so the remaining ones keep their positions. The layout must
    // already hold at least `first` items: a negative difference would turn into a huge unsigned
    // number.
    while (std::size_t(layout->count() - first) > count) {
        QLayoutItem* item = layout->takeAt(layout->count() - 1);
        // takeAt() only hands the item over, so the widget and the item must each be deleted here.
        delete item->widget();
        delete item;
    }
    while (std::size_t(layout->count() - first) < count) {
        // New rows are appended, so nothing else may follow the rows in this layout. With `first`
        // 2, `count` 5 and three rows present, the layout holds 5 items and two rows are added.
        layout->addWidget(make());
    }
}

// One list row: a wrapping title, a spacer and two trailing caption lines.
class HistoryRow : public QWidget {
  public:
    // The labels start without text. `rowAlignment` places the title and the trailing lines in the
    // row: the focus blocks use the top, the closed tabs the centre.
    HistoryRow(Qt::Alignment rowAlignment, const QFont& upperFont) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        title = new FittingLabel(Styles::font(TextStyle::subheadline, QFont::DemiBold));
        title->setObjectName(QStringLiteral("rowTitle"));
        // The stretch gives the title the width that the trailing lines leave over.
        layout->addWidget(title, 1, rowAlignment);
        auto* trailing = new QWidget;
        QVBoxLayout* lines = Styles::column(trailing, 3);
        upper = new FittingLabel(upperFont, Palette::muted());
        upper->setObjectName(QStringLiteral("rowUpper"));
        upper->setAlignment(Qt::AlignRight);
        lower = Styles::label(QString(), Styles::font(TextStyle::caption), Palette::muted());
        lower->setObjectName(QStringLiteral("rowDate"));
        lower->setAlignment(Qt::AlignRight);
        lines->addWidget(upper, 0, Qt::AlignRight);
        lines->addWidget(lower, 0, Qt::AlignRight);
        layout->addWidget(trailing, 0, rowAlignment);
    }

    // The labels belong to the row's widget tree and are deleted with it; the page's bindings fill
    // them through these pointers.
    QLabel* title;
    QLabel* upper;
    QLabel* lower;
};

// Heading, empty note and rows of one history card; the rows follow the
// note in the layout.
struct HistoryList {
    // Plain pointers, so the bindings can capture a copy of the struct and still reach the same
    // widgets.
    QWidget* box;
    QVBoxLayout* layout;
    QLabel* heading;
    QLabel* empty;
};

HistoryList historyList(const QString& name) {
    HistoryList list;
    list.box = new QWidget;
    list.box->setObjectName(name);
    list.layout = Styles::column(list.box, 10);
    list.heading = Styles::label(QString(), Styles::font(TextStyle::headline));
    list.heading->setObjectName(QStringLiteral("listHeading"));
    list.empty = Styles::label(QString(), Styles::font(TextStyle::subheadline), Palette::muted(), true);
    list.empty->setObjectName(QStringLiteral("emptyNote"));
    // The heading takes index 0 and the note index 1, which is why the bindings start their rows
    // at 2. Another fixed item here would need that number changed in both bindings.
    list.layout->addWidget(list.heading);
    list.layout->addWidget(list.empty);
    return list;
}

}  // namespace

QWidget* ActivityPage::dayBar(const DayTotal& day, double maximum) {
    auto* bar = new DayBarView;
    bar->setObjectName(QStringLiteral("dayBar"));
    const Language language = model().language();
    // The bar draws just a number and a weekday, so the accessible label adds the date and the
    // unit. The refresh in weekChart() builds the same label for a reused bar; the two must stay
    // alike.
    bar->setDay(day.minutes, maximum, ActivityPage::weekday(day.date, language),
                ActivityPage::monthDay(day.date, language) + QStringLiteral(", ") +
                    minutesText(context_, day.minutes));
    return bar;
}

// Makes the fixed parts once and leaves every text and figure to the binding, which also adds and
// removes the bars.
QWidget* ActivityPage::weekChart() {
    auto* content = new QWidget;
    QVBoxLayout* layout = Styles::column(content, 15);

    auto* title = new SymbolLabel(QString(), QStringLiteral("chart.bar"), Styles::font(TextStyle::headline));
    layout->addWidget(title);

    auto* bars = new QWidget;
    bars->setObjectName(QStringLiteral("weekBars"));
    auto* barsLayout = new QHBoxLayout(bars);
    barsLayout->setContentsMargins(0, 0, 0, 0);
    barsLayout->setSpacing(12);
    layout->addWidget(bars);

    QLabel* progressLabel = Styles::label(QString(), Styles::font(TextStyle::caption));
    progressLabel->setObjectName(QStringLiteral("progressLabel"));
    auto* progress = new ProgressBar;
    progress->setObjectName(QStringLiteral("todayProgress"));
    auto* progressBox = new QWidget;
    QVBoxLayout* progressLayout = Styles::column(progressBox, 5);
    progressLayout->addWidget(progressLabel);
    progressLayout->addWidget(progress);
    layout->addWidget(progressBox);

    bind(content, [this, title, barsLayout, bars, progressLabel, progress] {
        title->setTitle(text("last-seven"));
        // One instant serves both the day totals and today's minutes, so midnight passing between
        // the two calls cannot make them disagree.
        const Instant now = Instant::now();
        const std::vector<DayTotal> days = model().dayTotals(now);
        const std::int64_t goal = model().preferences().goalMinutes;
        const std::int64_t today = model().todayMinutes(now);
        // All bars share one maximum, so their heights can be compared.
        const double maximum = ActivityPage::chartMaximum(goal, days);

        // One column per day, reused in place while the count stays.
        while (barsLayout->count() > int(days.size())) {
            QLayoutItem* item = barsLayout->takeAt(barsLayout->count() - 1);
            delete item->widget();
            delete item;
        }
        const Language language = model().language();
        for (std::size_t i = 0; i < days.size(); ++i) {
            if (int(i) >= barsLayout->count()) {
                // dayBar() fills the new bar itself, so there is nothing left to set. The equal
                // stretch gives each day the same width.
                barsLayout->addWidget(dayBar(days[i], maximum), 1, Qt::AlignBottom);
                continue;
            }
            // The cast holds because only bars from dayBar() are ever added to this layout.
            auto* bar = static_cast<DayBarView*>(barsLayout->itemAt(int(i))->widget());
            bar->setDay(days[i].minutes, maximum, ActivityPage::weekday(days[i].date, language),
                        ActivityPage::monthDay(days[i].date, language) + QStringLiteral(", ") +
                            minutesText(context_, days[i].minutes));
        }
        bars->setAccessibleName(text("last-seven"));

        LabelText::set(progressLabel, text("today-goal", {QString::number(today), QString::number(goal)}));
        // The minutes are capped at the goal, while the label above keeps the true figure: 80 of
        // 60 fills the bar and still reads 80. A goal of 0 shows an empty bar.
        progress->setProgress(double(std::min(today, goal)), double(goal));
        // Reads the label back, so it must come after the label has been set.
        progress->setAccessibleName(progressLabel->text());
    });
    return Styles::card(content, Palette::surface());
}

QWidget* ActivityPage::completedFocusBlocks() {
    HistoryList list = historyList(QStringLiteral("completedFocusBlocks"));
    bind(list.box, [this, list] {
        LabelText::set(list.heading, text("completed-focus-blocks"));
        const std::vector<FocusRecord>& history = model().focusHistory();
        // The note and the rows exclude each other. Its text is set even while hidden, so it is
        // right in the current language when it appears.
        list.empty->setVisible(history.empty());
        LabelText::set(list.empty, text("no-focus-blocks"));
        // Shows entries from the front of the history, up to the limit; the rest are left out.
        const std::size_t count = std::min(history.size(), ActivityPage::kRowLimit);
        keepRows(list.layout, 2, count, [] {
            return new HistoryRow(Qt::AlignTop, Styles::font(TextStyle::caption, QFont::Medium));
        });
        const Language language = model().language();
        for (std::size_t i = 0; i < count; ++i) {
            const FocusRecord& record = history[i];
            // Entry `i` sits two places further on, after the heading and the note. The cast
            // relies on keepRows() having put only HistoryRow widgets there.
            auto* row = static_cast<HistoryRow*>(list.layout->itemAt(int(i) + 2)->widget());
            // Rows are reused for other records, so each label is set on each run. A record
            // without a description gets the general title.
            LabelText::set(row->title,
                           record.taskDescription ? *record.taskDescription : text("focus-block"));
            LabelText::set(row->upper, minutesText(context_, record.minutes));
            LabelText::set(row->lower, ActivityPage::entryDate(record.date, language));
        }
    });
    return list.box;
}

QWidget* ActivityPage::build() {
    QVBoxLayout* layout =
        PageText::headedPage(context_, QStringLiteral("activityPage"), 15, QStringLiteral("activity"),
                             QStringLiteral("activity-subtitle"));
    // headedPage() returns the layout to add to; the page to return is the widget that layout
    // belongs to.
    QWidget* page = layout->parentWidget();

    // Figures.
    auto* figures = new QHBoxLayout;
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(12);
    // The tiles are made empty and get their texts from the binding below.
    QWidget* todayTile = Styles::metric(QString(), QString());
    todayTile->setObjectName(QStringLiteral("todayFigure"));
    QWidget* streakTile = Styles::metric(QString(), QString());
    streakTile->setObjectName(QStringLiteral("streakFigure"));
    QWidget* goalTile = Styles::metric(QString(), QString());
    goalTile->setObjectName(QStringLiteral("goalFigure"));
    for (QWidget* tile : {todayTile, streakTile, goalTile}) {
        figures->addWidget(tile, 1, Qt::AlignVCenter);
    }
    layout->addLayout(figures);
    // Finds a tile's two labels by object name, the value first and the caption second. The names
    // must match those that Styles::metric() gives, or the pointers would be null.
    const auto parts = [](QWidget* tile) {
        return std::pair{tile->findChild<QLabel*>(QStringLiteral("metricValue")),
                         tile->findChild<QLabel*>(QStringLiteral("metricLabel"))};
    };
    // The label pairs are looked up once, here, and captured by value, so a refresh does not
    // search the tiles again.
    bind(page, [this, today = parts(todayTile), streak = parts(streakTile), goal = parts(goalTile)] {
        const std::int64_t days = model().streak();
        LabelText::set(today.first, QString::number(model().todayMinutes()) + QStringLiteral(" min"));
        LabelText::set(today.second, text("today-focus"));
        LabelText::set(streak.first, text(days == 1 ? "one-day" : "many-days", {QString::number(days)}));
        LabelText::set(streak.second, text("streak"));
        LabelText::set(goal.first,
                       QString::number(model().preferences().goalMinutes) + QStringLiteral(" min"));
        LabelText::set(goal.second, text("daily-goal"));
    });

    layout->addWidget(weekChart());
    layout->addWidget(Styles::card(completedFocusBlocks(), Palette::surface()));

    // Closed tabs.
    HistoryList tabs = historyList(QStringLiteral("closedTabs"));
    bind(tabs.box, [this, tabs] {
        LabelText::set(tabs.heading, text("closed-tabs"));
        const std::vector<GuardRecord>& history = model().guardHistory();
        tabs.empty->setVisible(history.empty());
        LabelText::set(tabs.empty, text("no-closed-tabs"));
        const std::size_t count = std::min(history.size(), ActivityPage::kRowLimit);
        // Works as in completedFocusBlocks(), but with the rows centred: a row without a browser
        // has only the date beside its title.
        keepRows(tabs.layout, 2, count, [] {
            return new HistoryRow(Qt::AlignVCenter, Styles::font(TextStyle::caption, QFont::Medium));
        });
        const Language language = model().language();
        for (std::size_t i = 0; i < count; ++i) {
            const GuardRecord& record = history[i];
            auto* row = static_cast<HistoryRow*>(tabs.layout->itemAt(int(i) + 2)->widget());
            LabelText::set(row->title, record.domain);
            // Set both ways on each run, because a reused row may have shown a browser for its
            // former record and now has none, or the reverse.
            row->upper->setVisible(record.browserName.has_value());
            LabelText::set(row->upper, record.browserName.value_or(QString()));
            LabelText::set(row->lower, ActivityPage::entryDate(record.date, language));
        }
    });
    layout->addWidget(Styles::card(tabs.box, Palette::surface()));

    // Takes the spare height, so the cards stay together at the top of a tall page.
    layout->addStretch(1);
    return page;
}

}  // namespace pim
