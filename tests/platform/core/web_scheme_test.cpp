/*
 * Checks that isWebScheme accepts http and https in any case.
 */
#include <gtest/gtest.h>

#include <QString>

#include "platform/core/WebScheme.h"

namespace pim {
namespace {

TEST(WebSchemeTest, HttpAndHttpsInAnyCaseAndNothingElse) {
    for (const char* scheme : {"http", "https", "HTTP", "Https"}) {
        EXPECT_TRUE(isWebScheme(QString(scheme))) << scheme;
    }
    // "httpx", "shttp" and "http:" show that the whole text must match, not a part.
    for (const char* scheme : {"", "ftp", "file", "httpx", "http:", "shttp", "ws"}) {
        EXPECT_FALSE(isWebScheme(QString(scheme))) << scheme;
    }
}

}  // namespace
}  // namespace pim
