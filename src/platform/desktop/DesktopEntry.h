#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

namespace pim {

// A freedesktop.org desktop entry file (`*.desktop`): groups of `Key=value`
// lines, with localised keys (`Name[es]=...`) and escaped values.
class DesktopEntry {
  public:
    static constexpr const char* kMainGroup = "Desktop Entry";

    // None when the file cannot be read or has no "Desktop Entry" group.
    static std::optional<DesktopEntry> load(const QString& path);
    // Parses the text of a desktop file; none without a "Desktop Entry" group.
    static std::optional<DesktopEntry> parse(const QByteArray& text, const QString& path = {});

    QString path() const { return path_; }

    // A value with its escapes (\s \n \t \r \\) resolved; none when the key is absent.
    std::optional<QString> value(const QString& key, const QString& group = kMainGroup) const;
    // The best localised value for the locale names (most specific first), else the plain value.
    std::optional<QString> localizedValue(const QString& key, const QStringList& locales = messageLocales(),
                                          const QString& group = kMainGroup) const;
    // A `;`-separated list value (`\;` keeps a semicolon); empty when absent.
    QStringList listValue(const QString& key, const QString& group = kMainGroup) const;
    // "true" is true; anything else, or absence, is false.
    bool booleanValue(const QString& key, const QString& group = kMainGroup) const;

    QString type() const { return value(QStringLiteral("Type")).value_or(QString()); }
    QStringList mimeTypes() const { return listValue(QStringLiteral("MimeType")); }

    // Whether the desktop treats it as an installed application: Type=Application,
    // not Hidden, and its TryExec (when given) names an executable file.
    bool isApplication() const;

    // The Exec line split into arguments (quoting and escapes resolved, field codes kept);
    // none when it is missing, empty or malformed.
    std::optional<QStringList> execArguments() const;
    // The program Exec starts, as an absolute path (looked up in PATH); none when not found.
    std::optional<QString> program() const;

    // Command lines (program first) that open the addresses, with the field codes
    // expanded or dropped. A single-address code with several addresses gives one
    // command line per address; no field code takes the addresses at the end.
    // None when Exec is unusable.
    std::optional<std::vector<QStringList>> commandLines(const std::vector<QString>& addresses) const;

    // Locale names for localised keys from LC_ALL, LC_MESSAGES or LANG, most specific
    // first ("es_ES@euro", "es_ES", "es@euro", "es"); empty for C and POSIX.
    static QStringList messageLocales();
    static QStringList localesFor(const QString& localeName);

  private:
    using Group = QMap<QString, QString>;  // key (with any [locale]) -> raw value

    DesktopEntry() = default;

    QString path_;
    QMap<QString, Group> groups_;
};

// An executable named by a desktop entry: absolute, or found in PATH; none otherwise.
std::optional<QString> findExecutable(const QString& name);

}  // namespace pim
