// The packer program and the package check Pim makes without it: a package the
// packer signed is taken as long as, its signature aside, it is the one the key
// and the sources give, and the program keeps to its small interface.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "OpenSslKeys.h"
#include "bridge/BridgeInstaller.h"
#include "bridge/pack/CrxLayout.h"
#include "bridge/pack/CrxPack.h"

using namespace std::string_literals;
using pim::BridgeInstaller;

namespace {

std::string sources() {
    return QFile::encodeName(BridgeInstaller::extensionSources()).toStdString();
}

// The package libcrypto's signature gives in the layout (PKCS#1 v1.5 signatures are
// deterministic): what the packer must make of the key and the sources.
std::string signedWithLibcrypto(const pim::crx::Layout& layout, const std::string& pem) {
    const pim::test::OpenSslKey key = pim::test::readPem(pem);
    return key ? layout.withSignature(pim::test::opensslSign(key.get(), layout.signedPayload())) : "";
}

// A kept package is current while, but for its signature's bytes, it is the one the
// key and the sources give, with a signature as long as the key's modulus.
TEST(CrxPackage, AKeptPackageIsCurrentOnlyWhileItIsTheOneTheKeyAndSourcesGive) {
    const std::string pem = pim::crx::newPrivateKey();
    std::string error;
    const std::optional<pim::crx::Package> package = pim::crx::pack(sources(), pem, error);
    ASSERT_TRUE(package) << error;
    const std::optional<pim::crx::Layout> layout = pim::crx::layout(sources(), pem, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(layout->id, package->id);
    EXPECT_EQ(pim::crx::extensionId(pem), package->id);
    EXPECT_EQ(layout->version, "1.0.0");
    const pim::test::OpenSslKey key = pim::test::readPem(pem);
    const std::string signature = pim::test::opensslSign(key.get(), layout->signedPayload());
    ASSERT_EQ(signature.size(), 256u);
    EXPECT_EQ(package->crx, layout->withSignature(signature));
    EXPECT_TRUE(layout->matchesExceptSignature(package->crx));

    // Any byte changed in the header, and a sample of the files: only a change inside
    // the signature leaves the package current.
    const std::size_t signatureAt = package->crx.find(signature);
    ASSERT_NE(signatureAt, std::string::npos);
    const std::size_t header =
        12 + (static_cast<unsigned char>(package->crx[8]) | static_cast<unsigned char>(package->crx[9]) << 8);
    ASSERT_LT(header, package->crx.size());
    for (std::size_t at = 0; at < package->crx.size(); at += at < header ? 1 : 61) {
        std::string changed = package->crx;
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        const bool inSignature = at >= signatureAt && at < signatureAt + signature.size();
        ASSERT_EQ(layout->matchesExceptSignature(changed), inSignature) << at;
    }
    // Cut, grown, empty, or with a signature of another length.
    for (const std::string& stale : {package->crx.substr(0, package->crx.size() - 1), package->crx + "\0"s,
                                     ""s, layout->withSignature(signature.substr(1)),
                                     layout->withSignature(signature + "\0"s), layout->withSignature("")}) {
        EXPECT_FALSE(layout->matchesExceptSignature(stale)) << stale.size();
    }

    // Another key's package; the same key's package of other sources.
    const std::optional<pim::crx::Package> other =
        pim::crx::pack(sources(), pim::crx::newPrivateKey(), error);
    ASSERT_TRUE(other) << error;
    EXPECT_FALSE(layout->matchesExceptSignature(other->crx));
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
    EXPECT_FALSE(newerLayout->matchesExceptSignature(package->crx));
}

struct PackerRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray errors;
};

PackerRun runPacker(const QStringList& arguments, const QByteArray& input) {
    QProcess packer;
    packer.start(BridgeInstaller::packerExecutable(), arguments);
    EXPECT_TRUE(packer.waitForStarted(10000));
    packer.write(input);
    packer.closeWriteChannel();
    EXPECT_TRUE(packer.waitForFinished(30000));
    return {packer.exitStatus() == QProcess::NormalExit ? packer.exitCode() : -1,
            packer.readAllStandardOutput(), packer.readAllStandardError()};
}

TEST(PackExtension, MakesKeysAndPackagesWithTheKeyOnStdinAndSaysNothingOfIt) {
    ASSERT_FALSE(BridgeInstaller::packerExecutable().isEmpty()) << "pim-pack-extension is not built";
    const PackerRun made = runPacker({"new-key"}, {});
    ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    const std::string pem = made.out.toStdString();
    ASSERT_TRUE(pem.starts_with("-----BEGIN PRIVATE KEY-----\n")) << pem;
    const std::optional<std::string> id = pim::crx::extensionId(pem);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, pim::test::opensslId(pem));
    EXPECT_NE(runPacker({"new-key"}, {}).out.toStdString(), pem) << "each key is new";

    const PackerRun packed = runPacker({"pack", QString::fromStdString(sources())}, made.out);
    ASSERT_EQ(packed.exitCode, 0) << packed.errors.toStdString();
    const QJsonObject package = QJsonDocument::fromJson(packed.out).object();
    EXPECT_EQ(package.keys(), (QStringList{"crx", "id", "version"}));
    EXPECT_EQ(package["id"].toString().toStdString(), *id);
    EXPECT_EQ(package["version"], "1.0.0");
    std::string error;
    const std::optional<pim::crx::Layout> layout = pim::crx::layout(sources(), pem, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(QByteArray::fromBase64(package["crx"].toString().toLatin1()).toStdString(),
              signedWithLibcrypto(*layout, pem));

    // Whatever goes wrong, nothing on stdout and one line on stderr, never the key.
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray input;
        int exitCode;
    };
    const QByteArray body = made.out.split('\n')[1];
    const Case cases[] = {
        {"no command", {}, made.out, 2},
        {"an unknown command", {"sign", QString::fromStdString(sources())}, made.out, 2},
        {"no folder", {"pack"}, made.out, 2},
        {"more than asked", {"new-key", "--bits=512"}, {}, 2},
        {"no key", {"pack", QString::fromStdString(sources())}, {}, 1},
        {"not a key", {"pack", QString::fromStdString(sources())}, "-----BEGIN PRIVATE KEY-----\n" + body, 1},
        {"a key beyond any size", {"pack", QString::fromStdString(sources())}, QByteArray(2 << 20, 'A'), 1},
        {"no extension there", {"pack", "/nonexistent"}, made.out, 1},
    };
    for (const Case& c : cases) {
        const PackerRun run = runPacker(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
        EXPECT_EQ(run.errors.count('\n'), 1) << c.name << ": " << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(body.left(32))) << c.name;
    }
}

}  // namespace
