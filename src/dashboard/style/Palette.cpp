/*
 * Supplies fixed colours as references to function-local statics, so callers can keep or pass on a
 * reference without copying, and a colour is built only when first asked for. Components are
 * fractions from 0 to 1.
 */
#include "dashboard/style/Palette.h"

namespace pim::Palette {

// Function-local statics: thread-safe one-time initialisation on first use.
const QColor& ink() {
    static const QColor colour = QColor::fromRgbF(0.14f, 0.19f, 0.16f);
    return colour;
}

const QColor& muted() {
    static const QColor colour = QColor::fromRgbF(0.34f, 0.40f, 0.35f);
    return colour;
}

const QColor& paper() {
    static const QColor colour = QColor::fromRgbF(0.963f, 0.961f, 0.936f);
    return colour;
}

const QColor& surface() {
    static const QColor colour = QColor::fromRgbF(0.997f, 0.995f, 0.974f);
    return colour;
}

const QColor& meadow() {
    static const QColor colour = QColor::fromRgbF(0.89f, 0.92f, 0.87f);
    return colour;
}

const QColor& outlineColor() {
    static const QColor colour = QColor::fromRgbF(0.85f, 0.88f, 0.83f);
    return colour;
}

const QColor& forest() {
    // Shared by primary buttons, link text and the focus ring, so a change here shows in all
    // three.
    static const QColor colour = QColor::fromRgbF(0.17f, 0.30f, 0.23f);
    return colour;
}

}  // namespace pim::Palette
