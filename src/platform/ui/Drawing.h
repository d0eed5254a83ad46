#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>

class QImage;
class QPainter;

namespace pim::Drawing {

// Makes the painter's y axis grow upwards from the bottom edge of a device
// `height` points tall, so drawing code can use lower-left coordinates.
void flipToYUp(QPainter& painter, double height);

// Runs `draw`, which paints top-down into `rect`, so that its result stands
// upright in a y-up painter.
void upright(QPainter& painter, const QRectF& rect, const std::function<void(const QRectF&)>& draw);

// Draws the whole image upright into `rect` of a y-up painter, source over.
void drawImage(QPainter& painter, const QRectF& rect, const QImage& image, double opacity = 1);

// The desktop's user-interface font at a size in points (1 point = 1 logical pixel).
QFont systemFont(double size, QFont::Weight weight);

struct TextStyle {
    QFont font;
    double size = 12;  // points; fractional sizes are kept exactly
    QColor foreground;
    QColor stroke;
    // Percent of the font size; negative fills and outlines, positive only outlines, zero only fills.
    double strokeWidth = 0;
};

// Draws one line of text in a y-up painter with the bottom of its line at
// `point` (the text rises above it), left-aligned.
void drawText(QPainter& painter, const QString& text, const QPointF& point, const TextStyle& style);

// A rectangle (y up) that holds everything drawText paints for the same
// arguments, outline and smoothing included.
QRectF textBounds(const QString& text, const QPointF& point, const TextStyle& style);

}  // namespace pim::Drawing
