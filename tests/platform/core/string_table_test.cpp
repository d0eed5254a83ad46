/*
 * Checks the reader for .strings files, which hold "key" = "value"; entries with comments between
 * them. parse() takes text and gives either a whole table or nothing. load() and openFolder() work
 * on disk, and there a missing or malformed file turns into an empty table whose lookup() answers
 * with the key itself.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "platform/core/StringTable.h"

namespace pim {
namespace {

// One table text and the single key looked up in it; text, key and value are UTF-8.
struct ParseCase {
    const char* name;
    const char* text;
    const char* key;
    const char* value;  // nullptr: the key has no entry
};

// Keeps the listed test names short: the case's name, not its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class StringTableParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StringTableParse, ReadsEntries) {
    const ParseCase& c = GetParam();
    const auto table = StringTable::parse(QString::fromUtf8(c.text));
    // Parsing must succeed even in the cases whose value is nullptr, so those show a valid table
    // without the key and not a refused one.
    ASSERT_TRUE(table) << c.name;
    const auto value = table->value(QString::fromUtf8(c.key));
    if (c.value) {
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(*value, QString::fromUtf8(c.value)) << c.name;
    } else {
        EXPECT_FALSE(value) << c.name;
    }
}

// In the raw strings the backslashes reach the parser, so \U00E9 is decoded by the table reader
// and not by the compiler. The other literals contain real line breaks and tabs.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringTableParse,
    ::testing::Values(
        ParseCase{"plain", R"("a" = "b";)", "a", "b"},
        ParseCase{"blank around", "  \n\t\"a\"\n=\n\"b\"\n;\n", "a", "b"},
        ParseCase{"escaped quote and backslash", R"("q" = "say \"hi\" \\ bye";)", "q", R"(say "hi" \ bye)"},
        ParseCase{"newline and tab escapes", R"("n" = "one\ntwo\tthree";)", "n", "one\ntwo\tthree"},
        ParseCase{"unicode escape", R"("u" = "caf\U00E9";)", "u", "café"},
        ParseCase{"utf-8 text", R"("s" = "pestaña";)", "s", "pestaña"},
        ParseCase{"block comment", "/* a \"fake\" = \"entry\"; */ \"a\" = \"b\";", "fake", nullptr},
        ParseCase{"line comment", "// \"x\" = \"y\";\n\"a\" = \"b\";", "x", nullptr},
        ParseCase{"comment between parts", "\"a\" /* c */ = // d\n \"b\" ;", "a", "b"},
        ParseCase{"later entry wins", R"("a" = "1"; "a" = "2";)", "a", "2"},
        ParseCase{"percent kept", R"("p" = "%@ of %1$@ 100%";)", "p", "%@ of %1$@ 100%"},
        ParseCase{"empty file", "", "a", nullptr},
        ParseCase{"byte-order mark", "\xEF\xBB\xBF\"a\" = \"b\";", "a", "b"}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "utf-8 text"
        // becomes utf_8_text. Names must still differ after that.
        std::string name = info.param.name;
        for (char& ch : name) {
            // The cast is needed because isalnum is undefined for negative char values.
            if (!isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST(StringTable, RejectsMalformedTablesAsAWhole) {
    // One fault anywhere refuses everything: in the last case the good entry "a" is lost along
    // with the junk. In the fourth, the key ends at the second quote, which leaves a bare b where
    // "=" is due.
    const char* malformed[] = {
        R"("a" = "b")",        // missing semicolon
        R"("a" "b";)",         // missing equals
        R"("a" = "b;)",        // unterminated value
        R"("a = "b";)",        // unterminated key... then junk
        R"(a = "b";)",         // unquoted key
        R"("a" = "b"; /* x)",  // unterminated comment
        R"("a" = "\U00";)",    // short unicode escape
        R"("a" = "b"; junk)",
    };
    for (const char* text : malformed) {
        EXPECT_FALSE(StringTable::parse(QString::fromUtf8(text))) << text;
    }
}

TEST(StringTable, MissingOrBrokenFilesGiveAnEmptyTableThatShowsKeys) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const StringTable missing = StringTable::load(dir.filePath("nothing.strings"));
    EXPECT_TRUE(missing.entries().isEmpty());
    EXPECT_EQ(missing.lookup("settings"), "settings");

    QFile broken(dir.filePath("broken.strings"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The first entry is complete, yet the lookup below gives "settings" and not "Settings":
    // nothing is kept from a file that breaks off later.
    broken.write("\"settings\" = \"Settings\";\n\"oops\" = ");
    broken.close();
    EXPECT_EQ(StringTable::load(broken.fileName()).lookup("settings"), "settings");

    // A missing folder gives no table at all, while an existing folder without a strings file
    // gives an empty one. Callers can thus tell an absent language from an incomplete one.
    EXPECT_FALSE(StringTable::openFolder(dir.filePath("es.lproj")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("en.lproj"));
    const auto emptyFolder = StringTable::openFolder(dir.filePath("en.lproj"));
    ASSERT_TRUE(emptyFolder);
    EXPECT_EQ(emptyFolder->lookup("settings"), "settings");
}

TEST(StringTable, ReadsUtf16FilesWithAByteOrderMark) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("Localizable.strings"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The encoder puts the byte-order mark in front of the text, and the file is written as
    // little-endian UTF-16, two bytes for each of these characters.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    file.write(encoder.encode(QStringLiteral("\"tab\" = \"pestaña\";")));
    file.close();
    EXPECT_EQ(StringTable::load(file.fileName()).lookup("tab"), QStringLiteral("pestaña"));
}

}  // namespace
}  // namespace pim
