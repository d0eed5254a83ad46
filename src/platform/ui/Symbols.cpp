/*
 * Loads SVG symbols from the bundle, writes the palette colour into their source and hands out
 * images that share one parsed renderer. The cache is a plain static without a lock, so calls have
 * to stay on one thread.
 */
#include "platform/ui/Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include "platform/core/MainBundle.h"
#include "platform/ui/Drawing.h"

namespace pim {

SymbolImage::SymbolImage(std::shared_ptr<QSvgRenderer> renderer, QSizeF size)
    : renderer_(std::move(renderer)), size_(size) {}

void SymbolImage::draw(QPainter& painter, const QRectF& rect) const {
    if (!renderer_ || rect.isEmpty()) {
        return;
    }
    Drawing::upright(painter, rect, [&](const QRectF& target) { renderer_->render(&painter, target); });
}

std::optional<SymbolImage> Symbols::image(const QString& name, const QColor& palette) {
    // Names are our own constants; refuse anything that could leave the folder.
    if (name.isEmpty() || name.contains('/') || name.contains('\\') || name.startsWith('.')) {
        return std::nullopt;
    }
    const std::optional<QString> path = MainBundle::pathForResource(QStringLiteral("symbols/") + name, "svg");
    if (!path) {
        return std::nullopt;
    }
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    // The colour belongs in the key because it is written into the SVG before parsing: one symbol
    // in two colours needs two renderers.
    const QString key = *path + '\n' + palette.name(QColor::HexArgb);
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        std::shared_ptr<QSvgRenderer> renderer;
        QFile file(*path);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray svg = file.readAll();
            svg.replace("currentColor", palette.name(QColor::HexRgb).toUtf8());
            auto loaded = std::make_shared<QSvgRenderer>(svg);
            if (loaded->isValid()) {
                renderer = loaded;
            }
        }
        // A file that cannot be read or parsed is stored as a null renderer, so later requests
        // return nothing without opening it again.
        found = cache.insert(key, renderer);
    }
    if (!*found) {
        return std::nullopt;
    }
    return SymbolImage(*found, QSizeF((*found)->viewBoxF().size()));
}

QColor Symbols::systemPink() {
    return QColor::fromRgbF(1.0, 0.176, 0.333);
}

}  // namespace pim
