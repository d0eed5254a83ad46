#include "bridge/pack/RsaKey.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace pim::crx {

namespace {

using namespace std::string_view_literals;

constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kBitString = 0x03;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kSequence = 0x30;
// AlgorithmIdentifier's contents for rsaEncryption (1.2.840.113549.1.1.1) with NULL parameters.
constexpr std::string_view kRsaEncryption = "\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01\x05\x00"sv;
constexpr std::string_view kVersionZero = "\x00"sv;

constexpr std::size_t kFewestModulusBits = 1024;
constexpr std::size_t kMostModulusBits = 16384;
constexpr std::size_t kLongestExponent = 8;

unsigned char byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// DER elements one after another, each read only when its tag is the one expected
// and its length, in the shortest form, fits in what is left.
class DerReader {
  public:
    explicit DerReader(std::string_view bytes) : rest_(bytes) {}

    std::optional<std::string_view> next(unsigned char tag) {
        if (rest_.size() < 2 || byteAt(rest_, 0) != tag) {
            return std::nullopt;
        }
        std::size_t length = byteAt(rest_, 1);
        std::size_t header = 2;
        if (length >= 0x80) {
            // 0x80 alone is BER's indefinite length; more than four bytes of length fit no key.
            const std::size_t count = length - 0x80;
            if (count == 0 || count > 4 || rest_.size() - header < count || byteAt(rest_, 2) == 0) {
                return std::nullopt;
            }
            length = 0;
            for (std::size_t i = 0; i < count; ++i) {
                length = length << 8 | byteAt(rest_, header + i);
            }
            header += count;
            if (length < 0x80) {
                return std::nullopt;
            }
        }
        if (length > rest_.size() - header) {
            return std::nullopt;
        }
        const std::string_view contents = rest_.substr(header, length);
        rest_.remove_prefix(header + length);
        return contents;
    }

    bool atEnd() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

// A positive INTEGER in its shortest form, without the zero byte that keeps it positive.
std::optional<std::string_view> positive(std::optional<std::string_view> contents) {
    if (!contents || contents->empty() || (byteAt(*contents, 0) & 0x80) != 0) {
        return std::nullopt;
    }
    std::string_view magnitude = *contents;
    if (byteAt(magnitude, 0) == 0) {
        if (magnitude.size() == 1 || (byteAt(magnitude, 1) & 0x80) == 0) {
            return std::nullopt;
        }
        magnitude.remove_prefix(1);
    }
    return magnitude;
}

bool plausible(const RsaPublicKey& key) {
    const std::size_t bits = (key.modulus.size() - 1) * 8 + std::bit_width(byteAt(key.modulus, 0));
    return bits >= kFewestModulusBits && bits <= kMostModulusBits && (key.modulus.back() & 1) != 0 &&
           key.exponent.size() <= kLongestExponent && (key.exponent.back() & 1) != 0 &&
           key.exponent != "\x01";
}

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    return c == '/' ? 63 : -1;
}

// Standard base64 with its padding, every unused bit zero.
std::optional<std::string> fromBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        std::uint32_t value = 0;
        int padding = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = text[at + i];
            int digit = 0;
            if (c == '=') {
                if (at + 4 != text.size() || i < 2) {
                    return std::nullopt;
                }
                ++padding;
            } else if (padding > 0 || (digit = sextet(c)) < 0) {
                return std::nullopt;
            }
            value = value << 6 | static_cast<std::uint32_t>(digit);
        }
        if ((padding == 1 && (value & 0xFF) != 0) || (padding == 2 && (value & 0xFFFF) != 0)) {
            return std::nullopt;
        }
        bytes += static_cast<char>(value >> 16);
        if (padding < 2) {
            bytes += static_cast<char>(value >> 8 & 0xFF);
        }
        if (padding < 1) {
            bytes += static_cast<char>(value & 0xFF);
        }
    }
    return bytes;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string derElement(unsigned char tag, std::string_view contents) {
    std::string element(1, static_cast<char>(tag));
    if (contents.size() < 0x80) {
        element += static_cast<char>(contents.size());
    } else {
        std::string length;
        for (std::size_t n = contents.size(); n > 0; n >>= 8) {
            length.insert(length.begin(), static_cast<char>(n & 0xFF));
        }
        element += static_cast<char>(0x80 | length.size());
        element += length;
    }
    element += contents;
    return element;
}

