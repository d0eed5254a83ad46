#include "companion/Art.h"

#include "companion/Tint.h"
#include "platform/core/MainBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>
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

// The pixels of `rect` in `sheet`, premultiplied; none when the rectangle lies
// wholly outside. Where it reaches past the sheet (one that is not square) the
// rest is transparent. Done here, row by row, rather than by QImage's own
// conversion, which splits a large image over Qt's thread pool and so starts
// a dozen threads for one frame; the values are the same.
std::optional<QImage> premultipliedCrop(const QImage& sheet, const QRect& rect) {
    if (rect.isEmpty() || !sheet.rect().intersects(rect)) {
        return std::nullopt;
    }
    if (sheet.format() != QImage::Format_ARGB32) {
        QImage cell = sheet.copy(rect).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return cell.isNull() ? std::nullopt : std::optional<QImage>(plain(cell));
    }
    QImage cell(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (cell.isNull()) {
        return std::nullopt;
    }
    cell.fill(Qt::transparent);
    const QRect inside = rect.intersected(sheet.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(sheet.constScanLine(y)) + inside.left();
        QRgb* out = reinterpret_cast<QRgb*>(cell.scanLine(y - rect.top())) + (inside.left() - rect.left());
        for (int x = 0; x < inside.width(); ++x) {
            const QRgb pixel = in[x];
            const int alpha = qAlpha(pixel);
            out[x] = alpha == 255 ? pixel : alpha == 0 ? 0 : qPremultiply(pixel);
        }
    }
    return plain(cell);
}

// Cell `index` (0 to 3 in reading order) of a 2 x 2 sheet; the cell side is
// half the width.
std::optional<QImage> cell(const std::optional<QImage>& sheet, int index) {
    if (!sheet) {
        return std::nullopt;
    }
    const int s = sheet->width() / 2;
    return premultipliedCrop(*sheet, QRect((index % 2) * s, (index / 2) * s, s, s));
}

std::optional<QImage> whole(const std::optional<QImage>& image) {
    return image ? premultipliedCrop(*image, image->rect()) : std::nullopt;
}

}  // namespace

Art& Art::shared() {
    static Art instance([](const QString& name,
                           const QString& extension) { return MainBundle::pathForResource(name, extension); },
                        kUntintedKeptFor);
    return instance;
}

std::unique_ptr<Art> Art::overFolder(const QString& resourcesFolder,
                                     std::chrono::milliseconds untintedKeptFor) {
    return std::unique_ptr<Art>(new Art(
        [resourcesFolder](const QString& name, const QString& extension) {
            return fileIn(resourcesFolder, name, extension);
        },
        untintedKeptFor));
}

Art::Art(Locate locate, std::chrono::milliseconds untintedKeptFor)
    : locate_(std::move(locate)), untintedKeptFor_(untintedKeptFor) {}

void Art::releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::optional<QImage> Art::bitmap(const QString& name) const {
    const std::optional<QString> path = locate_(name, "png");
    if (!path) {
        return std::nullopt;
    }
    ++imagesRead_;
    QImageReader reader(*path);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

const std::optional<QImage>& Art::originalFrame(Pose pose) {
    if (const auto found = originalFrames_.find(pose); found != originalFrames_.end()) {
        return found->second;
    }
    // The lavender frames are the untinted cells themselves.
    if (const auto lavender = frames_.find(Fur::lavender); lavender != frames_.end()) {
        if (const auto kept = lavender->second.find(pose); kept != lavender->second.end()) {
            return originalFrames_[pose] = kept->second;
        }
    }
    // Only what is asked for is cut, and the sheet goes out of scope here: the
    // idle frame is drawn from the first window on, the reach frame only when
    // a tab is closed (it costs a second reading of the sheet then). A walk
    // needs all four of its frames.
    if (pose == Pose::idle || pose == Pose::reach) {
        const std::optional<QImage> sprites = bitmap("pim-sprites");
        if (pose == Pose::reach) {
            originalFrames_.try_emplace(Pose::reach, cell(sprites, 3));
        }
        originalFrames_.try_emplace(Pose::idle, cell(sprites, 0));
    } else if (pose == Pose::nap) {
        originalFrames_.try_emplace(Pose::nap, whole(bitmap("pim-sleep")));
    } else if (pose.isWalk() && pose.frame() >= 0 && pose.frame() < 4) {
        const std::optional<QImage> walk = bitmap("pim-walk");
        for (int n = 0; n < 4; ++n) {
            originalFrames_.try_emplace(Pose::walk(n), cell(walk, n));
        }
    }
    // The sheet's pixels are freed by now; hand the pages back rather than
    // keep a sheet's worth of idle heap for the rest of the day.
    releaseFreedMemory();
    scheduleUntintedRelease();
    return originalFrames_[pose];
}

void Art::scheduleUntintedRelease() {
    if (!QCoreApplication::instance()) {
        return;
    }
    if (!releaseContext_) {
        releaseContext_ = std::make_unique<QObject>();
    }
    const int cut = ++cuts_;
    QTimer::singleShot(untintedKeptFor_, releaseContext_.get(), [this, cut] {
        if (cut != cuts_) {
            return;  // a later cut waits on
        }
        // What a sheet lacks stays known, so that it is not read again for it.
        const std::size_t before = originalFrames_.size();
        std::erase_if(originalFrames_, [](const auto& entry) { return entry.second.has_value(); });
        if (originalFrames_.size() != before) {
            releaseFreedMemory();
        }
    });
}

QImage Art::frame(Pose pose, Fur fur) {
    return tintedFrame(pose, fur, true);
}

QImage Art::tintedFrame(Pose pose, Fur fur, bool keep) {
    if (const auto furFrames = frames_.find(fur); furFrames != frames_.end()) {
        if (const auto found = furFrames->second.find(pose); found != furFrames->second.end()) {
            return found->second;
        }
    }
    const std::optional<QImage>& original = originalFrame(pose);
    if (!original) {
        return pose == Pose::idle ? QImage() : tintedFrame(Pose::idle, fur, keep);
    }
    QImage tinted = *original;
    if (fur != Fur::lavender) {
        if (const std::optional<QImage> shaded = monochromeTint(*original, fur.color(), kTintIntensity)) {
            tinted = plain(*shaded);
        }
    }
    if (keep) {
        frames_[fur].emplace(pose, tinted);
    }
    return tinted;
}

const QImage& Art::mark() {
    if (!mark_) {
        const std::optional<QImage> loaded = whole(bitmap("pim-mark"));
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
