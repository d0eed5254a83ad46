#pragma once

#include <QString>
#include <QStringList>

namespace pim {

// Installs the tab bridge for one browser, for this user only (no root): the
// native messaging host manifest in that browser's config folder and, for the
// Chromium family, the External Extensions entry that makes the browser install
// the packed extension at its next start. Firefox takes the extension from the
// system folder that tools/setup.sh fills. Nothing is written until install().
class BridgeInstaller {
  public:
    enum class Family { chromium, firefox };
    struct Target {
        Family family = Family::chromium;
        // Chromium family: the browser's folder under the user's config folder
        // ("chromium", "google-chrome", "BraveSoftware/Brave-Browser", ...); unused for Firefox.
        QString configFolder;
    };
    enum class Result { installed, alreadyInstalled, failed };

    // The name browsers know the host by, and the add-on id of the extension in Firefox.
    static const QString hostName;
    static const QString addonId;

    // Writes whatever of the target's files is missing or out of date.
    static Result install(const Target& target);
    // True when every file install() writes is present with the content it would write.
    static bool isInstalled(const Target& target);
    // The files install() writes for the target, absolute.
    static QStringList files(const Target& target);

    // The built pieces the files point at; empty when they are missing.
    static QString hostExecutable();
    static QString packedExtension();
    static QString extensionId();
    static QString extensionVersion();
};

}  // namespace pim
