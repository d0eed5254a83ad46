/*
 * Reads key and value pairs from strings-table text into a hash and answers lookups from it.
 * Loading decodes the file's bytes to text and passes that to parse, which runs a one-pass
 * recursive-descent parser over it. The parser's methods share one position that only moves
 * forward, and the first syntax error discards all entries read so far. Parsing reports that error
 * as nullopt, while loading turns it into an empty table, so lookups then give back their keys.
 */
#include "platform/core/StringTable.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>

namespace pim {

namespace {

class Parser {
  public:
    // Keeps a reference, not a copy, so the text must outlive the parser.
    explicit Parser(const QString& text) : text_(text) {}

    std::optional<QHash<QString, QString>> run() {
        QHash<QString, QString> entries;
        while (true) {
            if (!skipBlanks()) {
                return std::nullopt;
            }
            if (atEnd()) {
                return entries;
            }
            auto key = quoted();
            // The order of these calls is the grammar: each one consumes its part of the entry,
            // and the short circuit stops at the first that is missing.
            if (!key || !skipBlanks() || !take(u'=') || !skipBlanks()) {
                return std::nullopt;
            }
            auto value = quoted();
            if (!value || !skipBlanks() || !take(u';')) {
                return std::nullopt;
            }
            // A repeated key replaces the earlier value, so the last entry wins.
            entries.insert(*key, *value);
        }
    }

  private:
    bool atEnd() const { return pos_ >= text_.size(); }
    // Past the end this gives a null QChar, which matches none of the characters compared against
    // it, so looking one ahead needs no bounds check.
    QChar peek(qsizetype ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_.at(pos_ + ahead) : QChar();
    }

    bool take(char16_t c) {
        if (atEnd() || text_.at(pos_) != QChar(c)) {
            return false;
        }
        ++pos_;
        return true;
    }

    // Skips white space and comments; false for an unterminated block comment.
    bool skipBlanks() {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace() || c == QChar(0xFEFF)) {
                ++pos_;
            } else if (c == u'/' && peek(1) == u'*') {
                const qsizetype end = text_.indexOf(QStringLiteral("*/"), pos_ + 2);
                if (end < 0) {
                    return false;
                }
                pos_ = end + 2;
            } else if (c == u'/' && peek(1) == u'/') {
                // Stops at the newline, which the next round skips as white space. Reaching the
                // end of the text is fine here, unlike in a block comment.
                while (!atEnd() && peek() != u'\n') {
                    ++pos_;
                }
            } else {
                break;
            }
        }
        return true;
    }

    // Reads one quoted string and returns it with its escapes resolved, leaving the position just
    // after the closing quote.
    std::optional<QString> quoted() {
        if (!take(u'"')) {
            return std::nullopt;
        }
        QString out;
        while (!atEnd()) {
            const QChar c = text_.at(pos_++);
            if (c == u'"') {
                return out;
            }
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (atEnd()) {
                return std::nullopt;
            }
            const QChar e = text_.at(pos_++);
            switch (e.unicode()) {
                case u'n':
                    out.append(u'\n');
                    break;
                case u't':
                    out.append(u'\t');
                    break;
                case u'r':
                    out.append(u'\r');
                    break;
                case u'U':
                case u'u': {
                    // Checked first because mid() would return a shorter string near the end, and
                    // fewer than four digits could then pass as a number.
                    if (pos_ + 4 > text_.size()) {
                        return std::nullopt;
                    }
                    bool ok = false;
                    const uint code = text_.mid(pos_, 4).toUInt(&ok, 16);
                    if (!ok) {
                        return std::nullopt;
                    }
                    // Each escape gives one UTF-16 unit: \U0041 is "A", and a character beyond 16
                    // bits takes two, as \Ud83d\Ude00 does for U+1F600.
                    out.append(QChar(char16_t(code)));
                    pos_ += 4;
                    break;
                }
                default:  // \" \\ \' and any other character stand for themselves
                    out.append(e);
                    break;
            }
        }
        return std::nullopt;  // unterminated
    }

    const QString& text_;
    qsizetype pos_ = 0;
};

}  // namespace

std::optional<StringTable> StringTable::parse(const QString& text) {
    auto entries = Parser(text).run();
    if (!entries) {
        return std::nullopt;
    }
    StringTable table;
    table.entries_ = std::move(*entries);
    return table;
}

StringTable StringTable::load(const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = file.readAll();
    // Without a byte-order mark no encoding is detected, and UTF-8 is assumed.
    const auto encoding = QStringConverter::encodingForData(data).value_or(QStringConverter::Utf8);
    QStringDecoder decoder(encoding);
    const QString text = decoder.decode(data);
    if (decoder.hasError()) {
        return {};
    }
    return parse(text).value_or(StringTable());
}

std::optional<StringTable> StringTable::openFolder(const QString& folderPath) {
    // Only a missing folder gives nullopt; a folder without the file gives an empty table.
    if (!QFileInfo(folderPath).isDir()) {
        return std::nullopt;
    }
    return load(folderPath + QStringLiteral("/Localizable.strings"));
}

std::optional<QString> StringTable::value(const QString& key) const {
    const auto it = entries_.constFind(key);
    if (it == entries_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

// An entry whose value is empty returns that empty text, not the key.
QString StringTable::lookup(const QString& key) const {
    return value(key).value_or(key);
}

}  // namespace pim
