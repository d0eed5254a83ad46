#include "dashboard/widgets/DropShadow.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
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

DropShadow::DropShadow(QWidget* source, const QColor& color, double blurRadius, const QPointF& offset)
    : QGraphicsEffect(source), source_(source), color_(color), blurRadius_(blurRadius), offset_(offset) {}

void DropShadow::setSourceFrame(std::function<std::optional<quint64>()> frame) {
    sourceFrame_ = std::move(frame);
    kept_.clear();
}

QRectF DropShadow::boundingRectFor(const QRectF& rect) const {
    return rect.united(
        rect.translated(offset_).adjusted(-blurRadius_, -blurRadius_, blurRadius_, blurRadius_));
}

void DropShadow::draw(QPainter* painter) {
    if (!source_) {
        drawSource(painter);
        return;
    }
    // Device coordinates, as Qt's shadow works, so nothing is scaled.
    const QTransform world = painter->worldTransform();
    const qreal ratio = painter->device()->devicePixelRatio();
    const QRect effectRect = boundingRectFor(world.mapRect(QRectF(source_->rect()))).toAlignedRect();
    if (effectRect.isEmpty()) {
        return;
    }
    const QPoint widgetOrigin = world.map(QPointF(0, 0)).toPoint();

    // On screen, what the painter may touch; a picture of the widget (a grab),
    // a fractional scale or a turned view draw the whole effect at once.
    QBackingStore* store = source_->window()->backingStore();
    const bool onScreen = store && painter->device() == store->paintDevice();
    QRegion clip = painter->paintEngine() ? painter->paintEngine()->systemClip() : QRegion();
    clip &= effectRect;
    const bool partial = onScreen && !clip.isEmpty() && clip != QRegion(effectRect) && ratio == 1 &&
                         world.type() <= QTransform::TxTranslate;
    const std::vector<QRect> parts =
        partial ? groups(clip, 2 * kBlurReach, kBandRows) : std::vector<QRect>{effectRect};

    painter->save();
    painter->setWorldTransform(QTransform());
    for (const QRect& part : parts) {
        // The blur reaches past the part; its result is kept only inside it.
        QRect window = part;
        if (partial) {
            window = part.adjusted(-kBlurReach, -kBlurReach, kBlurReach, kBlurReach) & effectRect;
            // The blur halves the image first: keep its pixel pairs where they fall in the whole.
            window.setLeft(effectRect.left() + ((window.left() - effectRect.left()) & ~1));
            window.setTop(effectRect.top() + ((window.top() - effectRect.top()) & ~1));
        }

        std::optional<quint64> asked;
        if (partial && sourceFrame_) {
            asked = sourceFrame_();
        }
        const bool known = asked.has_value();
        const quint64 frame = asked.value_or(0);
        const Kept* kept = nullptr;
        for (const Kept& k : kept_) {
            if (known && k.frame == frame && k.window == window && k.effect == effectRect) {
                kept = &k;
            }
        }
        // The widget as drawn over the window and, unless its shadow is kept,
        // over where the offset brings the shadow from.
        const QPoint shift = offset_.toPoint();
        const QRect rendered = kept ? window : window.united(window.translated(-shift)) & effectRect;
        QImage source(rendered.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        source.setDevicePixelRatio(ratio);
        source.fill(Qt::transparent);
        const QRect wanted = rendered.translated(-widgetOrigin);
        const QRect drawn = wanted & source_->rect();
        if (!drawn.isEmpty()) {
            // render() puts the region's top left at the offset given.
            source_->render(&source, drawn.topLeft() - wanted.topLeft(), QRegion(drawn),
                            QWidget::DrawChildren);
        }

        QImage blurred;
        if (kept) {
            blurred = kept->alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            blurred.setDevicePixelRatio(ratio);
        } else {
            QImage shadow(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            shadow.setDevicePixelRatio(ratio);
            shadow.fill(0);
            {
                QPainter p(&shadow);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(QPointF(rendered.topLeft() - window.topLeft()) + offset_, source);
            }
            blurred = QImage(shadow.size(), QImage::Format_ARGB32_Premultiplied);
            blurred.setDevicePixelRatio(ratio);
            blurred.fill(0);
            {
                QPainter p(&blurred);
                qt_blurImage(&p, shadow, blurRadius_, false, true, 0);
            }
            if (known) {
                // Only the opacity counts for the colour laid over it below.
                if (kept_.size() >= kKeptParts) {
                    kept_.erase(kept_.begin());
                }
                kept_.push_back(
                    Kept{frame, window, effectRect, blurred.convertToFormat(QImage::Format_Alpha8)});
            }
        }
        {
            QPainter p(&blurred);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(blurred.rect(), color_);
        }

        if (partial) {
            painter->setClipRegion(clip & part);
        }
        painter->drawImage(window.topLeft(), blurred);
        const QPoint at = window.topLeft() - rendered.topLeft();
        painter->drawImage(window.topLeft(), source, QRect(at * ratio, window.size() * ratio));
    }
    painter->restore();
}

}  // namespace pim
