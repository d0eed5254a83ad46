#pragma once

// The user's RSA key as Pim reads it without libcrypto: the public half of the
// private key file, in the form Chromium takes the extension id from. The key
// file comes from disk, so the readers take only the forms the packer writes and
// refuse anything else.
#include <optional>
#include <string>
#include <string_view>

namespace pim::crx {

// An RSA public key; both numbers big-endian, without leading zero bytes.
struct RsaPublicKey {
    std::string modulus;
    std::string exponent;
    bool operator==(const RsaPublicKey&) const = default;
};

// The public half of an RSA private key in PEM form. Taken: one unencrypted block,
// "PRIVATE KEY" (PKCS#8, as the packer writes it) or "RSA PRIVATE KEY" (PKCS#1),
// with nothing but white space around it, base64 lines without headers, and DER
// inside: a two-prime key whose modulus is odd and 1024 to 16384 bits long and
// whose public exponent is odd, above 1 and at most 64 bits. None for anything else.
std::optional<RsaPublicKey> publicKeyOfPem(std::string_view pem);
// The same for the DER forms: a PKCS#8 PrivateKeyInfo, a PKCS#1 RSAPrivateKey.
std::optional<RsaPublicKey> publicKeyOfPrivateKeyInfo(std::string_view der);
std::optional<RsaPublicKey> publicKeyOfRsaPrivateKey(std::string_view der);

// The key as a DER SubjectPublicKeyInfo (rsaEncryption), as libcrypto writes it.
std::string subjectPublicKeyInfo(const RsaPublicKey& key);

}  // namespace pim::crx
