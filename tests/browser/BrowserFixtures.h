#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace pim::test {

// Scripting definitions for each family, and hybrids.
extern const char kChromiumDefinition[];
extern const char kSafariDefinition[];
extern const char kBothFamiliesDefinition[];
extern const char kChromiumTabOnlyDefinition[];

struct InfoFields {
    QString id = {};
    std::optional<QString> displayName = std::nullopt;
    QStringList schemes{"http", "https"};
    bool opensHTML = true;
    std::optional<QString> definition = std::nullopt;  // resource name given as OSAScriptingDefinition
};

QVariantMap browserInfo(const InfoFields& fields);

}  // namespace pim::test
