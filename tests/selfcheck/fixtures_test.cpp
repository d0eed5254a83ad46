/*
 * Checks the fake browser bundles that makeBrowser writes, and the exception that check throws, by
 * reading the results back from disk instead of trusting return values. The helpers form a chain:
 * readAll fetches bytes, readInfo turns them into a plist tree, and the string helpers read nodes
 * of that tree. Nodes taken from the tree belong to it, so a test frees only the root, once it has
 * finished with the nodes. Each bundle goes into a temporary folder of its own test.
 */
#include <gtest/gtest.h>

#include "selfcheck/Check.h"
#include "selfcheck/Fixtures.h"

#include <plist/plist.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

using namespace pim;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a missing file
// shows up as a failed comparison in the caller.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Info.plist of a fixture, parsed back; null when it is not an XML plist.
plist_t readInfo(const QString& bundle) {
    // The caller owns the returned tree and releases it with plist_free.
    const QByteArray xml = readAll(bundle + "/Contents/Info.plist");
    if (!xml.startsWith("<?xml")) {
        return nullptr;
    }
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root);
    return root;
}

// A missing key or a node of another type gives an empty string, so lookups can be passed in
// without a null check.
QString stringAt(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) {
        return {};
    }
    // libplist hands out an allocated copy here; it is freed once QString has converted the bytes.
    char* value = nullptr;
    plist_get_string_val(node, &value);
    const QString text = QString::fromUtf8(value);
    free(value);
    return text;
}

// An element that is not a string still adds an empty entry, so the list keeps the array's length
// and a comparison notices it.
QStringList stringsIn(plist_t array) {
    QStringList result;
    if (array == nullptr || plist_get_node_type(array) != PLIST_ARRAY) {
        return result;
    }
    for (uint32_t i = 0; i < plist_array_get_size(array); ++i) {
        result << stringAt(plist_array_get_item(array, i));
    }
    return result;
}

// The strings of key `inner` in the single dictionary of the array under `outer`.
QStringList nestedStrings(plist_t info, const char* outer, const char* inner) {
    // Exactly one dictionary is required: with a second entry the result is empty and the caller's
    // comparison fails.
    plist_t array = plist_dict_get_item(info, outer);
    if (array == nullptr || plist_get_node_type(array) != PLIST_ARRAY || plist_array_get_size(array) != 1) {
        return {};
    }
    return stringsIn(plist_dict_get_item(plist_array_get_item(array, 0), inner));
}

}  // namespace

TEST(FixtureScriptingDefinition, IsSixLinesOf337Bytes) {
    const QByteArray text(kFixtureScriptingDefinition);
    EXPECT_EQ(text.size(), 337);
    // Five newlines separate six lines, so the last line has no newline after it; split then
    // yields 6 parts with no empty one at the end.
    EXPECT_EQ(text.count('\n'), 5);
    EXPECT_FALSE(text.endsWith('\n'));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "<dictionary><suite>");
    EXPECT_TRUE(lines[1].startsWith("  <class name=\"window\">"));
    EXPECT_TRUE(lines[2].startsWith("    <property name=\"active tab\"/>"));
    EXPECT_EQ(lines[3], "  </class>");
    EXPECT_TRUE(lines[4].startsWith("  <class name=\"tab\">"));
    EXPECT_EQ(lines[5], "</suite></dictionary>");
}

TEST(MakeBrowser, ScriptableBundleHasEveryKeyAndTheDefinition) {
    QTemporaryDir root;
    const QString folder = root.filePath("fixtures");  // not there yet: the first call creates it
    const QString bundle = makeBrowser(folder, "Example Browser", "test.example.Browser", true,
                                       QString::fromUtf8(kFixtureScriptingDefinition));
    EXPECT_EQ(bundle, folder + "/Example Browser.app");
    EXPECT_EQ(readAll(bundle + "/Contents/Resources/scripting.sdef"),
              QByteArray(kFixtureScriptingDefinition));

    plist_t info = readInfo(bundle);
    ASSERT_NE(info, nullptr);
    // The five keys looked up by name below plus OSAScriptingDefinition make six, so an extra key
    // fails here.
    EXPECT_EQ(plist_dict_get_size(info), 6u);
    EXPECT_EQ(stringAt(plist_dict_get_item(info, "CFBundleIdentifier")), "test.example.Browser");
    EXPECT_EQ(stringAt(plist_dict_get_item(info, "CFBundleDisplayName")), "Example Browser");
    EXPECT_EQ(stringAt(plist_dict_get_item(info, "CFBundlePackageType")), "APPL");
    EXPECT_EQ(nestedStrings(info, "CFBundleURLTypes", "CFBundleURLSchemes"), QStringList({"http", "https"}));
    EXPECT_EQ(nestedStrings(info, "CFBundleDocumentTypes", "LSItemContentTypes"),
              QStringList({"public.html"}));
    EXPECT_EQ(stringAt(plist_dict_get_item(info, "OSAScriptingDefinition")), "scripting.sdef");
    plist_free(info);
}

TEST(MakeBrowser, PlainBundleLeavesOutHtmlAndScripting) {
    QTemporaryDir root;
    const QString bundle = makeBrowser(root.path(), "Link Router", "test.links.Router", false, std::nullopt);
    EXPECT_TRUE(QDir(bundle + "/Contents/Resources").isEmpty());
    plist_t info = readInfo(bundle);
    ASSERT_NE(info, nullptr);
    // The six keys of the scriptable bundle less the document types and the scripting definition.
    EXPECT_EQ(plist_dict_get_size(info), 4u);
    EXPECT_EQ(plist_dict_get_item(info, "CFBundleDocumentTypes"), nullptr);
    EXPECT_EQ(plist_dict_get_item(info, "OSAScriptingDefinition"), nullptr);
    plist_free(info);
}

TEST(MakeBrowser, UnwritableFolderThrowsTheErrorsDescription) {
    QTemporaryDir root;
    // A plain file stands where a parent folder is needed, so creating a folder below it fails
    // whatever the user's permissions are.
    const QString blocker = root.filePath("file");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        makeBrowser(blocker + "/fixtures", "Example Browser", "test.example.Browser", true, std::nullopt);
        // Reached only when nothing was thrown; without it a silent success would pass the test.
        FAIL() << "writing below a plain file succeeded";
    } catch (const CheckFailure& failure) {
        EXPECT_TRUE(failure.description.contains("could not be created"))
            << failure.description.toStdString();
    }
}

TEST(Check, FailingConditionThrowsItsName) {
    try {
        check(false, "a named check");
        FAIL() << "no failure";
    } catch (const CheckFailure& failure) {
        EXPECT_EQ(failure.description, "a named check");
    }
}
