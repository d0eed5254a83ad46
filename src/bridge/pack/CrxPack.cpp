#include "bridge/pack/CrxPack.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "bridge/pack/RsaKey.h"
#include "bridge/pack/Sha256.h"

namespace pim::crx {

namespace {

namespace fs = std::filesystem;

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

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return in.bad() ? std::nullopt : std::optional(text.str());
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

std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The id is the first 16 bytes of the key's hash, each nibble written as a letter a-p.
std::string idLetters(const std::string& crxId) {
    std::string id;
    for (unsigned char byte : crxId) {
        id += static_cast<char>('a' + (byte >> 4));
        id += static_cast<char>('a' + (byte & 0xF));
    }
    return id;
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

void le16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void le32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// Protocol buffer pieces: a varint and a length-delimited field.
void varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}
void bytesField(std::string& out, std::uint32_t field, const std::string& bytes) {
    varint(out, (std::uint64_t{field} << 3) | 2);
    varint(out, bytes.size());
    out += bytes;
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A zip archive of stored (uncompressed) entries.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string archive;
    std::string directory;
    for (const auto& [name, data] : files) {
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        const std::uint32_t crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        // Clang before 16 cannot capture a structured binding.
        const auto nameLength = static_cast<std::uint16_t>(name.size());
        auto common = [&](std::string& out) {
            le16(out, 10);    // version needed
            le16(out, 0);     // flags
            le16(out, 0);     // stored
            le16(out, 0);     // time
            le16(out, 0x21);  // date: 1980-01-01
            le32(out, crc);
            le32(out, size);
            le32(out, size);
            le16(out, nameLength);
            le16(out, 0);  // extra length
        };
        le32(archive, 0x04034b50);
        common(archive);
        archive += name;
        archive += data;

        le32(directory, 0x02014b50);
        le16(directory, 0x031E);  // made by: Unix
        common(directory);
        le16(directory, 0);  // comment length
        le16(directory, 0);  // disk
        le16(directory, 0);  // internal attributes
        le32(directory, 0100644u << 16);
        le32(directory, offset);
        directory += name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    le32(archive, 0x06054b50);
    le16(archive, 0);
    le16(archive, 0);
    le16(archive, static_cast<std::uint16_t>(files.size()));
    le16(archive, static_cast<std::uint16_t>(files.size()));
    le32(archive, static_cast<std::uint32_t>(directory.size()));
    le32(archive, directoryOffset);
    le16(archive, 0);
    return archive;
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

std::optional<std::string> extensionId(const std::string& privateKeyPem) {
    const std::optional<RsaPublicKey> key = publicKeyOfPem(privateKeyPem);
    if (!key) {
        return std::nullopt;
    }
    return idLetters(sha256(subjectPublicKeyInfo(*key)).substr(0, 16));
}

std::optional<Package> pack(const std::string& sourceFolder, const std::string& privateKeyPem,
                            std::string& error) {
    const Key key = readKey(privateKeyPem);
    const std::string publicKey = key ? publicKeyDer(key.get()) : std::string();
    if (publicKey.empty()) {
        error = "not a private key";
        return std::nullopt;
    }
    const fs::path source = sourceFolder;
    const std::optional<std::string> manifestText = readFile(source / "manifest.json");
    auto manifest = nlohmann::ordered_json::parse(manifestText.value_or(""), nullptr, false);
    if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string()) {
        error = "no extension manifest with a version in " + sourceFolder;
        return std::nullopt;
    }
    manifest["key"] = base64(publicKey);
    Package package;
    package.version = manifest["version"].get<std::string>();
    const std::string crxId = sha256(publicKey).substr(0, 16);
    package.id = idLetters(crxId);

    // The extension's files: everything but notes for its developers, in a fixed
    // order, so that one key and one source give the same package every time.
    std::vector<std::pair<std::string, std::string>> files{{"manifest.json", manifest.dump(2) + "\n"}};
    std::vector<fs::path> sources;
    std::error_code failure;
    for (fs::recursive_directory_iterator it(source, failure), end; !failure && it != end;
         it.increment(failure)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && it->path().extension() != ".md" &&
            it->path().filename() != "manifest.json") {
            sources.push_back(it->path());
        }
    }
    if (failure) {
        error = "cannot read " + sourceFolder;
        return std::nullopt;
    }
    std::sort(sources.begin(), sources.end());
    for (const fs::path& path : sources) {
        std::optional<std::string> data = readFile(path);
        if (!data) {
            error = "cannot read " + path.string();
            return std::nullopt;
        }
        files.emplace_back(path.lexically_relative(source).generic_string(), std::move(*data));
    }

    const std::string zip = storedZip(files);
    std::string signedData;
    bytesField(signedData, 1, crxId);
    std::string signedPayload = std::string("CRX3 SignedData", 15) + '\0';
    le32(signedPayload, static_cast<std::uint32_t>(signedData.size()));
    signedPayload += signedData;
    signedPayload += zip;
    const std::string signature = sign(key.get(), signedPayload);
    if (signature.empty()) {
        error = "cannot sign the package";
        return std::nullopt;
    }

    std::string proof;
    bytesField(proof, 1, publicKey);
    bytesField(proof, 2, signature);
    std::string header;
    bytesField(header, 2, proof);
    bytesField(header, 10000, signedData);

    package.crx = "Cr24";
    le32(package.crx, 3);
    le32(package.crx, static_cast<std::uint32_t>(header.size()));
    package.crx += header;
    package.crx += zip;
    return package;
}

}  // namespace pim::crx
