#pragma once

#include <QColor>
#include <QImage>
#include <optional>

namespace pim {

// Shades an image in one colour: each pixel's luminance times `color`, mixed
// with the original pixel by `intensity` (0 keeps the original, 1 is fully
// monochrome); alpha is kept. None when the image cannot be converted.
std::optional<QImage> monochromeTint(const QImage& image, const QColor& color, double intensity);

}  // namespace pim
