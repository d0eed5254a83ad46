#include "companion/Art.h"

#include "companion/Tint.h"
#include "platform/MainBundle.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <array>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace pim {

namespace {

constexpr double kTintIntensity = 0.55;

std::optional<QString> fileIn(const QString& folder, const QString& name, const QString& extension) {
    const QString path = QDir(folder).filePath(name + "." + extension);
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return path;
}

QImage plain(QImage image) {
    image.setDevicePixelRatio(1);
    return image;
}

// The four square cells of a 2 x 2 sheet in reading order; the cell side is
// half the width. A cell wholly outside the sheet is missing; one partly
// outside (a sheet that is not square) is padded with transparency.
std::array<std::optional<QImage>, 4> cells(const std::optional<QImage>& sheet) {
    std::array<std::optional<QImage>, 4> out;
    if (!sheet) {
        return out;
    }
    const int s = sheet->width() / 2;
    const std::array<QRect, 4> rects{QRect(0, 0, s, s), QRect(s, 0, s, s), QRect(0, s, s, s),
                                     QRect(s, s, s, s)};
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (s <= 0 || !sheet->rect().intersects(rects[i])) {
            continue;
        }
        QImage cell = sheet->copy(rects[i]);
        if (!cell.isNull()) {
            out[i] = plain(cell);
        }
    }
    return out;
}

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

Art& Art::shared() {
    static Art instance([](const QString& name, const QString& extension) {
        return MainBundle::pathForResource(name, extension);
    });
    return instance;
}

std::unique_ptr<Art> Art::overFolder(const QString& resourcesFolder) {
    return std::unique_ptr<Art>(new Art([resourcesFolder](const QString& name, const QString& extension) {
        return fileIn(resourcesFolder, name, extension);
    }));
}

Art::Art(Locate locate) : locate_(std::move(locate)) {}

std::optional<QImage> Art::bitmap(const QString& name) const {
    const std::optional<QString> path = locate_(name, "png");
    if (!path) {
        return std::nullopt;
    }
    QImageReader reader(*path);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    return plain(image);
}

const std::optional<QImage>& Art::originalFrame(Pose pose) {
    if (const auto found = originalFrames_.find(pose); found != originalFrames_.end()) {
        return found->second;
    }
    // Cut every pose of the pose's sheet at once; the sheet goes out of scope here.
    if (pose == Pose::idle || pose == Pose::reach) {
        const auto sprites = cells(bitmap("pim-sprites"));
        originalFrames_[Pose::idle] = sprites[0];
        originalFrames_[Pose::reach] = sprites[3];
    } else if (pose == Pose::nap) {
        originalFrames_[Pose::nap] = bitmap("pim-sleep");
    } else if (pose.isWalk()) {
        const auto walk = cells(bitmap("pim-walk"));
        for (int n = 0; n < 4; ++n) {
            originalFrames_[Pose::walk(n)] = walk[n];
        }
    }
    // The sheet's pixels are freed by now; hand the pages back rather than
    // keep a sheet's worth of idle heap for the rest of the day.
    releaseFreedMemory();
    return originalFrames_[pose];
}

QImage Art::frame(Pose pose, Fur fur) {
    PoseFrames& furFrames = frames_[fur];
    if (const auto found = furFrames.find(pose); found != furFrames.end()) {
        return found->second;
    }
    const std::optional<QImage>& original = originalFrame(pose);
    if (!original) {
        return pose == Pose::idle ? QImage() : frame(Pose::idle, fur);
    }
    QImage tinted = *original;
    if (fur != Fur::lavender) {
        if (const std::optional<QImage> shaded = monochromeTint(*original, fur.color(), kTintIntensity)) {
            tinted = plain(*shaded);
        }
    }
    furFrames.emplace(pose, tinted);
    return tinted;
}

const QImage& Art::mark() {
    if (!mark_) {
        const std::optional<QImage> loaded = bitmap("pim-mark");
        mark_ = loaded ? *loaded : frame(Pose::idle, Fur::lavender);
    }
    return *mark_;
}

bool Art::hasRestAndWalk() {
    if (!originalFrame(Pose::nap)) {
        return false;
    }
    for (int n = 0; n < 4; ++n) {
        if (!originalFrame(Pose::walk(n))) {
            return false;
        }
    }
    return true;
}

std::size_t Art::dressedFrameCount() const {
    std::size_t count = 0;
    for (const auto& [fur, byAccessory] : dressedFrames_) {
        for (const auto& [accessory, byPose] : byAccessory) {
            count += byPose.size();
        }
    }
    return count;
}

}  // namespace pim
