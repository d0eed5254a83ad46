/*
 * Runs a table of session descriptions through the platform choice and compares each answer, where
 * no value means that nothing is preferred.
 */
#include <gtest/gtest.h>

#include "platform/ui/WindowingPlatform.h"

namespace pim {
namespace {

TEST(SessionPlatform, XWaylandIsChosenOnlyInAWaylandSessionWithoutTheUsersOwnChoice) {
    struct Case {
        const char* name;
        SessionFacts session;
        std::optional<QString> platform;
    };
    const QStringList plain = {"pim"};
    // Each session lists its type, Wayland display, X display, platform from the environment, and
    // arguments. "xcb" needs both displays and no platform named by the user. The first argument
    // is the program name, so "-platform" in that place does not count as a choice.
    const Case cases[] = {
        {"wayland with XWayland", {"wayland", "wayland-0", ":0", "", plain}, "xcb"},
        {"wayland display only", {"", "wayland-0", ":1", "", plain}, "xcb"},
        {"no X server beside it", {"wayland", "wayland-0", "", "", plain}, std::nullopt},
        {"X11 session", {"x11", "", ":0", "", plain}, std::nullopt},
        {"platform in the environment", {"wayland", "wayland-0", ":0", "wayland", plain}, std::nullopt},
        {"platform argument",
         {"wayland", "wayland-0", ":0", "", {"pim", "-platform", "wayland"}},
         std::nullopt},
        {"double-dash argument",
         {"wayland", "wayland-0", ":0", "", {"pim", "--platform=wayland"}},
         std::nullopt},
        {"program name is no argument", {"wayland", "wayland-0", ":0", "", {"-platform"}}, "xcb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preferredPlatform(c.session), c.platform) << c.name;
    }
}

}  // namespace
}  // namespace pim
