#include "companion/Art.h"

#include "companion/Tint.h"
#include "platform/MainBundle.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <array>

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

const Art::PoseFrames& Art::originalFrames() {
    if (!originalFrames_) {
        PoseFrames frames;
        const auto sprites = cells(bitmap("pim-sprites"));
        const auto walk = cells(bitmap("pim-walk"));
        const std::optional<QImage> sleep = bitmap("pim-sleep");
        if (sprites[0]) {
            frames.emplace(Pose::idle, *sprites[0]);
        }
        if (sprites[3]) {
            frames.emplace(Pose::reach, *sprites[3]);
        }
        if (sleep) {
            frames.emplace(Pose::nap, *sleep);
        }
        for (int n = 0; n < 4; ++n) {
            if (walk[n]) {
                frames.emplace(Pose::walk(n), *walk[n]);
            }
        }
        originalFrames_ = std::move(frames);
    }
    return *originalFrames_;
}

Art::PoseFrames Art::loadFrames(Fur fur) {
    PoseFrames tinted;
    for (const auto& [pose, original] : originalFrames()) {
        if (fur == Fur::lavender) {
            tinted.emplace(pose, original);
            continue;
        }
        const std::optional<QImage> shaded = monochromeTint(original, fur.color(), kTintIntensity);
        tinted.emplace(pose, shaded ? plain(*shaded) : original);
    }
    return tinted;
}

QImage Art::frame(Pose pose, Fur fur) {
    auto it = frames_.find(fur);
    if (it == frames_.end()) {
        it = frames_.emplace(fur, loadFrames(fur)).first;
    }
    const PoseFrames& furFrames = it->second;
    if (const auto found = furFrames.find(pose); found != furFrames.end()) {
        return found->second;
    }
    if (const auto idle = furFrames.find(Pose::idle); idle != furFrames.end()) {
        return idle->second;
    }
    return QImage();
}

const QImage& Art::mark() {
    if (!mark_) {
        const std::optional<QImage> loaded = bitmap("pim-mark");
        mark_ = loaded ? *loaded : frame(Pose::idle, Fur::lavender);
    }
    return *mark_;
}

bool Art::hasRestAndWalk() {
    const PoseFrames& frames = originalFrames();
    if (!frames.contains(Pose::nap)) {
        return false;
    }
    for (int n = 0; n < 4; ++n) {
        if (!frames.contains(Pose::walk(n))) {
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
