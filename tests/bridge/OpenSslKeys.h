/*
 * Makes RSA keys with libcrypto, writes and reads them as PEM, and derives from them the public
 * key, the id, signatures and single numbers. Failures come back as a null key or an empty string,
 * so a test has to check a key before it passes it on. Apart from the PEM text and the id, the
 * strings hold raw bytes and may contain zeros. opensslId chains readPem, publicKeyDer and
 * opensslSha256.
 */
#pragma once

// libcrypto's side of the key and package tests: fresh keys in the forms it
// writes, and the id and signatures as it makes them, to hold Pim's own readers
// against.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <memory>
#include <string>

namespace pim::test {

// libcrypto's keys are reference counted and must be released by its own function, not by delete.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using OpenSslKey = std::unique_ptr<EVP_PKEY, KeyFree>;

// Null when libcrypto refuses a step, for instance a key size or exponent it does not accept.
inline OpenSslKey rsaKey(int bits, unsigned long exponent = RSA_F4) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> e(BN_new(), BN_free);
    EVP_PKEY* key = nullptr;
    // The order is fixed: the context must be initialised before it takes settings, and has to
    // have them before it generates. The set1 call copies the exponent, so `e` still frees its
    // own.
    if (!ctx || !e || BN_set_word(e.get(), exponent) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1 ||
        EVP_PKEY_generate(ctx.get(), &key) != 1) {
        return nullptr;
    }
    return OpenSslKey(key);
}

inline OpenSslKey readPem(const std::string& pem) {
    // The BIO reads the string's memory in place, so `pem` has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                 BIO_free);
    // With no callback or password given, libcrypto asks for an encrypted key's password on the
    // terminal, so this suits unencrypted keys.
    return OpenSslKey(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
}

// The key as PEM: PKCS#8 as the packer writes it, or PKCS#1 ("traditional"),
// optionally encrypted.
enum class PemForm { pkcs8, pkcs1, encryptedPkcs8, encryptedPkcs1 };
inline std::string pemOf(EVP_PKEY* key, PemForm form) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    // Not const because the writers take a mutable pointer; the 8 passed with it is its length
    // without the closing zero.
    static char password[] = "password";
    int written = 0;
    switch (form) {
        case PemForm::pkcs8:
            written = PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
            break;
        case PemForm::pkcs1:
            written =
                PEM_write_bio_PrivateKey_traditional(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
            break;
        case PemForm::encryptedPkcs8:
            // Here the encryption is part of the PKCS#8 structure itself, while the traditional
            // form below announces it in header lines inside the PEM block. A reader has to
            // recognise each.
            written = PEM_write_bio_PKCS8PrivateKey(out.get(), key, EVP_aes_128_cbc(), password, 8, nullptr,
                                                    nullptr);
            break;
        case PemForm::encryptedPkcs1:
            written = PEM_write_bio_PrivateKey_traditional(out.get(), key, EVP_aes_128_cbc(),
                                                           reinterpret_cast<unsigned char*>(password), 8,
                                                           nullptr, nullptr);
            break;
    }
    char* bytes = nullptr;
    // `bytes` points into the BIO's own buffer, so the text is copied into a string before `out`
    // is freed.
    const long length = BIO_get_mem_data(out.get(), &bytes);
    return written == 1 && length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

inline std::string publicKeyDer(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_PUBKEY allocates the buffer, which then has to be released with
    // OPENSSL_free.
    const int length = i2d_PUBKEY(key, &der);
    std::string bytes = length > 0
                            ? std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(length))
                            : std::string();
    OPENSSL_free(der);
    return bytes;
}

inline std::string opensslSha256(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

// The id as Pim took it from libcrypto: its SubjectPublicKeyInfo's hash, the first
// 16 bytes, each nibble a letter a-p. Empty when libcrypto reads no key.
inline std::string opensslId(const std::string& pem) {
    const OpenSslKey key = readPem(pem);
    const std::string publicKey = key ? publicKeyDer(key.get()) : std::string();
    if (publicKey.empty()) {
        return {};
    }
    std::string id;
    // Reading the bytes as unsigned keeps the shift within 0 to 15. 0xC5 gives 12 and 5, so "mf";
    // 16 bytes make 32 letters.
    for (unsigned char byte : opensslSha256(publicKey).substr(0, 16)) {
        id += static_cast<char>('a' + (byte >> 4));
        id += static_cast<char>('a' + (byte & 0xF));
    }
    return id;
}

inline std::string opensslSign(EVP_PKEY* key, const std::string& data) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // The first EVP_DigestSign has no output buffer and only asks how much room a signature may
    // need.
    if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, bytes, data.size()) != 1) {
        return {};
    }
    std::string signature(length, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes,
                       data.size()) != 1) {
        return {};
    }
    // The second call sets `length` to the bytes really written, which may be fewer than the room
    // asked for.
    signature.resize(length);
    return signature;
}

// One of the key's numbers ("n", "e", "d", "rsa-factor1", ...), big-endian.
inline std::string keyNumber(EVP_PKEY* key, const char* name) {
    // Starting from null makes libcrypto allocate the number, which is freed below.
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1) {
        return {};
    }
    // No leading zeros and no sign byte: the exponent 65537 comes out as the three bytes 01 00 01,
    // and zero as an empty string.
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(number);
    return bytes;
}

}  // namespace pim::test
