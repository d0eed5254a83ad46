#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace pim {

// A `Localizable.strings` table: `"key" = "value";` entries with backslash
// escapes and /* */ or // comments.
class StringTable {
  public:
    StringTable() = default;

    // Nothing when the text is not a well-formed table (a malformed table is
    // unreadable as a whole, as the platform's reader treats it).
    static std::optional<StringTable> parse(const QString& text);

    // Reads a table file (UTF-8, or UTF-16 with a byte-order mark). A missing,
    // unreadable or malformed file gives an empty table.
    static StringTable load(const QString& filePath);

    // The default table of a language folder (`<folder>/Localizable.strings`);
    // nothing when the folder itself does not exist.
    static std::optional<StringTable> openFolder(const QString& folderPath);

    std::optional<QString> value(const QString& key) const;
    // The text for `key`, or the key itself when the table has no entry.
    QString lookup(const QString& key) const;

    const QHash<QString, QString>& entries() const { return entries_; }

  private:
    QHash<QString, QString> entries_;
};

}  // namespace pim
