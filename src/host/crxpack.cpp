// pim-crx-pack: packs the tab bridge extension at build time.
//   pim-crx-pack SOURCE_DIR KEY_PEM OUT_DIR
// Generates KEY_PEM (an RSA key, only in the build tree) when it does not exist,
// then writes into OUT_DIR:
//   extension/      the extension with the public key in its manifest, so an
//                   unpacked load gets the same id as the packed one
//   pim-bridge.crx  the CRX3 package signed with that key
//   extension-id    the extension id derived from the key
//   version         the extension's version
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Being noreturn, it lets callers go on after a check without an else branch. std::exit does not
// unwind their locals, so a .part file may stay behind after a failure.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "pim-crx-pack: %s\n", why.c_str());
    std::exit(1);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes to a neighbouring .part file and renames it over the target, so the final name does not
// show a half-written file. The inner scope closes the stream, flushing it, before the rename.
void writeFile(const fs::path& path, const std::string& bytes) {
    const fs::path partial = path.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            fail("cannot write " + path.string());
        }
    }
    fs::rename(partial, path);
}

// OpenSSL allocates these objects, so they have to go back through EVP_PKEY_free rather than
// delete.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// An existing key is reused, which keeps the extension id the same from run to run. A fresh key is
// also read back from disk, so both cases end in the same loading code. A file that does not parse
// stops the program instead of being replaced.
Key loadOrCreateKey(const fs::path& path) {
    if (!fs::exists(path)) {
        Key fresh(EVP_RSA_gen(2048));
        if (!fresh) {
            fail("cannot generate a key");
        }
        fs::create_directories(path.parent_path());
        const fs::path partial = path.string() + ".part";
        // The mode is fixed when fopen creates the file: 0666 without 077 leaves 0600, and the
        // rename keeps it. The old mask returns at once so that later output gets its usual
        // permissions.
        const mode_t old = ::umask(077);  // a private key: readable by its owner only
        FILE* out = std::fopen(partial.c_str(), "wb");
        ::umask(old);
        if (out == nullptr ||
            PEM_write_PrivateKey(out, fresh.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
            fail("cannot write " + path.string());
        }
        std::fclose(out);
        fs::rename(partial, path);
    }
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        fail("cannot read " + path.string());
    }
    Key key(PEM_read_PrivateKey(in, nullptr, nullptr, nullptr));
    std::fclose(in);
    if (!key) {
        fail("not a private key: " + path.string());
    }
    return key;
}

