// The user's key file, read from disk where anyone with the user's account may have
// changed it: as PEM text (first byte 0), or the DER inside it (1: PKCS#8, 2: PKCS#1).
// A key that reads gives an id and a public key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/pack/CrxLayout.h"
#include "bridge/pack/RsaKey.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::optional<pim::crx::RsaPublicKey> key;
    switch (data[0] % 3) {
        case 0:
            key = pim::crx::publicKeyOfPem(input);
            // The id comes from the same reading.
            if (pim::crx::extensionId(std::string(input)).has_value() != key.has_value()) {
                std::abort();
            }
            break;
        case 1:
            key = pim::crx::publicKeyOfPrivateKeyInfo(input);
            break;
        default:
            key = pim::crx::publicKeyOfRsaPrivateKey(input);
            break;
    }
    if (!key) {
        return 0;
    }
    if (key->modulus.empty() || key->modulus[0] == '\0' || key->exponent.empty() ||
        pim::crx::subjectPublicKeyInfo(*key).size() <= key->modulus.size()) {
        std::abort();
    }
    return 0;
}
