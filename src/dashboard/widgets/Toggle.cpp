/*
 * Paints a wrapping title with a switch at the right edge and reports clicks as requests. A click
 * emits the opposite of on_, which changes only in setOn(); that call also repaints. The size
 * methods and the painting use the same switch width and gap, so the height worked out for a title
 * fits the space it is drawn in.
 */
#include "dashboard/widgets/Toggle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"

namespace pim {

namespace {

constexpr double kSwitchWidth = 32;
constexpr double kSwitchHeight = 18;
constexpr double kGap = 12;

}  // namespace

Toggle::Toggle(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setFont(Styles::font(TextStyle::body));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A long title wraps rather than being cut.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The wanted value comes from on_ rather than from the signal's checked argument:
    // nextCheckState() is empty, so a click leaves the base class's checked state as it was.
    connect(this, &QAbstractButton::clicked, this, [this] { emit switched(!on_); });
}

void Toggle::setOn(bool on) {
    if (on_ != on) {
        on_ = on;
        // The checked state mirrors the value for assistive technology.
        QAbstractButton::setChecked(on);
        update();
    }
}

QSize Toggle::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double width = metrics.horizontalAdvance(text()) + kGap + kSwitchWidth;
    return QSize(int(std::ceil(width)), int(std::ceil(std::max(metrics.height(), kSwitchHeight) + 4)));
}

int Toggle::heightForWidth(int width) const {
    const QFontMetricsF metrics(font());
    // This must match titleRect in paintEvent(): at width 200 both give 200 - 12 - 32 - 1 = 155.
    // The floor of 20 keeps a usable wrapping width when the widget is very narrow.
    const double titleWidth = std::max(20.0, width - kGap - kSwitchWidth - 1);
    const QRectF needed = metrics.boundingRect(QRectF(0, 0, titleWidth, 10000), Qt::TextWordWrap, text());
    return int(std::ceil(std::max(needed.height(), kSwitchHeight) + 4));
}

QSize Toggle::minimumSizeHint() const {
    // Comes to 64 pixels wide, the 20 being the same title floor that heightForWidth() uses.
    return QSize(int(kSwitchWidth + kGap + 20), sizeHint().height());
}

QRectF Toggle::switchRect() const {
    return QRectF(width() - kSwitchWidth - 1, (height() - kSwitchHeight) / 2, kSwitchWidth, kSwitchHeight);
}

bool Toggle::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void Toggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // Set before any drawing, so title, track and knob all fade together.
        painter.setOpacity(0.5);
    }
    const QRectF knobTrack = switchRect();
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRectF titleRect(0, 0, knobTrack.left() - kGap, height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());

    const double radius = knobTrack.height() / 2;
    QPainterPath track;
    track.addRoundedRect(knobTrack, radius, radius);
    painter.fillPath(track, on_ ? Palette::forest() : Palette::outlineColor());
    // The knob is 18 - 4 = 14 pixels wide with a margin of 2, so its left edge sits 2 pixels into
    // the track when off and 16 when on.
    const double knob = knobTrack.height() - 4;
    const double x = on_ ? knobTrack.right() - 2 - knob : knobTrack.left() + 2;
    const QRectF knobRect(x, knobTrack.top() + 2, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 30));
    // A faint shadow goes down first, slightly lower, so the white knob covers all but its bottom
    // edge.
    painter.drawEllipse(knobRect.translated(0, 0.7));
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(knobRect);
    if (hasFocus()) {
        painter.setPen(QPen(Palette::forest(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(knobTrack.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
}

}  // namespace pim
