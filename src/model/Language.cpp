#include "model/Language.h"

#include <map>

#include "platform/core/MainBundle.h"
#include "platform/core/StringTable.h"
#include "platform/core/TextFormat.h"

namespace pim {

namespace {

// Each language's string table, looked up once per process. A language whose
// folder is missing has no entry, so its texts show as their keys. The
// function-local static makes the first build happen exactly once even when
// two threads ask at the same moment.
const std::map<Language::Value, StringTable>& bundles() {
    static const std::map<Language::Value, StringTable> map = [] {
        std::map<Language::Value, StringTable> built;
        for (Language language : Language::allCases()) {
            const auto folder = MainBundle::pathForResource(language.rawValue(), QStringLiteral("lproj"));
            if (!folder) {
                continue;
            }
            if (auto table = StringTable::openFolder(*folder)) {
                built.emplace(language.value(), std::move(*table));
            }
        }
        return built;
    }();
    return map;
}

}  // namespace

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

QString Language::text(const QString& key, const QStringList& arguments) const {
    const auto& tables = bundles();
    const auto it = tables.find(value_);
    const QString found = it == tables.end() ? key : it->second.lookup(key);
    if (arguments.isEmpty()) {
        return found;
    }
    return formatText(found, arguments, locale());
}

}  // namespace pim
