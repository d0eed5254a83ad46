// The dressed frames of the cache: accessories drawn onto copies of the
// tinted frames, made once per fur, accessory and pose.
#include "companion/AccessoryDrawing.h"
#include "companion/Art.h"

#include <QPainter>
#include <optional>
#include <unordered_set>

namespace pim {

namespace {

// `base` with the accessory drawn in at the pose's points; none when no
// bitmap can be made for it.
std::optional<QImage> dressedCopy(const QImage& base, Pose pose, Accessory accessory) {
    const int w = base.width();
    const int h = base.height();
    if (w <= 0 || h <= 0) {
        return std::nullopt;
    }
    QImage bitmap(w, h, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) {
        return std::nullopt;
    }
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        if (!painter.isActive()) {
            return std::nullopt;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(QRectF(0, 0, w, h), base);
        // From here on the origin is the lower left and y grows upwards.
        painter.translate(0, h);
        painter.scale(1, -1);

        const Pose::AccessoryPlacement placement = pose.accessoryPlacement();
        auto pixels = [w, h](QPointF fraction) { return QPointF(fraction.x() * w, fraction.y() * h); };
        switch (accessory) {
            case Accessory::bow:
                drawBow(painter, pixels(placement.bow), w, pose == Pose::nap);
                break;
            case Accessory::glasses:
            case Accessory::sunglasses:
                drawGlasses(painter, pixels(placement.leftEye), pixels(placement.rightEye),
                            accessory == Accessory::sunglasses);
                break;
            case Accessory::none:
                break;
        }
    }
    bitmap.setDevicePixelRatio(1);
    return bitmap;
}

}  // namespace

QImage Art::frame(Pose pose, Fur fur, Accessory accessory) {
    // Glasses are never drawn on the sleeping companion.
    if (accessory == Accessory::none || (pose == Pose::nap && accessory != Accessory::bow)) {
        return frame(pose, fur);
    }
    PoseFrames& dressed = dressedFrames_[fur][accessory];
    if (const auto found = dressed.find(pose); found != dressed.end()) {
        return found->second;
    }
    std::optional<QImage> made;
    {
        // A look with an accessory shows only its dressed frames: the tinted
        // one is kept when it is asked for itself.
        const QImage base = tintedFrame(pose, fur, false);
        made = dressedCopy(base, pose, accessory);
        if (!made) {
            return base;
        }
    }
    // Hand back the pages of the tinted copy rather than keep them idle.
    releaseFreedMemory();
    dressed.emplace(pose, *made);
    return *made;
}

void Art::prepareAccessory(Accessory accessory, Fur fur) {
    if (accessory == Accessory::none) {
        return;
    }
    // Dressing every pose up front would read both sheets at launch, most of
    // it for poses that may never be shown; those wait for their first frame.
    std::unordered_set<Pose> shown;
    if (const auto plain = frames_.find(fur); plain != frames_.end()) {
        for (const auto& [pose, image] : plain->second) {
            shown.insert(pose);
        }
    }
    if (const auto looks = dressedFrames_.find(fur); looks != dressedFrames_.end()) {
        for (const auto& [other, byPose] : looks->second) {
            for (const auto& [pose, image] : byPose) {
                shown.insert(pose);
            }
        }
    }
    for (const Pose pose : shown) {
        frame(pose, fur, accessory);
    }
}

}  // namespace pim
