/*
 * Locates the private runtime folder, makes or checks it, and asks the kernel about a socket's
 * peer; no state is shared, and failure comes back as an empty string, false or no value.
 */
#include "platform/desktop/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

namespace pim {

QString pimRuntimeFolder() {
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir(base).exists()) {
        return QString();
    }
    return QDir(base).filePath(QStringLiteral("pim"));
}

bool makePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link fails S_ISDIR wherever it leads. Mode
    // 0750 fails too: 0750 & 077 is 050.
    if (::lstat(native.constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<ucred> peerCredentials(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return std::nullopt;
    }
    return credentials;
}

}  // namespace pim
