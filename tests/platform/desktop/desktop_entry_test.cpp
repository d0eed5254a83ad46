/*
 * Checks how desktop entries are read and how applications are found through them. The entry tests
 * parse text held in the test and look at values, application status and the command lines built
 * from Exec. The folder and association tests write files into a fake tree of home, data and
 * config folders, where the order of the folders decides which file wins. The browser test maps
 * desktop ids and program paths to a family and its config folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "bridge/BrowserFamily.h"
#include "platform/desktop/ApplicationFolders.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/MimeAssociations.h"
#include "support/DesktopFixtures.h"

namespace pim {
namespace {

// Puts the group header before `keys`. A failed parse is reported with EXPECT, since ASSERT cannot
// be used in a function that returns a value, and a bare entry is returned so the caller can go
// on.
DesktopEntry parsed(const QByteArray& keys, const QString& path = "/apps/test.desktop") {
    const std::optional<DesktopEntry> entry = DesktopEntry::parse("[Desktop Entry]\n" + keys, path);
    EXPECT_TRUE(entry.has_value());
    return entry.value_or(*DesktopEntry::parse("[Desktop Entry]\n"));
}

TEST(DesktopEntryTest, ReadsGroupsKeysAndEscapes) {
    // C++ doubles the backslashes: `\\n` here is a backslash and an n in the entry, read as a
    // newline. An unknown escape such as `\\q` keeps its backslash.
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(
        "# comment\n"
        "[Desktop Entry]\r\n"
        "Name = Spaced Out \r\n"
        "Comment=line\\none\\ttab\\sspace\\\\slash\\q\n"
        "Name=second Name is ignored\n"
        "MimeType=text/html;x-scheme-handler/https;;semi\\;colon;\n"
        "Hidden=True\n"
        "NoDisplay=true\n"
        "not a key line\n"
        "[Desktop Action new-window]\n"
        "Name=New Window\n",
        "/x.desktop");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("Name"), "Spaced Out");
    EXPECT_EQ(entry->value("Comment"), "line\none\ttab space\\slash\\q");
    // An escaped semicolon belongs to its item, and the empty item between two semicolons is
    // dropped.
    EXPECT_EQ(entry->mimeTypes(), (QStringList{"text/html", "x-scheme-handler/https", "semi;colon"}));
    EXPECT_FALSE(entry->booleanValue("Hidden"));  // only the lower-case word is true
    EXPECT_TRUE(entry->booleanValue("NoDisplay"));
    EXPECT_EQ(entry->value("Name", "Desktop Action new-window"), "New Window");
    EXPECT_FALSE(entry->value("Missing"));

    // Neither a key ahead of any group nor another group makes up for the missing [Desktop Entry].
    EXPECT_FALSE(DesktopEntry::parse("Name=no group\n[Other]\nName=x\n"));
}

TEST(DesktopEntryTest, LocalisedValuesFollowTheLocaleMatchingOrder) {
    const DesktopEntry entry = parsed(
        "Name=Plain\nName[sr]=Serbian\nName[sr@latin]=Serbian Latin\nName[es_MX]=Mexican\n"
        "Name[es]=Spanish\nName[de_DE@euro]=Euro German\n");
    // The encoding is ignored. Then sr_RS@latin finds no key with its country and takes sr@latin
    // ahead of sr, while de_DE gets the plain name because de_DE@euro needs the modifier too.
    const struct {
        const char* locale;
        const char* expected;
    } cases[] = {
        {"es_MX.UTF-8", "Mexican"},
        {"es_ES.UTF-8", "Spanish"},
        {"sr_RS@latin", "Serbian Latin"},
        {"sr_RS", "Serbian"},
        {"de_DE.UTF-8@euro", "Euro German"},
        {"de_DE", "Plain"},
        {"C.UTF-8", "Plain"},
        {"POSIX", "Plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entry.localizedValue("Name", DesktopEntry::localesFor(c.locale)), c.expected) << c.locale;
    }

    ScopedEnvironment environment;
    // LC_ALL would outrank the other two, so it has to go. LC_MESSAGES then beats LANG: es_AR
    // falls back to es, where de_DE would have given Plain.
    environment.unset("LC_ALL");
    environment.set("LC_MESSAGES", "es_AR.UTF-8");
    environment.set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(entry.localizedValue("Name"), "Spanish");
}

TEST(DesktopEntryTest, ApplicationsAreTypeApplicationNotHiddenWithTheirTryExecFound) {
    // A bare TryExec is looked up in the PATH and an absolute one is checked where it is; /usr
    // exists but is a folder, not a program. In Exec, `true` is the name of a program, not a flag.
    // NoDisplay alone does not disqualify an entry.
    const struct {
        const char* keys;
        bool application;
    } cases[] = {
        {"Type=Application\nExec=true\n", true},
        {"Type=Application\nNoDisplay=true\nExec=true\n", true},
        {"Type=Application\nHidden=true\nExec=true\n", false},
        {"Type=Link\nURL=https://example.com/\n", false},
        {"Exec=true\n", false},
        {"Type=Application\nTryExec=sh\nExec=true\n", true},
        {"Type=Application\nTryExec=/bin/sh\nExec=true\n", true},
        {"Type=Application\nTryExec=pim-no-such-program\nExec=true\n", false},
        {"Type=Application\nTryExec=/usr\nExec=true\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(c.keys).isApplication(), c.application) << c.keys;
    }
}

TEST(DesktopEntryTest, CommandLinesExpandOrDropFieldCodes) {
    const std::vector<QString> two{"https://a.example/", "http://b.example/x"};
    // Without a field code the addresses are appended. %i becomes two arguments, %% one percent
    // sign, and codes such as %d or %z vanish along with their argument. In run\sthis the value's
    // escape becomes a space before the line is split, giving two arguments.
    const struct {
        const char* exec;
        std::vector<QString> addresses;
        // One inner list for each launch, program first. %u takes a single address, so two
        // addresses make two launches, while %U passes both to one.
        std::vector<QStringList> expected;
    } cases[] = {
        {"run %U", two, {{"run", "https://a.example/", "http://b.example/x"}}},
        {"run %F", two, {{"run", "https://a.example/", "http://b.example/x"}}},
        {"run %u", two, {{"run", "https://a.example/"}, {"run", "http://b.example/x"}}},
        {"run --new %f", {two[0]}, {{"run", "--new", "https://a.example/"}}},
        {"run %U", {}, {{"run"}}},
        {"run --url=%u", {two[0]}, {{"run", "--url=https://a.example/"}}},
        {"run", two, {{"run", "https://a.example/", "http://b.example/x"}}},
        {"run %i %c %k 100%% %d %D %n %N %v %m %z",
         {},
         {{"run", "--icon", "web", "Web Thing", "/apps/test.desktop", "100%"}}},
        {"\"/opt/my app/run\" \"quoted \\\"arg\\\" \\$HOME \\\\ \\`x\\`\" 'single one' %U",
         {two[0]},
         {{"/opt/my app/run", "quoted \"arg\" $HOME \\ `x`", "single one", "https://a.example/"}}},
        {"run\\sthis %U", {}, {{"run", "this"}}},
    };
    for (const auto& c : cases) {
        const DesktopEntry entry =
            parsed(QByteArray("Type=Application\nName=Web Thing\nIcon=web\nExec=") + c.exec + "\n");
        EXPECT_EQ(entry.commandLines(c.addresses), c.expected) << c.exec;
    }

    for (const char* broken : {"", "   ", "run \"unclosed", "run 'unclosed", "run \\"}) {
        const DesktopEntry entry = parsed(QByteArray("Type=Application\nExec=") + broken + "\n");
        // A line that cannot be split gives no value at all, unlike run %U without addresses,
        // which still gives one launch.
        EXPECT_FALSE(entry.commandLines({})) << broken;
    }
    EXPECT_FALSE(parsed("Type=Application\n").commandLines({}));
}

TEST(DesktopEntryTest, ProgramIsFoundInThePath) {
    const std::optional<QString> sh = parsed("Exec=sh -c true\n").program();
    ASSERT_TRUE(sh);
    EXPECT_TRUE(QFileInfo(*sh).isAbsolute());
    EXPECT_EQ(QFileInfo(*sh).fileName(), "sh");
    EXPECT_EQ(parsed("Exec=/bin/sh\n").program(), "/bin/sh");
    EXPECT_FALSE(parsed("Exec=pim-no-such-program %U\n").program());
    // With a slash it is no name to search the PATH for, and it is not absolute either, so nothing
    // is found.
    EXPECT_FALSE(parsed("Exec=relative/sh\n").program());
}

TEST(ApplicationFoldersTest, DesktopFileIdsAndFirstFileInFolderOrder) {
    FakeXdgTree tree;
    const QString homeFoo = tree.writeEntry("home", "foo.desktop", "Type=Application\nHidden=true\n");
    tree.writeEntry("data1", "foo.desktop", "Type=Application\nExec=true\n");
    // Subfolders become part of the id: kde/apps/bar.desktop is kde-apps-bar.desktop, the same id
    // as the flat file in data2, which therefore loses.
    const QString nested = tree.writeEntry("data1", "kde/apps/bar.desktop", "Type=Application\nExec=true\n");
    tree.writeEntry("data2", "kde-apps-bar.desktop", "Type=Application\nExec=true\n");
    const QString only = tree.writeEntry("data2", "only.desktop", "Type=Application\nExec=true\n");

    EXPECT_EQ(
        ApplicationFolders::folders(),
        (QStringList{tree.applications("home"), tree.applications("data1"), tree.applications("data2")}));
    EXPECT_EQ(ApplicationFolders::desktopFileId(nested), "kde-apps-bar.desktop");
    // Outside the application folders there is nothing to be relative to, so only the file name is
    // left.
    EXPECT_EQ(ApplicationFolders::desktopFileId("/elsewhere/x/y.desktop"), "y.desktop");

    // The first folder holding an id speaks for it, even for a hidden entry.
    EXPECT_EQ(ApplicationFolders::desktopFilePath("foo.desktop"), homeFoo);
    EXPECT_EQ(ApplicationFolders::desktopFilePath("kde-apps-bar.desktop"), nested);
    EXPECT_EQ(ApplicationFolders::desktopFilePath("only.desktop"), only);
    EXPECT_FALSE(ApplicationFolders::desktopFilePath("none.desktop"));
    EXPECT_FALSE(ApplicationFolders::desktopFilePath("../data2/applications/only.desktop"));

    // Each id once, from its first folder.
    EXPECT_EQ(ApplicationFolders::allDesktopFiles(), (QStringList{homeFoo, nested, only}));
}

TEST(MimeAssociationsTest, AssociationsInPrecedenceOrder) {
    FakeXdgTree tree;
    ScopedEnvironment environment;
    // The first name here, in lower case, selects test-mimeapps.list, which is consulted before
    // the plain mimeapps.list.
    environment.set("XDG_CURRENT_DESKTOP", "Test:Other");
    const QByteArray https = "x-scheme-handler/https";
    tree.writeFile("config/test-mimeapps.list", "[Default Applications]\n" + https + "=desk.desktop\n");
    tree.writeFile("config/mimeapps.list", "[Default Applications]\n" + https +
                                               "=d1.desktop\nx-scheme-handler/http=other.desktop\n"
                                               "[Added Associations]\n" +
                                               https +
                                               "=a1.desktop;r1.desktop;\n"
                                               "[Removed Associations]\n" +
                                               https + "=r2.desktop\n");
    tree.writeFile("etc/mimeapps.list", "[Added Associations]\n" + https +
                                            "=a2.desktop;r2.desktop;\n"
                                            "[Default Applications]\n" +
                                            https +
                                            "=d2.desktop;r2.desktop\n"
                                            "[Removed Associations]\n" +
                                            https + "=a3.desktop;r1.desktop\n");
    tree.writeFile("home/applications/mimeapps.list",
                   "[Added Associations]\n" + https + "=a3.desktop;a4.desktop\n");
    tree.writeFile("data1/applications/mimeinfo.cache",
                   "[MIME Cache]\n" + https + "=c1.desktop;a3.desktop;d1.desktop;r1.desktop;\n");
    tree.writeFile("data2/applications/mimeinfo.cache",
                   "[MIME Cache]\ntext/html=c2.desktop\n" + https + "=c3.desktop\n");

    // The defaults come first, then the additions and caches. A removal counts for files further
    // down: config drops r2 from etc, and etc drops a3 from home and the data1 cache, but r1,
    // added in config before etc removes it, stays. d1 appears twice, as a default and again from
    // the data1 cache, because defaults do not shut out later associations.
    EXPECT_EQ(MimeAssociations::associatedApplications(https),
              (QStringList{"desk.desktop", "d1.desktop", "d2.desktop", "a1.desktop", "r1.desktop",
                           "a2.desktop", "a4.desktop", "c1.desktop", "d1.desktop", "c3.desktop"}));
    EXPECT_EQ(MimeAssociations::associatedApplications("text/html"), (QStringList{"c2.desktop"}));
    EXPECT_TRUE(MimeAssociations::associatedApplications("x-scheme-handler/ftp").isEmpty());
}

TEST(BrowserFamilyTest, KnownByDesktopIdOrProgram) {
    // The id counts with or without its .desktop ending and must match in full, so chromium-extra
    // is unknown. When the id says nothing, the program's file name decides, as for
    // brave-browser-stable under org.example.Mine.desktop.
    const struct {
        const char* id;
        const char* program;
        std::optional<KnownBrowser> known;
    } cases[] = {
        {"chromium.desktop", "/usr/bin/chromium", KnownBrowser{BrowserFamily::chromium, "chromium"}},
        {"chromium", "", KnownBrowser{BrowserFamily::chromium, "chromium"}},
        {"google-chrome.desktop", "/usr/bin/google-chrome-stable",
         KnownBrowser{BrowserFamily::chromium, "google-chrome"}},
        {"brave-browser.desktop", "", KnownBrowser{BrowserFamily::chromium, "BraveSoftware/Brave-Browser"}},
        {"microsoft-edge.desktop", "", KnownBrowser{BrowserFamily::chromium, "microsoft-edge"}},
        {"vivaldi-stable.desktop", "", KnownBrowser{BrowserFamily::chromium, "vivaldi"}},
        {"firefox-esr.desktop", "/usr/lib/firefox-esr/firefox-esr",
         KnownBrowser{BrowserFamily::firefox, ".mozilla"}},
        {"firefox.desktop", "", KnownBrowser{BrowserFamily::firefox, ".mozilla"}},
        {"org.example.Mine.desktop", "/opt/brave.com/brave-browser-stable",
         KnownBrowser{BrowserFamily::chromium, "BraveSoftware/Brave-Browser"}},
        {"org.example.Mine.desktop", "/usr/bin/epiphany", std::nullopt},
        {"chromium-extra.desktop", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(knownBrowser(c.id, c.program), c.known) << c.id << " " << c.program;
    }

    ScopedEnvironment environment;
    environment.set("HOME", "/home/pim");
    environment.set("XDG_CONFIG_HOME", "/home/pim/settings");
    // A chromium family folder lies under XDG_CONFIG_HOME, a firefox one directly under HOME.
    EXPECT_EQ(browserConfigFolder({BrowserFamily::chromium, "BraveSoftware/Brave-Browser"}),
              "/home/pim/settings/BraveSoftware/Brave-Browser");
    EXPECT_EQ(browserConfigFolder({BrowserFamily::firefox, ".mozilla"}), "/home/pim/.mozilla");
    environment.unset("XDG_CONFIG_HOME");
    // The environment is read anew for this call, and without XDG_CONFIG_HOME the folder falls
    // back to .config under HOME.
    EXPECT_EQ(browserConfigFolder({BrowserFamily::chromium, "chromium"}), "/home/pim/.config/chromium");
}

}  // namespace
}  // namespace pim
