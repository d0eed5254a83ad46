#pragma once

// Strict readers for the stored JSON forms: each yields nothing when the value
// is missing or of another type, so a record reads all-or-nothing.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace pim::json {

using Json = nlohmann::ordered_json;

// Parses without throwing; nothing for malformed text.
inline std::optional<Json> parse(const QByteArray& text) {
    Json value = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

inline QByteArray dump(const Json& value) {
    return QByteArray::fromStdString(value.dump());
}

inline std::string utf8(const QString& text) {
    return text.toStdString();
}

inline const Json* field(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A present, non-null value (optional keys treat null as absent).
inline const Json* presentField(const Json& object, const char* key) {
    const Json* value = field(object, key);
    return value && !value->is_null() ? value : nullptr;
}

inline std::optional<bool> asBool(const Json* value) {
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

// A whole number that fits in 64 bits; an integral real such as 25.0 counts.
inline std::optional<std::int64_t> asInt64(const Json* value) {
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return std::int64_t(u);
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return std::int64_t(d);
    }
    return std::nullopt;
}

inline std::optional<double> asDouble(const Json* value) {
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

inline std::optional<QString> asText(const Json* value) {
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get_ref<const std::string&>());
}

inline std::optional<QStringList> asTextList(const Json* value) {
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    QStringList list;
    for (const Json& element : *value) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        list.append(QString::fromStdString(element.get_ref<const std::string&>()));
    }
    return list;
}

}  // namespace pim::json
