#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "dashboard/pages/PageContext.h"
#include "model/DayTotal.h"
#include "model/Language.h"
#include "platform/core/Instant.h"

namespace pim {

// The activity page: today's figures, the week chart and the history lists,
// and the rules it draws by.
class ActivityPage : PageBuilder {
  public:
    explicit ActivityPage(PageContext& context) : PageBuilder(context) {}

    // Builds a new page widget.
    QWidget* build();
    QWidget* weekChart();
    QWidget* dayBar(const DayTotal& day, double maximum);
    QWidget* completedFocusBlocks();

    // How many rows each history list shows, newest first.
    static constexpr std::size_t kRowLimit = 14;

    // The larger of the goal and the busiest day; with no days, of the goal and 1.
    static double chartMaximum(std::int64_t goalMinutes, const std::vector<DayTotal>& days);
    // A day's bar in points: minutes / maximum of 100, never below 4 (nor when
    // the ratio is not a number).
    static double barHeight(std::int64_t minutes, double maximum);

    // Dates in the language's locale, in the user's calendar and time zone now.
    static QString entryDate(Instant date, Language language);  // month, day, hour and minutes
    static QString monthDay(Instant date, Language language);   // abbreviated month and day
    static QString weekday(Instant date, Language language);    // abbreviated weekday
};

// One column of the week chart: the day's minutes over its bar over the
// weekday, drawn as one widget and exposed as one accessible element.
class DayBarView : public QWidget {
    Q_OBJECT

  public:
    explicit DayBarView(QWidget* parent = nullptr);

    // What to draw; `weekday` and `accessibleLabel` come already formatted.
    void setDay(std::int64_t minutes, double maximum, const QString& weekday, const QString& accessibleLabel);

    std::int64_t minutes() const { return minutes_; }
    double barHeight() const;
    QColor barColour() const;
    QString weekday() const { return weekday_; }
    // The bar's rectangle inside the column.
    QRectF barRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::int64_t minutes_ = 0;
    double maximum_ = 1;
    QString weekday_;
};

// A determinate horizontal progress bar over real numbers in the tint
// colour. It is full at value == total and empty for a total of 0 or less.
class ProgressBar : public QWidget {
    Q_OBJECT

  public:
    explicit ProgressBar(QWidget* parent = nullptr);

    void setProgress(double value, double total);
    double value() const { return value_; }
    double total() const { return total_; }
    // The filled share, 0 to 1.
    double fraction() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double value_ = 0;
    double total_ = 0;
};

}  // namespace pim
