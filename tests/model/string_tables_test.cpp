/*
 * Holds the English and Spanish text tables against each other and against kKeys, the list of
 * looked-up keys with their argument counts. readTable() parses a table straight from the source
 * tree. One test compares the two languages, the next requires each listed key to have a fitting
 * text in both, and the last requires the keys returned by the model types to be listed. Together
 * they link a model's titleKey() to an actual text in each language.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include "model/Accessory.h"
#include "model/CompanionSize.h"
#include "model/FocusPhase.h"
#include "model/Fur.h"
#include "model/GuardMode.h"
#include "platform/core/StringTable.h"
#include "platform/core/TextFormat.h"

namespace pim {
namespace {

// Uses EXPECT because the ASSERT macros return without a value and so work only in functions
// returning void. After a failure it still hands back a table, an empty one if parsing failed, and
// the caller goes on to report what is missing.
StringTable readTable(const char* language) {
    // PIM_SOURCE_DIR has to be a string literal, since it is joined to the next literal at compile
    // time. For "en" the path ends in /resources/en.lproj/Localizable.strings.
    const QString path = QStringLiteral(PIM_SOURCE_DIR "/resources/") + QString::fromUtf8(language) +
                         QStringLiteral(".lproj/Localizable.strings");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    const auto table = StringTable::parse(QString::fromUtf8(file.readAll()));
    EXPECT_TRUE(table) << "malformed table " << qPrintable(path);
    return table.value_or(StringTable());
}

// Every text key the application looks up, with the number of arguments it
// is given.
const std::pair<const char*, int> kKeys[] = {
    {"focus", 0},
    {"rest", 0},
    {"activity", 0},
    {"customize", 0},
    {"settings", 0},
    {"language", 0},
    {"welcome-label", 0},
    {"welcome-title", 0},
    {"welcome-copy", 0},
    {"welcome-art", 0},
    {"welcome-pet", 0},
    {"get-started", 0},
    {"try-walk", 0},
    {"demo-intro", 0},
    {"focus-heading", 0},
    {"focus-subtitle", 0},
    {"focus-task", 0},
    {"task-placeholder", 0},
    {"focus-block", 0},
    {"start-focus", 0},
    {"start-rest", 0},
    {"finish-rest", 0},
    {"pause", 0},
    {"resume-timer", 0},
    {"reset-timer", 0},
    {"pim-on-patrol", 0},
    {"pim-awake", 0},
    {"pim-napping", 0},
    {"pim-wanders", 0},
    {"pim-tucked-in", 0},
    {"connect-browsers", 0},
    {"sleep-pim", 0},
    {"wake-pim", 0},
    {"protection-active", 0},
    {"protection-ready", 0},
    {"protection-paused", 0},
    {"protection-break", 0},
    {"protection-sleep", 0},
    {"connection-needed", 0},
    {"local-data", 0},
    {"leave-open", 0},
    {"reopen", 0},
    {"tab-reminder", 0},
    {"notice-block-end", 0},
    {"notice-save-failed", 1},
    {"notice-settings-copied", 1},
    {"notice-break-end", 0},
    {"notice-break-start", 0},
    {"notice-guard-setup", 0},
    {"notice-guard-off", 0},
    {"notice-approach", 1},
    {"notice-detected", 1},
    {"notice-confirming", 1},
    {"notice-closed", 1},
    {"notice-tab-changed", 0},
    {"notice-left-open", 0},
    {"notice-close-failed", 1},
    {"notice-still-open", 1},
    {"notice-verify-failed", 1},
    {"notice-reopened", 0},
    {"notice-reopen-failed", 1},
    {"notice-browser-disabled", 1},
    {"notice-browser-connected", 1},
    {"notice-browser-denied", 1},
    {"notice-browser-missing", 1},
    {"notice-browser-open", 1},
    {"notice-browsers-activated", 2},
    {"activity-subtitle", 0},
    {"today-focus", 0},
    {"streak", 0},
    {"daily-goal", 0},
    {"one-day", 1},
    {"many-days", 1},
    {"one-minute", 1},
    {"many-minutes", 1},
    {"today-goal", 2},
    {"last-seven", 0},
    {"completed-focus-blocks", 0},
    {"no-focus-blocks", 0},
    {"closed-tabs", 0},
    {"no-closed-tabs", 0},
    {"customize-heading", 0},
    {"customize-subtitle", 0},
    {"preview", 0},
    {"preview-idle", 0},
    {"preview-walk", 0},
    {"preview-sleep", 0},
    {"coat", 0},
    {"fur-lavender", 0},
    {"fur-mist", 0},
    {"fur-eucalyptus", 0},
    {"fur-honey", 0},
    {"fur-slate", 0},
    {"accessory", 0},
    {"accessory-none", 0},
    {"accessory-bow", 0},
    {"accessory-glasses", 0},
    {"accessory-sunglasses", 0},
    {"size", 0},
    {"size-small", 0},
    {"size-medium", 0},
    {"size-large", 0},
    {"companion", 0},
    {"show-companion", 0},
    {"walk-idle", 0},
    {"bring-pim", 0},
    {"settings-subtitle", 0},
    {"protection", 0},
    {"installed-browsers", 0},
    {"activate-all-browsers", 0},
    {"browser-help", 0},
    {"browser-empty", 0},
    {"browser-unsupported", 0},
    {"browser-granted", 0},
    {"browser-missing", 0},
    {"browser-closed", 0},
    {"browser-denied", 0},
    {"browser-unavailable", 0},
    {"browser-not-answering", 0},
    {"waiting-macos", 0},
    {"safari-private", 0},
    {"retry-browser-permission", 0},
    {"action", 0},
    {"close-mode", 0},
    {"gentle-mode", 0},
    {"listed-domains", 0},
    {"remove-domain", 1},
    {"domain-example", 0},
    {"add-domain", 0},
    {"add", 0},
    {"invalid-domain", 0},
    {"duplicate-domain", 0},
    {"timer", 0},
    {"focus-minutes", 1},
    {"rest-minutes", 1},
    {"goal-minutes", 1},
    {"sounds", 0},
    {"duration-help", 0},
    {"demo-window", 0},
    {"notebook", 0},
    {"demo-heading", 0},
    {"demo-instructions", 0},
    {"demo-start", 0},
    {"demo-success", 0},
    {"demo-end", 0},
    {"open-pim", 0},
    {"pause-timer", 0},
    {"new-focus-task", 0},
    {"enable-protection", 0},
    {"disable-protection", 0},
    {"hide-pim", 0},
    {"show-pim", 0},
    {"hide-app", 0},
    {"quit-pim", 0},
    {"edit-menu", 0},
    {"cut", 0},
    {"copy", 0},
    {"paste", 0},
    {"select-all", 0},
    {"window-menu", 0},
    {"minimize", 0},
    {"close-window", 0},
};

// Looks only at the tables, not at kKeys, so it also finds a text that was added to one language
// and is not used by any listed key.
TEST(StringTables, BothLanguagesHoldTheSameKeysWithTheSameArguments) {
    const StringTable en = readTable("en");
    const StringTable es = readTable("es");
    const auto enKeys = QSet<QString>(en.entries().keyBegin(), en.entries().keyEnd());
    const auto esKeys = QSet<QString>(es.entries().keyBegin(), es.entries().keyEnd());
    // The set difference leaves the keys missing from the other language: with {a, b} in English
    // and {b, c} in Spanish, this loop reports a and the next one c. ADD_FAILURE does not stop the
    // test, so one run names them all.
    for (const QString& key : enKeys - esKeys) {
        ADD_FAILURE() << "only in English: " << qPrintable(key);
    }
    for (const QString& key : esKeys - enKeys) {
        ADD_FAILURE() << "only in Spanish: " << qPrintable(key);
    }
    // The intersection keeps the keys present in both tables, which is why the values can be
    // dereferenced without a check. Keys missing on one side were reported above.
    for (const QString& key : enKeys& esKeys) {
        // Only the number of arguments is compared; their kinds and order are not.
        EXPECT_EQ(formatArgumentCount(*en.value(key)), formatArgumentCount(*es.value(key)))
            << qPrintable(key);
    }
}

// Adding a text key to the application means adding it to kKeys and to both tables. The count in
// kKeys has to match the text exactly: "today-goal" is listed with 2, so a translation that drops
// one placeholder fails here.
TEST(StringTables, EveryKeyTheApplicationUsesHasATextTakingItsArguments) {
    for (const char* language : {"en", "es"}) {
        const StringTable table = readTable(language);
        for (const auto& [key, arguments] : kKeys) {
            const auto text = table.value(QString::fromUtf8(key));
            // Ends the whole test at the first missing key, because the text is dereferenced next.
            // Keys after it, and the Spanish table if English fails, are then not looked at in
            // that run.
            ASSERT_TRUE(text) << language << ": no text for " << key;
            EXPECT_FALSE(text->isEmpty()) << language << ": " << key;
            EXPECT_EQ(formatArgumentCount(*text), arguments) << language << ": " << key;
            if (arguments == 0) {
                // Shown unformatted, so a percent sign would show as written.
                EXPECT_FALSE(text->contains('%')) << language << ": " << key;
            }
        }
    }
}

// Guards against gaps in kKeys itself. A new Fur or Accessory case brings its own title key, and
// if that key were not listed, the test above would never look for its text.
TEST(StringTables, TheModelsOwnKeysAreAmongThem) {
    QSet<QString> listed;
    for (const auto& entry : kKeys) {
        listed.insert(QString::fromUtf8(entry.first));
    }
    QStringList used;
    // These loops follow allCases(), so new cases are covered without changes here.
    for (GuardMode m : GuardMode::allCases()) {
        used << m.titleKey();
    }
    for (Fur f : Fur::allCases()) {
        used << f.titleKey();
    }
    for (Accessory a : Accessory::allCases()) {
        used << a.titleKey();
    }
    for (CompanionSize s : CompanionSize::allCases()) {
        used << s.titleKey();
    }
    // The phases are named by hand, so a new phase has to be added to this list. Each one supplies
    // two keys, a title and the label that starts it.
    for (FocusPhase p : {FocusPhase::focus, FocusPhase::rest}) {
        used << p.titleKey() << p.startKey();
    }
    for (const QString& key : used) {
        // Does not stop at the first unlisted key, so one run shows all of them.
        EXPECT_TRUE(listed.contains(key)) << qPrintable(key);
    }
}

}  // namespace
}  // namespace pim
