/*
 * Covers Language, which turns a key into text from the bundled string tables, and Notice, which
 * carries a key with its arguments. The lookup falls back to the key itself when a language has no
 * entry, and it fills in placeholders only when arguments are passed. The tables are looked up
 * through MainBundle's resources path, so a test that changes that path has to do so before the
 * first lookup in its process.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "model/Language.h"
#include "model/Notice.h"
#include "platform/core/MainBundle.h"

namespace pim {
namespace {

// The order of allCases is part of the check, with English first. The locale names a region as
// well, but the raw value is the bare language code.
TEST(Language, CasesRawValuesNamesAndLocales) {
    ASSERT_EQ(Language::allCases().size(), 2u);
    EXPECT_EQ(Language::allCases()[0], Language::english);
    EXPECT_EQ(Language::allCases()[1], Language::spanish);
    EXPECT_EQ(Language(Language::english).rawValue(), "en");
    EXPECT_EQ(Language(Language::spanish).rawValue(), "es");
    EXPECT_EQ(Language(Language::english).name(), "English");
    EXPECT_EQ(Language(Language::spanish).name(), QStringLiteral("Español"));
    EXPECT_EQ(Language(Language::english).locale().name(), "en_US");
    EXPECT_EQ(Language(Language::spanish).locale().name(), "es_PA");
}

// Neither case nor spaces are adjusted, and a locale name such as "es_PA" is not a raw value, so
// nothing falls back to a near match.
TEST(Language, CreationFromRawValueIsExact) {
    EXPECT_EQ(Language::fromRawValue("en"), Language::english);
    EXPECT_EQ(Language::fromRawValue("es"), Language::spanish);
    for (const char* other : {"EN", "Es", "english", "", "en ", "es_PA", "fr"}) {
        EXPECT_FALSE(Language::fromRawValue(QString::fromUtf8(other))) << other;
    }
}

TEST(Language, LooksUpTheBundledTables) {
    const Language en = Language::english;
    const Language es = Language::spanish;
    EXPECT_EQ(en.text("settings"), "Settings");
    EXPECT_EQ(es.text("settings"), "Ajustes");
    EXPECT_EQ(en.text("tab-reminder"), "Remember to close this tab.");
    EXPECT_EQ(es.text("tab-reminder"), QStringLiteral("Recuerda cerrar esta pestaña."));
}

// The fallback text is the bare key even when arguments are given; they are not appended to it.
TEST(Language, AnUnknownKeyShowsAsItselfWithOrWithoutArguments) {
    for (Language language : Language::allCases()) {
        EXPECT_EQ(language.text("no-such-key"), "no-such-key");
        EXPECT_EQ(language.text("no-such-key", {"x.com"}), "no-such-key");
    }
}

TEST(Language, FormatsOnlyWhenArgumentsAreGiven) {
    const Language en = Language::english;
    const Language es = Language::spanish;
    // Without arguments the table text comes back exactly, conversions and all.
    EXPECT_TRUE(en.text("notice-closed").contains("%@"));
    EXPECT_TRUE(en.text("notice-browsers-activated").contains("%1$@"));

    // Once the argument is in, no percent sign may be left, as that would mean a placeholder was
    // not filled.
    const QString closed = en.text("notice-closed", {"x.com"});
    EXPECT_TRUE(closed.contains("x.com"));
    EXPECT_FALSE(closed.contains('%'));

    // The placeholders are numbered, so a translation may place them in its own order; here the
    // first argument still comes before the second.
    const QString activated = es.text("notice-browsers-activated", {"1", "3"});
    EXPECT_LT(activated.indexOf('1'), activated.indexOf('3'));
    EXPECT_FALSE(activated.contains('%'));
}

// The table map is built once per process, so the missing folder is shown in
// a fresh process that points the bundle at a copy without es.lproj before
// its first lookup.
TEST(LanguageDeathTest, WithoutTheSpanishFolderSpanishShowsKeysAndEnglishIsUnaffected) {
    // The threadsafe style runs the test binary again for the child instead of only forking, so
    // the child has no tables loaded from earlier tests. The child ends with _Exit, which runs no
    // destructors, so it removes the temporary folder and flushes its output by hand first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir copy;
            const QString root = copy.path() + "/resources";
            QDir().mkpath(root + "/en.lproj");
            QFile::copy(QStringLiteral(PIM_RESOURCES_DIR "/en.lproj/Localizable.strings"),
                        root + "/en.lproj/Localizable.strings");
            MainBundle::setResourcesPath(root);
            const Language en = Language::english;
            const Language es = Language::spanish;
            const bool ok = es.text("settings") == "settings" && es.text("tab-reminder") == "tab-reminder" &&
                            es.text("notice-closed", {"x.com"}) == "notice-closed" &&
                            en.text("settings") == "Settings" &&
                            en.text("tab-reminder") == "Remember to close this tab.";
            if (!ok) {
                // The parent sees only an exit code and this output, so the texts found are
                // written here to show which language went wrong.
                std::fprintf(stderr, "es settings=%s en settings=%s\n", qPrintable(es.text("settings")),
                             qPrintable(en.text("settings")));
            }
            copy.remove();
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A Notice holds the key and arguments without looking anything up, so the text can be produced
// later in a chosen language. The argument order has to survive, because numbered placeholders
// refer to positions.
TEST(Notice, KeepsKeyAndArgumentsInOrder) {
    const Notice closed("notice-closed", QStringLiteral("x.com"));
    EXPECT_EQ(closed.key(), "notice-closed");
    EXPECT_EQ(closed.arguments(), QStringList{"x.com"});

    const Notice reopened("notice-reopened");
    EXPECT_EQ(reopened.key(), "notice-reopened");
    EXPECT_TRUE(reopened.arguments().isEmpty());

    const Notice two("notice-browsers-activated", QStringLiteral("1"), QStringLiteral("3"));
    EXPECT_EQ(two.arguments(), (QStringList{"1", "3"}));
}

}  // namespace
}  // namespace pim
