/*
 * Checks how installed browsers are found, filtered, named, sorted and matched to running
 * processes. The tests write application bundles or desktop entries into temporary folders, then
 * call Browser::discover with explicit registered handlers and folders, or Browser::installed with
 * a fake or the shared workspace. What comes back is compared by id, name, URL and automation
 * kind, so a candidate that should be dropped shows up as an extra entry. The parameterised tests
 * at the end start a real browser with its own profile, look it up through the shared workspace
 * and kill its whole process tree afterwards. They are skipped when the browser's desktop entry is
 * not present.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "browser/Browser.h"
#include "browser/BrowserFixtures.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/Workspace.h"
#include "support/BundleWriter.h"
#include "support/DesktopFixtures.h"
#include "support/FakeWorkspace.h"

#include <signal.h>

#include <QProcess>
#include <QTest>

namespace pim {
namespace {

using test::browserInfo;
using test::InfoFields;

// One field of each browser, in the catalogue's order.
QStringList column(const std::vector<Browser>& browsers, QString Browser::*field) {
    QStringList result;
    for (const Browser& browser : browsers) {
        result.append(browser.*field);
    }
    return result;
}

// Comparing this list checks sorting as well as membership. Tests that care only about which
// browsers were found use idSet instead.
QStringList ids(const std::vector<Browser>& browsers) {
    return column(browsers, &Browser::id);
}
QStringList names(const std::vector<Browser>& browsers) {
    return column(browsers, &Browser::name);
}

// Each test gets a fresh temporary root that is removed with the fixture, so bundles written by
// one test cannot turn up in the scan of another.
class BrowserCatalogueTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test writes bundles below an
    // invalid path.
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    // Creates missing parent folders too and accepts a folder that already exists. The returned
    // path is what the tests hand on to make and file.
    QString folder(const QString& name) {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // A bundle with the given Info.plist values; a definition resource name gets its file written too.
    QString make(const QString& where, const QString& bundleName, const InfoFields& fields,
                 const char* definitionText = nullptr, PlistFormat format = PlistFormat::xml) {
        const QString bundle = writeBundle(where, bundleName, browserInfo(fields), format);
        // Both parts are needed: a definition name without text leaves Info.plist naming a
        // resource that was not written here.
        if (fields.definition && definitionText) {
            writeResource(bundle, *fields.definition, definitionText);
        }
        return bundle;
    }

    static QUrl file(const QString& path) { return QUrl::fromLocalFile(path); }

    // A set hides duplicates and order. Where one identifier must give exactly one browser, the
    // tests check the size of the vector itself.
    static QSet<QString> idSet(const std::vector<Browser>& browsers) {
        QSet<QString> result;
        for (const Browser& browser : browsers) {
            result.insert(browser.id);
        }
        return result;
    }

    QTemporaryDir root;
};

TEST_F(BrowserCatalogueTest, OnlyPlainAsciiIdentifiersAreListed) {
    const QString apps = folder("Applications");
    // Letters, digits, dots and hyphens pass, and a single letter is already enough.
    const QStringList accepted{"com.example.Browser", "org.web-kit.42", "a"};
    // Each entry breaks the rule in one way: underscore, space, accented letter, trailing newline,
    // empty text, and a Cyrillic capital that looks like a Latin A. The newline case matters
    // because a pattern ending in $ would also match just before a final newline.
    const QStringList refused{
        "com.example_browser",   "com.example browser", "com.exämple.browser", "com.example.browser\n", "",
        "com.\u0410pple.browser"};
    int n = 0;
    // The counter gives the nine bundles the names App0.app to App8.app, so odd identifiers never
    // become part of a path and no bundle overwrites another.
    for (const QString& id : accepted + refused) {
        make(apps, QString("App%1.app").arg(n++), InfoFields{.id = id});
    }
    // An identifier that is not a string is no identifier.
    QVariantMap numeric = browserInfo(InfoFields{.id = "x"});
    // Replaces a valid identifier with a number, so the type of the value is the only reason for
    // this bundle to be refused.
    numeric["CFBundleIdentifier"] = 42;
    writeBundle(apps, "Numeric.app", numeric);

    const std::vector<Browser> found = Browser::discover({}, {file(apps)});
    EXPECT_EQ(idSet(found), QSet<QString>(accepted.begin(), accepted.end()));
}

// Neither bundle declares a scheme; they differ only in how they are found. The first argument of
// discover holds registered handlers, the second the folders to scan. Being registered stands in
// for a declared web scheme, so Viewer is listed and Reader is dropped.
TEST_F(BrowserCatalogueTest, RegisteredHandlersSkipTheSchemeTestFolderFindsDoNot) {
    const QString elsewhere = folder("Elsewhere");
    const QString apps = folder("Applications");
    const QString registered =
        make(elsewhere, "Viewer.app", InfoFields{.id = "com.example.viewer", .schemes = {}});
    make(apps, "Reader.app", InfoFields{.id = "com.example.reader", .schemes = {}});

    EXPECT_EQ(ids(Browser::discover({file(registered)}, {file(apps)})), QStringList{"com.example.viewer"});
}

TEST_F(BrowserCatalogueTest, SchemeAndDocumentTypeTestsFollowTheirLetterCaseRules) {
    const QString apps = folder("Applications");
    // Scheme names are compared without regard to case, so HTTPS counts as https.
    make(apps, "Upper.app", InfoFields{.id = "upper.scheme", .schemes = {"HTTPS"}});
    // Declares the plain web scheme but neither opens HTML nor is scriptable.
    make(apps, "Plain.app", InfoFields{.id = "plain.scheme", .schemes = {"http"}, .opensHTML = false});
    // Neither of these schemes is a web scheme, so this folder find is dropped.
    make(apps, "Mail.app", InfoFields{.id = "mail.scheme", .schemes = {"mailto", "ftp"}});

    // Writes a bundle whose HTML support rests on documentType alone. An unrelated type comes
    // first in the list, so a check that looked only at the first entry would miss the one that
    // counts.
    auto withDocumentType = [&](const QString& bundleName, const QString& id,
                                const QVariantMap& documentType) {
        QVariantMap info = browserInfo(InfoFields{.id = id, .opensHTML = false});
        info["CFBundleDocumentTypes"] =
            QVariantList{QVariantMap{{"CFBundleTypeName", "Other"}}, documentType};
        writeBundle(apps, bundleName, info);
    };
    // File extensions ignore case: HTML here and Htm in the next bundle both count as opening
    // HTML.
    withDocumentType("ExtUpper.app", "ext.upper",
                     {{"CFBundleTypeExtensions", QVariantList{"xhtml", "HTML"}}});
    withDocumentType("ExtHtm.app", "ext.htm", {{"CFBundleTypeExtensions", QVariantList{"Htm"}}});
    // Content types are compared exactly, unlike extensions, so public.HTML does not count.
    withDocumentType("TypeUpper.app", "type.upper", {{"LSItemContentTypes", QVariantList{"public.HTML"}}});
    // One element that is not a string voids the whole list, so the correct public.html beside the
    // 7 does not help.
    withDocumentType("TypeMixed.app", "type.mixed", {{"LSItemContentTypes", QVariantList{"public.html", 7}}});

    // Lists of the wrong shape count as empty, so these fail the scheme test.
    QVariantMap notArray = browserInfo(InfoFields{.id = "types.not.array", .schemes = {}});
    // A dictionary stands where an array is expected. The https inside it must not be picked up.
    notArray["CFBundleURLTypes"] = QVariantMap{{"CFBundleURLSchemes", QVariantList{"https"}}};
    writeBundle(apps, "NotArray.app", notArray);
    QVariantMap schemesNotStrings = browserInfo(InfoFields{.id = "schemes.mixed", .schemes = {}});
    // The outer shape is right here, but the number next to https makes the inner list count as
    // empty.
    schemesNotStrings["CFBundleURLTypes"] =
        QVariantList{QVariantMap{{"CFBundleURLSchemes", QVariantList{"https", 1}}}};
    writeBundle(apps, "Mixed.app", schemesNotStrings);

    EXPECT_EQ(idSet(Browser::discover({}, {file(apps)})),
              (QSet<QString>{"upper.scheme", "ext.upper", "ext.htm"}));
}

// Three copies share one identifier and carry different file names, so the name of the single
// result tells which source was used.
TEST_F(BrowserCatalogueTest, FirstFindWinsRegisteredHttpsThenHttpThenFolders) {
    const QString a = folder("A");
    const QString b = folder("B");
    const QString apps = folder("Applications");
    const QString secure = make(a, "Secure Copy.app", InfoFields{.id = "com.example.same"});
    const QString plain = make(b, "Plain Copy.app", InfoFields{.id = "com.example.same"});
    make(apps, "Folder Copy.app", InfoFields{.id = "com.example.same"});

    FakeWorkspace workspace;
    workspace.handlers["http"] = {file(plain)};
    // The same copy is registered twice for https, and this must still give one browser. The http
    // handler and the folder hold further copies that lose to it.
    workspace.handlers["https"] = {file(secure), file(secure)};
    workspace.directories = {file(apps)};

    const std::vector<Browser> found = Browser::installed(workspace);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Secure Copy");
    // Catalogue URLs have symbolic links resolved, so the expected path is made canonical too; the
    // temporary folder may itself be reached through a link.
    EXPECT_EQ(found[0].url, file(QDir(secure).canonicalPath()));

    // With no https handler the http one is next in line, and it still comes before the copy in
    // the scanned folder.
    workspace.handlers["https"] = {};
    const std::vector<Browser> withoutSecure = Browser::installed(workspace);
    ASSERT_EQ(withoutSecure.size(), 1u);
    EXPECT_EQ(withoutSecure[0].name, "Plain Copy");
}

TEST_F(BrowserCatalogueTest, ADroppedCandidateDoesNotBlockALaterOneWithTheSameIdentifier) {
    const QString elsewhere = folder("Elsewhere");
    const QString apps = folder("Applications");
    // Registered, but neither opens HTML nor is scriptable: dropped.
    const QString dull = make(elsewhere, "Dull.app", InfoFields{.id = "com.example.web", .opensHTML = false});
    // Not a bundle folder name: dropped before anything is read.
    const QString wrongName = make(elsewhere, "Web.application", InfoFields{.id = "com.example.web"});
    // A folder find with a broken Info.plist, then a good one.
    make(apps, "A Broken.app", InfoFields{.id = "com.example.web"});
    writeTestFile(apps + "/A Broken.app/Contents/Info.plist", "<plist><dict><key>CFBundleIdentifier");
    make(apps, "B Good.app", InfoFields{.id = "com.example.web"});

    // An identifier is taken only by a candidate that passes every test. Dull, Web.application and
    // A Broken all drop out without claiming com.example.web, which leaves it for B Good. If the
    // identifier were marked as seen before the tests, the result would be empty.
    const std::vector<Browser> found = Browser::discover({file(dull), file(wrongName)}, {file(apps)});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "B Good");
}

TEST_F(BrowserCatalogueTest, ClassifiesEachFamilyAndPrefersChromiumWhenBothMatch) {
    const QString apps = folder("Applications");
    make(apps, "Chromium.app", InfoFields{.id = "c", .definition = "Chromium.sdef"},
         test::kChromiumDefinition);
    make(apps, "Safari.app", InfoFields{.id = "s", .definition = "Safari.sdef"}, test::kSafariDefinition);
    // A definition that fits both families is classified as chromium, so the order of the two
    // checks matters.
    make(apps, "Both.app", InfoFields{.id = "b", .definition = "Both.sdef"}, test::kBothFamiliesDefinition);
    // The tab part of the Chromium definition alone is not enough for automation. The bundle stays
    // listed because it opens HTML, with an empty automation value.
    make(apps, "Half.app", InfoFields{.id = "h", .definition = "Half.sdef"},
         test::kChromiumTabOnlyDefinition);
    // Scriptable only: listed although it opens no HTML.
    make(apps, "Scripted.app", InfoFields{.id = "x", .opensHTML = false, .definition = "X.sdef"},
         test::kSafariDefinition, PlistFormat::binary);
    // Neither HTML nor a usable definition: not listed.
    make(apps, "Half Only.app", InfoFields{.id = "y", .opensHTML = false, .definition = "Y.sdef"},
         test::kChromiumTabOnlyDefinition);

    // Comparing whole maps also proves that y is absent, since an extra key would make them
    // differ.
    QMap<QString, std::optional<Browser::Automation>> kinds;
    for (const Browser& browser : Browser::discover({}, {file(apps)})) {
        kinds[browser.id] = browser.automation;
    }
    using A = Browser::Automation;
    const QMap<QString, std::optional<A>> expected{
        {"c", A::chromium}, {"s", A::safari}, {"b", A::chromium}, {"h", std::nullopt}, {"x", A::safari}};
    EXPECT_EQ(kinds, expected);
}

TEST_F(BrowserCatalogueTest, SortsNumericallyIgnoringCaseAndKeepsTheFoundOrderOfEqualNames) {
    const QString apps = folder("Applications");
    // Runs of digits compare as numbers, so browser 2 comes before Browser 10. A plain text
    // comparison would put 10 first, because the character 1 sorts before 2.
    make(apps, "1.app", InfoFields{.id = "one", .displayName = "Browser 10"});
    make(apps, "2.app", InfoFields{.id = "two", .displayName = "browser 2"});
    make(apps, "3.app", InfoFields{.id = "three", .displayName = "Zeta"});
    // Sorting by character code would put every capital before this name; ignoring case puts alpha
    // ahead of Beta.
    make(apps, "4.app", InfoFields{.id = "four", .displayName = "alpha"});
    make(apps, "5.app", InfoFields{.id = "five", .displayName = "Beta"});
    // Equal names: the registered one was found first and stays first.
    const QString twinFolder = folder("Twin");
    const QString laterTwin = make(apps, "6.app", InfoFields{.id = "twin.b", .displayName = "Twin"});
    const QString firstTwin = make(twinFolder, "7.app", InfoFields{.id = "twin.a", .displayName = "Twin"});

    // The registered twin is found before the folder scan reaches the other one, so the sort has
    // to be stable to keep that order.
    const std::vector<Browser> found = Browser::discover({file(firstTwin)}, {file(apps)});
    EXPECT_EQ(names(found),
              (QStringList{"alpha", "Beta", "browser 2", "Browser 10", "Twin", "Twin", "Zeta"}));
    // The two equal names look alike in the list above, so only the ids at positions 4 and 5 show
    // which twin came first.
    EXPECT_EQ(found[4].id, "twin.a");
    EXPECT_EQ(found[5].id, "twin.b");
}

TEST_F(BrowserCatalogueTest, WalksSubfoldersButNotHiddenEntriesOrBundleContents) {
    const QString apps = folder("Applications");
    const QString outer = make(apps, "Outer.app", InfoFields{.id = "outer"});
    // A bundle inside another bundle. The scan lists Outer.app and does not go into it, so inner
    // is not found.
    make(outer + "/Contents/Applications", "Inner.app", InfoFields{.id = "inner"});
    // Two plain folders down, which the scan does enter.
    make(apps + "/Internet/Browsers", "Deep.app", InfoFields{.id = "deep"});
    // A leading dot hides a folder with all it contains, and in the next case hides the bundle
    // itself.
    make(apps + "/.hidden", "Hidden.app", InfoFields{.id = "hidden"});
    make(apps, ".Dot.app", InfoFields{.id = "dot"});
    // Not exactly "app": neither listed nor entered.
    const QString upper = make(apps, "Upper.APP", InfoFields{.id = "upper"});
    make(upper, "Nested.app", InfoFields{.id = "nested"});

    // The second folder does not exist. It adds nothing and does not stop the scan of the first.
    EXPECT_EQ(idSet(Browser::discover({}, {file(apps), file(root.filePath("missing"))})),
              (QSet<QString>{"outer", "deep"}));
}

TEST_F(BrowserCatalogueTest, ResolvesSymbolicLinksAndFallsBackToTheFileName) {
    const QString store = folder("Store");
    const QString apps = folder("Applications");
    // Only the final .app is cut off for the name, which leaves My.Web Browser. Cutting at the
    // first dot would leave just My.
    const QString real = make(store, "My.Web Browser.app", InfoFields{.id = "linked"});
    ASSERT_TRUE(QFile::link(real, apps + "/Link.app"));
    // A display name that is not a string is not used.
    QVariantMap info = browserInfo(InfoFields{.id = "named"});
    info["CFBundleDisplayName"] = QVariantList{"Nope"};
    writeBundle(store, "Fallback.app", info, PlistFormat::binary);
    // This link lies outside the scanned folder, so it is reached only through the registered
    // list.
    ASSERT_TRUE(QFile::link(store + "/Fallback.app", root.filePath("Fallback Link.app")));

    const std::vector<Browser> found =
        Browser::discover({file(root.filePath("Fallback Link.app"))}, {file(apps)});
    ASSERT_EQ(found.size(), 2u);
    // Names and URLs come from the target of a link: Fallback Link.app gives Fallback, and
    // Link.app gives My.Web Browser. Sorting by those names puts Fallback first.
    EXPECT_EQ(found[0].id, "named");
    EXPECT_EQ(found[0].name, "Fallback");
    EXPECT_EQ(found[0].url, file(QDir(store).canonicalPath() + "/Fallback.app"));
    EXPECT_EQ(found[1].id, "linked");
    EXPECT_EQ(found[1].name, "My.Web Browser");
    EXPECT_EQ(found[1].url, file(QDir(real).canonicalPath()));
}

TEST_F(BrowserCatalogueTest, UnreadableOrOddlyShapedInfoIsNotListed) {
    const QString apps = folder("Applications");
    const QString good = make(apps, "Good.app", InfoFields{.id = "good"}, nullptr, PlistFormat::binary);
    // The explicit length keeps the zero byte at the start; without it the text would end there
    // and the file would be empty.
    writeTestFile(apps + "/Garbage.app/Contents/Info.plist", QByteArray("\x00\x01garbage\xff", 11));
    writeTestFile(apps + "/Empty.app/Contents/Info.plist", "");
    // A well-formed property list whose top level is an array, so there is no dictionary to read
    // an identifier from.
    writeTestFile(apps + "/Array.app/Contents/Info.plist",
                  encodePropertyList(QVariantList{"com.example.array"}, PlistFormat::xml));
    // A binary property list keeps its trailer at the end of the file, so cutting it after 40
    // bytes loses what a reader needs to find the objects.
    writeTestFile(
        apps + "/Truncated.app/Contents/Info.plist",
        encodePropertyList(browserInfo(InfoFields{.id = "truncated"}), PlistFormat::binary).left(40));
    QDir().mkpath(apps + "/NoInfo.app/Contents");

    // Garbage.app is passed as a registered handler as well, which shows that registration does
    // not replace a readable Info.plist. The https address is not a local file and is dropped too.
    EXPECT_EQ(ids(Browser::discover({file(apps + "/Garbage.app"), QUrl("https://example.com/X.app")},
                                    {file(apps)})),
              QStringList{"good"});
    EXPECT_TRUE(Browser::discover({}, {}).empty());
    (void)good;
}

TEST_F(BrowserCatalogueTest, MatchesOnlyTheRunningCopyAtItsOwnLocation) {
    const QString apps = folder("Applications");
    const QString copies = folder("Copies");
    const QString bundle = make(apps, "Web.app", InfoFields{.id = "com.example.web"});
    // Same name and identifier in a different folder, so only the location can tell this copy from
    // the listed one.
    const QString copy = make(copies, "Web.app", InfoFields{.id = "com.example.web"});
    ASSERT_TRUE(QFile::link(bundle, root.filePath("Alias.app")));
    const std::vector<Browser> found = Browser::discover({}, {file(apps)});
    ASSERT_EQ(found.size(), 1u);
    const Browser& browser = found[0];

    // The process identifier stays the same throughout, so the outcomes below depend only on the
    // bundle identifier and the URL.
    auto app = [](std::optional<QString> id, std::optional<QUrl> url) {
        RunningApplication application;
        application.processIdentifier = 100;
        application.bundleIdentifier = std::move(id);
        application.bundleURL = std::move(url);
        return application;
    };
    EXPECT_TRUE(browser.matches(app("com.example.web", file(bundle))));
    // A link to the bundle and a path with a trailing slash both lead to the same place, so both
    // match.
    EXPECT_TRUE(browser.matches(app("com.example.web", file(root.filePath("Alias.app")))));
    EXPECT_TRUE(browser.matches(app("com.example.web", file(bundle + "/"))));
    EXPECT_FALSE(browser.matches(app("com.example.web", file(copy))));
    // Identifiers are compared with case, unlike schemes and extensions.
    EXPECT_FALSE(browser.matches(app("com.example.Web", file(bundle))));
    // A process that lacks either its identifier or its URL cannot be matched, even if the other
    // value fits.
    EXPECT_FALSE(browser.matches(app(std::nullopt, file(bundle))));
    EXPECT_FALSE(browser.matches(app("com.example.web", std::nullopt)));
}

TEST(BrowserTest, LegacyPermissionAndEqualityCoverEveryField) {
    const QStringList legacy{"com.brave.Browser", "com.google.Chrome", "com.apple.Safari",
                             "com.browseros.BrowserOS"};
    for (const QString& id : legacy) {
        EXPECT_TRUE(
            (Browser{id, "B", QUrl::fromLocalFile("/b.app"), std::nullopt}.couldHaveLegacyPermission()));
    }
    // Near misses: a different letter case and a longer identifier with a known one as its start.
    // The comparison is exact, with no prefix match.
    for (const char* id : {"com.google.chrome", "com.apple.Safari.beta", "org.mozilla.firefox", ""}) {
        EXPECT_FALSE(
            (Browser{id, "B", QUrl::fromLocalFile("/b.app"), std::nullopt}.couldHaveLegacyPermission()));
    }

    // Every change below leaves a single field different from base, so each inequality shows that
    // this field takes part in the comparison.
    const Browser base{"id", "Name", QUrl::fromLocalFile("/A/B.app"), Browser::Automation::safari};
    EXPECT_EQ(base, base);
    Browser other = base;
    other.name = "Other";
    EXPECT_NE(base, other);
    other = base;
    other.url = QUrl::fromLocalFile("/C/B.app");
    EXPECT_NE(base, other);
    other = base;
    other.automation = std::nullopt;
    EXPECT_NE(base, other);
    other.automation = Browser::Automation::chromium;
    EXPECT_NE(base, other);
}

// The catalogue of this desktop, read from desktop entries in a throw-away XDG tree.
class DesktopCatalogueTest : public ::testing::Test {
  protected:
    // The text has no [Desktop Entry] line; the linked entry, written through writeFile, puts one
    // in front itself. Anything passed as more follows the Exec line, so it must consist of
    // complete lines.
    static QByteArray web(const QByteArray& name, const QByteArray& more = {}) {
        return "Type=Application\nName=" + name + "\nExec=true %U\n" + more;
    }
    // Ends with a newline so that further keys can be added after it. Callers wrap it in
    // QByteArray first, because two plain character pointers cannot be joined with +.
    static constexpr const char* kWebTypes =
        "MimeType=x-scheme-handler/https;x-scheme-handler/http;text/html;\n";

    // The pointer refers into the vector passed in and is good only while that vector lives
    // unchanged. It is null when the id is absent, so callers check it before use.
    static const Browser* find(const std::vector<Browser>& browsers, const QString& id) {
        for (const Browser& browser : browsers) {
            if (browser.id == id) {
                return &browser;
            }
        }
        return nullptr;
    }

    FakeXdgTree tree;
};

TEST_F(DesktopCatalogueTest, ListsTheEntriesTheDesktopWouldShowSortedByName) {
    tree.writeEntry("home", "alpha.desktop", web("Browser 10", kWebTypes));
    // Same desktop file id as the entry in home, which has precedence; this name must not appear.
    tree.writeEntry("data2", "alpha.desktop", web("Shadowed Alpha", kWebTypes));
    // A folder below applications becomes part of the id with a hyphen, so this one is
    // vendor-beta. It also shows that http with XHTML is enough to be listed.
    tree.writeEntry("data1", "vendor/beta.desktop",
                    web("Browser 2", "MimeType=x-scheme-handler/http;application/xhtml+xml;\n"));
    // NoDisplay hides an entry from menus but does not keep it out of this catalogue.
    tree.writeEntry("data1", "nodisplay.desktop",
                    web("browser 3", QByteArray(kWebTypes) + "NoDisplay=true\n"));
    // A hidden entry in a folder of higher precedence removes the application.
    tree.writeEntry("home", "gamma.desktop", "Type=Application\nHidden=true\n");
    tree.writeEntry("data2", "gamma.desktop", web("Gamma", kWebTypes));
    // The program named by TryExec cannot be found, so the entry counts as not installed.
    tree.writeEntry("data1", "tryexec.desktop",
                    web("TryExec", QByteArray(kWebTypes) + "TryExec=pim-no-such-program\n"));
    tree.writeEntry("data1", "link.desktop",
                    "Type=Link\nName=Link\nURL=https://example.com/\n" + QByteArray(kWebTypes));
    // The next entries test the same rules as for bundles: no underscore or space in an id, any
    // letter case in the scheme, and a web scheme together with HTML support.
    tree.writeEntry("data1", "under_score.desktop", web("Underscore", kWebTypes));
    tree.writeEntry("data1", "space id.desktop", web("Space", kWebTypes));
    tree.writeEntry("data1", "upper.desktop", web("Upper", "MimeType=x-scheme-handler/HTTPS;text/html;\n"));
    tree.writeEntry("data1", "schemeonly.desktop", web("Scheme Only", "MimeType=x-scheme-handler/http;\n"));
    tree.writeEntry("data1", "mail.desktop", web("Mail", "MimeType=x-scheme-handler/mailto;text/html;\n"));
    tree.writeEntry("data1", "named.desktop", "Type=Application\nExec=true\n" + QByteArray(kWebTypes));
    const QString target =
        tree.writeFile("elsewhere/real.desktop", "[Desktop Entry]\n" + web("Linked", kWebTypes));
    // For a linked entry the id comes from the name of the link, while the URL points to the
    // resolved target. That gives linked as the id and real.desktop as the file.
    ASSERT_TRUE(QFile::link(target, tree.applications("home") + "/linked.desktop"));

    const std::vector<Browser> browsers = Browser::installed();
    // The order follows the names, not the ids: Browser 2, browser 3, Browser 10, Linked, named,
    // Upper.
    EXPECT_EQ(ids(browsers), (QStringList{"vendor-beta", "nodisplay", "alpha", "linked", "named", "upper"}));
    const Browser* alpha = find(browsers, "alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->name, "Browser 10");
    EXPECT_EQ(alpha->url, QUrl::fromLocalFile(tree.applications("home") + "/alpha.desktop"));
    EXPECT_FALSE(alpha->automation);
    ASSERT_TRUE(find(browsers, "linked"));
    EXPECT_EQ(find(browsers, "linked")->url, QUrl::fromLocalFile(QFileInfo(target).canonicalFilePath()));
    // Without a Name the file name stands in.
    EXPECT_EQ(find(browsers, "named")->name, "named");
}

TEST_F(DesktopCatalogueTest, RegisteredHandlersComeFromTheMimeAssociations) {
    // Registered for web addresses without declaring the scheme: listed, as it opens HTML.
    tree.writeEntry("data1", "viewer.desktop", web("Viewer", "MimeType=text/html;\n"));
    // Reader opens HTML but has no association and declares no scheme, so it is not listed.
    tree.writeEntry("data1", "reader.desktop", web("Reader", "MimeType=text/html;\n"));
    tree.writeEntry("data2", "vendor/cached.desktop", web("Cached", "MimeType=text/html;\n"));
    tree.writeEntry("data1", "removed.desktop", web("Removed", "MimeType=text/html;\n"));
    // The default for https gives viewer, and missing.desktop has no entry file, so it adds
    // nothing. The removal for http also holds against the cache written below in another folder:
    // of vendor-cached and removed, only vendor-cached is left.
    tree.writeFile("config/mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/https=viewer.desktop;missing.desktop\n"
                   "[Removed Associations]\nx-scheme-handler/http=removed.desktop\n");
    tree.writeFile("data2/applications/mimeinfo.cache",
                   "[MIME Cache]\nx-scheme-handler/http=vendor-cached.desktop;removed.desktop\n");

    EXPECT_EQ(ids(Browser::installed()), (QStringList{"vendor-cached", "viewer"}));
    // Asks the workspace directly, to show that the missing default is already left out at this
    // level.
    const std::vector<QUrl> https = Workspace::shared().applicationsToOpen(QUrl("https://example.com/"));
    EXPECT_EQ(https,
              (std::vector<QUrl>{QUrl::fromLocalFile(tree.applications("data1") + "/viewer.desktop")}));
}

TEST_F(DesktopCatalogueTest, LocalisedNamesFollowTheMessageLanguage) {
    // The lookup goes from the full locale to the language and then to the plain Name: es_AR has
    // its own entry, es_ES falls back to es, and French and C get Web.
    tree.writeEntry("data1", "web.desktop",
                    web("Web", QByteArray(kWebTypes) + "Name[es]=Navegador\nName[es_AR]=Navegador AR\n"));
    ScopedEnvironment environment;
    const struct {
        const char* locale;
        const char* name;
    } cases[] = {{"es_ES.UTF-8", "Navegador"},
                 {"es_AR.UTF-8", "Navegador AR"},
                 {"fr_FR.UTF-8", "Web"},
                 {"C.UTF-8", "Web"}};
    for (const auto& c : cases) {
        // LC_ALL overrides LC_MESSAGES and LANG, so it has to be set before each call to
        // Browser::installed for the names to be read in that language.
        environment.set("LC_ALL", c.locale);
        const std::vector<Browser> browsers = Browser::installed();
        ASSERT_EQ(browsers.size(), 1u);
        EXPECT_EQ(browsers[0].name, c.name) << c.locale;
    }
}

TEST_F(DesktopCatalogueTest, BrowsersTheTabBridgeServesAreScriptable) {
    // Known by desktop file id or by program; with no HTML type they are kept for that alone.
    const QByteArray scheme = "MimeType=x-scheme-handler/https;\n";
    // This entry and Firefox ESR run the program true, so only their desktop file ids can identify
    // them.
    tree.writeEntry("data1", "chromium.desktop", web("Chromium", scheme));
    tree.writeEntry("data1", "firefox-esr.desktop", web("Firefox ESR", scheme));
    // Here the program in Exec identifies the browser.
    tree.writeEntry("data1", "com.example.Vivaldi.desktop",
                    "Type=Application\nName=Vivaldi\nExec=/opt/vivaldi/vivaldi-stable %U\n" + scheme);
    tree.writeEntry("data1", "plain.desktop", web("Plain", kWebTypes));
    // Has the same scheme as the others but is not known to the bridge and opens no HTML, so
    // nothing keeps it in the list.
    tree.writeEntry("data1", "unknown.desktop", web("Unknown", scheme));

    const std::vector<Browser> browsers = Browser::installed();
    EXPECT_EQ(ids(browsers), (QStringList{"chromium", "firefox-esr", "plain", "com.example.Vivaldi"}));
    for (const Browser& browser : browsers) {
        // Firefox ESR is also given the chromium kind, so the value does not tell which engine a
        // browser uses. Plain is listed for its HTML support and has no automation.
        EXPECT_EQ(browser.automation,
                  browser.id == "plain" ? std::nullopt : std::optional(Browser::Automation::chromium))
            << browser.id.toStdString();
    }
}

TEST_F(DesktopCatalogueTest, FakeBundlesAndDesktopEntriesMeetInOneCatalogue) {
    QTemporaryDir root;
    const QString bundle =
        writeBundle(root.path(), "Fake.app", test::browserInfo(test::InfoFields{.id = "com.example.fake"}));
    tree.writeEntry("data1", "web.desktop", web("Web", kWebTypes));
    // One call takes a bundle as registered handler and a folder of desktop entries. The size
    // check makes sure that nothing else slipped in.
    const std::vector<Browser> browsers =
        Browser::discover({QUrl::fromLocalFile(bundle)}, {QUrl::fromLocalFile(tree.applications("data1"))});
    EXPECT_EQ(ids(browsers).size(), 2);
    EXPECT_TRUE(find(browsers, "com.example.fake"));
    EXPECT_TRUE(find(browsers, "web"));
}

// Every process below `pid`, deepest last.
std::vector<pid_t> descendants(pid_t pid) {
    // The list starts with pid itself, so a size above 1 means that at least one child exists.
    std::vector<pid_t> result{pid};
    // The vector grows while it is walked, level by level. An index stays valid when push_back
    // moves the elements; an iterator or a range loop would not.
    for (std::size_t i = 0; i < result.size(); ++i) {
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat("/proc/" + entry + "/stat");
            // A process can end between the listing and this open, and not every folder in /proc
            // belongs to a process. Both are passed over.
            if (!stat.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray line = stat.readAll();
            // The program name stands in parentheses and may itself contain spaces or parentheses,
            // so the split starts two characters after the last one. From "123 (a b) S 77 1" this
            // leaves S, 77 and 1, which puts the parent's id at index 1.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toInt() == result[i]) {
                result.push_back(entry.toInt());
            }
        }
    }
    return result;
}

// The real browsers of this machine, started from their own desktop entries in
// throw-away profiles.
class InstalledBrowserTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        // Fixes the search path to the system folders, so the result does not depend on the value
        // the test was started with. The second folder is also where the check below looks.
        environment.set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
        if (!QFileInfo::exists(QString("/usr/share/applications/%1.desktop").arg(GetParam()))) {
            GTEST_SKIP() << GetParam() << " is not installed (tools/setup.sh --test installs it)";
        }
    }

    void TearDown() override {
        // This also runs after a skip or a failed assertion, when the browser may not have been
        // started at all.
        if (browser.state() != QProcess::NotRunning) {
            // The whole tree is collected before the first kill. Once a parent is dead its
            // children get a new parent, and a later walk from the browser's id would no longer
            // find them.
            for (pid_t pid : descendants(pid_t(browser.processId()))) {
                ::kill(pid, SIGKILL);
            }
            // Collects the ended process, so that QProcess is not destroyed while it still counts
            // as running.
            browser.waitForFinished(5000);
        }
    }

    ScopedEnvironment environment;
    QTemporaryDir profile;
    // Members are destroyed in reverse order, so the process object goes before the profile folder
    // it was using is removed.
    QProcess browser;
};

TEST_P(InstalledBrowserTest, IsListedAndItsRunningMainProcessMatches) {
    const QString id = GetParam();
    const std::vector<Browser> installed = Browser::installed();
    const auto listed =
        std::find_if(installed.begin(), installed.end(), [&](const Browser& b) { return b.id == id; });
    // Must stop the test here, because every later step reads through this iterator.
    ASSERT_NE(listed, installed.end());
    const std::optional<DesktopEntry> entry = DesktopEntry::load(listed->url.toLocalFile());
    ASSERT_TRUE(entry);
    EXPECT_EQ(listed->name, entry->localizedValue("Name"));
    EXPECT_EQ(listed->automation, Browser::Automation::chromium);
    // The settings page shows the browser's own icon from the icon theme.
    const QIcon icon = Workspace::shared().icon(listed->url.toLocalFile());
    EXPECT_EQ(icon.name(), entry->value("Icon"));
    // An icon can carry a name although the theme has no image for it; the sizes show that one was
    // really found.
    EXPECT_FALSE(icon.availableSizes().isEmpty());
    // The user's own instances of the browser, if any, are not this test's business.
    const std::vector<RunningApplication> before = Workspace::shared().runningApplications(id);
    // Returns only the instances that were not in the snapshot taken before the start.
    auto started = [&] {
        std::vector<RunningApplication> result;
        for (const RunningApplication& application : Workspace::shared().runningApplications(id)) {
            if (std::find(before.begin(), before.end(), application) == before.end()) {
                result.push_back(application);
            }
        }
        return result;
    };

    // No files or addresses are passed, so the entry must yield exactly one command. Its first
    // element is the program and the rest are arguments.
    const std::optional<std::vector<QStringList>> commands = entry->commandLines({});
    ASSERT_TRUE(commands && commands->size() == 1);
    QStringList arguments = commands->front().mid(1);
    // The separate profile keeps the new process from handing its work to an instance that is
    // already running and then exiting. Without --no-sandbox, Chromium refuses to start as root.
    if (id == "chromium") {
        arguments << "--headless=new"
                  << "--no-sandbox"
                  << "--no-first-run"
                  << "--disable-gpu"
                  << "--user-data-dir=" + profile.path() << "about:blank";
    } else {
        arguments << "--headless"
                  << "--no-remote"
                  << "--profile" << profile.path() << "about:blank";
    }
    browser.setProgram(commands->front().front());
    browser.setArguments(arguments);
    // The browsers talk a lot on stderr about the missing session bus.
    browser.setStandardOutputFile(QProcess::nullDevice());
    browser.setStandardErrorFile(QProcess::nullDevice());
    browser.start();
    ASSERT_TRUE(browser.waitForStarted(10000));
    // Read after the start has been confirmed, since there is no process id before that.
    const pid_t main = pid_t(browser.processId());

    // Wait until the browser has started its helpers, so that leaving them out is tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return descendants(main).size() > 1; }, 30000));
    std::vector<RunningApplication> running;
    // Asks again until exactly one new instance is reported, as the list can still change while
    // the browser starts. The assignment inside the condition keeps the very list that met it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (running = started()).size() == 1; }, 10000));
    // The id given by QProcess has to be that of the browser itself, so a launcher script must
    // replace itself with the browser rather than start it as a child.
    EXPECT_EQ(running[0].processIdentifier, main);
    EXPECT_TRUE(listed->matches(running[0]));

    const std::vector<pid_t> tree = descendants(main);
    for (pid_t helper : tree) {
        // A helper may belong to no application or to another one. If it is attributed to this
        // browser, the lookup must lead to the main process and not to the helper.
        const std::optional<RunningApplication> owner = Workspace::shared().application(helper);
        if (owner && owner->bundleIdentifier == id) {
            EXPECT_EQ(owner->processIdentifier, main) << helper;
            EXPECT_TRUE(listed->matches(*owner));
        }
    }
    // Looking up by process id and listing by application id must describe the same process in the
    // same way.
    EXPECT_EQ(Workspace::shared().application(main), running[0]);
}

// The values are desktop file ids, used both to find the entry file in SetUp and to pick the
// browser from the catalogue. Test names may not contain a hyphen, so firefox-esr needs a name of
// its own.
INSTANTIATE_TEST_SUITE_P(RealBrowsers, InstalledBrowserTest, ::testing::Values("chromium", "firefox-esr"),
                         [](const auto& info) {
                             // The parameter is a character pointer; the std::string makes this
                             // compare the text instead of two addresses.
                             return std::string(info.param) == "chromium" ? "Chromium" : "FirefoxEsr";
                         });

}  // namespace
}  // namespace pim
