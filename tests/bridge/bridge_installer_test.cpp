#include "bridge/BridgeInstaller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bridge/pack/CrxPack.h"
#include "platform/core/MainBundle.h"

using pim::BridgeInstaller;
using pim::MainBundle;
using Family = BridgeInstaller::Family;
using Result = BridgeInstaller::Result;

namespace {

QJsonObject readJson(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QString home() {
    return QDir::homePath();
}
QString config() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Every file below the throwaway home, one a line, to see that nothing else was written.
std::string lines(const QStringList& paths) {
    return paths.join(u'\n').toStdString();
}

QStringList everything() {
    QStringList found;
    QStringList queue{home()};
    while (!queue.isEmpty()) {
        QDir dir(queue.takeFirst());
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                                       QDir::Hidden | QDir::System)) {
            if (info.isDir() && !info.isSymLink()) {
                queue << info.filePath();
            } else {
                found << info.filePath();
            }
        }
    }
    found.sort();
    return found;
}

// Chromium's id of a public key: the first 16 bytes of its hash, each nibble a letter a-p.
QString idOfKey(const QByteArray& publicKey) {
    const QByteArray digest = QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).left(16);
    QString id;
    for (char byte : digest) {
        id += QChar(u'a' + ((static_cast<unsigned char>(byte) >> 4) & 0xF));
        id += QChar(u'a' + (static_cast<unsigned char>(byte) & 0xF));
    }
    return id;
}

// The public key the packed manifest carries (the package's files are stored, not compressed).
QByteArray packedPublicKey(const QByteArray& crx) {
    static const QRegularExpression key(QStringLiteral("\"key\": \"([A-Za-z0-9+/=]+)\""));
    return QByteArray::fromBase64(key.match(QString::fromLatin1(crx)).captured(1).toLatin1());
}

const BridgeInstaller::Target kChromium{Family::chromium, QStringLiteral("chromium")};
const BridgeInstaller::Target kFirefox{Family::firefox, {}};

// Each case starts from an empty throwaway home, also when the cases share a process.
class BridgeInstallerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const QFileInfo& info : QDir(home()).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                                QDir::System | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(info.isDir() && !info.isSymLink() ? QDir(info.filePath()).removeRecursively()
                                                          : QFile::remove(info.filePath()));
        }
        QDir().mkpath(config());
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        ASSERT_EQ(lines(everything()), lines(QStringList()));
    }
};

TEST_F(BridgeInstallerTest, SetUpTakesItsPiecesFromPimsResourcesAndMakesNoKeyBeforeItIsNeeded) {
    EXPECT_TRUE(QFileInfo(BridgeInstaller::hostExecutable()).isExecutable());
    const QString sources = BridgeInstaller::extensionSources();
    EXPECT_EQ(sources, QFileInfo(MainBundle::resourcesPath() + "/bridge/extension").absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(sources + "/background.js"));
    EXPECT_FALSE(QFileInfo::exists(sources + "/PROTOCOL.md"));
    EXPECT_FALSE(readJson(sources + "/manifest.json").contains("key")) << "no key in the resources";
    EXPECT_EQ(BridgeInstaller::extensionVersion(), QStringLiteral("1.0.0"));

    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(BridgeInstaller::keyFile(), data + "/pim/bridge-key.pem");
    EXPECT_EQ(BridgeInstaller::packedExtension(), data + "/pim/pim-bridge.crx");
    EXPECT_EQ(BridgeInstaller::extensionId(), QString());
    EXPECT_EQ(BridgeInstaller::install(kFirefox), Result::installed);
    EXPECT_FALSE(QFileInfo::exists(BridgeInstaller::keyFile())) << "Firefox needs no key";
}

