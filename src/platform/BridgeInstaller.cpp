/*
 * Works out which JSON files a browser needs for the bridge, compares them with what is on disk
 * and writes those that differ. plan() turns a target into paths paired with their content, and
 * install(), isInstalled() and files() start from it, so they agree on what counts as installed.
 * When a piece is missing plan() gives nothing, which the three report as failed, false and an
 * empty list. Nothing is cached between calls.
 */
#include "platform/BridgeInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <optional>
#include <utility>
#include <vector>

#include "platform/MainBundle.h"

namespace pim {

// Serves both as the manifest's name field and as its file name, which browsers require to match,
// so the manifest lands in pim.bridge.json.
const QString BridgeInstaller::hostName = QStringLiteral("pim.bridge");
const QString BridgeInstaller::addonId = QStringLiteral("pim-bridge@pim.invalid");

namespace {

// Gives the absolute location of an existing regular file with symbolic links resolved, or an
// empty string.
QString builtFile(const QString& name) {
    const QString root = MainBundle::resourcesPath();
    if (root.isEmpty()) {
        return {};
    }
    const QString path = root + QStringLiteral("/bridge/") + name;
    return QFileInfo(path).isFile() ? QFileInfo(path).canonicalFilePath() : QString();
}

QString firstLine(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Trimming drops the line ending, which would otherwise end up in a file name or a JSON value.
    // An empty file yields an empty string, which plan() treats like a missing piece.
    return QString::fromUtf8(file.readLine()).trimmed();
}

// A folder name under the config folder, never a way out of it.
bool plainFolder(const QString& folder) {
    // Slashes are allowed because a browser's folder can be nested. Only a whole component of two
    // dots is refused: a/../b fails while a..b passes.
    return !folder.isEmpty() && !QDir::isAbsolutePath(folder) &&
           !folder.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

QString chromiumRoot(const BridgeInstaller::Target& target) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           target.configFolder;
}

// Each file with the JSON it must hold; nothing when a built piece is missing.
std::optional<std::vector<std::pair<QString, QJsonObject>>> plan(const BridgeInstaller::Target& target) {
    const QString host = BridgeInstaller::hostExecutable();
    if (host.isEmpty()) {
        return std::nullopt;
    }
    QJsonObject manifest{{QStringLiteral("name"), BridgeInstaller::hostName},
                         {QStringLiteral("description"), QStringLiteral("Pim's tab bridge")},
                         {QStringLiteral("path"), host},
                         {QStringLiteral("type"), QStringLiteral("stdio")}};
    std::vector<std::pair<QString, QJsonObject>> files;
    if (target.family == BridgeInstaller::Family::firefox) {
        manifest.insert(QStringLiteral("allowed_extensions"), QJsonArray{BridgeInstaller::addonId});
        files.emplace_back(QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts/") +
                               BridgeInstaller::hostName + QStringLiteral(".json"),
                           manifest);
        // Returning before the packed extension is looked up keeps a missing package from failing
        // Firefox.
        return files;
    }
    const QString id = BridgeInstaller::extensionId();
    const QString crx = BridgeInstaller::packedExtension();
    const QString version = BridgeInstaller::extensionVersion();
    if (!plainFolder(target.configFolder) || id.isEmpty() || crx.isEmpty() || version.isEmpty()) {
        return std::nullopt;
    }
    const QString root = chromiumRoot(target);
    manifest.insert(QStringLiteral("allowed_origins"),
                    QJsonArray{QStringLiteral("chrome-extension://%1/").arg(id)});
    files.emplace_back(
        root + QStringLiteral("/NativeMessagingHosts/") + BridgeInstaller::hostName + QStringLiteral(".json"),
        manifest);
    // The version is part of the content, so a newly built version makes holds() fail and the next
    // install() rewrites this entry.
    files.emplace_back(
        root + QStringLiteral("/External Extensions/") + id + QStringLiteral(".json"),
        QJsonObject{{QStringLiteral("external_crx"), crx}, {QStringLiteral("external_version"), version}});
    return files;
}

bool holds(const QString& path, const QJsonObject& wanted) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Parsed objects are compared, so key order and spacing don't matter, but an extra or missing
    // key does. Text that doesn't parse gives a null document and counts as not holding.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() && document.object() == wanted;
}

bool write(const QString& path, const QJsonObject& content) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    // QSaveFile fills a temporary file and puts it in place on commit, so the old file stays whole
    // until the new one is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // QSaveFile remembers a write error and commit() then returns false, so its result covers this
    // step too.
    file.write(QJsonDocument(content).toJson(QJsonDocument::Indented));
    return file.commit();
}

}  // namespace

BridgeInstaller::Result BridgeInstaller::install(const Target& target) {
    const auto files = plan(target);
    if (!files) {
        return Result::failed;
    }
    bool wrote = false;
    for (const auto& [path, content] : *files) {
        if (holds(path, content)) {
            continue;
        }
        if (!write(path, content)) {
            // Files written earlier in the loop stay in place; a later install() recognises them
            // through holds() and goes on with the rest.
            return Result::failed;
        }
        wrote = true;
    }
    return wrote ? Result::installed : Result::alreadyInstalled;
}

bool BridgeInstaller::isInstalled(const Target& target) {
    const auto files = plan(target);
    if (!files) {
        return false;
    }
    for (const auto& [path, content] : *files) {
        if (!holds(path, content)) {
            return false;
        }
    }
    return true;
}

QStringList BridgeInstaller::files(const Target& target) {
    QStringList paths;
    if (const auto files = plan(target)) {
        for (const auto& entry : *files) {
            paths << entry.first;
        }
    }
    return paths;
}

QString BridgeInstaller::hostExecutable() {
    // The program folder is known only once an application object exists. The empty check below
    // keeps the lookup from settling on /pim-browser-host at the file system root.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QFileInfo host(dir + QStringLiteral("/pim-browser-host"));
    return !dir.isEmpty() && host.isExecutable() ? host.absoluteFilePath() : QString();
}

QString BridgeInstaller::packedExtension() {
    return builtFile(QStringLiteral("pim-bridge.crx"));
}

QString BridgeInstaller::extensionId() {
    return firstLine(builtFile(QStringLiteral("extension-id")));
}

QString BridgeInstaller::extensionVersion() {
    return firstLine(builtFile(QStringLiteral("version")));
}

}  // namespace pim
