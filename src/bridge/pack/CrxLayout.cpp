/*
 * Builds the bytes of a CRX3 package around a gap for the signature. layout() derives the id from
 * the public key, puts that key into the manifest, zips the sorted files and wraps the id as
 * signed data. The Layout then gives the bytes to sign, and both assembling and comparing a
 * package cut it with around(), so the two agree on each byte outside the gap. Integers and
 * protocol buffer fields are written by hand, byte by byte.
 */
#include "bridge/pack/CrxLayout.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

namespace pim::crx {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets failbit on `text`, not on `in`, so it comes back as an empty string and
    // not as none.
    return in.bad() ? std::nullopt : std::optional(text.str());
}

QByteArrayView viewOf(std::string_view bytes) {
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string sha256(std::string_view bytes) {
    return QCryptographicHash::hash(viewOf(bytes), QCryptographicHash::Sha256).toStdString();
}

// The id is the first 16 bytes of the key's hash, each nibble written as a letter a-p.
std::string idLetters(const std::string& crxId) {
    std::string id;
    // The unsigned type keeps bytes from 0x80 up from shifting as negative numbers. Byte 0x3F
    // gives "dp": 3 is d, 15 is p.
    for (unsigned char byte : crxId) {
        id += static_cast<char>('a' + (byte >> 4));
        id += static_cast<char>('a' + (byte & 0xF));
    }
    return id;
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
    // Seven bits go out at a time, lowest first, with the high bit set while more follow: 300
    // becomes AC 02.
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}
void fieldHead(std::string& out, std::uint32_t field, std::size_t length) {
    // The low three bits hold wire type 2, length-delimited. Only tag and length are written, so a
    // caller can leave the content out, as around() does for the signature.
    varint(out, (std::uint64_t{field} << 3) | 2);
    varint(out, length);
}
void bytesField(std::string& out, std::uint32_t field, const std::string& bytes) {
    fieldHead(out, field, bytes.size());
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
    std::string archive;
    std::string directory;
    for (const auto& [name, data] : files) {
        // Taken before the local header is written, since the directory entry must point at that
        // header's first byte.
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        const std::uint32_t crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        // Clang before 16 cannot capture a structured binding.
        const auto nameLength = static_cast<std::uint16_t>(name.size());
        // The local header and the directory entry share this run of fields in the same order. The
        // fixed time and date keep the archive the same from one run to the next.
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
        // The upper half holds the Unix mode, a regular file with rw-r--r--, whatever the source
        // file's own permissions are.
        le32(directory, 0100644u << 16);
        le32(directory, offset);
        directory += name;
    }
    // Must be read before the directory is appended, as the end record gives where the directory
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

// The package cut where a signature of `length` bytes goes.
std::pair<std::string, std::string> around(const Layout& layout, std::size_t length) {
    std::string proofHead;
    bytesField(proofHead, 1, layout.publicKey);
    fieldHead(proofHead, 2, length);
    std::string headerHead;
    // Counts the signature although it is not there yet. The lengths are varints, so a signature
    // of another length can change the bytes before the gap too, and `length` must be the real
    // one.
    fieldHead(headerHead, 2, proofHead.size() + length);
    headerHead += proofHead;
    std::string headerTail;
    bytesField(headerTail, 10000, layout.signedData);

    std::string before = "Cr24";
    le32(before, 3);
    le32(before, static_cast<std::uint32_t>(headerHead.size() + length + headerTail.size()));
    before += headerHead;
    return {std::move(before), headerTail + layout.zip};
}

}  // namespace

std::string base64(std::string_view bytes) {
    return viewOf(bytes).toByteArray().toBase64().toStdString();
}

std::optional<std::string> extensionId(const std::string& privateKeyPem) {
    const std::optional<RsaPublicKey> key = publicKeyOfPem(privateKeyPem);
    if (!key) {
        return std::nullopt;
    }
    return idLetters(sha256(subjectPublicKeyInfo(*key)).substr(0, 16));
}

std::string Layout::signedPayload() const {
    // The explicit 15 covers the text alone; the zero byte that ends this prefix is added
    // separately.
    std::string payload = std::string("CRX3 SignedData", 15) + '\0';
    le32(payload, static_cast<std::uint32_t>(signedData.size()));
    payload += signedData;
    payload += zip;
    return payload;
}

std::string Layout::withSignature(std::string_view signature) const {
    const auto [before, after] = around(*this, signature.size());
    std::string crx = before;
    crx += signature;
    crx += after;
    return crx;
}

bool Layout::matchesExceptSignature(std::string_view crx) const {
    // An RSA signature is as long as the modulus.
    const std::size_t length = key.modulus.size();
    const auto [before, after] = around(*this, length);
    // The size test leaves exactly `length` bytes between the two parts, so they cannot overlap in
    // a shorter package.
    return crx.size() == before.size() + length + after.size() && crx.starts_with(before) &&
           crx.ends_with(after);
}

std::optional<Layout> layout(const std::string& sourceFolder, const std::string& privateKeyPem,
                             std::string& error) {
    const std::optional<RsaPublicKey> key = publicKeyOfPem(privateKeyPem);
    if (!key) {
        error = "not a private key";
        return std::nullopt;
    }
    Layout layout;
    layout.key = *key;
    layout.publicKey = subjectPublicKeyInfo(*key);
    const fs::path source = sourceFolder;
    const std::optional<std::string> manifestText = readFile(source / "manifest.json");
    // With exceptions off, a missing or malformed manifest parses to a discarded value, which
    // fails is_object() below. The ordered type keeps the manifest's keys in their written order.
    auto manifest = nlohmann::ordered_json::parse(manifestText.value_or(""), nullptr, false);
    if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string()) {
        error = "no extension manifest with a version in " + sourceFolder;
        return std::nullopt;
    }
    manifest["key"] = base64(layout.publicKey);
    layout.version = manifest["version"].get<std::string>();
    // The raw 16 bytes are kept because the signed data carries them, while `id` holds the same
    // bytes as 32 letters.
    const std::string crxId = sha256(layout.publicKey).substr(0, 16);
    layout.id = idLetters(crxId);

    std::vector<std::pair<std::string, std::string>> files{{"manifest.json", manifest.dump(2) + "\n"}};
    std::vector<fs::path> sources;
    std::error_code failure;
    // A failed step sets `failure` and ends the loop, so the check after it tells a broken walk
    // from a finished one.
    for (fs::recursive_directory_iterator it(source, failure), end; !failure && it != end;
         it.increment(failure)) {
        // A separate code, so an entry whose type cannot be read is passed over without ending the
        // walk.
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
    // Directory iteration has no promised order; sorting makes the zip depend on names and
    // contents alone.
    std::sort(sources.begin(), sources.end());
    for (const fs::path& path : sources) {
        std::optional<std::string> data = readFile(path);
        if (!data) {
            error = "cannot read " + path.string();
            return std::nullopt;
        }
        // Names are relative to the source folder with forward slashes, as zip entries need.
        files.emplace_back(path.lexically_relative(source).generic_string(), std::move(*data));
    }
    layout.zip = storedZip(files);
    // The result is 18 bytes: tag 0A, length 10 in hex, then the 16 id bytes.
    bytesField(layout.signedData, 1, crxId);
    return layout;
}

}  // namespace pim::crx
