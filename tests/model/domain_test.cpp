/*
 * Checks Domain's three functions with tables that pair an input with the expected result. host
 * takes a full web address and gives its host in lower case and ASCII form, normalize also accepts
 * a bare name, and match finds the list entry that an address's host equals or falls under. Input
 * that cannot be used gives an empty optional, never an empty string. match does not tidy its
 * list, so entries have to be in the form that normalize returns.
 */
#include <gtest/gtest.h>

#include "model/Domain.h"

namespace pim {
namespace {

using Result = std::optional<QString>;
const Result none = std::nullopt;

TEST(Domain, Host) {
    const std::pair<const char*, Result> cases[] = {
        {"https://www.Example.com/path?q=1", QString("www.example.com")},
        {"HTTP://EXAMPLE.COM./", QString("example.com")},
        // Our URL parser already refuses a host with an empty label.
        {"https://example.com../", none},
        {"https://ex%41mple.com/", QString("example.com")},
        {"http://example.com:8080/x", QString("example.com")},
        {"https://user:pw@example.com/", QString("example.com")},
        {"ftp://example.com/", none},
        {"file:///etc/passwd", none},
        {"example.com", none},
        {"https://", none},
        {"", none},
        {"https://exa mple.com/", none},
        {"not a url at all", none},
        // Internationalised hosts keep their ASCII form, whichever way the address spells them.
        {"https://xn--bcher-kva.com/", QString("xn--bcher-kva.com")},
        {"https://B\u00dcCHER.com./", QString("xn--bcher-kva.com")},
        {"https://b%C3%BCcher.de/", QString("xn--bcher-kva.de")},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(Domain::host(QString::fromUtf8(address)), expected) << address;
    }
}

TEST(Domain, Normalize) {
    // A DNS label may have at most 63 characters, so these two lengths sit on either side of the
    // limit.
    const QString label63(63, 'a');
    const QString label64(64, 'a');
    const std::pair<QString, Result> cases[] = {
        {"  https://WWW.Example.com/some/path \n", QString("example.com")},
        {"example.com", QString("example.com")},
        {"HTTP://Example.com:8080", QString("example.com")},
        {"ftp://example.com", none},
        {"localhost", none},
        {"my_site.com", none},
        {"-bad.com", none},
        {"bad-.com", none},
        {"good-name.com", QString("good-name.com")},
        {label64 + ".com", none},
        {label63 + ".com", label63 + ".com"},
        {"192.168.1.1", QString("192.168.1.1")},
        {"a..com", none},
        {"example.com.", QString("example.com")},
        {"example.com..", none},
        {"www.example.com", QString("example.com")},
        {"www.example", QString("example")},
        {"www.www.example.com", QString("www.example.com")},
        {"example.com/?next=https://x.com", none},
        {"", none},
        {"   ", none},
        // Typed either way, an internationalised domain is stored in its ASCII form.
        {QStringLiteral("caf\u00e9.com"), QString("xn--caf-dma.com")},
        {"xn--bcher-kva.com", QString("xn--bcher-kva.com")},
        {QStringLiteral("https://www.B\u00dccher.de/buch"), QString("xn--bcher-kva.de")},
        {QStringLiteral("m\u00fcnchen"), none},
        {QStringLiteral("caf\u00e9_bar.com"), none},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(Domain::normalize(typed), expected) << qPrintable(typed);
    }
}

// A match has to start at a label boundary and looks at the host alone. "notexample.com" therefore
// does not fall under "example.com", and a listed name in the path, query or fragment counts for
// nothing.
TEST(Domain, Match) {
    // The order matters: "a.news.site.org" falls under both of the last two entries and gives
    // "news.site.org" because that one comes first.
    const QStringList list{"example.com", "news.site.org", "site.org"};
    const std::pair<const char*, Result> cases[] = {
        {"https://www.example.com/feed", QString("example.com")},
        {"https://example.com", QString("example.com")},
        {"https://notexample.com/?u=example.com", none},
        {"https://EXAMPLE.COM./", QString("example.com")},
        {"https://a.news.site.org/", QString("news.site.org")},
        {"https://other.site.org/", QString("site.org")},
        {"https://good.com/example.com#example.com", none},
        {"ftp://example.com/", none},
        {"garbage", none},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(Domain::match(QString::fromUtf8(address), list), expected) << address;
    }
    // An internationalised entry matches the tab whether its address carries the
    // ASCII or the Unicode form of the host.
    const QStringList international{"xn--bcher-kva.com"};
    for (const QString& address :
         {QStringLiteral("https://www.xn--bcher-kva.com/buch"), QStringLiteral("https://b\u00fccher.com/"),
          QStringLiteral("https://shop.B\u00dcCHER.com./")}) {
        EXPECT_EQ(Domain::match(address, international), QString("xn--bcher-kva.com")) << qPrintable(address);
    }
    EXPECT_EQ(Domain::match("https://xn--bcher-kva.net/", international), none);
    // The first entry that fits wins, even over a later exact match.
    EXPECT_EQ(Domain::match("https://news.site.org/", {"site.org", "news.site.org"}), QString("site.org"));
    EXPECT_EQ(Domain::match("https://example.com/", {}), none);
    // Entries are compared as stored.
    EXPECT_EQ(Domain::match("https://example.com/", {"Example.com"}), none);
}

}  // namespace
}  // namespace pim