TEST_F(BridgeInstallerTest, OneKeyPerUserKeepsTheIdAcrossResourceFolders) {
    ASSERT_EQ(BridgeInstaller::install(kChromium), Result::installed);
    struct stat key {};
    ASSERT_EQ(::lstat(QFile::encodeName(BridgeInstaller::keyFile()).constData(), &key), 0);
    EXPECT_TRUE(S_ISREG(key.st_mode));
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(QFileInfo(BridgeInstaller::keyFile()).absolutePath()).constData(), &folder),
        0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    const QString id = BridgeInstaller::extensionId();
    ASSERT_EQ(id.size(), 32);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'a' && c <= u'p'; }))
        << id.toStdString();
    const QByteArray crx = readBytes(BridgeInstaller::packedExtension());
    ASSERT_TRUE(crx.startsWith("Cr24"));
    EXPECT_EQ(idOfKey(packedPublicKey(crx)), id) << "the package is signed with the user's key";
    const QByteArray pem = readBytes(BridgeInstaller::keyFile());

    // Another build's resources, with a newer version: same key, same id, the new version.
    QTemporaryDir other;
    const QString resources = other.filePath("resources");
    QDir().mkpath(resources + "/bridge/extension");
    for (const QString& name : QDir(BridgeInstaller::extensionSources()).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(BridgeInstaller::extensionSources() + "/" + name,
                                resources + "/bridge/extension/" + name));
    }
    const QString manifestPath = resources + "/bridge/extension/manifest.json";
    QJsonObject manifest = readJson(manifestPath);
    manifest["version"] = "1.0.1";
    QFile::remove(manifestPath);
    writeBytes(manifestPath, QJsonDocument(manifest).toJson());
    const QString built = MainBundle::resourcesPath();
    MainBundle::setResourcesPath(resources);
    EXPECT_FALSE(BridgeInstaller::isInstalled(kChromium));
    EXPECT_EQ(BridgeInstaller::install(kChromium), Result::installed);
    EXPECT_EQ(BridgeInstaller::extensionId(), id);
    EXPECT_EQ(readBytes(BridgeInstaller::keyFile()), pem);
    EXPECT_EQ(readJson(BridgeInstaller::files(kChromium)[1])["external_version"], "1.0.1");
    EXPECT_EQ(idOfKey(packedPublicKey(readBytes(BridgeInstaller::packedExtension()))), id);
    MainBundle::setResourcesPath(built);

    // A key file that holds no key is replaced (it could give no id anyway), still private.
    writeBytes(BridgeInstaller::keyFile(), "not a key");
    EXPECT_EQ(BridgeInstaller::install(kChromium), Result::installed);
    EXPECT_NE(BridgeInstaller::extensionId(), id);
    ASSERT_EQ(::lstat(QFile::encodeName(BridgeInstaller::keyFile()).constData(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
}

TEST_F(BridgeInstallerTest, WritesTheFilesOfOneBrowserOnlyWhenAsked) {
    struct Case {
        BridgeInstaller::Target target;
        QStringList files;
    };
    const Case cases[] = {
        {kChromium,
         {config() + "/chromium/NativeMessagingHosts/pim.bridge.json",
          config() + "/chromium/External Extensions/"}},
        {{Family::chromium, QStringLiteral("BraveSoftware/Brave-Browser")},
         {config() + "/BraveSoftware/Brave-Browser/NativeMessagingHosts/pim.bridge.json",
          config() + "/BraveSoftware/Brave-Browser/External Extensions/"}},
        {kFirefox, {home() + "/.mozilla/native-messaging-hosts/pim.bridge.json"}},
    };
    for (const Case& c : cases) {
        const QStringList before = everything();
        EXPECT_FALSE(BridgeInstaller::isInstalled(c.target));
        ASSERT_EQ(BridgeInstaller::install(c.target), Result::installed) << c.files[0].toStdString();
        EXPECT_TRUE(BridgeInstaller::isInstalled(c.target));
        const QString id = BridgeInstaller::extensionId();
        QStringList expected = c.files;
        if (c.target.family == Family::chromium) {
            expected[1] += id + ".json";
        }
        EXPECT_EQ(BridgeInstaller::files(c.target), expected);
        QStringList written = before + expected;
        // The first Chromium-family browser makes the key and the package, shared by all.
        for (const QString& shared : {BridgeInstaller::keyFile(), BridgeInstaller::packedExtension()}) {
            if (c.target.family == Family::chromium && !before.contains(shared)) {
                written << shared;
            }
        }
        written.sort();
        EXPECT_EQ(lines(everything()), lines(written)) << "only this browser's files are written";

        const QJsonObject host = readJson(expected[0]);
        EXPECT_EQ(host["name"], "pim.bridge");
        EXPECT_EQ(host["type"], "stdio");
        EXPECT_EQ(host["path"], BridgeInstaller::hostExecutable());
        if (c.target.family == Family::firefox) {
            EXPECT_EQ(host["allowed_extensions"], QJsonArray{"pim-bridge@pim.invalid"});
            EXPECT_FALSE(host.contains("allowed_origins"));
        } else {
            EXPECT_EQ(host["allowed_origins"], QJsonArray{"chrome-extension://" + id + "/"});
            const QJsonObject entry = readJson(expected[1]);
            EXPECT_EQ(entry["external_crx"], BridgeInstaller::packedExtension());
            EXPECT_EQ(entry["external_version"], "1.0.0");
        }
        EXPECT_EQ(BridgeInstaller::install(c.target), Result::alreadyInstalled);
    }
}

TEST_F(BridgeInstallerTest, RepairsAStaleOrBrokenFile) {
    ASSERT_NE(BridgeInstaller::install(kChromium), Result::failed);
    const QStringList files =
        BridgeInstaller::files(kChromium) + QStringList{BridgeInstaller::packedExtension()};
    for (const QString& path : files) {
        for (const QByteArray& spoilt :
             {QByteArray(R"({"name":"pim.bridge","path":"/old/build/pim-browser-host"})"),
              QByteArray("{ not json"), QByteArray()}) {
            writeBytes(path, spoilt);
            EXPECT_FALSE(BridgeInstaller::isInstalled(kChromium)) << spoilt.toStdString();
            EXPECT_EQ(BridgeInstaller::install(kChromium), Result::installed) << spoilt.toStdString();
            EXPECT_TRUE(BridgeInstaller::isInstalled(kChromium)) << path.toStdString();
        }
    }
}

TEST_F(BridgeInstallerTest, FailsWithoutWritingOutsideTheBrowsersFolder) {
    // A file where the browser's folder should be cannot take the manifests.
    QDir().mkpath(config());
    QFile blocker(config() + "/vivaldi");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const BridgeInstaller::Target cases[] = {
        {Family::chromium, QStringLiteral("vivaldi")},
        {Family::chromium, QStringLiteral("../escape")},
        {Family::chromium, QStringLiteral("/etc/chromium")},
        {Family::chromium, QString()},
    };
    const QStringList before = everything();
    for (const auto& target : cases) {
        EXPECT_EQ(BridgeInstaller::install(target), Result::failed) << target.configFolder.toStdString();
        EXPECT_FALSE(BridgeInstaller::isInstalled(target));
        EXPECT_FALSE(BridgeInstaller::refresh(target).has_value());
    }
    EXPECT_EQ(lines(everything()), lines(before));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(config() + "/../escape").absoluteFilePath()));
}

