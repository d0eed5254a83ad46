/*
 * Converts focus and guard records to JSON text and back, singly or as lists. Each record type has
 * one function that builds its JSON object and one that checks and reads it; the public methods
 * add only the parsing and dumping around them. Lists go through two shared templates that take
 * these functions as arguments, so a single record and a list element follow the same rules.
 * Reading is strict: a record with a bad field is refused, and so is the list that holds it.
 */
#include "model/FocusRecord.h"
#include "model/GuardRecord.h"
#include "platform/core/JsonFields.h"

namespace pim {

namespace {

using json::Json;

// Upper case without braces: 36 characters, the length asUuid insists on. Since asUuid takes
// either case, an ID written here reads back as the same ID.
std::string uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// The canonical 8-4-4-4-12 hexadecimal form only (either case), no braces.
std::optional<QUuid> asUuid(const Json* value) {
    const auto text = json::asText(value);
    // The length must be settled before the loop, which indexes all 36 positions.
    if (!text || text->size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text->at(i);
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        // The position decides what is legal: digits at 0 to 7, a hyphen at 8, digits at 9 to 12,
        // a hyphen at 13, and so on. A hyphen at position 5 is refused, and so is a digit at
        // position 8.
        if (hyphen ? c != u'-' : !hex) {
            return std::nullopt;
        }
    }
    const QUuid id = QUuid::fromString(*text);
    // QUuid::fromString reports failure by returning the null UUID. A null result therefore counts
    // only if the text really spells out the zeros.
    if (id.isNull() && *text != QStringLiteral("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return id;
}

// Absent or null gives absent; a text gives it; anything else fails (outer nullopt).
std::optional<std::optional<QString>> optionalText(const Json& object, const char* key) {
    const Json* value = json::presentField(object, key);
    if (!value) {
        // The outer optional is set and the inner one empty: a successful read that found no text.
        // Returning a plain nullopt here would signal failure and refuse records without the
        // field.
        return std::optional<QString>();
    }
    auto text = json::asText(value);
    if (!text) {
        return std::nullopt;
    }
    return std::optional<QString>(*text);
}

// Writes the keys that focusFrom reads. A missing task leaves its key out, which optionalText
// takes as absent.
Json focusValue(const FocusRecord& r) {
    Json object = Json::object();
    object["id"] = uuidText(r.id);
    object["date"] = r.date.seconds;
    object["minutes"] = r.minutes;
    if (r.taskDescription) {
        object["taskDescription"] = json::utf8(*r.taskDescription);
    }
    return object;
}

std::optional<FocusRecord> focusFrom(const Json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto id = asUuid(json::field(object, "id"));
    const auto date = json::asDouble(json::field(object, "date"));
    const auto minutes = json::asInt64(json::field(object, "minutes"));
    const auto task = optionalText(object, "taskDescription");
    // `!task` looks at the outer optional only, so a record without a task passes. `*task` below
    // then removes that layer and hands on the inner optional, empty or not.
    if (!id || !date || !minutes || !task) {
        return std::nullopt;
    }
    return FocusRecord{*id, Instant{*date}, *minutes, *task};
}

// The counterpart of guardFrom, with the browser's name as the one optional key.
Json guardValue(const GuardRecord& r) {
    Json object = Json::object();
    object["id"] = uuidText(r.id);
    object["date"] = r.date.seconds;
    object["domain"] = json::utf8(r.domain);
    if (r.browserName) {
        object["browserName"] = json::utf8(*r.browserName);
    }
    return object;
}

// Follows the same pattern as focusFrom: `browser` is empty only when the stored name has the
// wrong type, not when it is absent.
std::optional<GuardRecord> guardFrom(const Json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto id = asUuid(json::field(object, "id"));
    const auto date = json::asDouble(json::field(object, "date"));
    const auto domain = json::asText(json::field(object, "domain"));
    const auto browser = optionalText(object, "browserName");
    if (!id || !date || !domain || !browser) {
        return std::nullopt;
    }
    return GuardRecord{*id, Instant{*date}, *domain, *browser};
}

template <typename Record, typename Write>
QByteArray writeList(const std::vector<Record>& records, Write write) {
    // Made an array from the start, so that an empty list is still written as one; readList
    // accepts nothing else at the top level.
    Json array = Json::array();
    for (const Record& record : records) {
        array.push_back(write(record));
    }
    return json::dump(array);
}

// Keeps the order of the elements. An empty array gives an empty vector, while nullopt means the
// text was refused; one bad element out of a hundred refuses all hundred.
template <typename Record, typename Read>
std::optional<std::vector<Record>> readList(const QByteArray& text, Read read) {
    const auto parsed = json::parse(text);
    if (!parsed || !parsed->is_array()) {
        return std::nullopt;
    }
    std::vector<Record> records;
    records.reserve(parsed->size());
    for (const Json& element : *parsed) {
        auto record = read(element);
        if (!record) {
            return std::nullopt;
        }
        records.push_back(std::move(*record));
    }
    return records;
}

}  // namespace

QByteArray FocusRecord::toJson() const {
    return json::dump(focusValue(*this));
}

// Text that does not parse and JSON that is no valid record both give nullopt, so the caller
// cannot tell them apart.
std::optional<FocusRecord> FocusRecord::fromJson(const QByteArray& text) {
    const auto parsed = json::parse(text);
    return parsed ? focusFrom(*parsed) : std::nullopt;
}

QByteArray FocusRecord::listToJson(const std::vector<FocusRecord>& records) {
    return writeList(records, focusValue);
}

std::optional<std::vector<FocusRecord>> FocusRecord::listFromJson(const QByteArray& text) {
    // The record type is spelled out because it appears only in the template's return type and
    // cannot be deduced; writeList deduces it from its argument.
    return readList<FocusRecord>(text, focusFrom);
}

QByteArray GuardRecord::toJson() const {
    return json::dump(guardValue(*this));
}

std::optional<GuardRecord> GuardRecord::fromJson(const QByteArray& text) {
    const auto parsed = json::parse(text);
    return parsed ? guardFrom(*parsed) : std::nullopt;
}

QByteArray GuardRecord::listToJson(const std::vector<GuardRecord>& records) {
    return writeList(records, guardValue);
}

std::optional<std::vector<GuardRecord>> GuardRecord::listFromJson(const QByteArray& text) {
    return readList<GuardRecord>(text, guardFrom);
}

}  // namespace pim
