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
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(Domain::host(QString::fromUtf8(address)), expected) << address;
    }
}

TEST(Domain, Normalize) {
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
        {QStringLiteral("café.com"), none},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(Domain::normalize(typed), expected) << qPrintable(typed);
    }
}

TEST(Domain, Match) {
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
    // The first entry that fits wins, even over a later exact match.
    EXPECT_EQ(Domain::match("https://news.site.org/", {"site.org", "news.site.org"}), QString("site.org"));
    EXPECT_EQ(Domain::match("https://example.com/", {}), none);
    // Entries are compared as stored.
    EXPECT_EQ(Domain::match("https://example.com/", {"Example.com"}), none);
}

}  // namespace
}  // namespace pim
