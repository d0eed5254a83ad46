/*
 * Draws a row of equally wide segments, with an optional title to its left, and turns left clicks
 * and the Left and Right keys into the `chosen` signal. Painting and hit testing both take their
 * rectangles from segmentRect(), so a click lands on the segment drawn under it. Both kinds of
 * input end in choose(), which leaves `selected_` alone: the highlight moves once setSelected() is
 * called. The fixed size policy makes sizeHint() the widget's size in a layout, so changes to the
 * title or options call updateGeometry() as well as update().
 */
#include "dashboard/widgets/SegmentedPicker.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"

namespace pim {

namespace {

constexpr int kHeight = 24;
constexpr int kTitleGap = 8;
constexpr int kSegmentPadding = 12;
constexpr double kRadius = 6;

QFont segmentFont(bool selected) {
    return Styles::systemFont(12, selected ? QFont::DemiBold : QFont::Normal);
}

}  // namespace

SegmentedPicker::SegmentedPicker(const QString& title, bool showsTitle, QWidget* parent)
    : QWidget(parent), title_(title), showsTitle_(showsTitle) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(Styles::font(TextStyle::body));
    setAccessibleName(title);
}

void SegmentedPicker::setTitle(const QString& title) {
    if (title_ != title) {
        title_ = title;
        setAccessibleName(title);
        updateGeometry();
        update();
    }
}

// `selected_` stays as it is, so a tag missing from the new options leaves no segment highlighted.
void SegmentedPicker::setOptions(const std::vector<Option>& options) {
    // Refreshes hand the same options again and again; lay out only on a change.
    if (options == options_) {
        return;
    }
    options_ = options;
    updateGeometry();
    update();
}

void SegmentedPicker::setSelected(int tag) {
    if (selected_ != tag) {
        selected_ = tag;
        update();
    }
}

// A tag that no option carries emits nothing; the tag already selected is emitted again.
void SegmentedPicker::choose(int tag) {
    for (const Option& option : options_) {
        if (option.tag == tag) {
            emit chosen(tag);
            return;
        }
    }
}

// Includes the gap after the text, which paintEvent() takes off again; 0 without a visible title,
// so the track then starts at the left edge.
int SegmentedPicker::titleWidth() const {
    if (!showsTitle_ || title_.isEmpty()) {
        return 0;
    }
    return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(title_))) + kTitleGap;
}

QRect SegmentedPicker::trackRect() const {
    const int left = titleWidth();
    return QRect(left, (height() - kHeight) / 2, width() - left, kHeight);
}

QRect SegmentedPicker::segmentRect(int index) const {
    const QRect track = trackRect();
    // Without options there is no count to divide by.
    if (options_.empty()) {
        return track;
    }
    // Rounding the shared edges, not the widths, leaves no gaps or overlaps: a track 100 wide with
    // three options has edges at 0, 33, 67 and 100, so widths of 33, 34 and 33.
    const double segment = double(track.width()) / double(options_.size());
    const int left = track.left() + int(std::lround(segment * index));
    const int right = track.left() + int(std::lround(segment * (index + 1)));
    return QRect(left, track.top(), right - left, track.height());
}

QSize SegmentedPicker::sizeHint() const {
    // Measured in the selected segment's heavier font, so moving the selection never changes the
    // size.
    const QFontMetricsF metrics(segmentFont(true));
    double widest = 0;
    for (const Option& option : options_) {
        widest = std::max(widest, metrics.horizontalAdvance(option.title));
    }
    const int segment = int(std::ceil(widest)) + 2 * kSegmentPadding;
    return QSize(titleWidth() + segment * std::max<int>(1, int(options_.size())), kHeight);
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    if (titleWidth() > 0) {
        painter.setFont(font());
        painter.setPen(ink);
        painter.drawText(QRect(0, 0, titleWidth() - kTitleGap, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         title_);
    }
    // Half the pen's width inwards, so the outline stays within the track.
    const QRectF track = QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, kRadius, kRadius);
    painter.fillPath(trackShape, Palette::meadow());
    painter.setPen(QPen(Palette::outlineColor(), 1));
    painter.drawPath(trackShape);

    for (int index = 0; index < int(options_.size()); ++index) {
        const Option& option = options_[std::size_t(index)];
        const bool selected = option.tag == selected_;
        const QRectF segment = QRectF(segmentRect(index)).adjusted(2, 2, -2, -2);
        if (selected) {
            QPainterPath shape;
            shape.addRoundedRect(segment, kRadius - 2, kRadius - 2);
            // The shadow goes first; the white shape then covers all but its lower rim.
            painter.fillPath(shape.translated(0, 0.8), QColor(0, 0, 0, 22));
            painter.fillPath(shape, QColor(Qt::white));
            painter.setPen(QPen(Palette::outlineColor(), 0.8));
            // A divider stands only between two unselected segments: with the second of four
            // selected, just the one before the fourth is drawn.
            painter.drawPath(shape);
        } else if (index > 0 && options_[std::size_t(index - 1)].tag != selected_) {
            painter.setPen(QPen(Palette::outlineColor(), 1));
            const double x = segmentRect(index).left() + 0.5;
            painter.drawLine(QPointF(x, segment.top() + 4), QPointF(x, segment.bottom() - 4));
        }
        painter.setFont(segmentFont(selected));
        painter.setPen(selected ? ink : Palette::muted());
        painter.drawText(segment, Qt::AlignCenter, option.title);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Palette::forest(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(trackRect()).adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
    }
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    for (int index = 0; index < int(options_.size()); ++index) {
        if (segmentRect(index).contains(event->position().toPoint())) {
            choose(options_[std::size_t(index)].tag);
            return;
        }
    }
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || options_.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With no option selected, counting starts at the first: Right chooses the second and Left
    // does nothing.
    int current = 0;
    for (int index = 0; index < int(options_.size()); ++index) {
        if (options_[std::size_t(index)].tag == selected_) {
            current = index;
        }
    }
    // Stops at either end without wrapping round, and emits nothing there.
    const int next = std::clamp(current + step, 0, int(options_.size()) - 1);
    if (next != current) {
        choose(options_[std::size_t(next)].tag);
    }
}

}  // namespace pim
