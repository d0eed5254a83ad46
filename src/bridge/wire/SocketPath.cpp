#include "bridge/wire/SocketPath.h"

#include <cstdlib>

namespace pim::bridge {

std::string socketFolder(std::string_view runtimeFolder) {
    return std::string(runtimeFolder) + "/pim";
}

std::string socketPath(std::string_view runtimeFolder) {
    return socketFolder(runtimeFolder) + "/bridge.sock";
}

std::string runtimeFolderFromEnvironment() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime == nullptr ? std::string() : std::string(runtime);
}

}  // namespace pim::bridge
