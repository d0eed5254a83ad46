/*
 * Finds the application's resources folder and builds paths to entries in it. An override set by
 * the caller wins; otherwise the folder is searched for relative to the executable. The override
 * is shared by the whole process and guarded by a mutex.
 */
#include "platform/core/MainBundle.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace pim {

namespace {

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

QString& overridePath() {
    static QString path;
    return path;
}

// Read from /proc rather than QCoreApplication so that it also works before
// (or without) an application object.
QString executableDir() {
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

QString foundResourcesPath() {
    // The search runs once, and even an empty result is kept, so a folder created later goes
    // unnoticed until an override is set.
    static const QString found = [] {
        const QString dir = executableDir();
        if (dir.isEmpty()) {
            return QString();
        }
        // For an executable in /usr/bin this tries /usr/bin/resources, then
        // /usr/share/pim/resources once cleanPath has resolved the "..".
        for (const QString& candidate :
             {dir + QStringLiteral("/resources"), dir + QStringLiteral("/../share/pim/resources")}) {
            if (QFileInfo(candidate).isDir()) {
                return QDir::cleanPath(candidate);
            }
        }
        return QString();
    }();
    return found;
}

}  // namespace

QString MainBundle::resourcesPath() {
    {
        std::lock_guard lock(overrideMutex());
        if (!overridePath().isEmpty()) {
            // The string is copied out while the lock is held, so a later override cannot change
            // it under the caller.
            return overridePath();
        }
    }
    return foundResourcesPath();
}

void MainBundle::setResourcesPath(const QString& path) {
    std::lock_guard lock(overrideMutex());
    // A relative path is resolved against the working directory now, not at each lookup. Storing
    // an empty string brings the search result back.
    overridePath() = path.isEmpty() ? QString() : QDir::cleanPath(QDir(path).absolutePath());
}

std::optional<QString> MainBundle::pathForResource(const QString& name, const QString& extension) {
    const QString root = resourcesPath();
    if (root.isEmpty() || name.isEmpty()) {
        return std::nullopt;
    }
    const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    const QFileInfo info(root + QLatin1Char('/') + fileName);
    if (!info.exists()) {
        return std::nullopt;
    }
    return info.absoluteFilePath();
}

}  // namespace pim
