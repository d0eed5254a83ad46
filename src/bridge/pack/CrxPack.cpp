#include "bridge/pack/CrxPack.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace pim::crx {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

Key readKey(const std::string& pem) {
    Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::string publicKeyDer(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    if (length <= 0) {
        return {};
    }
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

// An RSA PKCS#1 v1.5 signature over SHA-256; empty when signing failed.
std::string sign(EVP_PKEY* key, const std::string& data) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t length = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1) {
        return {};
    }
    std::string signature(length, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
        return {};
    }
    signature.resize(length);
    return signature;
}

}  // namespace

std::string newPrivateKey() {
    const Key fresh(EVP_RSA_gen(2048));
    Bio out(BIO_new(BIO_s_mem()));
    if (!fresh || !out ||
        PEM_write_bio_PrivateKey(out.get(), fresh.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return {};
    }
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(out.get(), &bytes);
    return length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

std::optional<Package> pack(const std::string& sourceFolder, const std::string& privateKeyPem,
                            std::string& error) {
    std::optional<Layout> draft = layout(sourceFolder, privateKeyPem, error);
    if (!draft) {
        return std::nullopt;
    }
    // libcrypto must see the key Pim reads: the package names the key it signs with.
    const Key key = readKey(privateKeyPem);
    if (!key || publicKeyDer(key.get()) != draft->publicKey) {
        error = "not a private key";
        return std::nullopt;
    }
    const std::string signature = sign(key.get(), draft->signedPayload());
    if (signature.empty()) {
        error = "cannot sign the package";
        return std::nullopt;
    }
    return Package{draft->id, draft->version, draft->withSignature(signature)};
}

}  // namespace pim::crx
