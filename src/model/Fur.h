/*
 * Wraps a plain enum in a small value type that converts to and from it implicitly, so it works in
 * comparisons and switches and as a key in hashed containers.
 */
#pragma once

#include <QColor>
#include <QHashFunctions>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace pim {

// The companion's coat. Stored by raw value; `color` tints the artwork and the swatches.
class Fur {
  public:
    // The numeric order matters: the values index the table behind `rawValue`, `titleKey` and
    // `color`.
    enum Value { lavender, mist, eucalyptus, honey, slate };

    constexpr Fur(Value value = lavender) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }
    constexpr Fur id() const noexcept { return *this; }

    QString rawValue() const;
    QString titleKey() const;
    // sRGB, alpha 1.
    QColor color() const;

    static std::optional<Fur> fromRawValue(const QString& raw);
    static constexpr std::array<Fur, 5> allCases();

  private:
    Value value_;
};

// `fromRawValue` searches this list, so a coat left out here could be stored but not read back.
inline constexpr std::array<Fur, 5> Fur::allCases() {
    return {lavender, mist, eucalyptus, honey, slate};
}

inline size_t qHash(Fur fur, size_t seed = 0) noexcept {
    return ::qHash(int(fur.value()), seed);
}

}  // namespace pim

template <>
struct std::hash<pim::Fur> {
    size_t operator()(pim::Fur fur) const noexcept { return std::hash<int>()(int(fur.value())); }
};
