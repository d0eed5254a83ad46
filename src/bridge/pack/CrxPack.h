#pragma once

// Packs the tab bridge's extension for the Chromium family: a CRX3 package
// signed with the user's own key, so that the extension keeps one id across
// builds and installs. The only code of Pim that uses libcrypto.
#include <optional>
#include <string>

namespace pim::crx {

// A fresh RSA private key in PEM form; empty when none could be made.
std::string newPrivateKey();

// The extension id the key gives (32 letters a-p), without libcrypto; none when the
// text holds no private key that publicKeyOfPem() takes.
std::optional<std::string> extensionId(const std::string& privateKeyPem);

struct Package {
    std::string id;       // the extension id
    std::string version;  // the manifest's version
    std::string crx;      // the signed package
};

// Packs the extension in `sourceFolder`: every regular file but notes (*.md), the
// manifest with the public key in it, so that an unpacked copy gets the same id.
// None, with `error` saying why, when the key or a file cannot be read.
std::optional<Package> pack(const std::string& sourceFolder, const std::string& privateKeyPem,
                            std::string& error);

}  // namespace pim::crx
