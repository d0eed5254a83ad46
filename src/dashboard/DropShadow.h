#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPointF>
#include <QPointer>

namespace pim {

// A drop shadow that draws exactly what Qt's own drop shadow draws, but when
// only part of its widget changed (the napping companion's "Z"s, 24 times a
// second), it renders and blurs only the neighbourhood of that part instead of
// the whole widget.
class DropShadow : public QGraphicsEffect {
    Q_OBJECT

  public:
    DropShadow(QWidget* source, const QColor& color, double blurRadius, const QPointF& offset);

    QRectF boundingRectFor(const QRectF& rect) const override;

    // Points beyond a changed area whose blurred shadow is worked out again;
    // further out, a change shifts the shadow by less than a colour step.
    static constexpr int kBlurReach = 12;
    // Rows of a changed area worked out at once: with the blur's reach on
    // both sides, every image stays under the size at which Qt's painter
    // hands a fill to its thread pool.
    static constexpr int kBandRows = 64;

  protected:
    void draw(QPainter* painter) override;

  private:
    QPointer<QWidget> source_;
    QColor color_;
    double blurRadius_;
    QPointF offset_;
};

}  // namespace pim
