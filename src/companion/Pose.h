#pragma once

#include <QPointF>
#include <compare>
#include <cstddef>
#include <functional>

namespace pim {

// One drawing of the companion: standing, one of the four walk frames,
// reaching for a tab, or asleep. Equal poses (same case, same walk frame)
// share a cache entry.
class Pose {
  public:
    enum class Kind { idle, walk, reach, nap };

    // Where the sprite sits in the view's drawing square: drawn `scale` times
    // the side, shifted by `offset` in units of the side (x right, y up).
    struct Registration {
        double scale = 1;
        QPointF offset;
    };

    // Where the accessories go, as fractions of the frame's width and height
    // from its lower-left corner (y up).
    struct AccessoryPlacement {
        QPointF bow;
        QPointF leftEye;
        QPointF rightEye;
    };

    static const Pose idle;
    static const Pose reach;
    static const Pose nap;
    // Any frame number is a valid value; only 0 to 3 have artwork.
    static constexpr Pose walk(int frame) noexcept { return Pose(Kind::walk, frame); }

    // Seconds each walk frame is shown.
    static constexpr double stepDuration = 0.13;
    // The walk frame shown `elapsed` seconds into a walk (negative counts as 0).
    static Pose walking(double elapsed) noexcept;

    constexpr Kind kind() const noexcept { return kind_; }
    // The walk frame number; 0 for every other case.
    constexpr int frame() const noexcept { return frame_; }
    constexpr bool isWalk() const noexcept { return kind_ == Kind::walk; }

    Registration registration() const noexcept;
    AccessoryPlacement accessoryPlacement() const noexcept;

    // Declaration order of the cases, then the walk frame.
    constexpr auto operator<=>(const Pose&) const noexcept = default;

  private:
    constexpr Pose(Kind kind, int frame) noexcept : kind_(kind), frame_(frame) {}

    Kind kind_;
    int frame_;
};

inline constexpr Pose Pose::idle{Pose::Kind::idle, 0};
inline constexpr Pose Pose::reach{Pose::Kind::reach, 0};
inline constexpr Pose Pose::nap{Pose::Kind::nap, 0};

}  // namespace pim

template <>
struct std::hash<pim::Pose> {
    size_t operator()(const pim::Pose& pose) const noexcept {
        return std::hash<int>()(int(pose.kind()) * 1000003 + pose.frame());
    }
};