// Given a null pointer, i2d_PUBKEY allocates the buffer itself; the bytes are copied out and the
// buffer is then released with OPENSSL_free.
std::string publicKeyDer(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    if (length <= 0) {
        fail("cannot encode the public key");
    }
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

std::string sha256(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    // Returns 32 raw bytes, not hex. The explicit length matters because a digest may contain zero
    // bytes.
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

std::string base64(const std::string& bytes) {
    // Four characters per started group of three bytes, plus one for the terminator
    // EVP_EncodeBlock writes: 4 input bytes need 8 + 1 = 9. The resize below drops the terminator.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The id is the first 16 bytes of the key's hash, each nibble written as a letter a-p.
std::string extensionId(const std::string& crxId) {
    std::string id;
    // The unsigned loop variable keeps the shift within 0 to 15 for bytes of 0x80 and above. A
    // byte of 0x3F becomes "dp".
    for (unsigned char byte : crxId) {
        id += static_cast<char>('a' + (byte >> 4));
        id += static_cast<char>('a' + (byte & 0xF));
    }
    return id;
}

// Signs twice over the same data: the first EVP_DigestSign call, with no buffer, only asks for the
// largest size, and the second writes the signature and sets its actual length.
std::string sign(EVP_PKEY* key, const std::string& data) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t length = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1) {
        fail("cannot sign");
    }
    std::string signature(length, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
        fail("cannot sign");
    }
    signature.resize(length);
    return signature;
}

void le16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
// Least significant byte first whatever the machine's own order: 3 becomes 03 00 00 00.
void le32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// Protocol buffer pieces: a varint and a length-delimited field.
void varint(std::string& out, std::uint64_t v) {
    // Seven bits go out at a time, lowest first, with the top bit set while more follow: 300
    // becomes AC 02. Zero still writes one byte.
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}
void bytesField(std::string& out, std::uint32_t field, const std::string& bytes) {
    // The tag is the field number shifted by three plus wire type 2: field 1 gives 0A, while field
    // 10000 gives 80002 and takes three bytes, 82 F1 04.
    varint(out, (std::uint64_t{field} << 3) | 2);
    varint(out, bytes.size());
    out += bytes;
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives a mask of all ones when the low bit is set and zero otherwise,
            // so the polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A zip archive of stored (uncompressed) entries.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& files) {
    // Entries go into archive while their directory records collect in a second string, to be
    // appended after the last entry. Names must fit 16-bit lengths, and sizes and offsets 32 bits.
    std::string archive;
    std::string directory;
    for (const auto& [name, data] : files) {
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        const std::uint32_t crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        // Local header and directory record share this run of fields, so their checksum and sizes
        // cannot differ. The size appears twice because stored data has equal compressed and
        // uncompressed lengths. The fixed time and date keep the archive independent of when it
        // was built.
        auto common = [&](std::string& out) {
            le16(out, 10);    // version needed
            le16(out, 0);     // flags
            le16(out, 0);     // stored
            le16(out, 0);     // time
            le16(out, 0x21);  // date: 1980-01-01
            le32(out, crc);
            le32(out, size);
            le32(out, size);
            le16(out, static_cast<std::uint16_t>(name.size()));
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
        // The upper half holds the Unix mode, a regular file with rw-r--r--, which readers take
        // from here because the record says it was made by Unix.
        le32(directory, 0100644u << 16);
        le32(directory, offset);
        directory += name;
    }
    // Taken before the directory is appended, since the end record needs the place where it
    // starts.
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

int main(int argc, char** argv) {
    if (argc != 4) {
        fail("usage: pim-crx-pack SOURCE_DIR KEY_PEM OUT_DIR");
    }
    const fs::path source = argv[1];
    const fs::path out = argv[3];
    Key key = loadOrCreateKey(argv[2]);
    const std::string publicKey = publicKeyDer(key.get());
    const std::string crxId = sha256(publicKey).substr(0, 16);
    const std::string id = extensionId(crxId);

    // The ordered variant keeps the manifest's own key order when it is written out again.
    auto manifest = nlohmann::ordered_json::parse(readFile(source / "manifest.json"));
    manifest["key"] = base64(publicKey);
    const std::string version = manifest.value("version", "");

    // The extension's files: everything but notes for its developers.
    std::vector<std::pair<std::string, std::string>> files{{"manifest.json", manifest.dump(2) + "\n"}};
    std::vector<fs::path> sources;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md" &&
            entry.path().filename() != "manifest.json") {
            sources.push_back(entry.path());
        }
    }
    // Directory iteration has no set order; sorting gives the archive the same entry order on each
    // run, after the manifest.
    std::sort(sources.begin(), sources.end());
    for (const auto& path : sources) {
        files.emplace_back(fs::relative(path, source).generic_string(), readFile(path));
    }

    const fs::path unpacked = out / "extension";
    // Clears the old copy first, or files since deleted from the source would linger in the
    // unpacked extension.
    fs::remove_all(unpacked);
    for (const auto& [name, data] : files) {
        fs::create_directories((unpacked / name).parent_path());
        writeFile(unpacked / name, data);
    }

    const std::string zip = storedZip(files);
    std::string signedData;
    bytesField(signedData, 1, crxId);
    // The literal has 15 characters, and the added zero byte completes the 16-byte prefix. The
    // signature covers this prefix, the length of signedData, signedData itself and the zip.
    std::string signedPayload = std::string("CRX3 SignedData", 15) + '\0';
    le32(signedPayload, static_cast<std::uint32_t>(signedData.size()));
    signedPayload += signedData;
    signedPayload += zip;

    std::string proof;
    bytesField(proof, 1, publicKey);
    bytesField(proof, 2, sign(key.get(), signedPayload));
    std::string header;
    bytesField(header, 2, proof);
    // These must be the very bytes that went into signedPayload, or the signature would not
    // verify.
    bytesField(header, 10000, signedData);

    std::string crx = "Cr24";
    le32(crx, 3);
    le32(crx, static_cast<std::uint32_t>(header.size()));
    crx += header;
    crx += zip;

    writeFile(out / "pim-bridge.crx", crx);
    writeFile(out / "extension-id", id + "\n");
    writeFile(out / "version", version + "\n");
    return 0;
}
