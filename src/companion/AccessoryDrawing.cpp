/*
 * Draws a bow or a pair of glasses as vector paths, with every dimension a fraction of one base
 * length: the frame's width for the bow, the distance between the eyes for the glasses. Shapes are
 * painted back to front, so later ones cover the joints of earlier ones. Both functions save and
 * restore the painter, leaving the caller's transform as it was.
 */
#include "companion/AccessoryDrawing.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace pim {

namespace {

// Blends towards black (shadow) or white (highlight) by `level`.
QColor blend(const QColor& color, double level, double target) {
    // Linear step from c to the target: red 0.76 at level 0.24 towards 0 gives about 0.58, and at
    // 0.3 towards 1 about 0.83. Alpha is kept.
    auto mix = [&](double c) { return c + (target - c) * level; };
    return QColor::fromRgbF(float(mix(color.redF())), float(mix(color.greenF())), float(mix(color.blueF())),
                            color.alphaF());
}
QColor shadow(const QColor& color, double level) {
    return blend(color, level, 0);
}
QColor highlight(const QColor& color, double level) {
    return blend(color, level, 1);
}

// A fill running from `bottom` at the path's lowest point to `top` at its highest.
void fillUpward(QPainter& painter, const QPainterPath& path, const QColor& bottom, const QColor& top) {
    const QRectF box = path.boundingRect();
    QLinearGradient gradient(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    // In y-up coordinates the rectangle's top() is its lowest edge.
    gradient.setColorAt(0, bottom);
    gradient.setColorAt(1, top);
    painter.fillPath(path, gradient);
}

// The outline starts and ends at the origin, where the knot sits. A mirror of 1 gives the left
// loop, and -1 negates x for the right one.
QPainterPath leftLoop(double u, double mirror) {
    auto p = [u, mirror](double x, double y) { return QPointF(mirror * x * u, y * u); };
    QPainterPath path(p(0, 0));
    path.cubicTo(p(-0.19, 0.16), p(-0.43, 0.39), p(-0.48, 0.27));
    path.cubicTo(p(-0.53, 0.14), p(-0.53, -0.15), p(-0.47, -0.26));
    path.cubicTo(p(-0.40, -0.36), p(-0.15, -0.12), p(0, 0));
    path.closeSubpath();
    return path;
}

QPen roundPen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

}  // namespace

void drawBow(QPainter& painter, QPointF at, double width, bool napping) {
    const QColor c = QColor::fromRgbF(0.76f, 0.30f, 0.44f, 1);
    // At a frame width of 100 this is 22, so each loop reaches about 11 pixels from the centre.
    const double u = 0.22 * width;
    painter.save();
    // Moving the origin first makes the tilt below pivot on the bow's centre.
    painter.translate(at);
    // In y-up coordinates a positive angle turns counter-clockwise.
    painter.rotate(napping ? 18.0 : -18.0);  // a tenth of a half turn
    const QColor loopBottom = shadow(c, 0.24);
    const QColor loopTop = highlight(c, 0.3);
    fillUpward(painter, leftLoop(u, 1), loopBottom, loopTop);
    fillUpward(painter, leftLoop(u, -1), loopBottom, loopTop);
    QPainterPath knot;
    knot.addRoundedRect(QRectF(-0.12 * u, -0.15 * u, 0.24 * u, 0.3 * u), 0.08 * u, 0.08 * u);
    const QColor k = highlight(c, 0.2);
    // Painted last so that the knot hides the point where the loops meet.
    fillUpward(painter, knot, shadow(k, 0.24), highlight(k, 0.3));
    painter.restore();
}

void drawGlasses(QPainter& painter, QPointF leftEye, QPointF rightEye, bool sunglasses) {
    const QColor frame = QColor::fromRgbF(0.22f, 0.15f, 0.14f, 1);
    const QPointF l = leftEye;
    const QPointF r = rightEye;
    // Lens sizes and pen widths scale with this, so the right eye must have the larger x.
    const double d = r.x() - l.x();
    auto at = [d](QPointF base, double dx, double dy) { return base + QPointF(dx * d, dy * d); };

    painter.save();
    // Two separate strokes in one path: the side arm, then the bridge. Their inner ends fall under
    // the lens rims, which are stroked afterwards.
    QPainterPath arms(at(l, -1.02, 0.3));
    arms.lineTo(at(l, -0.4, 0.1));
    arms.moveTo(at(l, 0.39, 0.12));
    arms.cubicTo(at(l, 0.49, 0.26), at(r, -0.46, 0.26), at(r, -0.32, 0.12));
    painter.strokePath(arms, roundPen(frame, 0.075 * d));

    const QColor glint = QColor::fromRgbF(1, 1, 1, sunglasses ? 0.55f : 0.33f);
    // Tint, rim and glint go on in that order, so the tint never dulls the other two.
    auto lens = [&](QPointF centre, double w) {
        QPainterPath oval;
        oval.addEllipse(QRectF(centre.x() - w / 2, centre.y() - 0.38 * d, w, 0.76 * d));
        if (sunglasses) {
            painter.fillPath(oval, QColor::fromRgbF(0.17f, 0.21f, 0.24f, 0.94f));
        }
        painter.strokePath(oval, QPen(frame, 0.085 * d));
        QPainterPath shine(QPointF(centre.x() - 0.25 * w, centre.y() + 0.16 * d));
        shine.lineTo(QPointF(centre.x() - 0.1 * w, centre.y() + 0.25 * d));
        painter.strokePath(shine, roundPen(glint, 0.045 * d));
    };
    // The lenses differ in width but not height: with eyes 100 apart they are 88 and 73 wide, both
    // 76 high.
    lens(l, 0.88 * d);
    lens(r, 0.73 * d);
    painter.restore();
}

}  // namespace pim
