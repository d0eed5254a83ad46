#include "platform/desktop/MimeAssociations.h"

#include <QFile>
#include <QSet>
#include <vector>

#include "platform/core/BoundedRead.h"
#include "platform/desktop/ApplicationFolders.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/XdgFolders.h"

namespace pim::MimeAssociations {

namespace {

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
    for (const QString& folder : XdgFolders::config()) {
        addLists(folder);
    }
    for (const QString& folder : ApplicationFolders::folders()) {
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
    for (const QString& folder : ApplicationFolders::folders()) {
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

}  // namespace pim::MimeAssociations
