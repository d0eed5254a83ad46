#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

class QPainter;
class QSvgRenderer;

namespace pim {

// A named vector symbol from our own icon set, coloured with one palette colour.
class SymbolImage {
  public:
    // The symbol's natural size in points.
    QSizeF size() const { return size_; }
    // Paints the symbol stretched into `rect` of a y-up painter, upright.
    void draw(QPainter& painter, const QRectF& rect) const;

  private:
    friend class Symbols;
    SymbolImage(std::shared_ptr<QSvgRenderer> renderer, QSizeF size);

    std::shared_ptr<QSvgRenderer> renderer_;
    QSizeF size_;
};

class Symbols {
  public:
    // The symbol `name` (symbols/<name>.svg in the main bundle's resources) with
    // every "currentColor" painted in `palette`; none when there is no such symbol.
    static std::optional<SymbolImage> image(const QString& name, const QColor& palette);

    // The desktop's pink accent, as symbols and badges use it.
    static QColor systemPink();
};

}  // namespace pim
