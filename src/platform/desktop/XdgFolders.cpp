/*
 * Builds folder search lists from environment variables, with the user's own folder first and the
 * shared folders after it. Both lists come from the same two helpers, which read the environment
 * anew each time and pass paths through cleanPath.
 */
#include "platform/desktop/XdgFolders.h"

#include <QDir>

namespace pim::XdgFolders {

namespace {

// A list of absolute folders from a colon-separated variable, or the fallback.
QStringList folderList(const char* variable, const QStringList& fallback) {
    // The fallback applies only when no absolute entry is left: "/opt/share/:share" gives just
    // "/opt/share", while "share" alone gives the fallback. Duplicates stay in the list.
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

}  // namespace

QStringList data() {
    return QStringList{homeFolder("XDG_DATA_HOME", QStringLiteral(".local/share"))} +
           folderList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QStringList config() {
    return QStringList{homeFolder("XDG_CONFIG_HOME", QStringLiteral(".config"))} +
           folderList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
}

}  // namespace pim::XdgFolders
