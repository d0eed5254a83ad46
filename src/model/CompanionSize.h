/*
 * Wraps the size enum in a value type with implicit conversions both ways, a width for drawing,
 * and hashes for Qt and standard containers.
 */
#pragma once

#include <QHashFunctions>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace pim {

// The companion's size. Stored by raw value; an unset size means medium.
class CompanionSize {
  public:
    enum Value { small, medium, large };

    // The default argument is what makes a default-constructed size medium, although small is the
    // first enumerator.
    constexpr CompanionSize(Value value = medium) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }
    constexpr CompanionSize id() const noexcept { return *this; }

    QString rawValue() const;
    QString titleKey() const;
    // The companion's width in points: 98, 124 or 154.
    constexpr double width() const noexcept {
        switch (value_) {
            case small:
                return 98;
            case medium:
                return 124;
            case large:
                return 154;
        }
        // Reached only by a value outside the three enumerators, and gives it medium's width.
        return 124;
    }

    static std::optional<CompanionSize> fromRawValue(const QString& raw);
    static constexpr std::array<CompanionSize, 3> allCases();

  private:
    Value value_;
};

// The lookup by stored string goes through this list, so a new size has to appear here as well as
// in the switches.
inline constexpr std::array<CompanionSize, 3> CompanionSize::allCases() {
    return {small, medium, large};
}

inline size_t qHash(CompanionSize size, size_t seed = 0) noexcept {
    return ::qHash(int(size.value()), seed);
}

}  // namespace pim

template <>
struct std::hash<pim::CompanionSize> {
    // Hashes the enumerator's number, so equal sizes hash alike, as unordered containers require.
    size_t operator()(pim::CompanionSize size) const noexcept { return std::hash<int>()(int(size.value())); }
};
