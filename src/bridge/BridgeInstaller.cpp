#include "bridge/BridgeInstaller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <vector>

#include "bridge/pack/CrxLayout.h"
#include "platform/core/BoundedRead.h"
#include "platform/core/MainBundle.h"

namespace pim {

const QString BridgeInstaller::hostName = QStringLiteral("pim.bridge");
const QString BridgeInstaller::addonId = QStringLiteral("pim-bridge@pim.invalid");

namespace {

using Result = BridgeInstaller::Result;

// Far more than any file written here; a bigger one is not one of them.
constexpr qint64 kLargestFile = 4 * 1024 * 1024;
// How long the packer may take to make a key or a package.
constexpr int kPackerWait = 20000;

// Whether something other than a regular file (a link, a folder, a pipe) stands at the path.
bool somethingElseAt(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The bytes of a regular file, never through a link; none for anything else.
std::optional<QByteArray> readRegular(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return readAtMost(file, kLargestFile);
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// A new file beside `path` holding `bytes`, its name in `temporary`; false when it could not be made.
bool writeBeside(const QString& path, const QByteArray& bytes, mode_t mode, QByteArray& temporary) {
    const QFileInfo info(path);
    temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool written = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(temporary.constData());
    }
    return written;
}

// Replaces the file at `path` by one holding `bytes`, written beside it and renamed
// into place, so a link there is neither followed nor kept; refused when a link or
// anything but a regular file stands there.
Result replaceFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return Result::failed;
    }
    if (somethingElseAt(path)) {
        return Result::refused;
    }
    QByteArray temporary;
    if (!writeBeside(path, bytes, mode, temporary)) {
        return Result::failed;
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return Result::failed;
    }
    return Result::installed;
}

std::string_view bytesOf(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// What the packer prints when run with `arguments` and `input` on its stdin (the
// key, never on its command line); none, with `why`, when it is missing, fails or
// takes too long.
std::optional<QByteArray> runPacker(const QStringList& arguments, const QByteArray& input, QByteArray& why) {
    const QString program = BridgeInstaller::packerExecutable();
    if (program.isEmpty()) {
        why = "pim-pack-extension is missing";
        return std::nullopt;
    }
    QProcess packer;
    packer.setProgram(program);
    packer.setArguments(arguments);
    const QDeadlineTimer deadline(kPackerWait);
    packer.start();
    if (!packer.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        why = "cannot start " + QFile::encodeName(program);
        return std::nullopt;
    }
    packer.write(input);
    packer.closeWriteChannel();
    if (!packer.waitForFinished(static_cast<int>(deadline.remainingTime()))) {
        packer.kill();
        packer.waitForFinished();
        why = QFile::encodeName(program) + " took too long";
        return std::nullopt;
    }
    if (packer.exitStatus() != QProcess::NormalExit || packer.exitCode() != 0) {
        why = packer.readAllStandardError().left(512).trimmed();
        if (why.isEmpty()) {
            why = QFile::encodeName(program) + " failed";
        }
        return std::nullopt;
    }
    return packer.readAllStandardOutput();
}

// The package the packer makes of the extension's sources with the key; none, with
// `why`, when it fails or what it makes is not `expected` (its signature aside).
std::optional<QByteArray> packedByPacker(const QString& sources, const std::string& key,
                                         const crx::Layout& expected, QByteArray& why) {
    const std::optional<QByteArray> out =
        runPacker({QStringLiteral("pack"), sources}, QByteArray::fromStdString(key), why);
    if (!out) {
        return std::nullopt;
    }
    const QJsonObject package = QJsonDocument::fromJson(*out).object();
    const QByteArray::FromBase64Result crx = QByteArray::fromBase64Encoding(
        package.value(QStringLiteral("crx")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (package.value(QStringLiteral("id")).toString().toStdString() != expected.id ||
        package.value(QStringLiteral("version")).toString().toStdString() != expected.version || !crx ||
        !expected.matchesExceptSignature(bytesOf(crx.decoded))) {
        why = "the packer made another package";
        return std::nullopt;
    }
    return crx.decoded;
}

// The user's signing key in PEM form; with `create`, made when there is none (or
// the file holds no key, which could give no id anyway). Kept for its owner alone.
std::optional<std::string> userKey(bool create, Result& problem) {
    const QString path = BridgeInstaller::keyFile();
    const QByteArray name = QFile::encodeName(path);
    problem = Result::failed;
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool replace = false;
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat status {};
            if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
                ::close(fd);
                problem = Result::refused;
                return std::nullopt;
            }
            if ((status.st_mode & 077) != 0) {
                ::fchmod(fd, 0600);
            }
            QFile file;
            if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                return std::nullopt;
            }
            const std::optional<QByteArray> bytes = readAtMost(file, kLargestFile);
            std::string pem = bytes ? bytes->toStdString() : std::string();
            if (crx::extensionId(pem)) {
                return pem;
            }
            replace = true;
        } else if (errno == ELOOP) {
            problem = Result::refused;
            return std::nullopt;
        } else if (errno != ENOENT) {
            return std::nullopt;
        }
        if (!create) {
            return std::nullopt;
        }
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()) ||
            (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)) {
            return std::nullopt;
        }
        QByteArray why = "the packer made no key";
        const std::optional<QByteArray> made = runPacker({QStringLiteral("new-key")}, QByteArray(), why);
        const std::string fresh = made ? made->toStdString() : std::string();
        if (!crx::extensionId(fresh)) {
            qWarning("Tab bridge: cannot make a signing key: %s", why.constData());
            return std::nullopt;
        }
        QByteArray temporary;
        if (!writeBeside(path, QByteArray::fromStdString(fresh), 0600, temporary)) {
            return std::nullopt;
        }
        // A new key only where there is none: another Pim may just have made one.
        const bool placed = replace ? ::rename(temporary.constData(), name.constData()) == 0
                                    : ::link(temporary.constData(), name.constData()) == 0;
        const int error = errno;
        ::unlink(temporary.constData());
        if (placed) {
            return fresh;
        }
        if (replace || error != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The program of that name beside the running executable; empty when it is missing.
QString besideExecutable(const QString& name) {
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QFileInfo program(dir + QLatin1Char('/') + name);
    return !dir.isEmpty() && program.isExecutable() ? program.absoluteFilePath() : QString();
}

// A folder name under the config folder, never a way out of it.
bool plainFolder(const QString& folder) {
    return !folder.isEmpty() && !QDir::isAbsolutePath(folder) &&
           !folder.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

QString chromiumRoot(const BridgeInstaller::Target& target) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           target.configFolder;
}

QString hostManifestPath(const BridgeInstaller::Target& target) {
    const QString file = BridgeInstaller::hostName + QStringLiteral(".json");
    return target.family == BridgeInstaller::Family::firefox
               ? QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts/") + file
               : chromiumRoot(target) + QStringLiteral("/NativeMessagingHosts/") + file;
}

QString entryPath(const BridgeInstaller::Target& target, const QString& id) {
    return chromiumRoot(target) + QStringLiteral("/External Extensions/") + id + QStringLiteral(".json");
}

std::optional<QJsonObject> readObject(const QString& path) {
    const std::optional<QByteArray> bytes = readRegular(path);
    const QJsonDocument document = QJsonDocument::fromJson(bytes.value_or(QByteArray()));
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

// One file and what it must hold; JSON files are compared as JSON.
struct Planned {
    QString path;
    QByteArray bytes;
    bool json = true;
};

struct Plan {
    std::vector<Planned> files;  // in writing order, the host manifest last
    QStringList staleEntries;    // entries of earlier ids to take away
};

// Entries of other ids that Pim's host manifest names and that point at Pim's package.
QStringList staleEntries(const BridgeInstaller::Target& target, const QString& id) {
    QStringList stale;
    const std::optional<QJsonObject> manifest = readObject(hostManifestPath(target));
    if (!manifest || manifest->value(QStringLiteral("name")) != BridgeInstaller::hostName) {
        return stale;
    }
    static const QRegularExpression origin(QStringLiteral("^chrome-extension://([a-p]{32})/$"));
    for (const QJsonValue& value : manifest->value(QStringLiteral("allowed_origins")).toArray()) {
        const QRegularExpressionMatch match = origin.match(value.toString());
        if (!match.hasMatch() || match.captured(1) == id) {
            continue;
        }
        const QString path = entryPath(target, match.captured(1));
        const std::optional<QJsonObject> entry = readObject(path);
        if (entry && entry->value(QStringLiteral("external_crx"))
                         .toString()
                         .endsWith(QStringLiteral("/pim-bridge.crx"))) {
            stale << path;
        }
    }
    return stale;
}

// Each file with what it must hold; none when a piece of Pim is missing. The
// Chromium family needs the user's key.
std::optional<Plan> plan(const BridgeInstaller::Target& target, const std::optional<std::string>& key) {
    const QString host = BridgeInstaller::hostExecutable();
    if (host.isEmpty()) {
        return std::nullopt;
    }
    QJsonObject manifest{{QStringLiteral("name"), BridgeInstaller::hostName},
                         {QStringLiteral("description"), QStringLiteral("Pim's tab bridge")},
                         {QStringLiteral("path"), host},
                         {QStringLiteral("type"), QStringLiteral("stdio")}};
    Plan planned;
    if (target.family == BridgeInstaller::Family::firefox) {
        manifest.insert(QStringLiteral("allowed_extensions"), QJsonArray{BridgeInstaller::addonId});
        planned.files.push_back({hostManifestPath(target), QJsonDocument(manifest).toJson()});
        return planned;
    }
    const QString sources = BridgeInstaller::extensionSources();
    if (!plainFolder(target.configFolder) || sources.isEmpty() || !key) {
        return std::nullopt;
    }
    std::string error;
    const std::optional<crx::Layout> package =
        crx::layout(QFile::encodeName(sources).toStdString(), *key, error);
    if (!package) {
        qWarning("Tab bridge: cannot pack the extension: %s", error.c_str());
        return std::nullopt;
    }
    const QString crx = BridgeInstaller::packedExtension();
    // The package kept is this one while, but for its signature, it is the one the key
    // and these sources give; only another needs the packer.
    std::optional<QByteArray> packed = readRegular(crx);
    if (!packed || !package->matchesExceptSignature(bytesOf(*packed))) {
        QByteArray why;
        packed = packedByPacker(sources, *key, *package, why);
        if (!packed) {
            qWarning("Tab bridge: cannot pack the extension: %s", why.constData());
            return std::nullopt;
        }
    }
    const QString id = QString::fromStdString(package->id);
    manifest.insert(QStringLiteral("allowed_origins"),
                    QJsonArray{QStringLiteral("chrome-extension://%1/").arg(id)});
    const QJsonObject entry{{QStringLiteral("external_crx"), crx},
                            {QStringLiteral("external_version"), QString::fromStdString(package->version)}};
    planned.files.push_back({crx, *packed, false});
    planned.files.push_back({entryPath(target, id), QJsonDocument(entry).toJson()});
    planned.files.push_back({hostManifestPath(target), QJsonDocument(manifest).toJson()});
    planned.staleEntries = staleEntries(target, id);
    return planned;
}

bool holds(const Planned& file) {
    if (!file.json) {
        return readRegular(file.path) == file.bytes;
    }
    return readObject(file.path) == QJsonDocument::fromJson(file.bytes).object();
}

}  // namespace

BridgeInstaller::Result BridgeInstaller::install(const Target& target) {
    std::optional<std::string> key;
    if (target.family == Family::chromium) {
        // The browser's own folders first: a key is made only for a browser that can take it.
        if (hostExecutable().isEmpty() || extensionSources().isEmpty() || !plainFolder(target.configFolder) ||
            !QDir().mkpath(QFileInfo(hostManifestPath(target)).absolutePath()) ||
            !QDir().mkpath(QFileInfo(entryPath(target, QStringLiteral("x"))).absolutePath())) {
            return Result::failed;
        }
        Result problem = Result::failed;
        key = userKey(true, problem);
        if (!key) {
            qWarning("Tab bridge: no signing key at %s", qPrintable(keyFile()));
            return problem;
        }
    }
    const std::optional<Plan> files = plan(target, key);
    if (!files) {
        return Result::failed;
    }
    // Nothing is written when any file's place is taken by something else.
    for (const Planned& file : files->files) {
        if (somethingElseAt(file.path)) {
            qWarning("Tab bridge: %s is not a plain file; left alone", qPrintable(file.path));
            return Result::refused;
        }
    }
    bool wrote = false;
    for (const Planned& file : files->files) {
        if (file.path == hostManifestPath(target)) {
            // Entries of an earlier id go before the manifest that names them does.
            for (const QString& stale : files->staleEntries) {
                if (::unlink(QFile::encodeName(stale).constData()) != 0 && errno != ENOENT) {
                    return Result::failed;
                }
                wrote = true;
            }
        }
        if (holds(file)) {
            continue;
        }
        const Result written = replaceFile(file.path, file.bytes);
        if (written != Result::installed) {
            return written;
        }
        wrote = true;
    }
    return wrote ? Result::installed : Result::alreadyInstalled;
}

std::optional<BridgeInstaller::Result> BridgeInstaller::refresh(const Target& target) {
    if (target.family == Family::chromium && !plainFolder(target.configFolder)) {
        return std::nullopt;
    }
    const std::optional<QJsonObject> manifest = readObject(hostManifestPath(target));
    if (!manifest || manifest->value(QStringLiteral("name")) != hostName) {
        return std::nullopt;
    }
    return install(target);
}

bool BridgeInstaller::isInstalled(const Target& target) {
    std::optional<std::string> key;
    if (target.family == Family::chromium) {
        Result problem = Result::failed;
        key = userKey(false, problem);
    }
    const std::optional<Plan> files = plan(target, key);
    if (!files || !files->staleEntries.isEmpty()) {
        return false;
    }
    for (const Planned& file : files->files) {
        if (!holds(file)) {
            return false;
        }
    }
    return true;
}

QStringList BridgeInstaller::files(const Target& target) {
    if (target.family == Family::firefox) {
        return {hostManifestPath(target)};
    }
    Result problem = Result::failed;
    const std::optional<std::string> key = userKey(false, problem);
    const std::optional<std::string> id = key ? crx::extensionId(*key) : std::nullopt;
    if (!plainFolder(target.configFolder) || !id) {
        return {};
    }
    return {hostManifestPath(target), entryPath(target, QString::fromStdString(*id))};
}

QString BridgeInstaller::hostExecutable() {
    return besideExecutable(QStringLiteral("pim-browser-host"));
}

QString BridgeInstaller::packerExecutable() {
    return besideExecutable(QStringLiteral("pim-pack-extension"));
}

QString BridgeInstaller::extensionSources() {
    const QString root = MainBundle::resourcesPath();
    const QFileInfo manifest(root + QStringLiteral("/bridge/extension/manifest.json"));
    return !root.isEmpty() && manifest.isFile() ? manifest.absolutePath() : QString();
}

QString BridgeInstaller::keyFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/pim/bridge-key.pem");
}

QString BridgeInstaller::packedExtension() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/pim/pim-bridge.crx");
}

QString BridgeInstaller::extensionId() {
    Result problem = Result::failed;
    const std::optional<std::string> key = userKey(false, problem);
    const std::optional<std::string> id = key ? crx::extensionId(*key) : std::nullopt;
    return id ? QString::fromStdString(*id) : QString();
}

QString BridgeInstaller::extensionVersion() {
    const QString sources = extensionSources();
    const std::optional<QJsonObject> manifest =
        sources.isEmpty() ? std::nullopt : readObject(sources + QStringLiteral("/manifest.json"));
    return manifest ? manifest->value(QStringLiteral("version")).toString() : QString();
}

}  // namespace pim
