/*
 * Checks that the socket's place is built from a given runtime folder, and that this folder is
 * read from XDG_RUNTIME_DIR, with an empty string when the variable is unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bridge/wire/SocketPath.h"

TEST(SocketPathTest, SocketLivesInPimsFolderOfTheRuntimeFolder) {
    EXPECT_EQ(pim::bridge::socketFolder("/run/user/1000"), "/run/user/1000/pim");
    EXPECT_EQ(pim::bridge::socketPath("/run/user/1000"), "/run/user/1000/pim/bridge.sock");
}

TEST(SocketPathTest, RuntimeFolderComesFromTheEnvironment) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because the setenv and unsetenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string kept = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/tmp/pim-runtime", 1);
    EXPECT_EQ(pim::bridge::runtimeFolderFromEnvironment(), "/tmp/pim-runtime");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(pim::bridge::runtimeFolderFromEnvironment(), "");
    if (saved) {
        ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    }
}
