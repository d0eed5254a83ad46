#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace pugi {
class xml_document;
}

namespace pim {

// A parsed XML document that can be queried with XPath. Parsing never loads
// anything from outside the given bytes: a document type declaration is
// skipped, so external entities (local files or remote addresses) are never
// read and entities declared inside it are never expanded.
class XmlDocument {
  public:
    // None when the file cannot be read or is not a well-formed document with a root element.
    static std::optional<XmlDocument> load(const QString& path);
    static std::optional<XmlDocument> parse(const QByteArray& bytes);

    // The number of nodes the query selects; none when the query cannot be evaluated.
    std::optional<std::size_t> countNodes(const QString& xpath) const;

  private:
    explicit XmlDocument(std::shared_ptr<const pugi::xml_document> document);

    std::shared_ptr<const pugi::xml_document> document_;
};

}  // namespace pim
