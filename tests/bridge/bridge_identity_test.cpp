// Real headless Chromium set up from one build's resources, then started again
// after another build's resources and the refresh Pim makes at its start: the
// extension keeps its id, so the host manifest still lets it in, and the
// browser takes the newer version.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <memory>

#include "HeadlessBrowser.h"
#include "PimEnd.h"
#include "bridge/BridgeInstaller.h"
#include "bridge/BridgeSetup.h"
#include "platform/core/MainBundle.h"

using pim::BridgeInstaller;
using pim::MainBundle;
using pim::test::json;

namespace {

QJsonObject readJson(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

bool writeJson(const QString& path, const QJsonObject& object) {
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// A resources folder as another build or install has it: the built extension at `version`.
bool makeResources(const QString& root, const QString& version) {
    const QString sources = BridgeInstaller::extensionSources();
    const QString target = root + "/bridge/extension";
    if (sources.isEmpty() || !QDir().mkpath(target)) {
        return false;
    }
    for (const QString& name : QDir(sources).entryList(QDir::Files)) {
        if (!QFile::copy(sources + "/" + name, target + "/" + name)) {
            return false;
        }
    }
    QJsonObject manifest = readJson(target + "/manifest.json");
    manifest["version"] = version;
    return writeJson(target + "/manifest.json", manifest);
}

class BridgeIdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        binary_ = QStandardPaths::findExecutable("chromium");
        if (binary_.isEmpty()) {
            GTEST_SKIP() << "chromium is not installed";
        }
        built_ = MainBundle::resourcesPath();
        ASSERT_TRUE(makeResources(first_.path(), "1.0.0"));
        ASSERT_TRUE(makeResources(second_.path(), "1.0.1"));
        ASSERT_TRUE(pim_.listen());
    }
    void TearDown() override { MainBundle::setResourcesPath(built_); }

    // Starts Chromium on the profile the installer wrote into and waits for its host.
    json start(std::unique_ptr<pim::test::HeadlessBrowser>& browser) {
        browser = std::make_unique<pim::test::HeadlessBrowser>(pim::test::HeadlessBrowser::Kind::chromium);
        EXPECT_TRUE(browser->start(binary_, runtime_, pages_.port(), "http://www.news.example/"))
            << browser->problem().toStdString();
        const auto host = pim_.waitForHost(60000);
        EXPECT_TRUE(host) << "the extension never connected through the host";
        return host.value_or(json::object());
    }

    // The extension's version as it reports it, once it answers.
    std::string extensionVersion() {
        const auto hello = pim_.request({{"type", "hello"}});
        return hello && (*hello)["ok"] == true ? (*hello)["extension"].get<std::string>() : "no answer";
    }

    QString binary_;
    QString built_;
    QTemporaryDir first_;
    QTemporaryDir second_;
    pim::test::RuntimeDir runtime_;
    pim::test::PimEnd pim_{runtime_.socketPath()};
    pim::test::PageServer pages_;
};

TEST_F(BridgeIdentityTest, TheIdStaysAcrossResourceFoldersAndStaleFilesAreRefreshedAtStart) {
    const BridgeInstaller::Target chromium{BridgeInstaller::Family::chromium, QStringLiteral("chromium")};
    MainBundle::setResourcesPath(first_.path());
    std::unique_ptr<pim::test::HeadlessBrowser> browser;
    const json host = start(browser);
    const QString id = BridgeInstaller::extensionId();
    ASSERT_EQ(id.size(), 32);
    EXPECT_EQ(host["origin"], "chrome-extension://" + id.toStdString() + "/");
    EXPECT_EQ(extensionVersion(), "1.0.0");
    browser.reset();

    // The key is the user's own: nothing of it among the resources.
    EXPECT_TRUE(BridgeInstaller::keyFile().startsWith(qEnvironmentVariable("XDG_DATA_HOME") + "/pim/"));
    for (const QString& tree : {QString(PIM_RESOURCES_DIR), first_.path()}) {
        QDirIterator it(tree, {"*.pem"}, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
    }

    // Another build: its own resources, and a host manifest that names another host.
    const QString manifestPath = BridgeInstaller::files(chromium)[0];
    QJsonObject manifest = readJson(manifestPath);
    manifest["path"] = "/old/build/bin/pim-browser-host";
    ASSERT_TRUE(writeJson(manifestPath, manifest));
    MainBundle::setResourcesPath(second_.path());
    EXPECT_FALSE(BridgeInstaller::isInstalled(chromium));

    // What Pim does at its start for a browser the user switched on.
    QTemporaryDir entries;
    const QString entry = entries.filePath("chromium.desktop");
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    desktop.write("[Desktop Entry]\nType=Application\nName=Chromium\nExec=chromium %U\n");
    desktop.close();
    EXPECT_EQ(pim::refreshBridge("chromium", QUrl::fromLocalFile(entry)), pim::BridgeSetup::installed);
    EXPECT_TRUE(BridgeInstaller::isInstalled(chromium));
    EXPECT_EQ(BridgeInstaller::extensionId(), id);
    EXPECT_EQ(readJson(manifestPath)["path"], BridgeInstaller::hostExecutable());
    EXPECT_EQ(readJson(BridgeInstaller::files(chromium)[1])["external_version"], "1.0.1");

    const json again = start(browser);
    EXPECT_EQ(again["origin"], "chrome-extension://" + id.toStdString() + "/");
    EXPECT_EQ(extensionVersion(), "1.0.1") << "the browser takes the newer package of the same id";
}

}  // namespace
