/*
 * Turns a file or a byte array into an XML document that XPath can query, or gives none. load()
 * limits the size and passes the bytes to parse(), where pugixml builds the tree and
 * WellFormedness then scans the decoded text for what pugixml lets through; both must accept. The
 * scan is one forward pass over a shared position, an element depth and the entity names noted in
 * the document type, so those are known before any reference in the content is judged.
 * countNodes() runs on the finished tree, which is held as const.
 */
#include "platform/core/XmlDocument.h"

#include "platform/core/BoundedRead.h"

#include <pugixml.hpp>

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <cctype>
#include <exception>

namespace pim {

namespace {

// Scripting definitions are tens of kilobytes; refuse what cannot be one.
constexpr qint64 kMaxDocumentBytes = 16 * 1024 * 1024;

// Exactly the four characters XML counts as white space. QChar::isSpace would also take a no-break
// space, which outside the root is stray text and has to be refused.
bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Judges single UTF-16 units: everything from 0x80 up passes, so both halves of a surrogate pair
// stay inside a name instead of ending it.
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u':' || c == u'-' || c == u'.' || c.unicode() >= 0x80;
}

// pugixml is lenient where XML is not: it accepts a second root element, text beside
// the root, duplicate attributes, a raw "<" in an attribute and any "&" at all. This
// reads the markup once more and refuses those. Entities declared in the document
// type count as declared (they are still never expanded); with an external document
// type any name may be declared there, so names are then not judged.
class WellFormedness {
  public:
    explicit WellFormedness(QString text) : text_(std::move(text)) {}

    // Chooses by the character at pos_; a helper that succeeds leaves pos_ just past what it read,
    // so every turn moves forward. For one element holding the text x, the depth goes 0, 1, 0 and
    // the result is true. A second element after it is refused by startTag(), since the depth is 0
    // and the root has been seen.
    bool check() {
        while (pos_ < text_.size()) {
            if (text_[pos_] == u'<') {
                if (!markup()) {
                    return false;
                }
            } else if (text_[pos_] == u'&') {
                if (!reference()) {
                    return false;
                }
                // A reference is character data, so even a valid one such as &amp; may not stand
                // outside the root.
                if (depth_ == 0) {
                    return false;
                }
            } else {
                if (depth_ == 0 && !isSpace(text_[pos_]) && text_[pos_] != QChar(0xFEFF)) {
                    return false;
                }
                ++pos_;
            }
        }
        // Empty input, or comments alone, fails here because no root was seen; an element left
        // open fails on the depth.
        return rootSeen_ && depth_ == 0;
    }

