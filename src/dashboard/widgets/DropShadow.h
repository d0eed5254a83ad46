#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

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

    // Names what the source draws when that repeats (the frames of a nap):
    // the same name, the same pixels. The shadow of a part is then worked out
    // once per name and kept. None: work it out again.
    void setSourceFrame(std::function<std::optional<quint64>()> frame);

    // Points beyond a changed area whose blurred shadow is worked out again;
    // further out, a change shifts the shadow by less than a colour step.
    static constexpr int kBlurReach = 12;
    // Rows of a changed area worked out at once: with the blur's reach on
    // both sides, every image stays under the size at which Qt's painter
    // hands a fill to its thread pool.
    static constexpr int kBandRows = 64;
    // Parts kept: a few bands for each of the nap's kept frames.
    static constexpr std::size_t kKeptParts = 64;

  protected:
    void draw(QPainter* painter) override;

  private:
    // A part's blurred shadow (its opacity only) as worked out for a frame.
    struct Kept {
        quint64 frame;
        QRect window;
        QRect effect;
        QImage alpha;
    };

    QPointer<QWidget> source_;
    std::function<std::optional<quint64>()> sourceFrame_;
    std::vector<Kept> kept_;
    QColor color_;
    double blurRadius_;
    QPointF offset_;
};

}  // namespace pim
