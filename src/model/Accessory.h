/*
 * Wraps an enum in a small value type that converts to and from it implicitly, so it works in
 * switches and comparisons, and gives it hashes for Qt and standard containers.
 */
#pragma once

#include <QHashFunctions>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace pim {

// What the companion wears. Stored by raw value.
class Accessory {
  public:
    enum Value { none, bow, glasses, sunglasses };

    constexpr Accessory(Value value = none) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }
    constexpr Accessory id() const noexcept { return *this; }

    QString rawValue() const;
    QString titleKey() const;

    static std::optional<Accessory> fromRawValue(const QString& raw);
    static constexpr std::array<Accessory, 4> allCases();

  private:
    Value value_;
};

// fromRawValue() searches just this list: a new enumerator must be added here, and the array size
// raised, before its string can be read back.
inline constexpr std::array<Accessory, 4> Accessory::allCases() {
    return {none, bow, glasses, sunglasses};
}

inline size_t qHash(Accessory accessory, size_t seed = 0) noexcept {
    // The leading :: is needed because this function's name hides Qt's int overload inside the
    // namespace.
    return ::qHash(int(accessory.value()), seed);
}

}  // namespace pim

template <>
struct std::hash<pim::Accessory> {
    size_t operator()(pim::Accessory accessory) const noexcept {
        return std::hash<int>()(int(accessory.value()));
    }
};