std::string derInteger(std::string_view magnitude) {
    std::string contents;
    if ((byteAt(magnitude, 0) & 0x80) != 0) {
        contents += '\0';
    }
    contents += magnitude;
    return derElement(kInteger, contents);
}

}  // namespace

std::optional<RsaPublicKey> publicKeyOfRsaPrivateKey(std::string_view der) {
    DerReader outer(der);
    const std::optional<std::string_view> body = outer.next(kSequence);
    if (!body || !outer.atEnd()) {
        return std::nullopt;
    }
    DerReader fields(*body);
    // Version 0: two primes, no others.
    if (fields.next(kInteger) != kVersionZero) {
        return std::nullopt;
    }
    const std::optional<std::string_view> modulus = positive(fields.next(kInteger));
    const std::optional<std::string_view> exponent = positive(fields.next(kInteger));
    if (!modulus || !exponent) {
        return std::nullopt;
    }
    // The private exponent, both primes, their exponents and the coefficient.
    for (int i = 0; i < 6; ++i) {
        if (!positive(fields.next(kInteger))) {
            return std::nullopt;
        }
    }
    if (!fields.atEnd()) {
        return std::nullopt;
    }
    RsaPublicKey key{std::string(*modulus), std::string(*exponent)};
    return plausible(key) ? std::optional(std::move(key)) : std::nullopt;
}

std::optional<RsaPublicKey> publicKeyOfPrivateKeyInfo(std::string_view der) {
    DerReader outer(der);
    const std::optional<std::string_view> body = outer.next(kSequence);
    if (!body || !outer.atEnd()) {
        return std::nullopt;
    }
    DerReader fields(*body);
    if (fields.next(kInteger) != kVersionZero || fields.next(kSequence) != kRsaEncryption) {
        return std::nullopt;
    }
    const std::optional<std::string_view> privateKey = fields.next(kOctetString);
    if (!privateKey || !fields.atEnd()) {
        return std::nullopt;
    }
    return publicKeyOfRsaPrivateKey(*privateKey);
}

std::optional<RsaPublicKey> publicKeyOfPem(std::string_view pem) {
    while (!pem.empty() && isSpace(pem.front())) {
        pem.remove_prefix(1);
    }
    while (!pem.empty() && isSpace(pem.back())) {
        pem.remove_suffix(1);
    }
    std::vector<std::string_view> lines;
    while (!pem.empty()) {
        const std::size_t end = pem.find('\n');
        std::string_view line = pem.substr(0, end);
        pem.remove_prefix(end == std::string_view::npos ? pem.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
    }
    if (lines.size() < 3) {
        return std::nullopt;
    }
    struct Form {
        std::string_view begin;
        std::string_view end;
        std::optional<RsaPublicKey> (*read)(std::string_view);
    };
    static constexpr Form kForms[] = {
        {"-----BEGIN PRIVATE KEY-----", "-----END PRIVATE KEY-----", &publicKeyOfPrivateKeyInfo},
        {"-----BEGIN RSA PRIVATE KEY-----", "-----END RSA PRIVATE KEY-----", &publicKeyOfRsaPrivateKey},
    };
    for (const Form& form : kForms) {
        if (lines.front() != form.begin || lines.back() != form.end) {
            continue;
        }
        std::string text;
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            if (lines[i].empty()) {
                return std::nullopt;
            }
            text += lines[i];
        }
        const std::optional<std::string> der = fromBase64(text);
        return der ? form.read(*der) : std::nullopt;
    }
    return std::nullopt;
}

std::string subjectPublicKeyInfo(const RsaPublicKey& key) {
    const std::string rsaKey = derElement(kSequence, derInteger(key.modulus) + derInteger(key.exponent));
    return derElement(kSequence, derElement(kSequence, kRsaEncryption) +
                                     derElement(kBitString, std::string(1, '\0') + rsaKey));
}

}  // namespace pim::crx
