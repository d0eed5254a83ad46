/*
 * Turns a file or a block of bytes into a parsed XML tree and counts the nodes an XPath expression
 * selects in it. Loading caps the size and then goes through the same parse step as bytes held in
 * memory. The finished tree is shared as const, so counting leaves it unchanged.
 */
#include "platform/XmlDocument.h"

#include <pugixml.hpp>

#include <QFile>
#include <exception>

namespace pim {

namespace {

// Scripting definitions are tens of kilobytes; refuse what cannot be one.
constexpr qint64 kMaxDocumentBytes = 16 * 1024 * 1024;

}  // namespace

XmlDocument::XmlDocument(std::shared_ptr<const pugi::xml_document> document)
    : document_(std::move(document)) {}

std::optional<XmlDocument> XmlDocument::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDocumentBytes) {
        return std::nullopt;
    }
    // The size reported above can be outdated or zero for special files. Asking for one byte past
    // the cap tells a full 16777216 bytes, accepted, from 16777217, refused.
    const QByteArray bytes = file.read(kMaxDocumentBytes + 1);
    if (bytes.size() > kMaxDocumentBytes) {
        return std::nullopt;
    }
    return parse(bytes);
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
    return XmlDocument(std::move(document));
}

std::optional<std::size_t> XmlDocument::countNodes(const QString& xpath) const {
    try {
        const QByteArray text = xpath.toUtf8();
        const pugi::xpath_query query(text.constData());
        if (!query) {
            return std::nullopt;
        }
        // An expression that yields a number or text, such as count(//a), throws here and gives
        // none; a node expression matching nothing gives 0.
        return query.evaluate_node_set(*document_).size();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace pim
