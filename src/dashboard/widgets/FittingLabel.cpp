/*
 * Lays out, measures and paints plain text with QTextLayout instead of QLabel's own drawing. Size
 * hints, line lists and painting all go through laidOut(), so the height a layout reserves matches
 * the lines later drawn. Nothing is cached: each call lays the text out afresh from the current
 * text and font.
 */
#include "dashboard/widgets/FittingLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "dashboard/style/Styles.h"

namespace pim {

namespace {

// `text` laid out in lines no wider than `width`; the second value is the
// height of all lines.
std::pair<std::unique_ptr<QTextLayout>, double> laidOut(const QString& text, const QFont& font,
                                                        double width) {
    QString flowing = text;
    // Same length, so line positions still index the label's own text.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Margins can leave a width of zero or less; at least 1 is used, and the text then breaks
        // between letters.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return {std::move(layout), y};
}

// Measured by the same layout that breaks the lines: the font's plain advance can come
// out a little short of it, and a text given that width would wrap its last word.
double naturalWidth(const QString& text, const QFont& font) {
    // At this width practically only line separators end a line, so the result is the widest line
    // the text itself asks for.
    const auto [layout, height] = laidOut(text, font, 1e6);
    (void)height;
    double widest = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
    }
    return widest;
}

}  // namespace

FittingLabel::FittingLabel(const QFont& font, std::optional<QColor> colour, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setFont(font);
    if (colour) {
        Styles::setForeground(this, *colour);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts look at this flag in the policy before they ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Here `width` is the room for the text alone; heightForWidth() takes the margins off first.
QStringList FittingLabel::lines(int width) const {
    const auto [layout, height] = laidOut(text(), font(), width);
    (void)height;
    QStringList result;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        result << text().mid(line.textStart(), line.textLength());
    }
    return result;
}

QSize FittingLabel::sizeHint() const {
    // Rounded up, since a width even a fraction too small would wrap the last word.
    const int width = int(std::ceil(naturalWidth(text(), font())));
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(),
                 heightForWidth(width + margins.left() + margins.right()));
}

QSize FittingLabel::minimumSizeHint() const {
    // A few letters: narrower columns break the text inside its words.
    const QFontMetricsF metrics(font());
    // With an M 10 wide, a text of 300 asks for 40, while one of 25 keeps its 25.
    const int width =
        int(std::ceil(std::min(naturalWidth(text(), font()), 4 * metrics.horizontalAdvance(u'M'))));
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(),
                 int(std::ceil(metrics.height())) + margins.top() + margins.bottom());
}

int FittingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const auto [layout, height] = laidOut(text(), font(), width - margins.left() - margins.right());
    return int(std::ceil(height)) + margins.top() + margins.bottom();
}

void FittingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRectF area = contentsRect();
    const auto [layout, height] = laidOut(text(), font(), area.width());
    // Swaps left and right in a right-to-left layout, so the checks below need only the visual
    // side.
    const Qt::Alignment alignment = QStyle::visualAlignment(layoutDirection(), this->alignment());
    double top = area.top();
    if (alignment & Qt::AlignVCenter) {
        // Text 16 high in an area of 40 starts 12 down.
        top += (area.height() - height) / 2;
    } else if (alignment & Qt::AlignBottom) {
        top += area.height() - height;
    }
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const double spare = area.width() - line.naturalTextWidth();
        double left = area.left();
        if (alignment & Qt::AlignRight) {
            left += spare;
        } else if (alignment & Qt::AlignHCenter) {
            left += spare / 2;
        }
        // draw() adds the line's own position, set in laidOut(), to this point, so `top` stays the
        // same for every line.
        line.draw(&painter, QPointF(left, top));
    }
}

}  // namespace pim
