#pragma once

#include "companion/Pose.h"
#include "model/Accessory.h"
#include "model/Fur.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace pim {

// The one cache of companion images: the frames cut from the bundled sprite
// sheets, tinted per fur and dressed per accessory, and the tray mark. Every
// image's size in points equals its size in pixels (device pixel ratio 1).
// A sheet is decoded only when one of its poses is first asked for, only the
// frames asked for are cut from it (a walk's four at once), and the sheet
// itself is dropped once they are. A frame once handed out is kept and handed
// out again. The untinted cells that only served to tint or dress frames are
// given back a few seconds after the last cut, and cut afresh if a new look
// needs them. Main thread only.
class Art {
  public:
    // The process-wide cache over the main bundle's resources.
    static Art& shared();
    // A cache of its own over the PNG files in `resourcesFolder`, for tests
    // and the artwork tool; it never touches the shared one.
    // `untintedKeptFor` is how long the untinted cells stay after the last cut.
    static std::unique_ptr<Art> overFolder(const QString& resourcesFolder,
                                           std::chrono::milliseconds untintedKeptFor = kUntintedKeptFor);

    // Long enough for a start-up, a change of look or a walk's first steps
    // to take all they need from one cut.
    static constexpr std::chrono::milliseconds kUntintedKeptFor{3000};

    Art(const Art&) = delete;
    Art& operator=(const Art&) = delete;

    // The pose's frame in the fur; the fur's idle frame when the pose has no
    // artwork; an empty (null, size zero) image when there is none at all.
    QImage frame(Pose pose, Fur fur);
    // The same frame with the accessory drawn in; never fails.
    QImage frame(Pose pose, Fur fur, Accessory accessory);
    // Dresses, for a new look, the poses already shown in that fur, so that
    // their next frames draw no paths. A pose not yet shown is dressed when it
    // is first asked for; the artwork is read again only when the untinted
    // cells were given back.
    void prepareAccessory(Accessory accessory, Fur fur);

    // The tray mark; the untinted idle frame when the bundle has none.
    const QImage& mark();
    // The nap frame and all four walk frames were found.
    bool hasRestAndWalk();

    // How many dressed frames the cache holds, and how many images it has
    // read from the bundle (diagnostics and tests).
    std::size_t dressedFrameCount() const;
    std::size_t imagesRead() const { return imagesRead_; }

  private:
    using Locate = std::function<std::optional<QString>(const QString& name, const QString& extension)>;
    using PoseFrames = std::unordered_map<Pose, QImage>;

    Art(Locate locate, std::chrono::milliseconds untintedKeptFor);

    std::optional<QImage> bitmap(const QString& name) const;
    // The frame of `frame(pose, fur)`, kept in the cache only when `keep`.
    QImage tintedFrame(Pose pose, Fur fur, bool keep);
    // Returns the heap's free pages once large images are gone.
    static void releaseFreedMemory();
    // The untinted frame of the pose; none when its sheet lacks it.
    const std::optional<QImage>& originalFrame(Pose pose);
    // Gives the untinted cells back once no cut has been made for a while.
    void scheduleUntintedRelease();

    Locate locate_;
    std::unordered_map<Fur, PoseFrames> frames_;
    std::optional<QImage> mark_;
    std::unordered_map<Fur, std::unordered_map<Accessory, PoseFrames>> dressedFrames_;
    std::unordered_map<Pose, std::optional<QImage>> originalFrames_;
    std::chrono::milliseconds untintedKeptFor_;
    // Owns the pending release, so that it ends with the cache.
    std::unique_ptr<QObject> releaseContext_;
    int cuts_ = 0;
    mutable std::size_t imagesRead_ = 0;
};

}  // namespace pim
