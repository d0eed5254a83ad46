#pragma once

// Makes the user's key and signs the tab bridge's extension with it for the
// Chromium family, so that the extension keeps one id across builds and
// installs. The only code that uses libcrypto, linked by pim-pack-extension
// alone: Pim runs that program for the rare key or package it needs.
#include <optional>
#include <string>

#include "bridge/pack/CrxLayout.h"

namespace pim::crx {

// A fresh RSA private key in PEM form (PKCS#8); empty when none could be made.
std::string newPrivateKey();

struct Package {
    std::string id;       // the extension id
    std::string version;  // the manifest's version
    std::string crx;      // the signed package
};

// The layout() of the extension in `sourceFolder`, signed with the key. None, with
// `error` saying why, when the key or a file cannot be read or signing fails.
std::optional<Package> pack(const std::string& sourceFolder, const std::string& privateKeyPem,
                            std::string& error);

}  // namespace pim::crx
