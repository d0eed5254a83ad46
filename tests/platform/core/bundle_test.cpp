/*
 * Writes application bundles into a temporary folder and checks what Bundle reads back: its info
 * dictionary, identifier, localised values and resource paths. Well-formed property lists come
 * from the support encoder, while the helpers below assemble binary ones byte by byte, for shapes
 * such as extreme depth, shared references and embedded NULs. Opening a bundle and reading its
 * dictionary are judged separately: a folder opens even when its Info.plist is absent or unusable,
 * and only the dictionary and what depends on it are then missing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "platform/core/Bundle.h"
#include "support/BundleWriter.h"

namespace pim {
namespace {

// Fills from the last byte backwards, taking the lowest eight bits each time: 258 at width 4
// becomes 0, 0, 1, 2. Higher bits that do not fit the width are dropped, so callers must choose
// one wide enough.
QByteArray bigEndian(quint64 value, int width) {
    QByteArray bytes(width, 0);
    for (int i = width - 1; i >= 0; --i, value >>= 8) {
        bytes[i] = char(value & 0xFF);
    }
    return bytes;
}

// A binary property list from its encoded objects, the first being the top one;
// references and offsets are `width` bytes wide.
QByteArray binaryList(const QList<QByteArray>& objects, int width) {
    QByteArray list = "bplist00";
    QByteArray table;
    for (const QByteArray& object : objects) {
        // The offset is taken before the object is appended and includes the eight-byte header, so
        // the first object is at 8.
        table += bigEndian(quint64(list.size()), width);
        list += object;
    }
    const qsizetype tableStart = list.size();
    // The closing part is 32 bytes: six zeros, the width of offsets and of references, then the
    // object count, the index of the top object (0) and the start of the offset table. With a
    // single one-byte object, the table starts at 9.
    list += table + QByteArray(6, 0) + char(width) + char(width);
    list += bigEndian(quint64(objects.size()), 8) + bigEndian(0, 8) + bigEndian(quint64(tableStart), 8);
    return list;
}

// Arrays of one element each, `levels` deep.
QByteArray binaryChain(int levels) {
    // Object 0 refers to 1, 1 to 2 and so on, and the last array is empty. Three levels give 0 → 1
    // → 2. References take four bytes because the 500,000 objects used below could not be numbered
    // in two.
    QList<QByteArray> objects;
    for (int i = 1; i < levels; ++i) {
        objects.append('\xA1' + bigEndian(quint64(i), 4));
    }
    objects.append("\xA0");
    return binaryList(objects, 4);
}

// An identifier and an array whose every level holds the next level twice: a few bytes
// that name 2^levels objects.
QByteArray binaryDoubling(int levels) {
    // The first object refers to objects 1 to 4: two keys, then their two values. The identifier
    // is well formed, so only the expansion of the other value gives a reason to refuse the list.
    QList<QByteArray> objects{QByteArray("\xD2\x01\x02\x03\x04"),
                              QByteArray("\x5F\x10\x12"
                                         "CFBundleIdentifier"),
                              QByteArray("\x54Nest"), QByteArray("\x51x")};
    for (int i = 0; i < levels; ++i) {
        // The array being added will sit at index objects.size(), so the one after it is one
        // higher. The first array is object 4 and names object 5 twice. Indexes and offsets must
        // fit one byte, which limits how many levels can be used; 22 levels give 27 objects.
        const char next = char(objects.size() + 1);
        objects.append(QByteArray("\xA2") + next + next);
    }
    objects.append("\xA0");
    return binaryList(objects, 1);
}

// Every test gets a fresh folder, removed with the fixture, so bundle names can be reused between
// tests.
class BundleTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return root.filePath(name); }

    QTemporaryDir root;
};

TEST_F(BundleTest, ReadsXmlAndBinaryInfoAlike) {
    const QVariantMap info{
        {"CFBundleIdentifier", "com.example.app"},
        {"Flag", true},
        {"Count", 42},
        {"Negative", -7},
        {"Ratio", 0.25},
        {"Blob", QByteArray("\x00\x01\x02", 3)},
        // The binary form writes the repeated text once and refers to it twice.
        {"Nested", QVariantList{QVariantMap{{"Schemes", QVariantList{"https"}}}, "https"}}};
    // Both formats must give the same values, so one set of expectations serves the two of them.
    for (PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        const QString name = format == PlistFormat::xml ? "Xml.app" : "Binary.app";
        const std::optional<Bundle> bundle = Bundle::open(writeBundle(root.path(), name, info, format));
        ASSERT_TRUE(bundle.has_value());
        EXPECT_EQ(bundle->bundleIdentifier(), "com.example.app");
        ASSERT_TRUE(bundle->infoDictionary().has_value());
        const QVariantMap read = *bundle->infoDictionary();
        // The type is checked, not just the value, because QVariant would also convert a number to
        // a boolean.
        EXPECT_EQ(read.value("Flag").typeId(), QMetaType::Bool);
        EXPECT_EQ(read.value("Count").toLongLong(), 42);
        EXPECT_EQ(read.value("Negative").toLongLong(), -7);
        EXPECT_EQ(read.value("Ratio").toDouble(), 0.25);
        EXPECT_EQ(read.value("Blob").toByteArray(), QByteArray("\x00\x01\x02", 3));
        EXPECT_EQ(bundle->objectForInfoDictionaryKey("Nested"), QVariant(info.value("Nested")));
        // A missing key gives an empty optional, distinct from a key that holds an empty value.
        EXPECT_EQ(bundle->objectForInfoDictionaryKey("Absent"), std::nullopt);
    }
}

TEST_F(BundleTest, OpensOnlyExistingFolders) {
    EXPECT_FALSE(Bundle::open(path("Missing.app")).has_value());
    EXPECT_FALSE(Bundle::open(QString()).has_value());
    writeTestFile(path("File.app"), "not a folder");
    EXPECT_FALSE(Bundle::open(path("File.app")).has_value());
    EXPECT_FALSE(Bundle::open(QUrl("https://example.com/Remote.app")).has_value());

    // A folder without an Info.plist is a bundle with no dictionary.
    QDir().mkpath(path("Bare.app/Contents"));
    // The same call that refuses the web address above accepts a URL when it names a local folder.
    const std::optional<Bundle> bare = Bundle::open(QUrl::fromLocalFile(path("Bare.app")));
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->infoDictionary().has_value());
    EXPECT_FALSE(bare->bundleIdentifier().has_value());
    EXPECT_FALSE(bare->objectForInfoDictionaryKey("CFBundleIdentifier").has_value());
}

TEST_F(BundleTest, MalformedOrHostileInfoGivesNoDictionary) {
    // Cutting ten bytes off this sound list, as done below, damages its 32-byte closing part and
    // leaves the objects intact.
    const QByteArray binary =
        encodePropertyList(QVariantMap{{"CFBundleIdentifier", "x"}}, PlistFormat::binary);
    QByteArray deep = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    deep += QByteArray("<array>").repeated(5000) + QByteArray("</array>").repeated(5000) + "</plist>";
    // A binary list whose only array holds itself.
    const QByteArray cycle = QByteArray("bplist00\xA1\x00\x08", 11) + QByteArray(6, 0) +
                             QByteArray("\x01\x01", 2) + QByteArray("\0\0\0\0\0\0\0\x01", 8) +
                             QByteArray(8, 0) + QByteArray("\0\0\0\0\0\0\0\x0A", 8);
    // Each name also becomes a bundle's folder name, so it must be unique. Byte strings with a NUL
    // inside carry an explicit length, since they would otherwise end at the first NUL. The root
    // array and root string are valid property lists, refused because an info dictionary must be a
    // dictionary.
    const QList<std::pair<const char*, QByteArray>> cases{
        {"empty", ""},
        {"garbage", QByteArray("\xff\xfe\x00garbage", 10)},
        {"unterminated xml", "<?xml version=\"1.0\"?><plist><dict><key>CFBundleIdentifier</key><string>x"},
        {"truncated binary", binary.left(binary.size() - 10)},
        {"root array", encodePropertyList(QVariantList{"CFBundleIdentifier", "x"}, PlistFormat::xml)},
        {"root string", encodePropertyList("CFBundleIdentifier", PlistFormat::binary)},
        {"deep nesting", deep},
        {"self-referencing", cycle},
        // Nested past what a recursive reader's stack holds.
        {"deep xml", QByteArray("<plist><array>") + QByteArray("<array>").repeated(1000000) +
                         QByteArray("</array>").repeated(1000000) + "</array></plist>"},
        {"deep binary", binaryChain(500000)},
        // A hundred bytes that would expand into millions of values.
        {"shared references", binaryDoubling(22)},
        // The property-list library aborts on a string or key holding a NUL.
        {"nul root", QByteArray::fromHex("62706c697374303061000008000000000000010100000000000000010000000000"
                                         "000000000000000000000b")},
        {"nul identifier", binaryList({QByteArray("\xD1\x01\x02"),
                                       QByteArray("\x5F\x10\x12"
                                                  "CFBundleIdentifier"),
                                       QByteArray("\x61\x00\x00", 3)},
                                      1)},
        {"nul key", binaryList({QByteArray("\xD1\x01\x02"),
                                QByteArray("\x52"
                                           "a\x00",
                                           3),
                                QByteArray("\x51x")},
                               1)},
        // Looks two levels deep to an XML parser that ends a start tag at a single-quoted
        // ">"; the property-list reader sees every array as nested.
        {"nesting hidden in quotes",
         QByteArray("<plist><array x='>") + QByteArray("<array>").repeated(300000) +
             QByteArray("</array>").repeated(300000) + "<?p ' y='z'>?></array></plist>"},
    };
    for (const auto& [name, bytes] : cases) {
        const QString bundlePath = path(QString("%1.app").arg(name));
        writeTestFile(bundlePath + "/Contents/Info.plist", bytes);
        const std::optional<Bundle> bundle = Bundle::open(bundlePath);
        // Bad contents do not stop the bundle from opening; the failure shows only in the
        // dictionary and the identifier.
        ASSERT_TRUE(bundle.has_value()) << name;
        EXPECT_FALSE(bundle->infoDictionary().has_value()) << name;
        EXPECT_FALSE(bundle->bundleIdentifier().has_value()) << name;
    }
}

TEST_F(BundleTest, InfoThatIsNoRegularFileIsNotRead) {
    QDir().mkpath(path("Pipe.app/Contents"));
    const QByteArray pipe = QFile::encodeName(path("Pipe.app/Contents/Info.plist"));
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    // Were the pipe opened for reading, this writer would end the wait with a good dictionary.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Opening a pipe for writing without blocking fails when nobody is reading. That is the
        // expected course here, and it lets the thread end instead of hanging.
        const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            const QByteArray info =
                encodePropertyList(QVariantMap{{"CFBundleIdentifier", "com.example.pipe"}}, PlistFormat::xml);
            EXPECT_EQ(::write(fd, info.constData(), size_t(info.size())), info.size());
            ::close(fd);
        }
    });
    const std::optional<Bundle> bundle = Bundle::open(path("Pipe.app"));
    // Joining must come before the ASSERT, which may leave the function: destroying a thread that
    // is still joinable ends the whole program.
    writer.join();
    ASSERT_TRUE(bundle.has_value());
    EXPECT_FALSE(bundle->infoDictionary().has_value());
}

TEST_F(BundleTest, IdentifierMustBeAString) {
    // The list holds a single text, yet it is not unwrapped or converted. The dictionary stays
    // readable and only the identifier is missing.
    const std::optional<Bundle> bundle = Bundle::open(
        writeBundle(root.path(), "N.app", {{"CFBundleIdentifier", QVariantList{"com.example"}}}));
    ASSERT_TRUE(bundle.has_value());
    EXPECT_TRUE(bundle->infoDictionary().has_value());
    EXPECT_FALSE(bundle->bundleIdentifier().has_value());
}

TEST_F(BundleTest, LocalisedInfoValuesComeFromTheLanguageFolder) {
    const QString bundlePath = writeBundle(
        root.path(), "Local.app",
        {{"CFBundleDisplayName", "Plain"}, {"CFBundleName", "Short"}, {"CFBundleDevelopmentRegion", "en"}});
    // The folder name matches the development region given in Info.plist, and the table translates
    // just one of the two names.
    writeResource(bundlePath, "en.lproj/InfoPlist.strings",
                  encodePropertyList(QVariantMap{{"CFBundleDisplayName", "Localised"}}, PlistFormat::binary));
    const std::optional<Bundle> bundle = Bundle::open(bundlePath);
    ASSERT_TRUE(bundle.has_value());
    // Lookup by key prefers the localised value and falls back to Info.plist for keys the table
    // lacks. The dictionary itself keeps the plain values.
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleDisplayName"), QVariant("Localised"));
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleName"), QVariant("Short"));
    EXPECT_EQ(bundle->infoDictionary()->value("CFBundleDisplayName"), QVariant("Plain"));

    // A table that cannot be read changes nothing.
    writeResource(bundlePath, "en.lproj/InfoPlist.strings", "\"CFBundleDisplayName\" = ");
    // The bundle is opened anew so that the answer cannot come from a table read earlier.
    EXPECT_EQ(Bundle::open(bundlePath)->objectForInfoDictionaryKey("CFBundleDisplayName"), QVariant("Plain"));
}

TEST_F(BundleTest, FindsResourcesByFullNameInsideTheBundleOnly) {
    const QString bundlePath = writeBundle(root.path(), "R.app", {{"CFBundleIdentifier", "r"}});
    writeResource(bundlePath, "Script.sdef", "<dictionary/>");
    writeResource(bundlePath, "en.lproj/Local.sdef", "<dictionary/>");
    // This folder carries a resource-like name, to show that only files are found.
    QDir().mkpath(bundlePath + "/Contents/Resources/Folder.sdef");
    writeTestFile(root.filePath("Outside.sdef"), "<dictionary/>");
    const std::optional<Bundle> bundle = Bundle::open(bundlePath);
    ASSERT_TRUE(bundle.has_value());

    EXPECT_EQ(bundle->pathForResource("Script.sdef"), bundle->path() + "/Contents/Resources/Script.sdef");
    // The caller gives no language folder; the search goes into en.lproj by itself, and the
    // returned path includes it.
    EXPECT_EQ(bundle->pathForResource("Local.sdef"),
              bundle->path() + "/Contents/Resources/en.lproj/Local.sdef");
    // The last path leads back to the Script.sdef found above, so it is refused for its form and
    // not because the file is missing. `Script` fails because the extension is part of the name.
    for (const char* refused :
         {"Script", "Folder.sdef", "", ".", "..", "../../Outside.sdef", "../Resources/Script.sdef"}) {
        EXPECT_EQ(bundle->pathForResource(refused), std::nullopt) << refused;
    }
}

}  // namespace
}  // namespace pim
