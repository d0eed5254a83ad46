#pragma once

#include <QHashFunctions>
#include <QString>
#include <functional>
#include <optional>

namespace pim {

// Which part of the cycle the clock times. Stored by raw value.
class FocusPhase {
  public:
    enum Value { focus, rest };

    constexpr FocusPhase(Value value = focus) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    QString rawValue() const;
    QString titleKey() const;
    // The label of the action that starts a stopped clock of this phase.
    QString startKey() const;

    static std::optional<FocusPhase> fromRawValue(const QString& raw);

  private:
    Value value_;
};

inline size_t qHash(FocusPhase phase, size_t seed = 0) noexcept {
    return ::qHash(int(phase.value()), seed);
}

}  // namespace pim

template <>
struct std::hash<pim::FocusPhase> {
    size_t operator()(pim::FocusPhase phase) const noexcept { return std::hash<int>()(int(phase.value())); }
};