// A link planted where a file goes is neither followed nor replaced, and nothing is
// written then; neither is a folder, a pipe or a socket there.
TEST_F(BridgeInstallerTest, RefusesALinkOrSomethingElseWhereAFileGoes) {
    const QString bashrc = home() + "/.bashrc";
    const QByteArray original = "# the user's own\n";
    writeBytes(bashrc, original);
    // The key first: its place is checked before the key exists.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(BridgeInstaller::keyFile()).absolutePath()));
    ASSERT_EQ(::symlink(QFile::encodeName(bashrc).constData(), QFile::encodeName(BridgeInstaller::keyFile())),
              0);
    EXPECT_EQ(BridgeInstaller::install(kChromium), Result::refused);
    EXPECT_EQ(readBytes(bashrc), original);
    ASSERT_EQ(::unlink(QFile::encodeName(BridgeInstaller::keyFile()).constData()), 0);

    // The key and the files of another browser exist, so every place is known.
    ASSERT_EQ(BridgeInstaller::install({Family::chromium, QStringLiteral("google-chrome")}),
              Result::installed);
    const QStringList chromium = BridgeInstaller::files(kChromium);
    ASSERT_EQ(chromium.size(), 2);
    const QStringList places = {chromium[0], chromium[1], BridgeInstaller::packedExtension(),
                                BridgeInstaller::keyFile(), BridgeInstaller::files(kFirefox)[0]};
    enum class Planted { link, folder, pipe };
    for (const QString& place : places) {
        for (const Planted planted : {Planted::link, Planted::folder, Planted::pipe}) {
            const std::string name = place.toStdString() + " " + std::to_string(int(planted));
            const QByteArray path = QFile::encodeName(place);
            const QByteArray kept = readBytes(place);
            QFile::remove(place);
            QDir().mkpath(QFileInfo(place).absolutePath());
            switch (planted) {
                case Planted::link:
                    ASSERT_EQ(::symlink(QFile::encodeName(bashrc).constData(), path.constData()), 0) << name;
                    break;
                case Planted::folder:
                    ASSERT_EQ(::mkdir(path.constData(), 0700), 0) << name;
                    break;
                case Planted::pipe:
                    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0) << name;
                    break;
            }
            const QStringList before = everything();
            const BridgeInstaller::Target target = place == places[4] ? kFirefox : kChromium;
            EXPECT_EQ(BridgeInstaller::install(target), Result::refused) << name;
            EXPECT_FALSE(BridgeInstaller::isInstalled(target)) << name;
            EXPECT_EQ(readBytes(bashrc), original) << name;
            EXPECT_EQ(lines(everything()), lines(before)) << name;
            struct stat status {};
            ASSERT_EQ(::lstat(path.constData(), &status), 0) << name;
            EXPECT_FALSE(S_ISREG(status.st_mode)) << name << ": left as it was";
            if (planted == Planted::folder) {
                ASSERT_TRUE(QDir(place).removeRecursively());
            } else {
                ASSERT_EQ(::unlink(path.constData()), 0);
            }
            if (!kept.isEmpty()) {
                writeBytes(place, kept);
            }
        }
    }
    EXPECT_EQ(BridgeInstaller::install(kChromium), Result::installed);
    EXPECT_EQ(readBytes(bashrc), original);

    // A link to a folder on the way is the user's own choice of place, and is used.
    ASSERT_TRUE(QDir(home() + "/.mozilla").removeRecursively());
    ASSERT_TRUE(QDir().mkpath(home() + "/disk/mozilla"));
    ASSERT_EQ(::symlink("disk/mozilla", QFile::encodeName(home() + "/.mozilla").constData()), 0);
    EXPECT_EQ(BridgeInstaller::install(kFirefox), Result::installed);
    EXPECT_TRUE(QFileInfo(home() + "/disk/mozilla/native-messaging-hosts/pim.bridge.json").isFile());
}

