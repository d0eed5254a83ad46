#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <functional>

class QImage;
class QPainter;

namespace pim {

// A drop shadow that draws exactly what Qt's own drop shadow effect draws
// beneath a source and then the source, for a host that draws the source
// itself. On screen, when only part of the area is drawn, it renders and
// blurs only the neighbourhood of that part instead of the whole source.
class DropShadow {
  public:
    DropShadow(const QColor& color, double blurRadius, const QPointF& offset);

    // What a source over `rect` and its shadow cover.
    QRect boundingRectFor(const QRect& rect) const;

    // Renders `region` of the source (in its own coordinates) into `image`,
    // that region's top left at `offset`, as QWidget::render() does.
    using Render = std::function<void(QImage& image, const QPoint& offset, const QRegion& region)>;

    // Draws the shadow of the source lying over `source` (in the painter's
    // coordinates, which must differ from the device's by whole pixels), then
    // the source. Only `clip` is drawn; `partial` works out the parts of the
    // clip alone (on screen), otherwise the whole area is worked out at once.
    void draw(QPainter& painter, const QRect& source, const Render& render, const QRegion& clip,
              bool partial) const;

    // Points beyond a changed area whose blurred shadow is worked out again;
    // further out, a change shifts the shadow by less than a colour step.
    static constexpr int kBlurReach = 12;
    // Rows of a changed area worked out at once: with the blur's reach on
    // both sides, every image stays under the size at which Qt's painter
    // hands a fill to its thread pool.
    static constexpr int kBandRows = 64;

  private:
    QColor color_;
    double blurRadius_;
    QPointF offset_;
};

}  // namespace pim
