#pragma once

// Readers for JSON fields, for the stored forms and the tab bridge's messages alike:
// each yields nothing when the value is missing or of another type, so a record reads
// all-or-nothing. The readers take either flavour of nlohmann's JSON (the stored forms
// keep their keys in order, the bridge's messages need not).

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

// The value under `key`; none when missing or when `object` is no object.
template <class J>
const J* field(const J& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A present, non-null value (optional keys treat null as absent).
template <class J>
const J* presentField(const J& object, const char* key) {
    const J* value = field(object, key);
    return value && !value->is_null() ? value : nullptr;
}

template <class J>
std::optional<bool> asBool(const J* value) {
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->template get<bool>();
}

// True only for a present true: a missing or other value reads as false.
template <class J>
bool isTrue(const J* value) {
    return asBool(value).value_or(false);
}

// A whole number that fits in 64 bits; an integral real such as 25.0 counts.
template <class J>
std::optional<std::int64_t> asInt64(const J* value) {
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->template get<std::int64_t>();
    }
    if (value->is_number_unsigned()) {
        const auto u = value->template get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return std::int64_t(u);
    }
    if (value->is_number_float()) {
        const double d = value->template get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return std::int64_t(d);
    }
    return std::nullopt;
}

// A number written as an integer, as the tab bridge's messages carry ids and edges: a
// real such as 25.0 does not count, and one past 2^63 wraps as it converts.
template <class J>
std::optional<std::int64_t> asIntegerLiteral(const J* value) {
    if (!value || !value->is_number_integer()) {
        return std::nullopt;
    }
    return value->template get<std::int64_t>();
}

template <class J>
std::optional<double> asDouble(const J* value) {
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    return value->template get<double>();
}

template <class J>
std::optional<QString> asText(const J* value) {
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->template get_ref<const std::string&>());
}

template <class J>
std::optional<QStringList> asTextList(const J* value) {
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    QStringList list;
    for (const J& element : *value) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        list.append(QString::fromStdString(element.template get_ref<const std::string&>()));
    }
    return list;
}

}  // namespace pim::json
