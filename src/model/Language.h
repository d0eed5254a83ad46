#pragma once

#include <QHashFunctions>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace pim {

// An interface language. Its raw value is also the name of its string-table folder.
class Language {
  public:
    enum Value { english, spanish };

    constexpr Language(Value value = english) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }
    constexpr Language id() const noexcept { return *this; }

    QString rawValue() const;
    // The language's own name, for the language picker.
    QString name() const;
    QLocale locale() const;

    // The text for `key` in this language, formatted with `arguments` when there
    // are any. A missing key or string table shows the key itself.
    QString text(const QString& key, const QStringList& arguments = {}) const;

    static std::optional<Language> fromRawValue(const QString& raw);
    static constexpr std::array<Language, 2> allCases();

  private:
    Value value_;
};

inline constexpr std::array<Language, 2> Language::allCases() {
    return {english, spanish};
}

inline size_t qHash(Language language, size_t seed = 0) noexcept {
    return ::qHash(int(language.value()), seed);
}

}  // namespace pim

template <>
struct std::hash<pim::Language> {
    size_t operator()(pim::Language language) const noexcept {
        return std::hash<int>()(int(language.value()));
    }
};
