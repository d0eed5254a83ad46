/*
 * Wraps the two-way choice in a value type that converts implicitly to its enum, adding text forms
 * and hashing for use as a container key.
 */
#pragma once

#include <QHashFunctions>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace pim {

// What the guard does with a tab of a blocked domain. Stored by raw value.
class GuardMode {
  public:
    enum Value { close, gentle };

    // A default-constructed mode is `close`, the stricter choice, so code that wants `gentle` must
    // say so.
    constexpr GuardMode(Value value = close) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }
    constexpr GuardMode id() const noexcept { return *this; }

    QString rawValue() const;
    QString titleKey() const;

    static std::optional<GuardMode> fromRawValue(const QString& raw);
    static constexpr std::array<GuardMode, 2> allCases();

  private:
    Value value_;
};

// A new mode must be added here and to the array size, or `fromRawValue` will not find it.
inline constexpr std::array<GuardMode, 2> GuardMode::allCases() {
    return {close, gentle};
}

inline size_t qHash(GuardMode mode, size_t seed = 0) noexcept {
    return ::qHash(int(mode.value()), seed);
}

}  // namespace pim

template <>
struct std::hash<pim::GuardMode> {
    size_t operator()(pim::GuardMode mode) const noexcept { return std::hash<int>()(int(mode.value())); }
};
