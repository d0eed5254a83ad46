#include "platform/BridgeInstaller.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

using pim::BridgeInstaller;
using Family = BridgeInstaller::Family;
using Result = BridgeInstaller::Result;

namespace {

QJsonObject readJson(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString home() {
    return QDir::homePath();
}
QString config() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Every file below the throwaway home, to see that nothing else was written.
QStringList everything() {
    QStringList found;
    QStringList queue{home()};
    while (!queue.isEmpty()) {
        QDir dir(queue.takeFirst());
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (info.isDir()) {
                queue << info.filePath();
            } else {
                found << info.filePath();
            }
        }
    }
    found.sort();
    return found;
}

TEST(BridgeInstallerTest, BuiltPiecesArePresent) {
    EXPECT_TRUE(QFileInfo(BridgeInstaller::hostExecutable()).isExecutable());
    EXPECT_TRUE(QFileInfo(BridgeInstaller::packedExtension()).isFile());
    EXPECT_TRUE(QFileInfo(BridgeInstaller::packedExtension()).isAbsolute());
    EXPECT_EQ(BridgeInstaller::extensionVersion(), QStringLiteral("1.0.0"));
    const QString id = BridgeInstaller::extensionId();
    EXPECT_EQ(id.size(), 32);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'a' && c <= u'p'; }))
        << id.toStdString();
}

// Loading the built folder unpacked must give the id the packed extension has,
// or the host manifest would not let it in.
TEST(BridgeInstallerTest, TheUnpackedCopyCarriesTheKeyOfThePackedId) {
    const QString folder = QFileInfo(BridgeInstaller::packedExtension()).absolutePath() + "/extension";
    const QJsonObject manifest = readJson(folder + "/manifest.json");
    const QByteArray key = QByteArray::fromBase64(manifest["key"].toString().toLatin1());
    ASSERT_GT(key.size(), 200);
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(16);
    QString id;
    for (char byte : digest) {
        id += QChar(u'a' + ((static_cast<unsigned char>(byte) >> 4) & 0xF));
        id += QChar(u'a' + (static_cast<unsigned char>(byte) & 0xF));
    }
    EXPECT_EQ(id, BridgeInstaller::extensionId());
    EXPECT_TRUE(QFileInfo::exists(folder + "/background.js"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/PROTOCOL.md"));
    EXPECT_EQ(manifest["version"], BridgeInstaller::extensionVersion());
}

TEST(BridgeInstallerTest, WritesTheFilesOfOneBrowserOnlyWhenAsked) {
    const QString id = BridgeInstaller::extensionId();
    struct Case {
        BridgeInstaller::Target target;
        QStringList files;
    };
    const Case cases[] = {
        {{Family::chromium, QStringLiteral("chromium")},
         {config() + "/chromium/NativeMessagingHosts/pim.bridge.json",
          config() + "/chromium/External Extensions/" + id + ".json"}},
        {{Family::chromium, QStringLiteral("BraveSoftware/Brave-Browser")},
         {config() + "/BraveSoftware/Brave-Browser/NativeMessagingHosts/pim.bridge.json",
          config() + "/BraveSoftware/Brave-Browser/External Extensions/" + id + ".json"}},
        {{Family::firefox, {}}, {home() + "/.mozilla/native-messaging-hosts/pim.bridge.json"}},
    };
    for (const Case& c : cases) {
        const QStringList before = everything();
        EXPECT_EQ(BridgeInstaller::files(c.target), c.files);
        EXPECT_FALSE(BridgeInstaller::isInstalled(c.target));
        ASSERT_EQ(BridgeInstaller::install(c.target), Result::installed) << c.files[0].toStdString();
        EXPECT_TRUE(BridgeInstaller::isInstalled(c.target));
        QStringList written = before + c.files;
        written.sort();
        EXPECT_EQ(everything(), written) << "only this browser's files are written";

        const QJsonObject host = readJson(c.files[0]);
        EXPECT_EQ(host["name"], "pim.bridge");
        EXPECT_EQ(host["type"], "stdio");
        EXPECT_EQ(host["path"], BridgeInstaller::hostExecutable());
        if (c.target.family == Family::firefox) {
            EXPECT_EQ(host["allowed_extensions"], QJsonArray{"pim-bridge@pim.invalid"});
            EXPECT_FALSE(host.contains("allowed_origins"));
        } else {
            EXPECT_EQ(host["allowed_origins"], QJsonArray{"chrome-extension://" + id + "/"});
            const QJsonObject entry = readJson(c.files[1]);
            EXPECT_EQ(entry["external_crx"], BridgeInstaller::packedExtension());
            EXPECT_EQ(entry["external_version"], "1.0.0");
        }
        EXPECT_EQ(BridgeInstaller::install(c.target), Result::alreadyInstalled);
    }
}

TEST(BridgeInstallerTest, RepairsAStaleOrBrokenFile) {
    const BridgeInstaller::Target chromium{Family::chromium, QStringLiteral("chromium")};
    for (const QByteArray& spoilt :
         {QByteArray(R"({"name":"pim.bridge","path":"/old/build/pim-browser-host"})"),
          QByteArray("{ not json"), QByteArray()}) {
        ASSERT_NE(BridgeInstaller::install(chromium), Result::failed);
        QFile file(BridgeInstaller::files(chromium)[0]);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(spoilt);
        file.close();
        EXPECT_FALSE(BridgeInstaller::isInstalled(chromium)) << spoilt.toStdString();
        EXPECT_EQ(BridgeInstaller::install(chromium), Result::installed) << spoilt.toStdString();
        EXPECT_TRUE(BridgeInstaller::isInstalled(chromium));
    }
}

TEST(BridgeInstallerTest, FailsWithoutWritingOutsideTheBrowsersFolder) {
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
    }
    EXPECT_EQ(everything(), before);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(config() + "/../escape").absoluteFilePath()));
}

}  // namespace