  private:
    bool startsWith(QLatin1StringView word) const { return QStringView(text_).mid(pos_).startsWith(word); }
    bool skipPast(QLatin1StringView end) {
        const qsizetype found = text_.indexOf(end, pos_);
        if (found < 0) {
            return false;
        }
        pos_ = found + end.size();
        return true;
    }
    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) {
            ++pos_;
        }
    }
    QString name() {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && isNameChar(text_[pos_])) {
            ++pos_;
        }
        return text_.mid(start, pos_ - start);
    }

    // The longer openings are tried before the plain start tag. Anything else beginning with "<!"
    // falls through to startTag(), which refuses it because no name follows the "<".
    bool markup() {
        if (startsWith(QLatin1StringView("<!--"))) {
            return skipPast(QLatin1StringView("-->"));
        }
        if (startsWith(QLatin1StringView("<![CDATA["))) {
            return depth_ > 0 && skipPast(QLatin1StringView("]]>"));
        }
        if (startsWith(QLatin1StringView("<?"))) {
            return skipPast(QLatin1StringView("?>"));
        }
        if (startsWith(QLatin1StringView("<!DOCTYPE"))) {
            return !rootSeen_ && doctype();
        }
        if (startsWith(QLatin1StringView("</"))) {
            pos_ += 2;
            if (name().isEmpty()) {
                return false;
            }
            skipSpace();
            // The name is not compared with the start tag's: pugixml has already rejected
            // mismatched pairs when parse() runs this scan. The depth test refuses an end tag with
            // nothing open.
            if (pos_ >= text_.size() || text_[pos_] != u'>' || depth_ == 0) {
                return false;
            }
            ++pos_;
            --depth_;
            return true;
        }
        return startTag();
    }

    bool startTag() {
        ++pos_;
        if (name().isEmpty() || (depth_ == 0 && rootSeen_)) {
            return false;
        }
        QSet<QString> attributes;
        while (true) {
            // Marks where the last token ended. If skipSpace() then moves nothing and the tag does
            // not close here, two tokens touch, as in a="1"b="2", and the tag is refused.
            const qsizetype before = pos_;
            skipSpace();
            if (pos_ >= text_.size()) {
                return false;
            }
            if (text_[pos_] == u'>' ||
                (text_[pos_] == u'/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'>')) {
                const bool empty = text_[pos_] == u'/';
                pos_ += empty ? 2 : 1;
                rootSeen_ = true;
                if (!empty) {
                    ++depth_;
                }
                return true;
            }
            if (pos_ == before) {
                return false;  // attributes are set apart by white space
            }
            const QString attribute = name();
            if (attribute.isEmpty() || attributes.contains(attribute)) {
                return false;
            }
            attributes.insert(attribute);
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != u'=') {
                return false;
            }
            ++pos_;
            skipSpace();
            if (pos_ >= text_.size() || (text_[pos_] != u'"' && text_[pos_] != u'\'')) {
                return false;
            }
            const QChar quote = text_[pos_++];
            while (pos_ < text_.size() && text_[pos_] != quote) {
                if (text_[pos_] == u'<') {
                    return false;
                }
                if (text_[pos_] == u'&') {
                    if (!reference()) {
                        return false;
                    }
                } else {
                    ++pos_;
                }
            }
            if (pos_ >= text_.size()) {
                return false;
            }
            ++pos_;
        }
    }

    // "&name;" or a character reference to a character XML allows.
    bool reference() {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == u'#') {
            ++pos_;
            // For &#x41; the digits are 41 in base 16, so code is 65 and allowed; &#65; gives the
            // same in base 10. Only a small x marks hexadecimal.
            const bool hex = pos_ < text_.size() && text_[pos_] == u'x';
            if (hex) {
                ++pos_;
            }
            const qsizetype start = pos_;
            // The ASCII test has to come before the ctype calls, which are undefined for values
            // that do not fit an unsigned char. At most nine digits are read.
            while (pos_ < text_.size() && pos_ - start <= 8 && text_[pos_].unicode() < 0x80 &&
                   (hex ? std::isxdigit(text_[pos_].unicode()) : std::isdigit(text_[pos_].unicode()))) {
                ++pos_;
            }
            bool ok = false;
            const uint code = text_.mid(start, pos_ - start).toUInt(&ok, hex ? 16 : 10);
            if (!ok || pos_ >= text_.size() || text_[pos_] != u';') {
                return false;
            }
            ++pos_;
            // Leaves out the other control characters below 0x20, the surrogates 0xD800 to 0xDFFF,
            // and 0xFFFE and 0xFFFF, so &#0; is refused.
            const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                                 (code >= 0x20 && code < 0xD800) || (code >= 0xE000 && code <= 0xFFFD) ||
                                 (code >= 0x10000 && code <= 0x10FFFF);
            return allowed;
        }
        const QString entity = name();
        if (entity.isEmpty() || pos_ >= text_.size() || text_[pos_] != u';') {
            return false;
        }
        ++pos_;
        static const QSet<QString> predefined{"lt", "gt", "amp", "quot", "apos"};
        return predefined.contains(entity) || declared_.contains(entity) || externalSubset_;
    }

    // <!DOCTYPE root [SYSTEM|PUBLIC ...] [internal subset]>: notes the entities the internal
    // subset declares and whether an external subset may declare more.
    bool doctype() {
        pos_ += 9;
        bool inSubset = false;
        while (pos_ < text_.size()) {
            const QChar c = text_[pos_];
            // Quoted strings are stepped over whole, so a ">" or "]" inside an identifier or an
            // entity value does not end the declaration or its subset.
            if (c == u'"' || c == u'\'') {
                const qsizetype end = text_.indexOf(c, pos_ + 1);
                if (end < 0) {
                    return false;
                }
                pos_ = end + 1;
            } else if (inSubset && startsWith(QLatin1StringView("<!--"))) {
                if (!skipPast(QLatin1StringView("-->"))) {
                    return false;
                }
            } else if (inSubset && startsWith(QLatin1StringView("<!ENTITY"))) {
                pos_ += 8;
                skipSpace();
                // A "%" marks a parameter entity, which cannot be used as &name; in content, so it
                // is not recorded. A general entity's value is skipped afterwards as a quoted
                // string.
                if (pos_ < text_.size() && text_[pos_] != u'%') {
                    declared_.insert(name());
                }
            } else if (c == u'[') {
                inSubset = true;
                ++pos_;
            } else if (c == u']') {
                inSubset = false;
                ++pos_;
            } else if (c == u'>' && !inSubset) {
                ++pos_;
                return true;
            } else if (!inSubset &&
                       (startsWith(QLatin1StringView("SYSTEM")) || startsWith(QLatin1StringView("PUBLIC")))) {
                // Looked for outside the brackets alone: inside them the word belongs to a single
                // declaration, not to an external subset. Both keywords have six letters.
                externalSubset_ = true;
                pos_ += 6;
            } else {
                ++pos_;
            }
        }
        return false;
    }

    QString text_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    bool rootSeen_ = false;
    bool externalSubset_ = false;
    QSet<QString> declared_;
};

