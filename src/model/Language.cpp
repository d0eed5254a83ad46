#include "model/Language.h"

namespace pim {

QString Language::rawValue() const {
    return value_ == spanish ? QStringLiteral("es") : QStringLiteral("en");
}

QString Language::name() const {
    return value_ == spanish ? QStringLiteral("Español") : QStringLiteral("English");
}

QLocale Language::locale() const {
    return value_ == spanish ? QLocale(QStringLiteral("es_PA")) : QLocale(QStringLiteral("en_US"));
}

std::optional<Language> Language::fromRawValue(const QString& raw) {
    for (Language language : allCases()) {
        if (language.rawValue() == raw) {
            return language;
        }
    }
    return std::nullopt;
}

}  // namespace pim
