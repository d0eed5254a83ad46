// `cmake --install` lays Pim out as a desktop application, and the installed
// executable finds its resources under the prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "model/Preferences.h"

namespace {

// Installs from the already built tree into the given prefix. A failed ASSERT here leaves only
// this helper, not the calling test, which then goes on and fails on the files it misses.
void installTo(const QString& prefix) {
    QProcess install;
    install.start(PIM_CMAKE_COMMAND, {"--install", PIM_BINARY_DIR, "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
}

// A missing file, a half-written one and invalid JSON all give an empty object, so the second test
// can poll a file while Pim may still be replacing it.
QJsonObject readJson(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Creates the parent folders first, as QFile does not. The bytes are flushed when `file` goes out
// of scope, so they are on disk for a Pim started afterwards.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

TEST(Install, LaysOutTheProgramItsEntryItsIconAndResourcesUnderThePrefix) {
    QTemporaryDir root;
    const QString prefix = root.filePath("prefix");
    installTo(prefix);

    EXPECT_TRUE(QFileInfo(prefix + "/bin/pim").isExecutable());
    EXPECT_TRUE(QFileInfo(prefix + "/share/pim/resources/en.lproj/Localizable.strings").isFile());
    EXPECT_TRUE(QFileInfo(prefix + "/share/pim/resources/pim-mark.png").isFile());
    EXPECT_FALSE(QFileInfo::exists(prefix + "/share/pim/resources/icons"));
    // One arg() fills both %1 marks: side 16 gives hicolor/16x16/apps/pim.png. A missing or
    // undecodable image is null with size 0x0, so it fails the same check as one of the wrong
    // size.
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/pim.png").arg(side));
        EXPECT_EQ(icon.size(), QSize(side, side)) << side;
    }
    // The entry's file name is the application's desktop file name, "pim".
    const QString entry = prefix + "/share/applications/pim.desktop";
    ASSERT_TRUE(QFileInfo(entry).isFile());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The newlines on both sides make this match a whole line: "TryExec=pim" or "Exec=pim %U"
    // would not pass.
    EXPECT_TRUE(text.contains("\nExec=pim\n"));
    EXPECT_TRUE(text.contains("\nIcon=pim\n"));

    // The installed program runs its checks with the installed resources.
    QProcess pim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home, configuration, data and temporary files go below the test's root, which keeps the
    // self-test away from the folders of the user who runs the suite.
    env.insert("HOME", root.filePath("home"));
    env.insert("XDG_CONFIG_HOME", root.filePath("home/.config"));
    env.insert("XDG_DATA_HOME", root.filePath("home/.local/share"));
    env.insert("TMPDIR", root.path());
    pim.setProcessEnvironment(env);
    pim.start(prefix + "/bin/pim", {"--self-test"});
    ASSERT_TRUE(pim.waitForFinished(120000));
    EXPECT_EQ(pim.exitCode(), 0) << pim.readAllStandardError().toStdString();
}

// What setting a browser up needs lies under the prefix, so the build tree may go
// once Pim is installed; the installed Pim's start moves the bridge files that
// the build's Pim wrote (`make run`) over to itself.
TEST(Install, TheInstalledPimSetsTheBridgeUpFromThePrefixAndTakesOverWhatTheBuildWrote) {
    QTemporaryDir root;
    const QString prefix = root.filePath("prefix");
    installTo(prefix);
    const QString extension = prefix + "/share/pim/resources/bridge/extension";
    EXPECT_TRUE(QFileInfo(extension + "/manifest.json").isFile());
    EXPECT_TRUE(QFileInfo(extension + "/background.js").isFile());
    EXPECT_FALSE(QFileInfo::exists(extension + "/PROTOCOL.md"));
    EXPECT_FALSE(readJson(extension + "/manifest.json").contains("key"));
    EXPECT_TRUE(QFileInfo(prefix + "/bin/pim-browser-host").isExecutable());
    EXPECT_TRUE(QFileInfo(prefix + "/bin/pim-pack-extension").isExecutable());
    // The body runs only for a forbidden file. ADD_FAILURE does not end the test, so each match
    // under the prefix gets its own message; next() both names the file and advances the loop.
    for (QDirIterator it(prefix, {"*.pem", "*.crx", "extension-id"}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        ADD_FAILURE() << "no key or package is installed: " << it.next().toStdString();
    }

    const QString home = root.filePath("home");
    const QString config = home + "/.config";
    const QString data = home + "/.local/share";
    const QString runtime = root.filePath("run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The runtime folder must belong to its user alone (mode 0700), as the XDG base directory
    // rules ask.
    QFile(runtime).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A desktop entry that handles http and https stands in for an installed Chromium; the test
    // supplies no browser executable.
    writeFile(
        data + "/applications/chromium.desktop",
        "[Desktop Entry]\nType=Application\nName=Chromium\nExec=chromium %U\n"
        "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\nCategories=Network;WebBrowser;\n");
    pim::Preferences preferences;
    preferences.welcomed = true;
    // Protection is already on for Chromium and the welcome is done, so the start needs no input
    // from a user.
    preferences.browserProtection = std::map<QString, bool>{{QStringLiteral("chromium"), true}};
    {
        // The inner block matters: QSettings writes the file at the latest when it is destroyed,
        // which must happen before Pim starts and reads it.
        QSettings settings(config + "/pim/defaults.ini", QSettings::IniFormat);
        settings.setValue("preferences", preferences.toJson());
    }
    // As the build's Pim left them: its host, its key's id, its package.
    const QString manifestPath = config + "/chromium/NativeMessagingHosts/pim.bridge.json";
    const QString entries = config + "/chromium/External Extensions/";
    // Thirty-two letters within a to p have the form of a real extension id, so the pattern
    // further down would accept this one too. Only the comparison with oldId shows that the id has
    // changed.
    const QString oldId(32, u'a');
    writeFile(manifestPath,
              QJsonDocument(QJsonObject{{"name", "pim.bridge"},
                                        {"path", PIM_BINARY_DIR "/bin/pim-browser-host"},
                                        {"type", "stdio"},
                                        {"allowed_origins", QJsonArray{"chrome-extension://" + oldId + "/"}}})
                  .toJson());
    // The compiler joins the raw strings and the PIM_BINARY_DIR literal into one JSON text, so the
    // entry points at a package in the build tree.
    writeFile(entries + oldId + ".json",
              R"({"external_crx": ")" PIM_BINARY_DIR
              R"(/bin/resources/bridge/pim-bridge.crx", "external_version": "1.0.0"})");

    QProcess pim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the launch does not pick up the desktop session or the session bus
    // of whoever runs the tests.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"}) {
        env.remove(name);
    }
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", data);
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("TMPDIR", runtime);
    pim.setProcessEnvironment(env);
    pim.start(prefix + "/bin/pim", QStringList());
    ASSERT_TRUE(pim.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    // The manifest's path is the sign that the takeover has happened. The wait also ends after 20
    // s or when Pim exits, and the expectations below then report what was left on disk.
    while (readJson(manifestPath)["path"] != prefix + "/bin/pim-browser-host" && clock.elapsed() < 20000 &&
           pim.state() == QProcess::Running) {
        QThread::msleep(50);
    }
    // Pim keeps running after its start, so the test ends it; what follows looks only at files,
    // and at the error output if the path is wrong.
    pim.kill();
    pim.waitForFinished(5000);

    const QJsonObject manifest = readJson(manifestPath);
    EXPECT_EQ(manifest["path"], prefix + "/bin/pim-browser-host") << pim.readAllStandardError().toStdString();
    // The new id is not known beforehand, so it is taken from the manifest's first allowed origin.
    // It then names the external extension entry, which ties the two files to the same id.
    const QRegularExpressionMatch origin =
        QRegularExpression("^chrome-extension://([a-p]{32})/$")
            .match(manifest["allowed_origins"].toArray().first().toString());
    ASSERT_TRUE(origin.hasMatch()) << QJsonDocument(manifest).toJson().toStdString();
    const QString id = origin.captured(1);
    EXPECT_NE(id, oldId);
    EXPECT_FALSE(QFileInfo::exists(entries + oldId + ".json")) << "the build key's entry goes";
    const QJsonObject entry = readJson(entries + id + ".json");
    EXPECT_EQ(entry["external_crx"], data + "/pim/pim-bridge.crx");
    EXPECT_EQ(entry["external_version"], "1.0.0");
    QFile crx(data + "/pim/pim-bridge.crx");
    ASSERT_TRUE(crx.open(QIODevice::ReadOnly));
    // "Cr24" is the signature that opens a Chromium extension package, so an empty or foreign file
    // fails here.
    EXPECT_EQ(crx.read(4), "Cr24");
    struct stat key {};
    ASSERT_EQ(::stat(QFile::encodeName(data + "/pim/bridge-key.pem").constData(), &key), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600, readable and
    // writable by its owner only, as a private key needs.
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    for (const QString& path : {manifestPath, entries + id + ".json"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(PIM_BINARY_DIR))
            << path.toStdString() << " names the build tree";
    }
}

}  // namespace
