#include "bridge/pack/RsaKey.h"

#include <bit>
#include <cstdint>
#include <vector>

#include "bridge/pack/Sha256.h"

namespace pim::crx {

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kBitString = 0x03;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kSequence = 0x30;
// AlgorithmIdentifier's contents for rsaEncryption (1.2.840.113549.1.1.1) with NULL parameters.
constexpr std::string_view kRsaEncryption = "\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01\x05\x00"sv;
// DigestInfo for SHA-256 up to the digest itself.
constexpr std::string_view kSha256Info =
    "\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20"sv;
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

// Numbers below the modulus in 32-bit limbs, least significant first, multiplied in
// Montgomery's form; the modulus is odd.
class Montgomery {
  public:
    using Number = std::vector<std::uint32_t>;

    explicit Montgomery(std::string_view modulus) : n_(number(modulus)) {
        // -n^-1 mod 2^32 by Newton's steps: each doubles the bits that are right.
        std::uint32_t inverse = n_[0];
        for (int i = 0; i < 5; ++i) {
            inverse *= 2 - n_[0] * inverse;
        }
        n0_ = 0u - inverse;
    }

    // The big-endian `bytes` as a number of the modulus' size; none when not below it.
    std::optional<Number> below(std::string_view bytes) const {
        Number value = number(bytes);
        if (value.size() > n_.size()) {
            return std::nullopt;
        }
        value.resize(n_.size(), 0);
        return lessThanModulus(value) ? std::optional(value) : std::nullopt;
    }

    std::string bytes(const Number& value, std::size_t count) const {
        std::string out(count, '\0');
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t limb = i / 4;
            out[count - 1 - i] =
                limb < value.size() ? static_cast<char>(value[limb] >> (8 * (i % 4)) & 0xFF) : '\0';
        }
        return out;
    }

    // value^exponent mod n, the exponent big-endian and not zero.
    Number power(const Number& value, std::string_view exponent) const {
        const Number base = toForm(value);
        Number result;
        for (char byte : exponent) {
            for (int bit = 7; bit >= 0; --bit) {
                const bool set = (static_cast<unsigned char>(byte) >> bit & 1) != 0;
                if (!result.empty()) {
                    result = multiply(result, result);
                    if (set) {
                        result = multiply(result, base);
                    }
                } else if (set) {
                    result = base;
                }
            }
        }
        Number one(n_.size(), 0);
        one[0] = 1;
        return multiply(result, one);
    }

  private:
    static Number number(std::string_view bigEndian) {
        while (!bigEndian.empty() && bigEndian.front() == '\0') {
            bigEndian.remove_prefix(1);
        }
        Number value((bigEndian.size() + 3) / 4, 0);
        for (std::size_t i = 0; i < bigEndian.size(); ++i) {
            value[i / 4] |= std::uint32_t{byteAt(bigEndian, bigEndian.size() - 1 - i)} << (8 * (i % 4));
        }
        return value;
    }

    bool lessThanModulus(const Number& value) const {
        for (std::size_t i = n_.size(); i-- > 0;) {
            if (value[i] != n_[i]) {
                return value[i] < n_[i];
            }
        }
        return false;
    }

    void subtractModulus(Number& value) const {
        std::uint64_t borrow = 0;
        for (std::size_t i = 0; i < n_.size(); ++i) {
            const std::uint64_t difference = std::uint64_t{value[i]} - n_[i] - borrow;
            value[i] = static_cast<std::uint32_t>(difference);
            borrow = difference >> 63;
        }
    }

    // value * 2^(32 * limbs) mod n, by doubling.
    Number toForm(Number value) const {
        for (std::size_t step = 0; step < 32 * n_.size(); ++step) {
            const bool carry = (value.back() >> 31) != 0;
            for (std::size_t i = value.size(); i-- > 1;) {
                value[i] = value[i] << 1 | value[i - 1] >> 31;
            }
            value[0] <<= 1;
            if (carry || !lessThanModulus(value)) {
                subtractModulus(value);
            }
        }
        return value;
    }

    // a * b / 2^(32 * limbs) mod n, both below n.
    Number multiply(const Number& a, const Number& b) const {
        const std::size_t size = n_.size();
        std::vector<std::uint32_t> t(size + 2, 0);
        for (std::size_t i = 0; i < size; ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < size; ++j) {
                const std::uint64_t sum = std::uint64_t{t[j]} + std::uint64_t{a[j]} * b[i] + carry;
                t[j] = static_cast<std::uint32_t>(sum);
                carry = sum >> 32;
            }
            std::uint64_t sum = std::uint64_t{t[size]} + carry;
            t[size] = static_cast<std::uint32_t>(sum);
            t[size + 1] = static_cast<std::uint32_t>(sum >> 32);

            const std::uint32_t m = t[0] * n0_;
            carry = (std::uint64_t{t[0]} + std::uint64_t{m} * n_[0]) >> 32;
            for (std::size_t j = 1; j < size; ++j) {
                sum = std::uint64_t{t[j]} + std::uint64_t{m} * n_[j] + carry;
                t[j - 1] = static_cast<std::uint32_t>(sum);
                carry = sum >> 32;
            }
            sum = std::uint64_t{t[size]} + carry;
            t[size - 1] = static_cast<std::uint32_t>(sum);
            t[size] = t[size + 1] + static_cast<std::uint32_t>(sum >> 32);
        }
        Number result(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(size));
        if (t[size] != 0 || !lessThanModulus(result)) {
            subtractModulus(result);
        }
        return result;
    }

    Number n_;
    std::uint32_t n0_ = 0;
};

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

bool verifiesSha256Signature(const RsaPublicKey& key, std::string_view data, std::string_view signature) {
    if (!plausible(key) || signature.size() != key.modulus.size()) {
        return false;
    }
    const Montgomery arithmetic(key.modulus);
    const std::optional<Montgomery::Number> value = arithmetic.below(signature);
    if (!value) {
        return false;
    }
    // What PKCS #1 v1.5 signs: 00 01, FF bytes, 00, then the digest with its algorithm.
    const std::size_t size = key.modulus.size();
    std::string expected = "\x00\x01"s;
    expected.append(size - 3 - kSha256Info.size() - 32, '\xff');
    expected += '\0';
    expected += kSha256Info;
    expected += sha256(data);
    return arithmetic.bytes(arithmetic.power(*value, key.exponent), size) == expected;
}

}  // namespace pim::crx
