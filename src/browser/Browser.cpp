#include "browser/Browser.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <array>
#include "browser/DefinitionQueries.h"

#include "bridge/BrowserFamily.h"
#include "platform/core/Bundle.h"
#include "platform/core/DirectoryEnumerator.h"
#include "platform/core/MainBundle.h"
#include "platform/core/NameSort.h"
#include "platform/core/WebScheme.h"
#include "platform/core/XmlDocument.h"
#include "platform/desktop/ApplicationFolders.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/Workspace.h"

namespace pim {

namespace {

using namespace definition_queries;

// The path with every symbolic link resolved; a path that does not exist stays as given.
QString resolvingSymlinks(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isString(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

// An array whose every element is a dictionary; anything else reads as empty.
QList<QVariantMap> dictionaries(const QVariant& value) {
    QList<QVariantMap> result;
    if (value.typeId() != QMetaType::QVariantList) {
        return result;
    }
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QVariantMap) {
            return {};
        }
        result.append(item.toMap());
    }
    return result;
}

// An array whose every element is a string; anything else reads as empty.
QStringList strings(const QVariant& value) {
    QStringList result;
    if (value.typeId() != QMetaType::QVariantList) {
        return result;
    }
    for (const QVariant& item : value.toList()) {
        if (!isString(item)) {
            return {};
        }
        result.append(item.toString());
    }
    return result;
}

// ASCII letters, digits, dots and hyphens only, at least one character.
bool isAcceptableIdentifier(const QString& id) {
    if (id.isEmpty()) {
        return false;
    }
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                        u == '.' || u == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool declaresWebScheme(const QVariantMap& info) {
    for (const QVariantMap& type : dictionaries(info.value(QStringLiteral("CFBundleURLTypes")))) {
        for (const QString& scheme : strings(type.value(QStringLiteral("CFBundleURLSchemes")))) {
            if (isWebScheme(scheme)) {
                return true;
            }
        }
    }
    return false;
}

bool opensWebPages(const QVariantMap& info) {
    for (const QVariantMap& type : dictionaries(info.value(QStringLiteral("CFBundleDocumentTypes")))) {
        // Content types compare exactly; extensions ignore case.
        if (strings(type.value(QStringLiteral("LSItemContentTypes")))
                .contains(QStringLiteral("public.html"))) {
            return true;
        }
        for (const QString& extension : strings(type.value(QStringLiteral("CFBundleTypeExtensions")))) {
            const QString lower = extension.toLower();
            if (lower == u"html" || lower == u"htm") {
                return true;
            }
        }
    }
    return false;
}

// Classifies a scripting definition file by the dictionary it describes.
std::optional<Browser::Automation> automationForDefinition(const QString& path) {
    const std::optional<XmlDocument> document = XmlDocument::load(path);
    if (!document) {
        return std::nullopt;
    }
    auto has = [&](const char* query) {
        const std::optional<std::size_t> count = document->countNodes(QString::fromUtf8(query));
        return count && *count > 0;
    };
    if (has(kChromiumTab) && has(kChromiumWindow)) {
        return Browser::Automation::chromium;
    }
    if (has(kSafariTab) && has(kSafariWindow)) {
        return Browser::Automation::safari;
    }
    return std::nullopt;
}

// Desktop entries carry no scripting definition of their own: the browsers that
// Pim's tab bridge serves get the one Pim provides for them.
std::optional<Browser::Automation> automationFor(const QString& desktopId, const DesktopEntry& entry) {
    const std::optional<QStringList> exec = entry.execArguments();
    if (!knownBrowser(desktopId, exec ? exec->front() : QString())) {
        return std::nullopt;
    }
    const std::optional<QString> definition =
        MainBundle::pathForResource(QStringLiteral("bridge/chromium"), QStringLiteral("sdef"));
    return definition ? automationForDefinition(*definition) : std::nullopt;
}

bool declaresWebScheme(const DesktopEntry& entry) {
    for (const QString& type : entry.mimeTypes()) {
        if (!type.startsWith(QStringLiteral("x-scheme-handler/"))) {
            continue;
        }
        if (isWebScheme(QStringView(type).mid(17))) {
            return true;
        }
    }
    return false;
}

bool opensWebPages(const DesktopEntry& entry) {
    const QStringList types = entry.mimeTypes();
    return types.contains(QStringLiteral("text/html")) ||
           types.contains(QStringLiteral("application/xhtml+xml"));
}

class Catalogue {
  public:
    explicit Catalogue(QStringList applicationFolders) : folders_(std::move(applicationFolders)) {}

    // `desktopId`: the candidate's desktop file id when a folder walk found it.
    void add(const QUrl& candidate, bool registered, const QString& desktopId = {}) {
        if (!candidate.isLocalFile()) {
            return;
        }
        const QString resolved = resolvingSymlinks(candidate.toLocalFile());
        if (QFileInfo(resolved).suffix() == u"desktop") {
            addEntry(candidate.toLocalFile(), resolved, registered, desktopId);
            return;
        }
        if (QFileInfo(resolved).suffix() != u"app") {
            return;
        }
        const std::optional<Bundle> bundle = Bundle::open(resolved);
        if (!bundle) {
            return;
        }
        const std::optional<QString> id = bundle->bundleIdentifier();
        if (!id || seen_.contains(*id) || !isAcceptableIdentifier(*id)) {
            return;
        }
        const std::optional<QVariantMap> info = bundle->infoDictionary();
        if (!info) {
            return;
        }
        if (!registered && !declaresWebScheme(*info)) {
            return;
        }
        const std::optional<Browser::Automation> automation = Browser::automationFor(*bundle);
        if (!opensWebPages(*info) && !automation) {
            return;
        }
        const std::optional<QVariant> displayName =
            bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName"));
        const QString name = displayName && isString(*displayName) ? displayName->toString()
                                                                   : QFileInfo(resolved).completeBaseName();
        seen_.insert(*id);
        found_.push_back(Browser{*id, name, QUrl::fromLocalFile(resolved), automation});
    }

    std::vector<Browser> sorted() && {
        stableSortByName(found_, [](const Browser& browser) { return browser.name; });
        return std::move(found_);
    }

  private:
    // A desktop entry passes the same steps as a bundle: its desktop file id stands
    // for the bundle identifier, its MIME types for the declared schemes and documents.
    void addEntry(const QString& path, const QString& resolved, bool registered, QString desktopId) {
        const std::optional<DesktopEntry> entry = DesktopEntry::load(resolved);
        if (!entry || !entry->isApplication()) {
            return;
        }
        if (desktopId.isEmpty()) {
            desktopId = ApplicationFolders::desktopFileId(path, folders_);
        }
        if (!desktopId.endsWith(QStringLiteral(".desktop"))) {
            return;
        }
        const QString id = desktopId.chopped(8);
        if (seen_.contains(id) || !isAcceptableIdentifier(id)) {
            return;
        }
        if (!registered && !declaresWebScheme(*entry)) {
            return;
        }
        const std::optional<Browser::Automation> automation = automationFor(id, *entry);
        if (!opensWebPages(*entry) && !automation) {
            return;
        }
        const QString name =
            entry->localizedValue(QStringLiteral("Name")).value_or(QFileInfo(resolved).completeBaseName());
        seen_.insert(id);
        found_.push_back(Browser{id, name, QUrl::fromLocalFile(resolved), automation});
    }

    QStringList folders_;
    QSet<QString> seen_;
    std::vector<Browser> found_;
};

}  // namespace

std::optional<Browser::Automation> Browser::automationFor(const Bundle& bundle) {
    const std::optional<QVariantMap> info = bundle.infoDictionary();
    if (!info) {
        return std::nullopt;
    }
    const QVariant definitionName = info->value(QStringLiteral("OSAScriptingDefinition"));
    if (!isString(definitionName)) {
        return std::nullopt;
    }
    const std::optional<QString> path = bundle.pathForResource(definitionName.toString());
    if (!path) {
        return std::nullopt;
    }
    return automationForDefinition(*path);
}

std::vector<Browser> Browser::installed() {
    return installed(Workspace::shared());
}

std::vector<Browser> Browser::installed(const Workspace& workspace) {
    std::vector<QUrl> registered =
        workspace.applicationsToOpen(QUrl(QStringLiteral("https://www.example.com")));
    const std::vector<QUrl> plain =
        workspace.applicationsToOpen(QUrl(QStringLiteral("http://www.example.com")));
    registered.insert(registered.end(), plain.begin(), plain.end());
    return discover(registered, workspace.applicationDirectories());
}

std::vector<Browser> Browser::discover(const std::vector<QUrl>& registered,
                                       const std::vector<QUrl>& directories) {
    QStringList folders;
    for (const QUrl& directory : directories) {
        if (directory.isLocalFile()) {
            folders.append(directory.toLocalFile());
        }
    }
    Catalogue catalogue(folders + ApplicationFolders::folders());
    for (const QUrl& url : registered) {
        catalogue.add(url, true);
    }
    // As on the desktop, the first desktop file of an id in folder order stands for
    // it, even when it hides the application; later ones are never read.
    QSet<QString> desktopIds;
    for (const QString& folder : folders) {
        DirectoryEnumerator enumerator(folder);
        while (const std::optional<QString> item = enumerator.next()) {
            const QFileInfo info(*item);
            if (info.suffix() == u"app") {
                enumerator.skipDescendants();
                catalogue.add(QUrl::fromLocalFile(*item), false);
            } else if (info.suffix() == u"desktop" && !info.isDir()) {
                const QString desktopId = ApplicationFolders::desktopFileId(*item, {folder});
                if (!desktopIds.contains(desktopId)) {
                    desktopIds.insert(desktopId);
                    catalogue.add(QUrl::fromLocalFile(*item), false, desktopId);
                }
            }
        }
    }
    return std::move(catalogue).sorted();
}

bool Browser::couldHaveLegacyPermission() const {
    static const std::array<QString, 4> kLegacy{"com.brave.Browser", "com.google.Chrome", "com.apple.Safari",
                                                "com.browseros.BrowserOS"};
    return std::find(kLegacy.begin(), kLegacy.end(), id) != kLegacy.end();
}

bool Browser::matches(const RunningApplication& application) const {
    if (!application.bundleIdentifier || *application.bundleIdentifier != id) {
        return false;
    }
    if (!application.bundleURL || !application.bundleURL->isLocalFile()) {
        return false;
    }
    return resolvingSymlinks(application.bundleURL->toLocalFile()) == url.toLocalFile();
}

}  // namespace pim
