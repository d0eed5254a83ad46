#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/Instant.h"

namespace pim {

// One completed focus block. `date` is the deadline of the block, not the
// moment its completion was noticed.
struct FocusRecord {
    QUuid id = QUuid::createUuid();
    Instant date;
    std::int64_t minutes = 0;
    std::optional<QString> taskDescription = std::nullopt;

    QByteArray toJson() const;
    static std::optional<FocusRecord> fromJson(const QByteArray& json);

    // A history is one JSON array, newest first, read as a whole.
    static QByteArray listToJson(const std::vector<FocusRecord>& records);
    static std::optional<std::vector<FocusRecord>> listFromJson(const QByteArray& json);
};

}  // namespace pim
