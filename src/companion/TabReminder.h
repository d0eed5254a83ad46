#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class QLabel;

namespace pim {

class CompanionWindow;

// The speech bubble shown beside a tab when the guard only reminds: one line
// of text in a rounded, bordered box, in a panel that clicks pass through.
class TabReminder {
  public:
    // How long the companion waits beside the tab while the bubble shows.
    static constexpr double displayTime = 3.4;

    TabReminder();  // hidden until shown
    ~TabReminder();
    TabReminder(const TabReminder&) = delete;
    TabReminder& operator=(const TabReminder&) = delete;

    // Shows `text` beside `point`, kept inside `bounds` (screen coordinates,
    // normally a screen's visible frame).
    void show(const QString& text, const QPointF& point, const QRectF& bounds);
    void dismiss();

    // The bubble's frame: right of and below the point when there is room,
    // else left of or above it, then kept inside the bounds.
    static QRectF frame(const QSizeF& size, const QPointF& point, const QRectF& bounds);

    const CompanionWindow& panel() const { return *panel_; }
    QString text() const;

  private:
    QPointer<QLabel> label_;
    std::unique_ptr<CompanionWindow> panel_;
};

}  // namespace pim
