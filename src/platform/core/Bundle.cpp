/*
 * Reads an application-bundle folder: its Info.plist, its language folders and its resource files.
 * Opening checks the folder and reads Info.plist once; later queries answer from that copy but
 * look at the disk anew for language folders and resources. The language order worked out from the
 * system settings drives both the localised key lookup and the resource search. A bundle without a
 * usable Info.plist still opens and still finds resources.
 */
#include "platform/core/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "platform/core/PropertyList.h"

namespace pim {

namespace {

std::optional<QVariantMap> readDictionary(const QString& path) {
    std::optional<QVariant> value = readPropertyList(path);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value->toMap();
}

// A folder name is a plain name: no separators, no way up or out.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains(QChar(0));
}

}  // namespace

Bundle::Bundle(QString path) : path_(std::move(path)) {
    info_ = readDictionary(QDir(path_).filePath("Contents/Info.plist"));
}

std::optional<Bundle> Bundle::open(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        return std::nullopt;
    }
    // An absolute path keeps later lookups on the same folder if the working directory changes.
    return Bundle(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

std::optional<Bundle> Bundle::open(const QUrl& url) {
    return url.isLocalFile() ? open(url.toLocalFile()) : std::nullopt;
}

std::optional<QString> Bundle::bundleIdentifier() const {
    if (!info_) {
        return std::nullopt;
    }
    const QVariant value = info_->value(QStringLiteral("CFBundleIdentifier"));
    // A missing key gives an invalid QVariant, so this type check covers absence too.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QVariantMap> Bundle::infoDictionary() const {
    return info_;
}

QStringList Bundle::localizations() const {
    QStringList result;
    const QDir resources(QDir(path_).filePath("Contents/Resources"));
    auto add = [&](QString name) {
        // The development region comes from the bundle's own plist, so the name check keeps it
        // from pointing outside Resources. Duplicates keep their earliest, most preferred place.
        if (isPlainName(name) && !result.contains(name) && resources.exists(name + ".lproj")) {
            result.append(name);
        }
    };
    // For "pt-BR" this tries pt-BR, pt_BR and then pt, before moving to the user's next language.
    for (const QString& language : QLocale::system().uiLanguages()) {
        QString underscored = language;
        underscored.replace('-', '_');
        add(language);
        add(underscored);
        add(language.section('-', 0, 0));
    }
    if (info_) {
        const QVariant region = info_->value(QStringLiteral("CFBundleDevelopmentRegion"));
        if (region.typeId() == QMetaType::QString) {
            add(region.toString());
        }
    }
    for (const char* fallback : {"en", "English", "Base"}) {
        add(QString::fromLatin1(fallback));
    }
    return result;
}

std::optional<QVariant> Bundle::objectForInfoDictionaryKey(const QString& key) const {
    // Only the best language's table is consulted: a key missing there falls back to Info.plist,
    // not to the second language.
    const QStringList languages = localizations();
    if (!languages.isEmpty()) {
        // Compiled bundles carry their InfoPlist.strings as property lists.
        const QString strings =
            QDir(path_).filePath("Contents/Resources/" + languages.front() + ".lproj/InfoPlist.strings");
        if (std::optional<QVariantMap> table = readDictionary(strings); table && table->contains(key)) {
            return table->value(key);
        }
    }
    if (!info_ || !info_->contains(key)) {
        return std::nullopt;
    }
    return info_->value(key);
}

std::optional<QString> Bundle::pathForResource(const QString& fullName) const {
    if (!isPlainName(fullName)) {
        return std::nullopt;
    }
    const QDir resources(QDir(path_).filePath("Contents/Resources"));
    // The unlocalised file comes first, so it wins over a file of the same name in a language
    // folder.
    QStringList candidates{resources.filePath(fullName)};
    for (const QString& language : localizations()) {
        candidates.append(resources.filePath(language + ".lproj/" + fullName));
    }
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace pim