// Another build or install set the browser up: another host, an earlier id (a key of
// its own), an earlier version. Refreshing brings it to this one and takes away the
// entry of the earlier id, and only Pim's.
TEST_F(BridgeInstallerTest, RefreshBringsFilesOfAnotherBuildUpToDateAndLeavesTheRestAlone) {
    EXPECT_FALSE(BridgeInstaller::refresh(kChromium).has_value()) << "never set up";
    EXPECT_FALSE(BridgeInstaller::refresh(kFirefox).has_value());
    EXPECT_EQ(lines(everything()), lines(QStringList())) << "nothing written";

    const QString oldId(32, u'a');
    const QString otherId(32, u'b');
    const QString foreignId(32, u'c');
    const QString hosts = config() + "/chromium/NativeMessagingHosts/pim.bridge.json";
    const QString entries = config() + "/chromium/External Extensions/";
    writeBytes(
        hosts,
        QJsonDocument(QJsonObject{{"name", "pim.bridge"},
                                  {"path", "/old/build/bin/pim-browser-host"},
                                  {"type", "stdio"},
                                  {"allowed_origins", QJsonArray{"chrome-extension://" + oldId + "/",
                                                                 "chrome-extension://" + foreignId + "/"}}})
            .toJson());
    const QByteArray oldEntry =
        R"({"external_crx": "/old/build/bin/resources/bridge/pim-bridge.crx", "external_version": "0.9"})";
    writeBytes(entries + oldId + ".json", oldEntry);
    // Not named by Pim's manifest, though its package has Pim's file name.
    const QByteArray otherEntry = R"({"external_crx": "/opt/other/pim-bridge.crx", "external_version": "2"})";
    writeBytes(entries + otherId + ".json", otherEntry);
    // Named, but not Pim's package.
    const QByteArray foreignEntry = R"({"external_crx": "/opt/foreign.crx", "external_version": "3"})";
    writeBytes(entries + foreignId + ".json", foreignEntry);
    writeBytes(home() + "/.mozilla/native-messaging-hosts/pim.bridge.json",
               R"({"name": "pim.bridge", "path": "/old/build/bin/pim-browser-host", "type": "stdio",
                   "allowed_extensions": ["pim-bridge@pim.invalid"]})");

    EXPECT_EQ(BridgeInstaller::refresh(kChromium), Result::installed);
    EXPECT_EQ(BridgeInstaller::refresh(kFirefox), Result::installed);
    EXPECT_TRUE(BridgeInstaller::isInstalled(kChromium));
    EXPECT_TRUE(BridgeInstaller::isInstalled(kFirefox));
    const QString id = BridgeInstaller::extensionId();
    EXPECT_EQ(readJson(hosts)["path"], BridgeInstaller::hostExecutable());
    EXPECT_EQ(readJson(hosts)["allowed_origins"], QJsonArray{"chrome-extension://" + id + "/"});
    EXPECT_FALSE(QFileInfo::exists(entries + oldId + ".json"));
    EXPECT_EQ(readBytes(entries + otherId + ".json"), otherEntry);
    EXPECT_EQ(readBytes(entries + foreignId + ".json"), foreignEntry);
    EXPECT_EQ(readJson(entries + id + ".json")["external_version"], "1.0.0");
    EXPECT_EQ(BridgeInstaller::refresh(kChromium), Result::alreadyInstalled);
    EXPECT_FALSE(BridgeInstaller::refresh({Family::chromium, QStringLiteral("vivaldi")}).has_value());
}

