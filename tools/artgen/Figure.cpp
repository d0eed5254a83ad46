// The companion drawn with vector paths in unit coordinates of one cell,
// origin at the lower left and y up (the convention of the accessory points).
#include "Figure.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <cmath>
#include <numbers>
#include <vector>

namespace pim::artgen {

namespace {

// The untinted look: a soft lavender coat.
const QColor kOutline = QColor::fromRgbF(0.34f, 0.26f, 0.45f);
const QColor kCoat = QColor::fromRgbF(0.80f, 0.75f, 0.92f);
const QColor kCoatLight = QColor::fromRgbF(0.91f, 0.88f, 0.98f);
const QColor kCoatShade = QColor::fromRgbF(0.65f, 0.58f, 0.82f);
const QColor kCoatDeep = QColor::fromRgbF(0.58f, 0.51f, 0.76f);
const QColor kBelly = QColor::fromRgbF(0.96f, 0.94f, 0.99f);
const QColor kPink = QColor::fromRgbF(0.97f, 0.67f, 0.78f);
const QColor kNose = QColor::fromRgbF(0.80f, 0.40f, 0.56f);
const QColor kEye = QColor::fromRgbF(0.17f, 0.12f, 0.23f);
const QColor kBedRim = QColor::fromRgbF(0.55f, 0.42f, 0.62f);
const QColor kBedRimLight = QColor::fromRgbF(0.72f, 0.60f, 0.78f);
const QColor kBedInside = QColor::fromRgbF(0.42f, 0.32f, 0.50f);
const QColor kCushion = QColor::fromRgbF(0.93f, 0.86f, 0.80f);

// Line widths in cell units.
constexpr double kLine = 0.014;
constexpr double kFineLine = 0.009;

// Where the eyes sit in the standing drawing; every other pose is the same
// drawing moved and scaled so that its eyes land on its own points.
const QPointF kModelLeftEye(0.558, 0.634);
const QPointF kModelRightEye(0.743, 0.649);

QPen outlinePen(double width = kLine) {
    QPen pen(kOutline, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// A smooth closed curve through the points (Catmull-Rom as cubic Beziers).
QPainterPath smoothClosed(const std::vector<QPointF>& p) {
    const int n = int(p.size());
    QPainterPath path(p[0]);
    for (int i = 0; i < n; ++i) {
        const QPointF& p0 = p[(i - 1 + n) % n];
        const QPointF& p1 = p[i];
        const QPointF& p2 = p[(i + 1) % n];
        const QPointF& p3 = p[(i + 2) % n];
        path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    path.closeSubpath();
    return path;
}

QPainterPath ellipse(QPointF centre, double rx, double ry, double degrees = 0) {
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), rx, ry);
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    return t.map(path);
}

// Fills with a soft top-left light, then outlines.
void fillShaded(QPainter& p, const QPainterPath& path, const QColor& light, const QColor& base,
                const QColor& shade, QPointF lightAt, double radius, double line = kLine) {
    QRadialGradient g(lightAt, radius);
    g.setColorAt(0, light);
    g.setColorAt(0.55, base);
    g.setColorAt(1, shade);
    p.fillPath(path, g);
    p.strokePath(path, outlinePen(line));
}

// A limb along a gentle curve from `from` to `to` bowed through `via`, outlined.
void limb(QPainter& p, QPointF from, QPointF via, QPointF to, double thickness, const QColor& colour) {
    QPainterPath bone(from);
    bone.quadTo(via, to);
    QPen edge(kOutline, thickness + 2 * kLine);
    edge.setCapStyle(Qt::RoundCap);
    p.strokePath(bone, edge);
    QPen fill(colour, thickness);
    fill.setCapStyle(Qt::RoundCap);
    p.strokePath(bone, fill);
}

// The similarity transform that carries the model's eyes onto `left` and `right`.
QTransform eyesOnto(QPointF left, QPointF right) {
    const QPointF m = kModelRightEye - kModelLeftEye;
    const QPointF t = right - left;
    const double len2 = m.x() * m.x() + m.y() * m.y();
    // (t / m) as complex numbers.
    const double ar = (t.x() * m.x() + t.y() * m.y()) / len2;
    const double ai = (t.y() * m.x() - t.x() * m.y()) / len2;
    const double bx = left.x() - (ar * kModelLeftEye.x() - ai * kModelLeftEye.y());
    const double by = left.y() - (ai * kModelLeftEye.x() + ar * kModelLeftEye.y());
    return QTransform(ar, ai, -ai, ar, bx, by);
}

// How one pose bends the standing drawing.
struct Stance {
    double squash = 1;  // vertical scale of the lower body (below the eyes)
    double widen = 1;   // horizontal scale of the lower body
    double lean = 0;    // lower body shifted left by this much at the bottom
    QPointF nearFoot{0.60, 0.105};
    double nearFootTilt = 0;  // degrees, positive lifts the toes
    QPointF farFoot{0.40, 0.115};
    double farFootTilt = 0;
    QPointF nearPaw{0.625, 0.425};  // paws held at the chest
    QPointF farPaw{0.775, 0.44};
    double earTilt = 0;  // degrees, ears swing back with positive values
    double tailTilt = 0;
    double crown = 0;  // the forehead raised by this much (where a bow sits)
    bool reaching = false;
};

std::vector<QPointF> silhouette(const Stance& s) {
    std::vector<QPointF> points{
        {0.50, 0.105},  {0.70, 0.125},  {0.825, 0.245}, {0.875, 0.42}, {0.87, 0.585},
        {0.825, 0.735}, {0.725, 0.835}, {0.575, 0.885}, {0.425, 0.86}, {0.305, 0.775},
        {0.228, 0.625}, {0.19, 0.445},  {0.205, 0.265}, {0.31, 0.145},
    };
    points[6] += QPointF(s.crown, s.crown);
    points[5] += QPointF(s.crown * 0.5, s.crown * 0.3);
    const double pivot = 0.6;
    for (QPointF& q : points) {
        if (q.y() < pivot) {
            const double depth = (pivot - q.y()) / (pivot - 0.105);
            q.setY(pivot - (pivot - q.y()) * s.squash);
            q.setX(0.53 + (q.x() - 0.53) * (1 + (s.widen - 1) * depth) - s.lean * depth);
        }
    }
    return points;
}

void drawFoot(QPainter& p, QPointF at, double tilt, bool near) {
    const QPainterPath foot = ellipse(at, near ? 0.085 : 0.075, near ? 0.048 : 0.044, tilt);
    p.fillPath(foot, near ? kCoat : kCoatShade);
    p.strokePath(foot, outlinePen());
    // Two little toe creases at the front.
    QTransform t;
    t.translate(at.x(), at.y());
    t.rotate(tilt);
    QPainterPath toes;
    const double r = near ? 0.085 : 0.075;
    for (double k : {0.38, 0.68}) {
        toes.moveTo(t.map(QPointF(r * k, -0.03)));
        toes.lineTo(t.map(QPointF(r * k, -0.012)));
    }
    p.strokePath(toes, outlinePen(kFineLine));
}

void drawEar(QPainter& p, QPointF base, double degrees, double size, bool far) {
    const QPainterPath ear = ellipse(base, 0.078 * size, 0.092 * size, degrees);
    p.fillPath(ear, far ? kCoatShade : kCoat);
    p.strokePath(ear, outlinePen());
    QTransform t;
    t.translate(base.x(), base.y());
    t.rotate(degrees);
    const QPainterPath inner = ellipse(t.map(QPointF(0, 0.012 * size)), 0.042 * size, 0.056 * size, degrees);
    p.fillPath(inner, far ? kPink.darker(112) : kPink);
}

void drawTail(QPainter& p, double tilt) {
    // A fluffy puff at the back, half hidden by the body.
    QTransform t;
    t.translate(0.225, 0.3);
    t.rotate(tilt);
    const QPointF centre = t.map(QPointF(-0.05, 0.0));
    std::vector<QPointF> puff;
    for (int i = 0; i < 20; ++i) {
        const double a = 2 * std::numbers::pi * i / 20;
        const double r = (i % 2 == 0) ? 0.064 : 0.0595;
        puff.push_back(centre + QPointF(r * std::cos(a), r * std::sin(a)));
    }
    fillShaded(p, smoothClosed(puff), kCoatLight, kCoat, kCoatShade, centre + QPointF(-0.02, 0.03), 0.09);
}

// A small round paw with two toe creases.
void drawPaw(QPainter& p, QPointF at, double degrees, double size, const QColor& colour) {
    const QPainterPath paw = ellipse(at, 0.046 * size, 0.038 * size, degrees);
    p.fillPath(paw, colour);
    p.strokePath(paw, outlinePen());
    QTransform t;
    t.translate(at.x(), at.y());
    t.rotate(degrees);
    QPainterPath toes;
    for (double k : {-0.3, 0.3}) {
        toes.moveTo(t.map(QPointF(0.046 * size * k, -0.038 * size)));
        toes.lineTo(t.map(QPointF(0.046 * size * k * 0.8, -0.018 * size)));
    }
    p.strokePath(toes, outlinePen(kFineLine));
}

void drawEye(QPainter& p, QPointF at, double rx, double ry) {
    p.fillPath(ellipse(at, rx, ry), kEye);
    p.fillPath(ellipse(at + QPointF(rx * 0.35, ry * 0.38), rx * 0.42, rx * 0.42), Qt::white);
    p.fillPath(ellipse(at + QPointF(-rx * 0.35, -ry * 0.45), rx * 0.18, rx * 0.18),
               QColor(255, 255, 255, 200));
}

void drawFace(QPainter& p, bool reaching) {
    // Muzzle: a paler patch around nose and mouth.
    p.fillPath(ellipse(QPointF(0.685, 0.565), 0.085, 0.06, 6), QColor::fromRgbF(0.95f, 0.93f, 0.99f, 0.85f));
    // Cheeks.
    p.fillPath(ellipse(QPointF(0.49, 0.565), 0.048, 0.028, 4), QColor::fromRgbF(0.98f, 0.62f, 0.76f, 0.55f));
    p.fillPath(ellipse(QPointF(0.812, 0.585), 0.03, 0.025, 8), QColor::fromRgbF(0.98f, 0.62f, 0.76f, 0.55f));
    drawEye(p, kModelLeftEye, 0.031, 0.041);
    drawEye(p, kModelRightEye, 0.026, 0.039);
    // Nose: a soft rounded triangle.
    QPainterPath nose(QPointF(0.664, 0.598));
    nose.cubicTo(QPointF(0.676, 0.603), QPointF(0.694, 0.604), QPointF(0.703, 0.598));
    nose.cubicTo(QPointF(0.706, 0.59), QPointF(0.692, 0.578), QPointF(0.684, 0.576));
    nose.cubicTo(QPointF(0.676, 0.578), QPointF(0.661, 0.59), QPointF(0.664, 0.598));
    p.fillPath(nose, kNose);
    if (reaching) {
        // A small determined "o".
        const QPainterPath mouth = ellipse(QPointF(0.686, 0.545), 0.014, 0.017);
        p.fillPath(mouth, kNose.darker(140));
        p.strokePath(mouth, outlinePen(kFineLine));
    } else {
        QPainterPath mouth(QPointF(0.655, 0.56));
        mouth.cubicTo(QPointF(0.662, 0.548), QPointF(0.678, 0.548), QPointF(0.684, 0.563));
        mouth.cubicTo(QPointF(0.69, 0.549), QPointF(0.706, 0.55), QPointF(0.713, 0.562));
        mouth.moveTo(QPointF(0.684, 0.576));
        mouth.lineTo(QPointF(0.684, 0.563));
        p.strokePath(mouth, outlinePen(kFineLine));
    }
}

// The standing companion in model coordinates (the painter already carries
// the pose's transform).
void drawCompanion(QPainter& p, const Stance& s) {
    const QPainterPath body = smoothClosed(silhouette(s));

    // Behind the body: the far limbs, the tail and the ears.
    drawFoot(p, s.farFoot, s.farFootTilt, false);
    drawTail(p, s.tailTilt);
    drawEar(p, QPointF(0.545, 0.885), -8 + s.earTilt, 0.92, true);
    drawEar(p, QPointF(0.365, 0.835), 24 + s.earTilt, 1.0, false);

    fillShaded(p, body, kCoatLight, kCoat, kCoatShade, QPointF(0.45, 0.74), 0.62);
    // Belly and a soft shade under the chin, kept inside the body.
    p.save();
    p.setClipPath(body);
    p.fillPath(ellipse(QPointF(0.66, 0.31) + QPointF(-s.lean * 0.4, 0), 0.19, 0.2 * s.squash, -8), kBelly);
    QRadialGradient rim(QPointF(0.5, 0.52), 0.5);
    rim.setColorAt(0.78, Qt::transparent);
    rim.setColorAt(1.0, QColor::fromRgbF(0.45f, 0.36f, 0.62f, 0.28f));
    p.fillPath(body, rim);
    p.restore();
    p.strokePath(body, outlinePen());

    drawFoot(p, s.nearFoot, s.nearFootTilt, true);
    drawFace(p, s.reaching);
    drawPaw(p, s.farPaw, 12, 0.92, kCoatShade.lighter(108));
    if (s.reaching) {
        // The near arm stretched up towards the tab.
        limb(p, QPointF(0.72, 0.44), QPointF(0.85, 0.5), s.nearPaw, 0.068, kCoat);
        drawPaw(p, s.nearPaw, 58, 1.2, kCoat);
    } else {
        drawPaw(p, s.nearPaw, -14, 1.0, kCoat);
    }
}

// The nap frame: curled up in a round bed, head on the left resting on the
// rim, the body a soft loaf to the right.
void drawNap(QPainter& p) {
    // The bed's back rim and its inside.
    const QPainterPath back = ellipse(QPointF(0.5, 0.3), 0.46, 0.2);
    fillShaded(p, back, kBedRimLight, kBedRim, kBedRim.darker(115), QPointF(0.4, 0.45), 0.6);
    const QPainterPath inside = ellipse(QPointF(0.5, 0.31), 0.39, 0.14);
    p.fillPath(inside, kBedInside);
    const QPainterPath cushion = ellipse(QPointF(0.5, 0.285), 0.37, 0.11);
    fillShaded(p, cushion, kCushion.lighter(106), kCushion, kCushion.darker(112), QPointF(0.45, 0.33), 0.4,
               kFineLine);

    // The loaf of the body.
    const QPainterPath body = smoothClosed({{0.32, 0.27},
                                            {0.55, 0.235},
                                            {0.76, 0.26},
                                            {0.855, 0.34},
                                            {0.84, 0.47},
                                            {0.72, 0.565},
                                            {0.54, 0.585},
                                            {0.38, 0.53}});
    fillShaded(p, body, kCoatLight, kCoat, kCoatShade, QPointF(0.55, 0.55), 0.45);
    // A fluffy tail tip lying along the front of the body.
    const QPainterPath tip =
        smoothClosed({{0.56, 0.27}, {0.68, 0.245}, {0.8, 0.265}, {0.835, 0.31}, {0.77, 0.33}, {0.66, 0.315}});
    fillShaded(p, tip, kCoatLight, kCoat, kCoatShade, QPointF(0.7, 0.32), 0.2);

    // The head, tilted counter-clockwise, resting on the left rim.
    const QPointF head(0.3, 0.47);
    QTransform tilt;
    tilt.translate(head.x(), head.y());
    tilt.rotate(18);
    auto h = [&](double x, double y) { return tilt.map(QPointF(x, y)); };
    drawEar(p, h(0.045, 0.148), -12, 0.8, true);
    drawEar(p, h(-0.105, 0.115), 30, 0.86, false);
    const QPainterPath skull = smoothClosed({h(0, -0.13), h(0.125, -0.1), h(0.175, 0.0), h(0.14, 0.105),
                                             h(0.0, 0.16), h(-0.135, 0.11), h(-0.175, 0.0), h(-0.125, -0.1)});
    fillShaded(p, skull, kCoatLight, kCoat, kCoatShade, h(-0.05, 0.08), 0.26);
    // Sleeping face: closed eyes, nose, a tiny smile, cheeks.
    p.fillPath(ellipse(h(0.015, -0.045), 0.062, 0.042), QColor::fromRgbF(0.95f, 0.93f, 0.99f, 0.85f));
    p.fillPath(ellipse(h(-0.095, -0.035), 0.035, 0.022), QColor::fromRgbF(0.98f, 0.62f, 0.76f, 0.55f));
    p.fillPath(ellipse(h(0.12, -0.03), 0.03, 0.02), QColor::fromRgbF(0.98f, 0.62f, 0.76f, 0.55f));
    QPainterPath eyes(h(-0.09, 0.015));
    eyes.quadTo(h(-0.06, -0.012), h(-0.03, 0.015));
    eyes.moveTo(h(0.05, 0.02));
    eyes.quadTo(h(0.08, -0.007), h(0.11, 0.02));
    p.strokePath(eyes, outlinePen(0.012));
    p.fillPath(ellipse(h(0.012, -0.03), 0.017, 0.011), kNose);
    QPainterPath smile(h(-0.005, -0.058));
    smile.quadTo(h(0.012, -0.07), h(0.029, -0.058));
    p.strokePath(smile, outlinePen(kFineLine));

    // Two paws tucked under the chin on the rim.
    p.fillPath(ellipse(QPointF(0.42, 0.275), 0.05, 0.032, -6), kCoat);
    p.strokePath(ellipse(QPointF(0.42, 0.275), 0.05, 0.032, -6), outlinePen());
    p.fillPath(ellipse(QPointF(0.5, 0.268), 0.048, 0.03, 4), kCoat);
    p.strokePath(ellipse(QPointF(0.5, 0.268), 0.048, 0.03, 4), outlinePen());

    // The bed's front rim over everything.
    QPainterPath front;
    front.moveTo(0.04, 0.3);
    front.cubicTo(QPointF(0.06, 0.06), QPointF(0.94, 0.06), QPointF(0.96, 0.3));
    front.cubicTo(QPointF(0.96, 0.2), QPointF(0.86, 0.19), QPointF(0.8, 0.2));
    front.cubicTo(QPointF(0.62, 0.23), QPointF(0.38, 0.23), QPointF(0.2, 0.2));
    front.cubicTo(QPointF(0.14, 0.19), QPointF(0.04, 0.2), QPointF(0.04, 0.3));
    front.closeSubpath();
    QLinearGradient g(QPointF(0, 0.08), QPointF(0, 0.3));
    g.setColorAt(0, kBedRim.darker(120));
    g.setColorAt(1, kBedRimLight);
    p.fillPath(front, g);
    p.strokePath(front, outlinePen());
    // Stitches along the rim.
    QPen stitch(kBedRimLight.lighter(118), 0.008);
    stitch.setCapStyle(Qt::RoundCap);
    for (int i = 1; i < 12; ++i) {
        const double x = 0.08 + 0.84 * i / 12.0;
        const double y = 0.125 + 2.2 * std::pow(x - 0.5, 2) * 0.35;
        QPainterPath dash(QPointF(x - 0.012, y));
        dash.lineTo(QPointF(x + 0.012, y));
        p.strokePath(dash, stitch);
    }
}

// The tray mark: the companion's face from the front, bold enough for 19 points.
void drawMarkFace(QPainter& p) {
    const double line = 0.07;
    for (const double side : {-1.0, 1.0}) {
        const QPainterPath ear = ellipse(QPointF(0.5 + side * 0.29, 0.76), 0.15, 0.16, -side * 24);
        p.fillPath(ear, kCoat);
        p.strokePath(ear, outlinePen(line));
        p.fillPath(ellipse(QPointF(0.5 + side * 0.29, 0.765), 0.075, 0.085, -side * 24), kPink);
    }
    const QPainterPath face = ellipse(QPointF(0.5, 0.44), 0.43, 0.38);
    fillShaded(p, face, kCoatLight, kCoat, kCoatShade, QPointF(0.38, 0.62), 0.6, line);
    p.fillPath(ellipse(QPointF(0.5, 0.33), 0.16, 0.11), kBelly);
    for (const double side : {-1.0, 1.0}) {
        p.fillPath(ellipse(QPointF(0.5 + side * 0.18, 0.48), 0.078, 0.095), kEye);
        p.fillPath(ellipse(QPointF(0.5 + side * 0.18 + 0.028, 0.51), 0.03, 0.03), Qt::white);
        p.fillPath(ellipse(QPointF(0.5 + side * 0.31, 0.34), 0.065, 0.04),
                   QColor::fromRgbF(0.98f, 0.58f, 0.72f));
    }
    p.fillPath(ellipse(QPointF(0.5, 0.36), 0.05, 0.032), kNose);
}

// Unit y-up coordinates over a square cell of `side` pixels at `origin`.
QTransform cellTransform(QPointF origin, double side) {
    return QTransform(side, 0, 0, -side, origin.x(), origin.y() + side);
}

// Four steps: contact with the near foot ahead, passing with the far foot
// swinging forward, contact with the far foot ahead, passing with the near
// foot swinging forward. The paws swing against the feet.
Stance walkStance(int frame) {
    Stance s;
    s.crown = 0.012;
    switch (frame) {
        case 0:
            s.squash = 0.975;
            s.widen = 1.02;
            s.nearFoot = {0.71, 0.118};
            s.nearFootTilt = 16;
            s.farFoot = {0.35, 0.125};
            s.farFootTilt = -16;
            s.nearPaw = {0.6, 0.41};
            s.farPaw = {0.8, 0.455};
            s.earTilt = 4;
            s.tailTilt = 12;
            break;
        case 1:
            s.nearFoot = {0.56, 0.105};
            s.farFoot = {0.4, 0.138};
            s.farFootTilt = 10;
            s.nearPaw = {0.63, 0.425};
            s.farPaw = {0.775, 0.44};
            s.earTilt = -3;
            break;
        case 2:
            s.squash = 0.975;
            s.widen = 1.02;
            s.nearFoot = {0.38, 0.115};
            s.nearFootTilt = -16;
            s.farFoot = {0.69, 0.128};
            s.farFootTilt = 16;
            s.nearPaw = {0.665, 0.44};
            s.farPaw = {0.75, 0.42};
            s.earTilt = 4;
            s.tailTilt = -12;
            break;
        default:
            s.nearFoot = {0.58, 0.142};
            s.nearFootTilt = 10;
            s.farFoot = {0.45, 0.108};
            s.nearPaw = {0.63, 0.425};
            s.farPaw = {0.775, 0.44};
            s.earTilt = -3;
            break;
    }
    return s;
}

Stance reachStance() {
    Stance s;
    s.reaching = true;
    s.squash = 1.07;
    s.widen = 0.97;
    s.lean = 0.035;
    s.nearFoot = {0.56, 0.07};
    s.nearFootTilt = -22;
    s.farFoot = {0.4, 0.085};
    s.farFootTilt = -18;
    s.nearPaw = {0.93, 0.73};
    s.farPaw = {0.79, 0.45};
    s.earTilt = -6;
    s.tailTilt = 14;
    return s;
}

}  // namespace

void drawPose(QPainter& p, QPointF origin, double side, Pose pose) {
    p.save();
    const QTransform cell = cellTransform(origin, side);
    if (pose == Pose::nap) {
        p.setTransform(cell);
        drawNap(p);
    } else {
        const Pose::AccessoryPlacement at = pose.accessoryPlacement();
        p.setTransform(eyesOnto(at.leftEye, at.rightEye) * cell);
        drawCompanion(p, pose == Pose::reach  ? reachStance()
                         : pose == Pose::idle ? Stance()
                                              : walkStance(pose.frame()));
    }
    p.restore();
}

void drawMark(QPainter& p, QPointF origin, double side) {
    p.save();
    p.setTransform(cellTransform(origin, side));
    drawMarkFace(p);
    p.restore();
}

}  // namespace pim::artgen
