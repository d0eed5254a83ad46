/*
 * Converts the user's preferences to JSON text and back. Writing goes field by field and leaves
 * out optional values that are unset. Reading parses the text, collects the required fields into a
 * record, then adds the optional ones; a failure at one of these stages refuses the whole text.
 * The key names appear once in the writer and once in the readers, so the two sides must be
 * changed together.
 */
#include "model/Preferences.h"

#include "platform/core/JsonFields.h"

namespace pim {

namespace {

using json::Json;

// A value of one of the enumerations stored by raw value.
template <typename Enum>
std::optional<Enum> asEnum(const Json* value) {
    // A value that is not text and a text that names no known case both end as an empty result,
    // which the callers treat as a failed read.
    const auto raw = json::asText(value);
    return raw ? Enum::fromRawValue(*raw) : std::nullopt;
}

// One entry that is not a boolean refuses the whole map rather than being skipped. An empty object
// gives an empty map, which is not the same as an unset one. The pointer is used unchecked:
// readOptional calls this only for a field that is present.
std::optional<std::map<QString, bool>> asProtection(const Json* value) {
    if (!value->is_object()) {
        return std::nullopt;
    }
    std::map<QString, bool> map;
    for (auto it = value->begin(); it != value->end(); ++it) {
        if (!it.value().is_boolean()) {
            return std::nullopt;
        }
        map[QString::fromStdString(it.key())] = it.value().get<bool>();
    }
    return map;
}

// An optional field: absent or null leaves `target` unset; present, it must read.
template <typename T, typename Read>
bool readOptional(const Json& object, const char* key, std::optional<T>& target, Read read) {
    const Json* value = json::presentField(object, key);
    if (!value) {
        return true;
    }
    // Read into a local first, so `target` changes only after a successful read.
    std::optional<T> result = read(value);
    if (!result) {
        return false;
    }
    target = std::move(result);
    return true;
}

// Every field but the optional ones must be there, of its type.
std::optional<Preferences> readRequiredFields(const Json& object) {
    using namespace json;
    const auto welcomed = asBool(field(object, "welcomed"));
    const auto focusMinutes = asInt64(field(object, "focusMinutes"));
    const auto restMinutes = asInt64(field(object, "restMinutes"));
    const auto goalMinutes = asInt64(field(object, "goalMinutes"));
    const auto guardEnabled = asBool(field(object, "guardEnabled"));
    const auto mode = asEnum<GuardMode>(field(object, "mode"));
    const auto domains = asTextList(field(object, "domains"));
    const auto patrol = asBool(field(object, "patrol"));
    const auto visible = asBool(field(object, "visible"));
    const auto sounds = asBool(field(object, "sounds"));
    const auto fur = asEnum<Fur>(field(object, "fur"));
    // Only the name is tolerated, not the type: an accessory that is missing or not text still
    // refuses the record in the check below.
    const auto accessoryText = asText(field(object, "accessory"));
    // This tests whether each value was read, not what it is: a stored `sounds` of false passes.
    if (!welcomed || !focusMinutes || !restMinutes || !goalMinutes || !guardEnabled || !mode || !domains ||
        !patrol || !visible || !sounds || !fur || !accessoryText) {
        return std::nullopt;
    }
    Preferences p;
    p.welcomed = *welcomed;
    p.focusMinutes = *focusMinutes;
    p.restMinutes = *restMinutes;
    p.goalMinutes = *goalMinutes;
    p.guardEnabled = *guardEnabled;
    p.mode = *mode;
    p.domains = *domains;
    p.patrol = *patrol;
    p.visible = *visible;
    p.sounds = *sounds;
    p.fur = *fur;
    // The one tolerant field: an unknown accessory is no accessory.
    p.accessory = Accessory::fromRawValue(*accessoryText).value_or(Accessory::none);
    return p;
}

// The optional fields: each may be missing or null, but is refused when of another type.
bool readOptionalFields(const Json& object, Preferences& p) {
    // The chain stops at the first field that fails and may leave `p` half filled, so a false
    // result means it must be dropped, as fromJson does.
    return readOptional(object, "companionSize", p.companionSize, asEnum<CompanionSize>) &&
           readOptional(object, "language", p.language, asEnum<Language>) &&
           readOptional(object, "browserProtection", p.browserProtection, asProtection) &&
           readOptional(object, "homeX", p.homeX, json::asDouble<Json>) &&
           readOptional(object, "homeY", p.homeY, json::asDouble<Json>);
}

}  // namespace

// Also the default for Preferences::domains, so a default-made record starts with this list, while
// fromJson takes the stored list instead, even if it is empty.
QStringList builtInDomains() {
    return {QStringLiteral("instagram.com"), QStringLiteral("tiktok.com"), QStringLiteral("x.com")};
}

// An unset optional is omitted rather than written as a default. That way a language that was not
// chosen stays unset after reading, and the default that PimModel::language falls back to can
// still apply.
QByteArray Preferences::toJson() const {
    using json::utf8;
    json::Json object = json::Json::object();
    object["welcomed"] = welcomed;
    object["focusMinutes"] = focusMinutes;
    object["restMinutes"] = restMinutes;
    object["goalMinutes"] = goalMinutes;
    object["guardEnabled"] = guardEnabled;
    object["mode"] = utf8(mode.rawValue());
    json::Json list = json::Json::array();
    for (const QString& domain : domains) {
        list.push_back(utf8(domain));
    }
    object["domains"] = std::move(list);
    object["patrol"] = patrol;
    object["visible"] = visible;
    object["sounds"] = sounds;
    object["fur"] = utf8(fur.rawValue());
    object["accessory"] = utf8(accessory.rawValue());
    if (companionSize) {
        object["companionSize"] = utf8(companionSize->rawValue());
    }
    if (language) {
        object["language"] = utf8(language->rawValue());
    }
    if (browserProtection) {
        // Written even when the map has no entries, so an empty map reads back as empty and not as
        // unset.
        json::Json map = json::Json::object();
        for (const auto& [identifier, on] : *browserProtection) {
            map[utf8(identifier)] = on;
        }
        object["browserProtection"] = std::move(map);
    }
    // The two coordinates are independent; either can be stored without the other.
    if (homeX) {
        object["homeX"] = *homeX;
    }
    if (homeY) {
        object["homeY"] = *homeY;
    }
    return json::dump(object);
}

// The defaults in the struct do not fill gaps: a text without `sounds` gives no record, not one
// with sounds on. Keys the readers do not ask for are ignored, and are gone once the record is
// written again.
std::optional<Preferences> Preferences::fromJson(const QByteArray& text) {
    const std::optional<json::Json> parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    // Required fields come first because they create the record that the optional ones are then
    // written into.
    std::optional<Preferences> preferences = readRequiredFields(*parsed);
    if (!preferences || !readOptionalFields(*parsed, *preferences)) {
        return std::nullopt;
    }
    return preferences;
}

}  // namespace pim
