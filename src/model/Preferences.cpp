#include "model/Preferences.h"

#include "platform/JsonFields.h"

namespace pim {

QStringList builtInDomains() {
    return {QStringLiteral("instagram.com"), QStringLiteral("tiktok.com"), QStringLiteral("x.com")};
}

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
        json::Json map = json::Json::object();
        for (const auto& [identifier, on] : *browserProtection) {
            map[utf8(identifier)] = on;
        }
        object["browserProtection"] = std::move(map);
    }
    if (homeX) {
        object["homeX"] = *homeX;
    }
    if (homeY) {
        object["homeY"] = *homeY;
    }
    return json::dump(object);
}

namespace {

// The optional keys: absent or null keeps the default, anything else must read.
bool readOptionalFields(const json::Json& object, Preferences& p) {
    using namespace json;
    if (const Json* value = presentField(object, "companionSize")) {
        const auto raw = asText(value);
        const auto size = raw ? CompanionSize::fromRawValue(*raw) : std::nullopt;
        if (!size) {
            return false;
        }
        p.companionSize = size;
    }
    if (const Json* value = presentField(object, "language")) {
        const auto raw = asText(value);
        const auto language = raw ? Language::fromRawValue(*raw) : std::nullopt;
        if (!language) {
            return false;
        }
        p.language = language;
    }
    if (const Json* value = presentField(object, "browserProtection")) {
        if (!value->is_object()) {
            return false;
        }
        std::map<QString, bool> map;
        for (auto it = value->begin(); it != value->end(); ++it) {
            if (!it.value().is_boolean()) {
                return false;
            }
            map[QString::fromStdString(it.key())] = it.value().get<bool>();
        }
        p.browserProtection = std::move(map);
    }
    if (const Json* value = presentField(object, "homeX")) {
        const auto x = asDouble(value);
        if (!x) {
            return false;
        }
        p.homeX = x;
    }
    if (const Json* value = presentField(object, "homeY")) {
        const auto y = asDouble(value);
        if (!y) {
            return false;
        }
        p.homeY = y;
    }
    return true;
}

}  // namespace

std::optional<Preferences> Preferences::fromJson(const QByteArray& text) {
    using namespace json;
    const std::optional<Json> parsed = parse(text);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const Json& object = *parsed;
    Preferences p;

    const auto welcomed = asBool(field(object, "welcomed"));
    const auto focusMinutes = asInt64(field(object, "focusMinutes"));
    const auto restMinutes = asInt64(field(object, "restMinutes"));
    const auto goalMinutes = asInt64(field(object, "goalMinutes"));
    const auto guardEnabled = asBool(field(object, "guardEnabled"));
    const auto modeText = asText(field(object, "mode"));
    const auto mode = modeText ? GuardMode::fromRawValue(*modeText) : std::nullopt;
    const auto domains = asTextList(field(object, "domains"));
    const auto patrol = asBool(field(object, "patrol"));
    const auto visible = asBool(field(object, "visible"));
    const auto sounds = asBool(field(object, "sounds"));
    const auto furText = asText(field(object, "fur"));
    const auto fur = furText ? Fur::fromRawValue(*furText) : std::nullopt;
    const auto accessoryText = asText(field(object, "accessory"));
    if (!welcomed || !focusMinutes || !restMinutes || !goalMinutes || !guardEnabled || !mode || !domains ||
        !patrol || !visible || !sounds || !fur || !accessoryText) {
        return std::nullopt;
    }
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

    if (!readOptionalFields(object, p)) {
        return std::nullopt;
    }
    return p;
}

}  // namespace pim
