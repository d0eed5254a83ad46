#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <optional>

namespace pim {

// A folder in application-bundle layout: X.app/Contents/Info.plist and
// X.app/Contents/Resources/. Property-list values come back as PropertyList.h
// reads them.
class Bundle {
  public:
    // None when nothing exists at the path or it is not a folder.
    static std::optional<Bundle> open(const QString& path);
    static std::optional<Bundle> open(const QUrl& url);

    QString path() const { return path_; }
    QUrl url() const { return QUrl::fromLocalFile(path_); }

    // "CFBundleIdentifier" when it is a string.
    std::optional<QString> bundleIdentifier() const;
    // Contents/Info.plist; none when missing, unreadable, malformed or not a dictionary.
    std::optional<QVariantMap> infoDictionary() const;
    // The value for a key, preferring the localised InfoPlist.strings of the best language.
    std::optional<QVariant> objectForInfoDictionaryKey(const QString& key) const;
    // A resource by its full file name in Contents/Resources (then the language folders).
    std::optional<QString> pathForResource(const QString& fullName) const;

    // The language folders (name without ".lproj") in order of preference.
    QStringList localizations() const;

  private:
    explicit Bundle(QString path);

    QString path_;
    std::optional<QVariantMap> info_;
};

}  // namespace pim
