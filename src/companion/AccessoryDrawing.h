#pragma once

#include <QPainter>
#include <QPointF>

namespace pim {

// Vector accessories drawn onto a frame. The painter's coordinates are the
// frame's pixels with the origin at the lower left and y up.

// The bow centred on `at`; `width` is the frame's width, which sets its size.
// Tilted counter-clockwise for the napping companion, clockwise otherwise.
void drawBow(QPainter& painter, QPointF at, double width, bool napping);

// Glasses (or sunglasses, with tinted lenses) over the two eye points.
void drawGlasses(QPainter& painter, QPointF leftEye, QPointF rightEye, bool sunglasses);

}  // namespace pim
