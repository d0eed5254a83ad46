#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pim {

// Installs the tab bridge for one browser, for this user only (no root): the
// native messaging host manifest in that browser's config folder and, for the
// Chromium family, the External Extensions entry that makes the browser install
// the packed extension at its next start. The extension is packed from Pim's
// resources with the user's own key, made on first need and kept in Pim's data
// folder, so its id stays the same across builds and installs; the packer
// program makes the key and the package, only when one is missing or out of
// date. Firefox takes the extension from the system folder that tools/setup.sh
// fills. Nothing is written until install(), and never through a link: each
// file is written beside its place and renamed into it.
class BridgeInstaller {
  public:
    enum class Family { chromium, firefox };
    struct Target {
        Family family = Family::chromium;
        // Chromium family: the browser's folder under the user's config folder
        // ("chromium", "google-chrome", "BraveSoftware/Brave-Browser", ...); unused for Firefox.
        QString configFolder;
    };
    enum class Result {
        installed,
        alreadyInstalled,
        // A link, a folder or another non-regular file stands where a file goes;
        // nothing was written over it.
        refused,
        failed,
    };

    // The name browsers know the host by, and the add-on id of the extension in Firefox.
    static const QString hostName;
    static const QString addonId;

    // Writes whatever of the target's files is missing or out of date, and takes
    // away the extension entry of an earlier id that Pim's host manifest named.
    static Result install(const Target& target);
    // install() for a browser that Pim's host manifest shows was set up before
    // (by this or another build or install); none, and nothing written, otherwise.
    static std::optional<Result> refresh(const Target& target);
    // True when every file install() writes is present with the content it would write.
    static bool isInstalled(const Target& target);
    // The files install() writes into the target browser's folders, absolute; for the
    // Chromium family only once the user's key exists (the entry is named by its id).
    static QStringList files(const Target& target);

    // The installed or built host; empty when it is missing.
    static QString hostExecutable();
    // The packer beside it, which makes the user's key and signs the extension
    // (libcrypto stays out of Pim); empty when it is missing.
    static QString packerExecutable();
    // The extension's sources among Pim's resources; empty when they are missing.
    static QString extensionSources();
    // The user's signing key and the package made with it, in Pim's data folder.
    static QString keyFile();
    static QString packedExtension();
    // The id the user's key gives; empty before the key exists.
    static QString extensionId();
    // The version of the extension's sources; empty when they are missing.
    static QString extensionVersion();
};

}  // namespace pim
