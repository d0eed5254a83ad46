#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace pim {

// Property lists (XML or binary) as QVariant trees: QVariantMap, QVariantList,
// QString, bool, qint64, double, QByteArray, QDateTime. Lists too large or nested
// too deep to read safely are refused.

// Reads a property list (XML or binary); none when unreadable or malformed.
std::optional<QVariant> readPropertyList(const QString& path);
// The same for a property list already in memory.
std::optional<QVariant> parsePropertyList(const QByteArray& bytes);

}  // namespace pim