// Set in the copy of this program that a test starts beside a stand-in packer.
constexpr const char* kBesidePacker = "PIM_TEST_BESIDE_PACKER";

// The stand-in notes each run's command in `runs` beside it, then does what `mode`
// beside it says: `real` runs the real packer, `fail` fails, `garbage` prints what is
// neither a key nor a package, `other` packs with another key than the one it is given.
// It follows the line that names the real packer.
const char* const kStandIn = R"(
here=$(dirname "$0")
echo "$1" >>"$here/runs"
case $(cat "$here/mode") in
  fail) echo "pim-pack-extension: out of luck" >&2; exit 1 ;;
  garbage) echo "-----BEGIN PRIVATE KEY-----"; echo '{"id": "x"}'; exit 0 ;;
  other) if [ "$1" = pack ]; then cat >/dev/null; exec "$REAL" pack "$2" <"$here/other.pem"; fi ;;
esac
exec "$REAL" "$@"
)";

// A hard link where one can be made, a copy elsewhere.
bool place(const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
           QFile::copy(from, to);
}

// Every file below the home with what it holds.
QMap<QString, QByteArray> contents() {
    QMap<QString, QByteArray> files;
    for (const QString& path : everything()) {
        files[path] = readBytes(path);
    }
    return files;
}

// The packer runs only for a key or a package that is missing or no longer the one
// the key and the sources give; Pim's start, a second set-up and a second browser
// of the family take the kept ones. When the packer is missing, fails or makes
// something else, the set-up fails and leaves every file as it was.
TEST_F(BridgeInstallerTest, RunsThePackerOnlyForAMissingOrStaleKeyOrPackage) {
    if (!qEnvironmentVariableIsSet(kBesidePacker)) {
        QTemporaryDir folder;
        const QString bin = folder.filePath("bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(place(QCoreApplication::applicationFilePath(), bin + "/tests_bridge"));
        ASSERT_TRUE(place(BridgeInstaller::hostExecutable(), bin + "/pim-browser-host"));
        ASSERT_TRUE(QFile::link(MainBundle::resourcesPath(), bin + "/resources"));
        writeBytes(
            bin + "/pim-pack-extension",
            "#!/bin/sh\nREAL='" + QFile::encodeName(BridgeInstaller::packerExecutable()) + "'" + kStandIn);
        ASSERT_TRUE(
            QFile(bin + "/pim-pack-extension")
                .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        writeBytes(bin + "/other.pem", QByteArray::fromStdString(pim::crx::newPrivateKey()));
        writeBytes(bin + "/mode", "real\n");

        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kBesidePacker, "1");
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(bin + "/tests_bridge",
                    {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        const bool finished = child.waitForFinished(120000);
        if (!finished) {
            child.kill();
            child.waitForFinished(5000);
        }
        const QByteArray output = child.readAllStandardOutput();
        EXPECT_TRUE(finished && child.exitCode() == 0 && output.contains("[  PASSED  ] 1 test"))
            << output.toStdString() << child.readAllStandardError().toStdString();
        return;
    }

    const QString bin = QCoreApplication::applicationDirPath();
    ASSERT_EQ(BridgeInstaller::packerExecutable(), bin + "/pim-pack-extension");
    auto mode = [&](const QByteArray& what) { writeBytes(bin + "/mode", what + "\n"); };
    // The commands the packer ran since the last look.
    auto runs = [&] {
        const QByteArray log = readBytes(bin + "/runs");
        QFile::remove(bin + "/runs");
        return QString::fromUtf8(log).split(u'\n', Qt::SkipEmptyParts);
    };
    const BridgeInstaller::Target chrome{Family::chromium, QStringLiteral("google-chrome")};

    // No packer, one that fails, one that prints no key: no key, no file.
    ASSERT_TRUE(QFile::rename(bin + "/pim-pack-extension", bin + "/packer-away"));
    EXPECT_EQ(BridgeInstaller::install(kChromium), Result::failed);
    ASSERT_TRUE(QFile::rename(bin + "/packer-away", bin + "/pim-pack-extension"));
    EXPECT_EQ(BridgeInstaller::packerExecutable(), bin + "/pim-pack-extension");
    for (const QByteArray what : {"fail", "garbage"}) {
        mode(what);
        EXPECT_EQ(BridgeInstaller::install(kChromium), Result::failed) << what.constData();
        EXPECT_EQ(runs(), QStringList{"new-key"}) << what.constData();
        EXPECT_EQ(lines(everything()), lines(QStringList())) << what.constData();
    }

    mode("real");
    ASSERT_EQ(BridgeInstaller::install(kChromium), Result::installed);
    EXPECT_EQ(runs(), (QStringList{"new-key", "pack"}));
    EXPECT_EQ(BridgeInstaller::install(kChromium), Result::alreadyInstalled);
    EXPECT_EQ(BridgeInstaller::refresh(kChromium), Result::alreadyInstalled);
    EXPECT_TRUE(BridgeInstaller::isInstalled(kChromium));
    EXPECT_EQ(BridgeInstaller::install(chrome), Result::installed);
    EXPECT_EQ(runs(), QStringList()) << "the kept key and package serve";

    // A package that is no longer the one (changed in its files, cut, another key's):
    // signed again, or, when the packer cannot, nothing written.
    const QByteArray package = readBytes(BridgeInstaller::packedExtension());
    QByteArray flipped = package;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 1);
    std::string error;
    const std::optional<pim::crx::Package> otherKeys =
        pim::crx::pack(QFile::encodeName(BridgeInstaller::extensionSources()).toStdString(),
                       readBytes(bin + "/other.pem").toStdString(), error);
    ASSERT_TRUE(otherKeys) << error;
    for (const QByteArray& spoilt : {flipped, package.left(package.size() - 1), QByteArray("Cr24"),
                                     QByteArray::fromStdString(otherKeys->crx)}) {
        writeBytes(BridgeInstaller::packedExtension(), spoilt);
        const QMap<QString, QByteArray> before = contents();
        for (const QByteArray what : {"fail", "garbage", "other"}) {
            mode(what);
            EXPECT_EQ(BridgeInstaller::refresh(kChromium), Result::failed) << what.constData();
            EXPECT_EQ(runs(), QStringList{"pack"}) << what.constData();
            EXPECT_EQ(contents(), before) << what.constData();
        }
        mode("real");
        EXPECT_EQ(BridgeInstaller::refresh(kChromium), Result::installed);
        EXPECT_EQ(runs(), QStringList{"pack"});
        EXPECT_EQ(readBytes(BridgeInstaller::packedExtension()), package);
    }

    // A key file without a key is replaced only by a new key.
    writeBytes(BridgeInstaller::keyFile(), "not a key");
    const QMap<QString, QByteArray> before = contents();
    mode("fail");
    EXPECT_EQ(BridgeInstaller::install(kChromium), Result::failed);
    EXPECT_EQ(runs(), QStringList{"new-key"});
    EXPECT_EQ(contents(), before);
    mode("real");
    EXPECT_EQ(BridgeInstaller::install(kChromium), Result::installed);
    EXPECT_EQ(runs(), (QStringList{"new-key", "pack"}));
    EXPECT_NE(readBytes(BridgeInstaller::packedExtension()), package);
}

}  // namespace