// The document's characters: by its byte-order mark, else UTF-8. Markup is ASCII, so
// bytes that are not UTF-8 (a declared 8-bit encoding) are read one character each.
QString decode(const QByteArray& bytes) {
    // No encoding is found without a byte-order mark. The Latin-1 fallback cannot fail, since
    // every byte has a character of the same number, and ASCII markup stays recognisable.
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

}  // namespace

XmlDocument::XmlDocument(std::shared_ptr<const pugi::xml_document> document)
    : document_(std::move(document)) {}

std::optional<XmlDocument> XmlDocument::load(const QString& path) {
    QFile file(path);
    // A file of exactly 16777216 bytes passes. A file can grow after this test, so the read below
    // is given the same limit.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDocumentBytes) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = readAtMost(file, kMaxDocumentBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return parse(*bytes);
}

std::optional<XmlDocument> XmlDocument::parse(const QByteArray& bytes) {
    auto document = std::make_shared<pugi::xml_document>();
    // parse_default leaves out parse_doctype: the declaration is read past, never
    // interpreted, so no entity it declares is fetched or expanded.
    const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
    pugi::xml_parse_result result;
    try {
        result = document->load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()), options,
                                       pugi::encoding_auto);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!result || !document->document_element()) {
        return std::nullopt;
    }
    if (!WellFormedness(decode(bytes)).check()) {
        return std::nullopt;
    }
    return XmlDocument(std::move(document));
}

// A query that matches nothing gives 0. None is for a query that does not compile or does not
// select nodes, such as count(//a), for which pugixml throws when built with exceptions.
std::optional<std::size_t> XmlDocument::countNodes(const QString& xpath) const {
    try {
        const QByteArray text = xpath.toUtf8();
        const pugi::xpath_query query(text.constData());
        // Needed when pugixml is built without exceptions: a bad query then tests false instead of
        // throwing.
        if (!query) {
            return std::nullopt;
        }
        return query.evaluate_node_set(*document_).size();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace pim
