#pragma once

#include <string>
#include <string_view>

// Where Pim listens for pim-browser-host: a socket in Pim's private folder inside
// the user's runtime folder. Shared by both ends, so it needs nothing but the
// standard library.
namespace pim::bridge {

// Pim's folder in `runtimeFolder` (the user's $XDG_RUNTIME_DIR): "<runtimeFolder>/pim".
std::string socketFolder(std::string_view runtimeFolder);
// The bridge's socket in `runtimeFolder`: "<runtimeFolder>/pim/bridge.sock".
std::string socketPath(std::string_view runtimeFolder);

// $XDG_RUNTIME_DIR; empty when it is unset or empty.
std::string runtimeFolderFromEnvironment();

}  // namespace pim::bridge
