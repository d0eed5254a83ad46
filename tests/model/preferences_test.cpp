/*
 * Checks what Preferences and its option types write to JSON and what they accept back. Option
 * types such as GuardMode, Fur, Accessory and CompanionSize are compared with tables of raw values
 * and title keys; the raw values are what the stored object holds. The Preferences tests then go
 * from object to text, through written(), and back through fromJson(), which returns an empty
 * optional when it refuses its input. The reading rules start from one fully filled object and
 * change one thing at a time, so a failure points to a single rule.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "model/Preferences.h"

namespace pim {
namespace {

using Json = nlohmann::ordered_json;

// Json is the ordered variant, so the parsed object keeps the keys in the order toJson() wrote
// them. The key list comparisons below depend on that. Parsing throws on malformed text, which
// fails the calling test.
Json written(const Preferences& p) {
    return Json::parse(p.toJson().toStdString());
}

// Goes the other way from written(): it turns an edited Json object back into the bytes that
// fromJson() reads.
QByteArray text(const Json& j) {
    return QByteArray::fromStdString(j.dump());
}

TEST(OptionEnums, CasesInOrderWithRawValuesAndTitleKeys) {
    ASSERT_EQ(GuardMode::allCases().size(), 2u);
    EXPECT_EQ(GuardMode(GuardMode::close).rawValue(), QStringLiteral("Cerrar pestaña"));
    EXPECT_EQ(GuardMode(GuardMode::gentle).rawValue(), "Solo avisar");
    EXPECT_EQ(GuardMode(GuardMode::close).titleKey(), "close-mode");
    EXPECT_EQ(GuardMode(GuardMode::gentle).titleKey(), "gentle-mode");

    // The rows stand in the order expected from allCases(), because the loop pairs both by index.
    // Reordering the cases, or changing a raw value, breaks this test; a changed raw value would
    // also stop stored preferences from being recognised.
    const std::tuple<Fur::Value, const char*, const char*, double, double, double> furs[] = {
        {Fur::lavender, "Lavanda", "fur-lavender", 0.72, 0.67, 0.80},
        {Fur::mist, "Niebla", "fur-mist", 0.61, 0.70, 0.82},
        {Fur::eucalyptus, "Eucalipto", "fur-eucalyptus", 0.55, 0.72, 0.59},
        {Fur::honey, "Miel", "fur-honey", 0.89, 0.66, 0.41},
        {Fur::slate, "Pizarra", "fur-slate", 0.37, 0.42, 0.52},
    };
    // Stops the test on a wrong size, since the loop would otherwise index past the end of
    // allCases().
    ASSERT_EQ(Fur::allCases().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const auto& [value, raw, key, r, g, b] = furs[i];
        const Fur fur = Fur::allCases()[i];
        EXPECT_EQ(fur, value);
        EXPECT_EQ(fur.rawValue(), raw);
        EXPECT_EQ(fur.titleKey(), key);
        // Compared with a tolerance because a colour component may be rounded when stored. With 16
        // bits per component the steps are 1/65535, about 0.000015, well inside 0.0001. Full
        // opacity needs no tolerance.
        EXPECT_NEAR(fur.color().redF(), r, 1e-4);
        EXPECT_NEAR(fur.color().greenF(), g, 1e-4);
        EXPECT_NEAR(fur.color().blueF(), b, 1e-4);
        EXPECT_EQ(fur.color().alphaF(), 1.0);
        // Closes the circle: the raw value written for a case has to lead back to that same case.
        EXPECT_EQ(Fur::fromRawValue(raw), fur);
    }

    const std::tuple<Accessory::Value, const char*, const char*> accessories[] = {
        {Accessory::none, "Sin accesorio", "accessory-none"},
        {Accessory::bow, "Lazo", "accessory-bow"},
        {Accessory::glasses, "glasses", "accessory-glasses"},
        {Accessory::sunglasses, "sunglasses", "accessory-sunglasses"},
    };
    ASSERT_EQ(Accessory::allCases().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const auto& [value, raw, key] = accessories[i];
        EXPECT_EQ(Accessory::allCases()[i], value);
        EXPECT_EQ(Accessory(value).rawValue(), raw);
        EXPECT_EQ(Accessory(value).titleKey(), key);
    }

    const std::tuple<CompanionSize::Value, const char*, const char*, double> sizes[] = {
        {CompanionSize::small, "small", "size-small", 98},
        {CompanionSize::medium, "medium", "size-medium", 124},
        {CompanionSize::large, "large", "size-large", 154},
    };
    ASSERT_EQ(CompanionSize::allCases().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& [value, raw, key, width] = sizes[i];
        EXPECT_EQ(CompanionSize::allCases()[i], value);
        EXPECT_EQ(CompanionSize(value).rawValue(), raw);
        EXPECT_EQ(CompanionSize(value).titleKey(), key);
        EXPECT_EQ(CompanionSize(value).width(), width);
    }
}

// fromRawValue() matches the stored text only. The C++ case name is refused wherever it differs
// from the raw value: "lavender" fails because the raw value is "Lavanda", and "none" fails
// because it is "Sin accesorio". For CompanionSize the two coincide, so only the capital letter
// makes "Medium" fail.
TEST(OptionEnums, CreationFromRawValueIsExactAndCaseSensitive) {
    EXPECT_FALSE(CompanionSize::fromRawValue("Medium"));
    EXPECT_EQ(CompanionSize::fromRawValue("medium"), CompanionSize::medium);
    EXPECT_FALSE(Fur::fromRawValue("lavender"));
    EXPECT_FALSE(GuardMode::fromRawValue("close"));
    // Differs from the real raw value in its first letter alone.
    EXPECT_FALSE(GuardMode::fromRawValue(QStringLiteral("cerrar pestaña")));
    EXPECT_EQ(GuardMode::fromRawValue("Solo avisar"), GuardMode::gentle);
    EXPECT_FALSE(Accessory::fromRawValue("none"));
    EXPECT_EQ(Accessory::fromRawValue("Sin accesorio"), Accessory::none);
    EXPECT_FALSE(Accessory::fromRawValue(""));
}

// Preferences has seventeen keys when full. The five optional ones, companionSize, language,
// browserProtection, homeX and homeY, are unset by default and are left out rather than written as
// null, which leaves twelve.
TEST(Preferences, DefaultsWriteExactlyTheTwelveRequiredKeys) {
    const Json j = written(Preferences());
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) {
        keys.push_back(it.key());
    }
    // Comparing whole vectors checks the order as well as the set of keys, so moving a key in the
    // output fails here too.
    EXPECT_EQ(keys, (std::vector<std::string>{"welcomed", "focusMinutes", "restMinutes", "goalMinutes",
                                              "guardEnabled", "mode", "domains", "patrol", "visible",
                                              "sounds", "fur", "accessory"}));
    EXPECT_EQ(j["welcomed"], false);
    EXPECT_EQ(j["focusMinutes"], 25);
    EXPECT_EQ(j["restMinutes"], 5);
    EXPECT_EQ(j["goalMinutes"], 60);
    EXPECT_EQ(j["guardEnabled"], true);
    EXPECT_EQ(j["mode"], "Cerrar pestaña");
    // Only the count matters here; the form of the entries is checked in the next test.
    ASSERT_EQ(j["domains"].size(), 3u);
    EXPECT_EQ(j["patrol"], true);
    EXPECT_EQ(j["visible"], true);
    EXPECT_EQ(j["sounds"], true);
    EXPECT_EQ(j["fur"], "Lavanda");
    EXPECT_EQ(j["accessory"], "Sin accesorio");
}

TEST(Preferences, BuiltInDomainsAreBareNormalisedDomains) {
    const QStringList domains = Preferences().domains;
    ASSERT_EQ(domains.size(), 3);
    for (const QString& d : domains) {
        EXPECT_EQ(d, d.toLower());
        EXPECT_FALSE(d.startsWith("www."));
        EXPECT_TRUE(d.contains('.'));
    }
}

// Each field gets a value different from its default. A field that toJson() or fromJson() forgot
// would come back as the default and be noticed; one left at its default here could be lost
// without a failure.
TEST(Preferences, EveryFieldSurvivesARoundTrip) {
    Preferences p;
    p.welcomed = true;
    p.focusMinutes = 50;
    p.restMinutes = 10;
    p.goalMinutes = 120;
    p.guardEnabled = false;
    p.mode = GuardMode::gentle;
    p.domains = {"a.com", "b.org"};
    p.patrol = false;
    p.visible = false;
    p.sounds = false;
    p.fur = Fur::slate;
    p.accessory = Accessory::glasses;
    p.companionSize = CompanionSize::large;
    p.language = Language::spanish;
    p.browserProtection =
        std::map<QString, bool>{{"com.google.Chrome", true}, {"org.mozilla.firefox", false}};
    p.homeX = 120.25;
    // Unlike 120.25, -0.1 has no exact binary form. The exact comparison further down therefore
    // requires the number to be written with enough digits to read back as the same double.
    p.homeY = -0.1;

    // All seventeen keys, in field order.
    const Json full = written(p);
    std::vector<std::string> keys;
    for (auto it = full.begin(); it != full.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"welcomed", "focusMinutes", "restMinutes", "goalMinutes",
                                              "guardEnabled", "mode", "domains", "patrol", "visible",
                                              "sounds", "fur", "accessory", "companionSize", "language",
                                              "browserProtection", "homeX", "homeY"}));
    // The options are stored by raw value, not by case name: slate is written as "Pizarra" and
    // gentle as "Solo avisar".
    EXPECT_EQ(full["mode"], "Solo avisar");
    EXPECT_EQ(full["fur"], "Pizarra");
    EXPECT_EQ(full["accessory"], "glasses");
    EXPECT_EQ(full["companionSize"], "large");
    EXPECT_EQ(full["language"], "es");

    const auto back = Preferences::fromJson(p.toJson());
    // Ends the test if reading failed, because dereferencing an empty optional is undefined.
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->welcomed);
    EXPECT_EQ(back->focusMinutes, 50);
    EXPECT_EQ(back->restMinutes, 10);
    EXPECT_EQ(back->goalMinutes, 120);
    EXPECT_FALSE(back->guardEnabled);
    EXPECT_EQ(back->mode, GuardMode::gentle);
    EXPECT_EQ(back->domains, (QStringList{"a.com", "b.org"}));
    EXPECT_FALSE(back->patrol);
    EXPECT_FALSE(back->visible);
    EXPECT_FALSE(back->sounds);
    EXPECT_EQ(back->fur, Fur::slate);
    EXPECT_EQ(back->accessory, Accessory::glasses);
    EXPECT_EQ(back->companionSize, CompanionSize::large);
    EXPECT_EQ(back->language, Language::spanish);
    EXPECT_EQ(back->browserProtection, p.browserProtection);
    EXPECT_EQ(back->homeX, 120.25);
    EXPECT_EQ(back->homeY, -0.1);

    // Empty list and empty map that are present are written as such.
    Preferences empty;
    // The default list holds three domains, so it has to be emptied explicitly.
    empty.domains.clear();
    // Assigning an empty map sets the optional, which is different from leaving it unset: the key
    // is written as {} instead of being omitted, and it must still be set after reading.
    empty.browserProtection = std::map<QString, bool>{};
    const Json j = written(empty);
    // empty() is also true for null, so the type is checked as well.
    EXPECT_TRUE(j["domains"].is_array() && j["domains"].empty());
    EXPECT_TRUE(j["browserProtection"].is_object() && j["browserProtection"].empty());
    const auto emptyBack = Preferences::fromJson(empty.toJson());
    ASSERT_TRUE(emptyBack);
    EXPECT_TRUE(emptyBack->domains.isEmpty());
    ASSERT_TRUE(emptyBack->browserProtection);
    EXPECT_TRUE(emptyBack->browserProtection->empty());
}

// One change to a valid stored object, and whether it still reads.
struct ReadCase {
    const char* name;
    std::function<void(Json&)> change;
    bool reads;
    // Optional extra check on the values read. Rows that leave it out hold an empty function,
    // which the loop tests before calling.
    std::function<void(const Preferences&)> check = nullptr;
};

TEST(Preferences, ReadingRules) {
    // The option types differ in strictness. An unknown accessory text falls back to none, but an
    // unknown mode, fur, language or companionSize makes the whole object unreadable. An accessory
    // of the wrong type, null or missing is still refused.
    const ReadCase cases[] = {
        {"unchanged", [](Json&) {}, true},
        {"accessory Lazo", [](Json& j) { j["accessory"] = "Lazo"; }, true,
         [](const Preferences& p) { EXPECT_EQ(p.accessory, Accessory::bow); }},
        {"unknown accessory reads as none", [](Json& j) { j["accessory"] = "crown"; }, true,
         [](const Preferences& p) { EXPECT_EQ(p.accessory, Accessory::none); }},
        {"accessory missing", [](Json& j) { j.erase("accessory"); }, false},
        {"accessory null", [](Json& j) { j["accessory"] = nullptr; }, false},
        {"accessory number", [](Json& j) { j["accessory"] = 2; }, false},
        {"fur case name", [](Json& j) { j["fur"] = "lavender"; }, false},
        {"mode case name", [](Json& j) { j["mode"] = "close"; }, false},
        {"mode number", [](Json& j) { j["mode"] = 0; }, false},
        {"sounds missing", [](Json& j) { j.erase("sounds"); }, false},
        {"welcomed null", [](Json& j) { j["welcomed"] = nullptr; }, false},
        {"welcomed as number", [](Json& j) { j["welcomed"] = 1; }, false},
        {"focusMinutes as text", [](Json& j) { j["focusMinutes"] = "25"; }, false},
        {"focusMinutes fractional", [](Json& j) { j["focusMinutes"] = 25.5; }, false},
        {"focusMinutes beyond 64 bits", [](Json& j) { j["focusMinutes"] = 18446744073709551615ull; }, false},
        {"focusMinutes integral real", [](Json& j) { j["focusMinutes"] = 30.0; }, true,
         [](const Preferences& p) { EXPECT_EQ(p.focusMinutes, 30); }},
        {"goalMinutes negative", [](Json& j) { j["goalMinutes"] = -5; }, true,
         [](const Preferences& p) { EXPECT_EQ(p.goalMinutes, -5); }},
        {"domains with a number",
         [](Json& j) {
             // One entry that is not text refuses the whole object; the valid "a.com" beside it is
             // not kept.
             j["domains"] = Json::array({"a.com", 3});
         },
         false},
        {"domains as text", [](Json& j) { j["domains"] = "a.com"; }, false},
        {"optional keys absent",
         [](Json& j) {
             for (const char* k : {"companionSize", "language", "browserProtection", "homeX", "homeY"}) {
                 j.erase(k);
             }
         },
         true,
         [](const Preferences& p) {
             EXPECT_FALSE(p.companionSize);
             EXPECT_FALSE(p.language);
             EXPECT_FALSE(p.browserProtection);
             EXPECT_FALSE(p.homeX);
             EXPECT_FALSE(p.homeY);
         }},
        {"optional keys null",
         [](Json& j) {
             // For these five keys null means the same as absent. For a required key such as
             // welcomed, null makes reading fail.
             for (const char* k : {"companionSize", "language", "browserProtection", "homeX", "homeY"}) {
                 j[k] = nullptr;
             }
         },
         true,
         [](const Preferences& p) {
             EXPECT_FALSE(p.companionSize);
             EXPECT_FALSE(p.language);
             EXPECT_FALSE(p.browserProtection);
             EXPECT_FALSE(p.homeX);
             EXPECT_FALSE(p.homeY);
         }},
        {"language fr", [](Json& j) { j["language"] = "fr"; }, false},
        {"language EN", [](Json& j) { j["language"] = "EN"; }, false},
        {"companionSize capitalised", [](Json& j) { j["companionSize"] = "Medium"; }, false},
        {"companionSize number", [](Json& j) { j["companionSize"] = 1; }, false},
        {"browserProtection with a text value",
         [](Json& j) {
             // The nested braces make an object: a list whose elements are all pairs starting with
             // text becomes {"a":"yes"}, not an array.
             j["browserProtection"] = {{"a", "yes"}};
         },
         false},
        {"browserProtection as array", [](Json& j) { j["browserProtection"] = Json::array({true}); }, false},
        {"homeX as text", [](Json& j) { j["homeX"] = "1"; }, false},
        {"homeY integer", [](Json& j) { j["homeY"] = 7; }, true,
         [](const Preferences& p) { EXPECT_EQ(p.homeY, 7.0); }},
        {"unknown keys ignored",
         [](Json& j) {
             j["theme"] = "dark";
             j["extra"] = Json::object();
         },
         true},
    };
    // All optional fields are set, so that erasing or nulling them in a case really removes
    // something.
    Preferences base;
    base.companionSize = CompanionSize::small;
    base.language = Language::spanish;
    base.browserProtection = std::map<QString, bool>{{"com.brave.Browser", true}};
    base.homeX = 1;
    base.homeY = 2;
    for (const ReadCase& c : cases) {
        // Written afresh for each case, so that one change cannot carry over into the next.
        Json j = written(base);
        c.change(j);
        const auto read = Preferences::fromJson(text(j));
        EXPECT_EQ(read.has_value(), c.reads) << c.name;
        // When reading fails there is nothing to check, and a wrong outcome has already been
        // reported above.
        if (read && c.check) {
            // Adds the case name to failures raised inside check, which would otherwise show only
            // their own line.
            SCOPED_TRACE(c.name);
            c.check(*read);
        }
    }
}

TEST(Preferences, ReadingDoesNotDependOnKeyOrder) {
    // Designated initialisers must follow declaration order, so welcomed comes before fur. Fields
    // not named keep their defaults.
    const Json j = written(Preferences{.welcomed = true, .fur = Fur::honey});
    Json reversed = Json::object();
    // Insertion order is kept, so walking backwards gives an object that starts with "accessory"
    // and ends with "welcomed".
    for (auto it = j.rbegin(); it != j.rend(); ++it) {
        reversed[it.key()] = it.value();
    }
    const auto read = Preferences::fromJson(text(reversed));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->welcomed);
    EXPECT_EQ(read->fur, Fur::honey);
}

// Covers two kinds of bad input: valid JSON that is not an object, such as "null" or "42", and
// text that breaks off or is no JSON at all. Both give an empty optional rather than an exception.
TEST(Preferences, NonObjectsAndMalformedTextFail) {
    for (const char* t : {"", "null", "[]", "42", "\"text\"", "{", "{\"welcomed\":true", "not json"}) {
        EXPECT_FALSE(Preferences::fromJson(t)) << t;
    }
}

}  // namespace
}  // namespace pim
