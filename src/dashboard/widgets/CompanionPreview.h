#pragma once

#include <QHashFunctions>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "companion/Pose.h"

namespace pim {

// What the customise page's preview shows. Stored only as view state.
class CompanionPreview {
  public:
    enum Value { standing, walking, napping };

    constexpr CompanionPreview(Value value = standing) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }
    constexpr CompanionPreview id() const noexcept { return *this; }

    QString rawValue() const;
    // The still picture of the mode: idle, walk frame 1 or nap.
    Pose stillPose() const;
    // The note under the preview and the picker's option text.
    QString noteKey() const;

    // Exactly "standing", "walking" or "napping"; anything else is none.
    static std::optional<CompanionPreview> fromRawValue(const QString& raw);
    static constexpr std::array<CompanionPreview, 3> allCases() { return {standing, walking, napping}; }

  private:
    Value value_;
};

inline size_t qHash(CompanionPreview preview, size_t seed = 0) noexcept {
    return ::qHash(preview.rawValue(), seed);
}

}  // namespace pim

template <>
struct std::hash<pim::CompanionPreview> {
    size_t operator()(pim::CompanionPreview preview) const noexcept {
        return std::hash<int>()(int(preview.value()));
    }
};
