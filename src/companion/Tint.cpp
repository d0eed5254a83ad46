/*
 * Recolours an image by pulling each visible pixel towards its own brightness times one colour. It
 * works on straight alpha, then returns a premultiplied image, or nothing when the input is null
 * or a conversion fails.
 */
#include "companion/Tint.h"

#include <algorithm>

namespace pim {

std::optional<QImage> monochromeTint(const QImage& image, const QColor& color, double intensity) {
    if (image.isNull()) {
        return std::nullopt;
    }
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull()) {
        return std::nullopt;
    }
    const double k = std::clamp(intensity, 0.0, 1.0);
    const double tr = std::clamp(color.redF(), 0.0f, 1.0f);
    const double tg = std::clamp(color.greenF(), 0.0f, 1.0f);
    const double tb = std::clamp(color.blueF(), 0.0f, 1.0f);
    // With original 200, luma * tr 60 and k 0.5, mixed is 200 - 70 = 130. Adding 0.5 before the
    // cast rounds to nearest.
    auto channel = [k](int original, double shaded) {
        const double mixed = original + (shaded - original) * k;
        return std::clamp(int(mixed + 0.5), 0, 255);
    };
    for (int y = 0; y < out.height(); ++y) {
        // Non-const scanLine() detaches shared pixel data, so the caller's image stays unchanged
        // even when it already had this format.
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            if (qAlpha(p) == 0) {
                continue;
            }
            // Rec. 709 luminance of the sRGB components.
            const double luma = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
            row[x] = qRgba(channel(qRed(p), luma * tr), channel(qGreen(p), luma * tg),
                           channel(qBlue(p), luma * tb), qAlpha(p));
        }
    }
    out = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) {
        return std::nullopt;
    }
    // One image pixel counts as one logical unit, whatever ratio the source carried.
    out.setDevicePixelRatio(1);
    return out;
}

}  // namespace pim
