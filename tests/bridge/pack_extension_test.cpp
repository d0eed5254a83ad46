// The package check Pim makes without libcrypto: a package signed with the key is
// taken as long as it is the one the key and the sources give.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "bridge/BridgeInstaller.h"
#include "bridge/pack/CrxLayout.h"
#include "bridge/pack/CrxPack.h"

using namespace std::string_literals;
using pim::BridgeInstaller;

namespace {

std::string sources() {
    return QFile::encodeName(BridgeInstaller::extensionSources()).toStdString();
}

TEST(CrxPackage, AKeptPackageIsTakenOnlyWhileItIsTheOneTheKeyAndSourcesGive) {
    const std::string pem = pim::crx::newPrivateKey();
    std::string error;
    const std::optional<pim::crx::Package> package = pim::crx::pack(sources(), pem, error);
    ASSERT_TRUE(package) << error;
    const std::optional<pim::crx::Layout> layout = pim::crx::layout(sources(), pem, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(layout->id, package->id);
    EXPECT_EQ(pim::crx::extensionId(pem), package->id);
    EXPECT_EQ(layout->version, "1.0.0");
    EXPECT_TRUE(layout->isSignedPackage(package->crx));

    // Any byte changed in the header (signature included), and a sample of the files.
    const std::size_t header =
        12 + (static_cast<unsigned char>(package->crx[8]) | static_cast<unsigned char>(package->crx[9]) << 8);
    ASSERT_LT(header, package->crx.size());
    for (std::size_t at = 0; at < package->crx.size(); at += at < header ? 1 : 61) {
        std::string changed = package->crx;
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        ASSERT_FALSE(layout->isSignedPackage(changed)) << at;
    }
    EXPECT_FALSE(layout->isSignedPackage(package->crx.substr(0, package->crx.size() - 1)));
    EXPECT_FALSE(layout->isSignedPackage(package->crx + "\0"s));
    EXPECT_FALSE(layout->isSignedPackage(""));

    // Another key's package; the same key's package of other sources.
    const std::optional<pim::crx::Package> other =
        pim::crx::pack(sources(), pim::crx::newPrivateKey(), error);
    ASSERT_TRUE(other) << error;
    EXPECT_FALSE(layout->isSignedPackage(other->crx));
    QTemporaryDir newer;
    for (const QString& name : QDir(BridgeInstaller::extensionSources()).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(BridgeInstaller::extensionSources() + "/" + name, newer.filePath(name)));
    }
    QFile manifest(newer.filePath("manifest.json"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadWrite));
    QJsonObject object = QJsonDocument::fromJson(manifest.readAll()).object();
    object["version"] = "1.0.1";
    manifest.resize(0);
    manifest.write(QJsonDocument(object).toJson());
    manifest.close();
    const std::optional<pim::crx::Layout> newerLayout =
        pim::crx::layout(QFile::encodeName(newer.path()).toStdString(), pem, error);
    ASSERT_TRUE(newerLayout) << error;
    EXPECT_EQ(newerLayout->id, layout->id);
    EXPECT_FALSE(newerLayout->isSignedPackage(package->crx));
}

}  // namespace
