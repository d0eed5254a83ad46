#pragma once

#include <sys/types.h>
#include <optional>

namespace pim {

// The process that owns the X11 window the window manager marks active
// (_NET_ACTIVE_WINDOW, then that window's _NET_WM_PID). None without an X
// display, with no active window, or when the window names no process, as
// Wayland-native windows do under XWayland.
std::optional<pid_t> x11ActiveWindowProcess();

}  // namespace pim
