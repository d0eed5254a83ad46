/*
 * Places a small text bubble near a screen point, flipped to the other side or pushed back when it
 * would leave the given bounds. The constructor builds a label inside a painted box and hands the
 * box to a panel that ignores the mouse. Each show measures the text, sizes the label, derives the
 * panel's frame from it and brings the panel forward without activating it; dismissing only orders
 * the panel out, so the same widgets serve the next show.
 */
#include "companion/TabReminder.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "companion/CompanionWindow.h"
#include "platform/ui/Drawing.h"

namespace pim {

namespace {

// The bubble's box: a filled, bordered rounded rectangle behind the label.
class BubbleView : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double border = 1;
        // The stroke is centred on its path, so the box is inset by half the border to keep the
        // line inside the widget. The radius shrinks by the same half, which leaves the outer edge
        // rounded at 10.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        QPainterPath path;
        path.addRoundedRect(box, 10 - border / 2, 10 - border / 2);
        painter.fillPath(path, QColor::fromRgbF(0.98, 0.95, 0.82, 1));
        QPen pen(QColor::fromRgbF(0.76, 0.71, 0.54, 1));
        pen.setWidthF(border);
        painter.strokePath(path, pen);
    }
};

}  // namespace

TabReminder::TabReminder() {
    auto* label = new QLabel;
    label->setFont(Drawing::systemFont(14, QFont::DemiBold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.16, 0.24, 0.17, 1));
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label_ = label;

    auto* content = new BubbleView;
    // The box owns the label from here on; label_ only watches it and turns null when the label is
    // destroyed.
    label->setParent(content);

    panel_ = std::make_unique<CompanionWindow>(QRectF());
    panel_->setContentView(content);
    panel_->setHasShadow(true);
    panel_->setIgnoresMouseEvents(true);
}

// Defined here because the unique_ptr needs the complete CompanionWindow, which the header only
// declares.
TabReminder::~TabReminder() = default;

QString TabReminder::text() const {
    return label_ ? label_->text() : QString();
}

void TabReminder::show(const QString& text, const QPointF& point, const QRectF& bounds) {
    label_->setText(text);
    // Sized to fit; an empty text keeps the line's height but no width.
    const QSize fit = label_->sizeHint();
    label_->resize(text.isEmpty() ? 0 : fit.width(), fit.height());
    label_->move(13, 8);
    // Twice the label's offset of 13 and 8, for equal margins: a 100 by 17 label gives a 126 by 33
    // bubble.
    const QSizeF size(std::ceil(label_->width()) + 26, std::ceil(label_->height()) + 16);
    panel_->setFrame(frame(size, point, bounds), true);
    panel_->orderFrontWithoutActivating();
}

void TabReminder::dismiss() {
    panel_->orderOut();
}

QRectF TabReminder::frame(const QSizeF& size, const QPointF& point, const QRectF& bounds) {
    const double w = size.width();
    const double h = size.height();
    const double minX = bounds.x();
    const double maxX = bounds.x() + bounds.width();
    const double minY = bounds.y();
    const double maxY = bounds.y() + bounds.height();

    // With maxX 1000, point x 900 and w 150, the right side would end at 1062, so x becomes 900 -
    // 12 - 150 = 738.
    double x = point.x() + 12 + w <= maxX ? point.x() + 12 : point.x() - 12 - w;
    x = std::max(minX, std::min(maxX - w, x));
    double y = point.y() - 12 - h >= minY ? point.y() - 12 - h : point.y() + 12;
    // The lower bound is applied last, so a bubble larger than the bounds keeps its minimum edge
    // inside and overflows at the other.
    y = std::max(minY, std::min(maxY - h, y));
    return QRectF(x, y, w, h);
}

}  // namespace pim
