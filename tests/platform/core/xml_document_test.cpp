/*
 * Checks that XmlDocument accepts only well-formed XML and counts the nodes an XPath query
 * selects. parse() and load() give nothing for bad input, so the later tests first make sure that
 * they have a document. A count of 0 means that a valid query matched nothing, while a query that
 * cannot be used gives no count.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/core/XmlDocument.h"
#include "support/BundleWriter.h"

namespace pim {
namespace {

TEST(XmlDocumentTest, RefusesWhatIsNotAWellFormedDocument) {
    for (const char* text :
         {"", "   ", "plain text", "<?xml version=\"1.0\"?>", "<!-- only a comment -->", "<a><b></a>"}) {
        EXPECT_FALSE(XmlDocument::parse(text).has_value()) << text;
    }
    // Lenient parsers take these; XML does not.
    for (const char* text : {
             "<a/><b/>",             // two root elements
             "<a></a><a></a>",       //
             "<a/>text",             // text beside the root
             "<a>&undefined;</a>",   // an entity nobody declared
             "<a>fish & chips</a>",  // a bare ampersand
             "<a b='&'/>",           //
             "<a>&#0;</a>",          // a character XML has no place for
             "<a>&#xD800;</a>",      //
             "<a b='1' b='2'/>",     // the same attribute twice
             "<a b='<'/>",           // "<" inside an attribute
             "<a b=\"x<y\"/>",       //
             "<a b='1'c='2'/>",      // attributes not set apart
         }) {
        EXPECT_FALSE(XmlDocument::parse(text).has_value()) << text;
    }
    // An undeclared entity passes when the document names an outside DTD, as that might declare
    // it; without a DTD it is refused above.
    for (const char* text : {
             "<?xml version=\"1.0\"?>\n<!-- before --><a b='&lt;&amp;&#65;&#x42;'>&gt;<![CDATA[ & < "
             "]]></a>\n",
             "<!DOCTYPE a SYSTEM \"a.dtd\"><a>&fromTheDtd;</a>",
             "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
             "\xEF\xBB\xBF<a><b c=\"1\" d='2'/></a>",
         }) {
        EXPECT_TRUE(XmlDocument::parse(text).has_value()) << text;
    }
    QTemporaryDir root;
    EXPECT_FALSE(XmlDocument::load(root.filePath("missing.xml")).has_value());
    // A path that names a folder gives nothing, like a missing file.
    EXPECT_FALSE(XmlDocument::load(root.path()).has_value());
}

TEST(XmlDocumentTest, CountsSelectedNodesAndReportsBadQueries) {
    const std::optional<XmlDocument> document = XmlDocument::parse(
        "<dictionary><suite><class name='tab'/><class name='window'/></suite></dictionary>");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->countNodes("/dictionary/suite/class"), 2u);
    EXPECT_EQ(document->countNodes("/dictionary/suite/class[@name='tab']"), 1u);
    // Attribute values are compared with case, so "Tab" matches neither class.
    EXPECT_EQ(document->countNodes("/dictionary/suite/class[@name='Tab']"), 0u);
    // A line break inside a query is ordinary white space.
    EXPECT_EQ(document->countNodes("/dictionary/suite/class[@name='tab'\nand true()]"), 1u);
    EXPECT_EQ(document->countNodes("/dictionary/suite/class["), std::nullopt);
    EXPECT_EQ(document->countNodes(""), std::nullopt);
    // A query that yields no node set is an error, not a match.
    EXPECT_EQ(document->countNodes("count(//class)"), std::nullopt);
}

TEST(XmlDocumentTest, NeverReadsEntitiesFromOutside) {
    QTemporaryDir root;
    writeTestFile(root.filePath("secret.txt"), "SECRET");
    // The entity points at a real, readable file, so a parser that loaded outside entities would
    // put SECRET inside <b>.
    const QByteArray text = "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" +
                            root.filePath("secret.txt").toUtf8() + "\">]><a><b>&x;</b></a>";
    writeTestFile(root.filePath("doc.xml"), text);
    const std::optional<XmlDocument> document = XmlDocument::load(root.filePath("doc.xml"));
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->countNodes("//b[contains(., 'SECRET')]"), 0u);
    // Finding <b> shows that the 0 above comes from its text and not from a missing element.
    EXPECT_EQ(document->countNodes("//b"), 1u);
}

}  // namespace
}  // namespace pim
