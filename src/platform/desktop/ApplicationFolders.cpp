#include "platform/desktop/ApplicationFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <functional>

#include "platform/core/BoundedRead.h"
#include "platform/desktop/DesktopEntry.h"

namespace pim::DesktopApplications {

namespace {

// A list of absolute folders from a colon-separated variable, or the fallback.
QStringList folderList(const char* variable, const QStringList& fallback) {
    QStringList result;
    for (const QString& item : qEnvironmentVariable(variable).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(item)) {
            result.append(QDir::cleanPath(item));
        }
    }
    return result.isEmpty() ? fallback : result;
}

QString homeFolder(const char* variable, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::cleanPath(QDir::homePath() + u'/' + fallbackUnderHome);
}

QStringList dataFolders() {
    return QStringList{homeFolder("XDG_DATA_HOME", QStringLiteral(".local/share"))} +
           folderList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QStringList configFolders() {
    return QStringList{homeFolder("XDG_CONFIG_HOME", QStringLiteral(".config"))} +
           folderList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
}

// Calls `found` with (id, path) for each desktop file under the folder: a folder's
// files in name order before its sub-folders. Stops when `found` returns false.
bool walk(const QString& root, const QString& folder, int depth,
          const std::function<bool(const QString&, const QString&)>& found) {
    if (depth > 8) {
        return true;
    }
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        QString id = path.mid(root.size() + 1);
        id.replace(u'/', u'-');
        if (!found(id, path)) {
            return false;
        }
    }
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!walk(root, dir.filePath(name), depth + 1, found)) {
            return false;
        }
    }
    return true;
}

// The ids named for the MIME type in one group of a key file; empty when none.
QStringList namedIn(const QString& path, const QString& group, const QString& mimeType) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // mimeapps.list and mimeinfo.cache use the desktop entry syntax without its main group.
    const QByteArray text = "[Desktop Entry]\n" + readUpTo(file, 8 * 1024 * 1024);
    const std::optional<DesktopEntry> entries = DesktopEntry::parse(text, path);
    return entries ? entries->listValue(mimeType, group) : QStringList();
}

}  // namespace

QStringList folders() {
    QStringList result;
    for (const QString& data : dataFolders()) {
        const QString folder = data + QStringLiteral("/applications");
        if (!result.contains(folder)) {
            result.append(folder);
        }
    }
    return result;
}

QString desktopFileId(const QString& path, const QStringList& applicationFolders) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString best;
    for (const QString& folder : applicationFolders) {
        const QString root = QDir::cleanPath(folder) + u'/';
        if (clean.startsWith(root) && root.size() > best.size()) {
            best = root;
        }
    }
    QString id = best.isEmpty() ? QFileInfo(clean).fileName() : clean.mid(best.size());
    id.replace(u'/', u'-');
    return id;
}

std::optional<QString> desktopFilePath(const QString& desktopId, const QStringList& applicationFolders) {
    if (desktopId.isEmpty() || desktopId.contains(u'/')) {
        return std::nullopt;
    }
    for (const QString& folder : applicationFolders) {
        // The plain file first: most ids have no sub-folder.
        const QString direct = folder + u'/' + desktopId;
        if (QFileInfo(direct).isFile()) {
            return direct;
        }
        if (!desktopId.contains(u'-')) {
            continue;
        }
        std::optional<QString> result;
        walk(QDir::cleanPath(folder), QDir::cleanPath(folder), 0,
             [&](const QString& id, const QString& path) {
                 if (id == desktopId) {
                     result = path;
                     return false;
                 }
                 return true;
             });
        if (result) {
            return result;
        }
    }
    return std::nullopt;
}

QStringList allDesktopFiles(const QStringList& applicationFolders) {
    QSet<QString> seen;
    QStringList result;
    for (const QString& folder : applicationFolders) {
        walk(QDir::cleanPath(folder), QDir::cleanPath(folder), 0,
             [&](const QString& id, const QString& path) {
                 if (!seen.contains(id)) {
                     seen.insert(id);
                     result.append(path);
                 }
                 return true;
             });
    }
    return result;
}

QStringList associatedApplications(const QString& mimeType) {
    // mimeapps.list files in precedence order: configuration, then data folders,
    // the current desktop's own list before the common one in each folder.
    QStringList desktops;
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts)) {
        desktops.append(desktop.toLower());
    }
    QStringList lists;
    auto addLists = [&](const QString& folder) {
        for (const QString& desktop : desktops) {
            lists.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        }
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    };
    for (const QString& folder : configFolders()) {
        addLists(folder);
    }
    for (const QString& folder : folders()) {
        addLists(folder);
    }

    const QString defaults = QStringLiteral("Default Applications");
    const QString added = QStringLiteral("Added Associations");
    const QString removed = QStringLiteral("Removed Associations");

    // removedUpTo[i]: the ids removed by list i or any list before it.
    std::vector<QSet<QString>> removedUpTo;
    QSet<QString> removedSoFar;
    for (const QString& list : lists) {
        for (const QString& id : namedIn(list, removed, mimeType)) {
            removedSoFar.insert(id);
        }
        removedUpTo.push_back(removedSoFar);
    }

    QStringList result;
    for (const QString& group : {defaults, added}) {
        for (qsizetype i = 0; i < lists.size(); ++i) {
            for (const QString& id : namedIn(lists[i], group, mimeType)) {
                if (!removedUpTo[std::size_t(i)].contains(id)) {
                    result.append(id);
                }
            }
        }
    }
    for (const QString& folder : folders()) {
        const QStringList cached =
            namedIn(folder + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"), mimeType);
        for (const QString& id : cached) {
            if (!removedSoFar.contains(id)) {
                result.append(id);
            }
        }
    }
    return result;
}

}  // namespace pim::DesktopApplications
