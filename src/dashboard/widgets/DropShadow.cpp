#include "dashboard/widgets/DropShadow.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <vector>

// Qt's own blur, exported by Qt Widgets; its drop shadow effect uses it too.
void qt_blurImage(QPainter* painter, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                  int transposed);

namespace pim {

namespace {

// Rectangles that lie within `reach` of each other, joined, then cut into
// bands of at most `rows`: each is rendered and blurred once.
std::vector<QRect> groups(const QRegion& region, int reach, int rows) {
    std::vector<QRect> out;
    for (const QRect& r : region) {
        out.push_back(r);
    }
    bool joined = true;
    while (joined) {
        joined = false;
        for (std::size_t i = 0; i < out.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < out.size(); ++j) {
                if (out[i].adjusted(-reach, -reach, reach, reach).intersects(out[j])) {
                    out[i] |= out[j];
                    out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    break;
                }
            }
        }
    }
    std::vector<QRect> bands;
    for (const QRect& r : out) {
        for (int top = r.top(); top <= r.bottom(); top += rows) {
            bands.push_back(QRect(r.left(), top, r.width(), std::min(rows, r.bottom() - top + 1)));
        }
    }
    return bands;
}

}  // namespace

DropShadow::DropShadow(const QColor& color, double blurRadius, const QPointF& offset)
    : color_(color), blurRadius_(blurRadius), offset_(offset) {}

QRect DropShadow::boundingRectFor(const QRect& rect) const {
    const QRectF area(rect);
    return area
        .united(area.translated(offset_).adjusted(-blurRadius_, -blurRadius_, blurRadius_, blurRadius_))
        .toAlignedRect();
}

void DropShadow::draw(QPainter& painter, const QRect& source, const Render& render, const QRegion& clip,
                      bool partial) const {
    const QRect effectRect = boundingRectFor(source);
    if (effectRect.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device()->devicePixelRatio();
    const QRegion within = clip & effectRect;
    if (within.isEmpty()) {
        return;
    }
    // A fractional scale draws the whole area at once.
    partial = partial && within != QRegion(effectRect) && ratio == 1;
    const std::vector<QRect> parts =
        partial ? groups(within, 2 * kBlurReach, kBandRows) : std::vector<QRect>{effectRect};

    painter.save();
    for (const QRect& part : parts) {
        // The blur reaches past the part; its result is kept only inside it.
        QRect window = part;
        if (partial) {
            window = part.adjusted(-kBlurReach, -kBlurReach, kBlurReach, kBlurReach) & effectRect;
            // The blur halves the image first: keep its pixel pairs where they fall in the whole.
            window.setLeft(effectRect.left() + ((window.left() - effectRect.left()) & ~1));
            window.setTop(effectRect.top() + ((window.top() - effectRect.top()) & ~1));
        }

        // The source as drawn over the window and over where the offset
        // brings the shadow from.
        const QPoint shift = offset_.toPoint();
        const QRect rendered = window.united(window.translated(-shift)) & effectRect;
        QImage image(rendered.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        const QRect wanted = rendered.translated(-source.topLeft());
        const QRect drawn = wanted & QRect(QPoint(0, 0), source.size());
        if (!drawn.isEmpty()) {
            render(image, drawn.topLeft() - wanted.topLeft(), QRegion(drawn));
        }

        QImage shadow(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(ratio);
        shadow.fill(0);
        {
            QPainter p(&shadow);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPointF(rendered.topLeft() - window.topLeft()) + offset_, image);
        }
        QImage blurred(shadow.size(), QImage::Format_ARGB32_Premultiplied);
        blurred.setDevicePixelRatio(ratio);
        blurred.fill(0);
        {
            QPainter p(&blurred);
            qt_blurImage(&p, shadow, blurRadius_, false, true, 0);
        }
        {
            QPainter p(&blurred);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(blurred.rect(), color_);
        }

        painter.setClipRegion(within & part);
        painter.drawImage(window.topLeft(), blurred);
        const QPoint at = window.topLeft() - rendered.topLeft();
        painter.drawImage(window.topLeft(), image, QRect(at * ratio, window.size() * ratio));
    }
    painter.restore();
}

}  // namespace pim
