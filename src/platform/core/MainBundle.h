#pragma once

#include <QString>
#include <optional>

namespace pim {

// Pim's own bundle: the resources folder beside the executable in the build
// tree (`<exe dir>/resources`), or `<exe dir>/../share/pim/resources` once
// installed.
class MainBundle {
  public:
    // The folder resources are looked up in; empty when none was found.
    static QString resourcesPath();

    // Points lookups at another folder (tests use a copy of the resources);
    // an empty path goes back to the folder beside the executable.
    static void setResourcesPath(const QString& path);

    // The file or folder `<name>.<extension>` in the resources folder, e.g.
    // ("en", "lproj") or ("pim-sprites", "png"); nothing when it does not exist.
    static std::optional<QString> pathForResource(const QString& name, const QString& extension);
};

}  // namespace pim
