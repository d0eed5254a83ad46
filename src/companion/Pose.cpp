#include "companion/Pose.h"

#include <cmath>

namespace pim {

namespace {
// On odd walk frames the sprite stands this much (11 of 256 pixels) further
// left in its cell.
constexpr double kOddWalkShift = 11.0 / 256.0;
}  // namespace

Pose Pose::walking(double elapsed) noexcept {
    // Non-finite times would make the frame number meaningless; treat them
    // like the start of the walk.
    if (!std::isfinite(elapsed) || elapsed <= 0) {
        return walk(0);
    }
    const double steps = std::floor(elapsed / stepDuration);
    return walk(int(std::fmod(steps, 4.0)));
}

Pose::Registration Pose::registration() const noexcept {
    switch (kind_) {
        case Kind::idle:
            return {1, {0, 0}};
        case Kind::reach:
            return {0.964, {0.02, -0.01}};
        case Kind::nap:
            return {1, {0, -0.07}};
        case Kind::walk:
            switch (frame_) {
                case 0:
                    return {1.11, {-0.01, -0.038}};
                case 1:
                    return {1.11, {0.036, -0.037}};
                case 2:
                    return {1.11, {-0.01, -0.038}};
                case 3:
                    return {1.11, {0.036, -0.04}};
                default:
                    return {1, {0, 0}};
            }
    }
    return {1, {0, 0}};
}

Pose::AccessoryPlacement Pose::accessoryPlacement() const noexcept {
    switch (kind_) {
        case Kind::idle:
            return {{0.731, 0.852}, {0.558, 0.634}, {0.743, 0.649}};
        case Kind::reach:
            return {{0.735, 0.87}, {0.561, 0.649}, {0.749, 0.663}};
        case Kind::nap:
            return {{0.161, 0.646}, {0, 0}, {0, 0}};
        case Kind::walk: {
            const double d = frame_ % 2 != 0 ? kOddWalkShift : 0;
            return {{0.731 - d, 0.858}, {0.559 - d, 0.654}, {0.724 - d, 0.667}};
        }
    }
    return {};
}

}  // namespace pim
