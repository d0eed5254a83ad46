#include "platform/ui/Drawing.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cmath>
#include <vector>

namespace pim::Drawing {

void flipToYUp(QPainter& painter, double height) {
    painter.translate(0, height);
    painter.scale(1, -1);
}

void upright(QPainter& painter, const QRectF& rect, const std::function<void(const QRectF&)>& draw) {
    painter.save();
    // Mirror about the rectangle's horizontal centre line.
    painter.translate(0, rect.top() + rect.bottom());
    painter.scale(1, -1);
    draw(rect);
    painter.restore();
}

void drawImage(QPainter& painter, const QRectF& rect, const QImage& image, double opacity) {
    if (image.isNull() || rect.isEmpty()) {
        return;
    }
    upright(painter, rect, [&](const QRectF& target) {
        painter.setOpacity(opacity);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(target, image, QRectF(image.rect()));
    });
}

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    return font;
}

namespace {
// Glyph outlines are made at this size and scaled, so any fractional size is exact.
constexpr int kOutlineSize = 128;

struct Outline {
    QPainterPath glyphs;
    double descent = 0;
    // The outline's stroke per pen width, made once: stroking is the costly part of a frame.
    mutable std::vector<std::pair<double, QPainterPath>> strokes;

    const QPainterPath& stroke(double width) const {
        for (const auto& [w, path] : strokes) {
            if (w == width) {
                return path;
            }
        }
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setJoinStyle(Qt::MiterJoin);
        stroker.setCapStyle(Qt::SquareCap);
        strokes.emplace_back(width, stroker.createStroke(glyphs));
        return strokes.back().second;
    }
};

// Pixel rows per fill of a glyph: Qt's raster engine hands a fill of many
// spans to its thread pool, which wakes several threads on every frame of an
// animation. Smaller fills give the same pixels, since each pixel's coverage
// is worked out on its own.
constexpr int kGlyphBandRows = 6;
constexpr double kThinPen = 1.1;

// Fills `path` (in the painter's current coordinates) band by band.
void fillInBands(QPainter& painter, const QPainterPath& path, const QColor& colour) {
    // Bands in the painter's untransformed coordinates, whole pixel rows of the device.
    const QTransform world = painter.worldTransform();
    const QRect box = world.mapRect(path.boundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (box.height() <= kGlyphBandRows) {
        painter.fillPath(path, colour);
        return;
    }
    for (int top = box.top(); top <= box.bottom(); top += kGlyphBandRows) {
        painter.save();
        painter.resetTransform();
        painter.setClipRect(QRect(box.left(), top, box.width(), kGlyphBandRows), Qt::IntersectClip);
        painter.setWorldTransform(world);
        painter.fillPath(path, colour);
        painter.restore();
    }
}

struct OutlineKey {
    QFont font;
    QString text;
    bool operator==(const OutlineKey& other) const { return text == other.text && font == other.font; }
};

size_t qHash(const OutlineKey& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.font, key.text);
}

// Outlines per font and text: animated text redraws the same few strings
// every frame, and shaping them is the costly part. Main thread only.
const Outline& outline(const QFont& font, const QString& text) {
    static QHash<OutlineKey, Outline> cache;
    OutlineKey key{font, text};
    if (const auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    if (cache.size() > 256) {
        cache.clear();  // a bound for ever-changing texts
    }
    Outline made;
    made.glyphs.addText(QPointF(0, 0), font, text);  // baseline at 0, glyphs above it (y down)
    made.descent = QFontMetricsF(font).descent();
    return *cache.insert(std::move(key), made);
}
}  // namespace

void drawText(QPainter& painter, const QString& text, const QPointF& point, const TextStyle& style) {
    if (text.isEmpty() || style.size <= 0) {
        return;
    }
    QFont font = style.font;
    font.setPixelSize(kOutlineSize);
    const Outline& made = outline(font, text);
    const QPainterPath& glyphs = made.glyphs;

    const double k = style.size / kOutlineSize;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Baseline sits one descent above the line's bottom; the path is y-down, so flip it back.
    painter.translate(point.x(), point.y() + made.descent * k);
    painter.scale(k, -k);
    if (style.strokeWidth <= 0) {
        fillInBands(painter, glyphs, style.foreground);
    }
    if (style.strokeWidth != 0) {
        const double width = std::abs(style.strokeWidth) / 100.0 * kOutlineSize;
        const QColor colour = style.stroke.isValid() ? style.stroke : style.foreground;
        const QTransform device = painter.deviceTransform();
        const double scale = std::sqrt(std::abs(device.determinant()));
        if (width * scale > kThinPen) {
            fillInBands(painter, made.stroke(width), colour);
        } else {
            // Qt draws pens of about a pixel and less its own way; keep its pixels.
            QPen pen(colour);
            pen.setWidthF(width);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.strokePath(glyphs, pen);
        }
    }
    painter.restore();
}

QRectF textBounds(const QString& text, const QPointF& point, const TextStyle& style) {
    if (text.isEmpty() || style.size <= 0) {
        return QRectF();
    }
    QFont font = style.font;
    font.setPixelSize(kOutlineSize);
    const Outline& made = outline(font, text);
    const QRectF box = made.glyphs.boundingRect();  // y down, baseline at 0
    const double k = style.size / kOutlineSize;
    const double baseline = point.y() + made.descent * k;
    // Miter joins reach at most the pen's width past the outline; one more point covers smoothing.
    const double pen = std::abs(style.strokeWidth) / 100.0 * style.size;
    const double margin = pen + 1;
    return QRectF(QPointF(point.x() + box.left() * k, baseline - box.bottom() * k),
                  QPointF(point.x() + box.right() * k, baseline - box.top() * k))
        .adjusted(-margin, -margin, margin, margin);
}

}  // namespace pim::Drawing
