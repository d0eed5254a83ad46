#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "platform/core/Instant.h"

namespace pim {

// One tab closed by the guard. `domain` is the blocked-list entry the tab
// matched, not the tab's full host.
struct GuardRecord {
    QUuid id = QUuid::createUuid();
    Instant date;
    QString domain;
    std::optional<QString> browserName = std::nullopt;

    QByteArray toJson() const;
    static std::optional<GuardRecord> fromJson(const QByteArray& json);

    // A history is one JSON array, newest first, read as a whole.
    static QByteArray listToJson(const std::vector<GuardRecord>& records);
    static std::optional<std::vector<GuardRecord>> listFromJson(const QByteArray& json);
};

}  // namespace pim
