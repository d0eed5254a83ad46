/*
 * Lists a folder tree one path per call, using a stack of folder levels instead of recursion. Each
 * level keeps its sorted names and the position of the next one. Entering a returned folder waits
 * until the following call, which gives the caller time to call skipDescendants() in between.
 */
#include "platform/core/DirectoryEnumerator.h"

#include <QDir>
#include <QFileInfo>

namespace pim {

DirectoryEnumerator::DirectoryEnumerator(const QString& root) {
    enter(root);
}

void DirectoryEnumerator::enter(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) {
        return;
    }
    // Without QDir::Hidden, dot entries are left out; System keeps broken links and special files.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    // An empty or unreadable folder adds no level.
    if (!names.isEmpty()) {
        levels_.push_back(Level{folder, names, 0});
    }
}

std::optional<QString> DirectoryEnumerator::next() {
    if (descendIntoLast_) {
        descendIntoLast_ = false;
        enter(last_);
    }
    while (!levels_.empty()) {
        Level& level = levels_.back();
        if (level.position >= level.names.size()) {
            levels_.pop_back();
            // This folder is used up, so the walk resumes in its parent, where it left off.
            continue;
        }
        const QString name = level.names.at(level.position++);
        if (name.startsWith('.')) {
            continue;
        }
        last_ = QDir(level.folder).filePath(name);
        const QFileInfo info(last_);
        // isDir() follows links, so the separate link test is what keeps a link to a parent folder
        // from looping forever.
        descendIntoLast_ = info.isDir() && !info.isSymLink() && !isPackage(last_);
        return last_;
    }
    return std::nullopt;
}

void DirectoryEnumerator::skipDescendants() {
    descendIntoLast_ = false;
}

bool DirectoryEnumerator::isPackage(const QString& path) {
    static const QStringList kPackageExtensions{"app", "bundle", "framework", "plugin", "appex", "xpc"};
    return kPackageExtensions.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

}  // namespace pim
