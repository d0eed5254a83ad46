// tools/remove-bridge.sh in the throwaway home: it removes what Pim set up and
// only that, and goes on past anything else in Pim's places.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bridge/BridgeInstaller.h"

using pim::BridgeInstaller;
using Family = BridgeInstaller::Family;

namespace {

QString config() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool present(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

struct ScriptRun {
    int status = -1;
    QString output;
};

ScriptRun removeBridge(const QString& systemFolder) {
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PIM_FIREFOX_SYSTEM_FOLDER", systemFolder);
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start("bash", {PIM_SOURCE_DIR "/tools/remove-bridge.sh"});
    if (!script.waitForFinished(30000)) {
        return {};
    }
    return {script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1,
            QString::fromUtf8(script.readAll())};
}

TEST(RemoveBridgeTest, RemovesOnlyWhatIsPimsAndGoesOnPastTheRest) {
    const QString entries = config() + "/chromium/External Extensions/";
    for (const char* folder : {"chromium", "google-chrome"}) {
        ASSERT_EQ(BridgeInstaller::install({Family::chromium, QString::fromLatin1(folder)}),
                  BridgeInstaller::Result::installed);
    }
    ASSERT_EQ(BridgeInstaller::install({Family::firefox, {}}), BridgeInstaller::Result::installed);
    const QString id = BridgeInstaller::extensionId();
    const QString chrome = config() + "/google-chrome/";
    QStringList pims = BridgeInstaller::files({Family::chromium, QStringLiteral("chromium")}) +
                       BridgeInstaller::files({Family::firefox, {}}) +
                       QStringList{chrome + "External Extensions/" + id + ".json", BridgeInstaller::keyFile(),
                                   BridgeInstaller::packedExtension()};
    // An entry whose browser has lost Pim's host manifest is still Pim's by its id, the user key's.
    const bool keyReadable = !QStandardPaths::findExecutable("openssl").isEmpty();
    ASSERT_TRUE(QFile::remove(chrome + "NativeMessagingHosts/pim.bridge.json"));
    if (!keyReadable) {
        pims.removeAll(chrome + "External Extensions/" + id + ".json");
    }

    const QString bashrc = QDir::homePath() + "/.bashrc";
    writeBytes(bashrc, "# mine\n");
    // Another extension whose package merely has Pim's file name.
    const QString other = entries + QString(32, u'b') + ".json";
    writeBytes(other, R"({"external_crx": "/opt/other/pim-bridge.crx", "external_version": "2"})");
    // A folder where Brave's manifest would be, a link for Vivaldi's, another program's for Edge's.
    const QString folder = config() + "/BraveSoftware/Brave-Browser/NativeMessagingHosts/pim.bridge.json";
    writeBytes(folder + "/inside", "x");
    const QString link = config() + "/vivaldi/NativeMessagingHosts/pim.bridge.json";
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_EQ(::symlink(QFile::encodeName(bashrc).constData(), QFile::encodeName(link).constData()), 0);
    const QString foreign = config() + "/microsoft-edge/NativeMessagingHosts/pim.bridge.json";
    writeBytes(foreign, R"({"name": "other.host", "path": "/opt/other/host", "type": "stdio"})");
    const QStringList others = {other, folder + "/inside", link, foreign, bashrc};

    QTemporaryDir system;
    const QString extension = system.filePath("pim-bridge@pim.invalid");
    writeBytes(extension + "/manifest.json",
               R"({"browser_specific_settings": {"gecko": {"id": "pim-bridge@pim.invalid"}}})");
    const bool root = ::geteuid() == 0;

    const ScriptRun run = removeBridge(system.path());
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    for (const QString& path : pims) {
        EXPECT_FALSE(present(path)) << path.toStdString();
        EXPECT_TRUE(run.output.contains("removed " + path + "\n")) << run.output.toStdString();
    }
    for (const QString& path : others) {
        EXPECT_TRUE(present(path)) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readBytes(bashrc), "# mine\n");
    for (const QString& path : {folder, link, foreign}) {
        EXPECT_TRUE(run.output.contains("left " + path + ": not Pim's\n")) << run.output.toStdString();
    }
    EXPECT_FALSE(run.output.contains(other)) << "another extension's entry is none of Pim's business";
    if (root) {
        EXPECT_FALSE(present(extension));
        EXPECT_TRUE(run.output.contains("removed " + extension + "\n")) << run.output.toStdString();
    } else {
        EXPECT_TRUE(present(extension));
        EXPECT_TRUE(run.output.contains("run as root to remove " + extension)) << run.output.toStdString();
    }

    const ScriptRun again = removeBridge(system.path());
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.output.contains("no bridge files found")) << again.output.toStdString();
    EXPECT_FALSE(again.output.contains("removed ")) << again.output.toStdString();
}

}  // namespace
