#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pim {

// Where the desktop's applications are installed, as the XDG base directory and
// desktop entry conventions lay them out. Every answer reads the environment and
// the files afresh, so it follows XDG_* changes at once.
namespace ApplicationFolders {

// `applications/` of $XDG_DATA_HOME, then of each $XDG_DATA_DIRS entry, in that order.
QStringList folders();

// The desktop file id ("kde-foo.desktop" for kde/foo.desktop) of a desktop file under
// one of the folders (the deepest folder holding it wins); the file name otherwise.
QString desktopFileId(const QString& path, const QStringList& applicationFolders = folders());

// The desktop file of an id, the first in folder order, whether or not it is hidden;
// none when no folder has it.
std::optional<QString> desktopFilePath(const QString& desktopId,
                                       const QStringList& applicationFolders = folders());

// Every desktop file that an id resolves to, once per id, in folder order.
QStringList allDesktopFiles(const QStringList& applicationFolders = folders());

}  // namespace ApplicationFolders

}  // namespace pim
