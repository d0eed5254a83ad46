// pim-pack-extension: makes the user's key and signs the tab bridge's extension with
// it, so that libcrypto stays out of Pim's own process. Pim runs it, never through a
// shell, for the rare key or package it needs; it writes no file itself.
//   pim-pack-extension new-key       prints a fresh private key (PEM)
//   pim-pack-extension pack FOLDER   reads the private key (PEM) on stdin and prints one
//                                    JSON object: {"id", "version", "crx" (base64)}
// Exit status 0 when it printed that; otherwise 1 (2 for a wrong call) with one line
// on stderr, which never holds the key.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/pack/CrxPack.h"

namespace {

// Far more than any RSA key in PEM form.
constexpr std::size_t kLargestKey = 1024 * 1024;

int fail(const std::string& why) {
    std::fprintf(stderr, "pim-pack-extension: %s\n", why.c_str());
    return 1;
}

std::optional<std::string> readInput() {
    std::string text;
    char piece[8192];
    std::size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, stdin)) > 0) {
        text.append(piece, n);
        if (text.size() > kLargestKey) {
            return std::nullopt;
        }
    }
    return std::ferror(stdin) ? std::nullopt : std::optional(text);
}

bool print(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "new-key" && argc == 2) {
        const std::string key = pim::crx::newPrivateKey();
        if (key.empty()) {
            return fail("cannot make a key");
        }
        return print(key) ? 0 : fail("cannot write the key");
    }
    if (command == "pack" && argc == 3) {
        const std::optional<std::string> key = readInput();
        if (!key) {
            return fail("cannot read a key on stdin");
        }
        std::string error;
        const std::optional<pim::crx::Package> package = pim::crx::pack(argv[2], *key, error);
        if (!package) {
            return fail(error);
        }
        const nlohmann::json out{
            {"id", package->id}, {"version", package->version}, {"crx", pim::crx::base64(package->crx)}};
        return print(out.dump() + "\n") ? 0 : fail("cannot write the package");
    }
    std::fprintf(stderr, "usage: pim-pack-extension new-key | pack EXTENSION_FOLDER < KEY\n");
    return 2;
}
