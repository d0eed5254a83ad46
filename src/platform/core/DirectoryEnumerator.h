#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pim {

// Walks a folder recursively, depth first, each folder's entries in name order.
// Hidden entries (names starting with a dot) are neither returned nor entered;
// packages (application bundles and the like) and symbolic links are returned
// but never entered. A folder that cannot be read contributes nothing.
class DirectoryEnumerator {
  public:
    explicit DirectoryEnumerator(const QString& root);

    // The next entry's path (under the root as given, links not resolved), or none at the end.
    std::optional<QString> next();
    // Do not enter the entry that next() returned last.
    void skipDescendants();

    // Folders with these extensions are packages: shown to the user as one file.
    static bool isPackage(const QString& path);

  private:
    struct Level {
        QString folder;
        QStringList names;
        int position = 0;
    };

    void enter(const QString& folder);

    std::vector<Level> levels_;
    QString last_;
    bool descendIntoLast_ = false;
};

}  // namespace pim
