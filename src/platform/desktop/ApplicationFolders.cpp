/*
 * Maps between desktop files and their ids across an ordered list of application folders. Lookup
 * by id and the full listing share one recursive walk that derives each id from the path, so they
 * agree on which file an id means: the earlier folder wins, and within a folder the earlier file
 * in walk order.
 */
#include "platform/desktop/ApplicationFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <functional>

#include "platform/desktop/XdgFolders.h"

namespace pim::ApplicationFolders {

namespace {

// Calls `found` with (id, path) for each desktop file under the folder: a folder's
// files in name order before its sub-folders. Stops when `found` returns false.
bool walk(const QString& root, const QString& folder, int depth,
          const std::function<bool(const QString&, const QString&)>& found) {
    // The starting folder is depth 0, so nine levels are read. The limit also ends a loop made by
    // a link to a parent folder; it returns true so that the rest of the walk goes on.
    if (depth > 8) {
        return true;
    }
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        // Needs a root without a trailing slash, which is why callers clean it. With root
        // /usr/share/applications, the file kde/foo.desktop below it gives "kde/foo.desktop" here
        // and "kde-foo.desktop" after the replacement.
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

}  // namespace

QStringList folders() {
    QStringList result;
    for (const QString& data : XdgFolders::data()) {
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
        // The slash keeps /usr/share/applications from matching a file in
        // /usr/share/applications-old.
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
        // Each sub-folder puts a hyphen in the id, so an id without one cannot lie deeper. With
        // one, the walk is needed: a-b-c.desktop may be a/b-c.desktop or a/b/c.desktop.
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
                 // An id already seen hides later files, in this folder or the next ones.
                 if (!seen.contains(id)) {
                     seen.insert(id);
                     result.append(path);
                 }
                 return true;
             });
    }
    return result;
}

}  // namespace pim::ApplicationFolders
