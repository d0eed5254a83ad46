#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pim {

// The desktop's applications as the XDG base directory, desktop entry and MIME
// association conventions lay them out. Every answer reads the environment and
// the files afresh, so it follows XDG_* changes at once.
namespace DesktopApplications {

// `applications/` of $XDG_DATA_HOME, then of each $XDG_DATA_DIRS entry, in that order.
QStringList folders();

// The desktop file id ("kde-foo.desktop" for kde/foo.desktop) of a desktop file under
// one of the folders (the deepest folder holding it wins); the file name otherwise.
QString desktopFileId(const QString& path, const QStringList& applicationFolders = folders());

// The desktop file of an id, the first in folder order, whether or not it is hidden;
// none when no folder has it.
std::optional<QString> desktopFilePath(const QString& desktopId,
                                       const QStringList& applicationFolders = folders());

// The desktop file ids associated with a MIME type, best first: each mimeapps.list's
// defaults, then each one's added associations, then the mimeinfo.cache lists; an id
// removed by a list of the same or higher precedence is left out of what follows
// it. Duplicates stay.
QStringList associatedApplications(const QString& mimeType);

// Every desktop file that an id resolves to, once per id, in folder order.
QStringList allDesktopFiles(const QStringList& applicationFolders = folders());

}  // namespace DesktopApplications

}  // namespace pim
