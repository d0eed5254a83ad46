#pragma once

// The tab bridge's extension as a CRX3 package for the Chromium family, all but
// its signature: everything in it follows from the public half of the user's key
// and the extension's files, so Pim can tell whether a package it kept is the one
// it would make (its signature aside), and which id the key gives, without libcrypto.
#include <optional>
#include <string>
#include <string_view>

#include "bridge/pack/RsaKey.h"

namespace pim::crx {

// The extension id the key gives (32 letters a-p); none when the text holds no
// private key that publicKeyOfPem() takes.
std::optional<std::string> extensionId(const std::string& privateKeyPem);

// Standard base64 with padding, in one line.
std::string base64(std::string_view bytes);

struct Layout {
    std::string id;          // the extension id
    std::string version;     // the manifest's version
    RsaPublicKey key;        // the public half of the signing key
    std::string publicKey;   // the same as a SubjectPublicKeyInfo, as the package carries it
    std::string signedData;  // the header's signed part: the id's bytes
    std::string zip;         // the extension's files

    // What the signature covers.
    std::string signedPayload() const;
    // The package with `signature` (RSASSA-PKCS1-v1_5, SHA-256) in it.
    std::string withSignature(std::string_view signature) const;
    // Whether `crx` is this package byte for byte but for the signature's bytes,
    // with a signature as long as the key's modulus. The signature itself is not
    // checked: a package that is current in all else needs no new one.
    bool matchesExceptSignature(std::string_view crx) const;
};

// The package of the extension in `sourceFolder`: every regular file but notes
// (*.md), the manifest with the public key in it, so that an unpacked copy gets the
// same id; in a fixed order, so one key and one source give the same package every
// time. None, with `error` saying why, when the key or a file cannot be read.
std::optional<Layout> layout(const std::string& sourceFolder, const std::string& privateKeyPem,
                             std::string& error);

}  // namespace pim::crx
