// Pim's own reader of the user's key file, held against libcrypto: the id libcrypto
// gives for every key it writes, and no key (without a crash) for anything else.
#include <gtest/gtest.h>

#include <QByteArray>
#include <vector>

#include "OpenSslKeys.h"
#include "bridge/pack/CrxLayout.h"
#include "bridge/pack/CrxPack.h"
#include "bridge/pack/RsaKey.h"

namespace pim::crx {
void PrintTo(const RsaPublicKey& key, std::ostream* out) {
    *out << "RSA key of " << key.modulus.size() << " bytes";
}
}  // namespace pim::crx

using namespace std::string_literals;
using pim::test::OpenSslKey;
using pim::test::PemForm;

namespace {

// DER by hand, for keys that are wrong in one way each.
std::string tlv(unsigned char tag, const std::string& contents) {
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
    return element + contents;
}

// A non-negative INTEGER from its big-endian magnitude (empty for zero).
std::string integer(const std::string& magnitude) {
    if (magnitude.empty()) {
        return tlv(0x02, "\0"s);
    }
    return tlv(0x02, (static_cast<unsigned char>(magnitude[0]) & 0x80 ? "\0"s : ""s) + magnitude);
}

std::string pemText(const std::string& label, const std::string& der) {
    const QByteArray body = QByteArray::fromStdString(der).toBase64();
    std::string text = "-----BEGIN " + label + "-----\n";
    for (qsizetype at = 0; at < body.size(); at += 64) {
        text += body.mid(at, 64).toStdString() + "\n";
    }
    return text + "-----END " + label + "-----\n";
}

std::string derOf(const std::string& pem) {
    std::string body;
    std::size_t start = pem.find('\n') + 1;
    for (std::size_t end; (end = pem.find('\n', start)) != std::string::npos && pem[start] != '-';
         start = end + 1) {
        body += pem.substr(start, end - start);
    }
    return QByteArray::fromBase64(QByteArray::fromStdString(body)).toStdString();
}

const std::string kRsaAlgorithm = tlv(0x30, "\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01\x05\x00"s);
const std::string kVersion0 = integer("");

// A two-prime key's fields in order: version, n, e, d, p, q, d mod (p-1), d mod (q-1), q^-1 mod p.
std::vector<std::string> fieldsOf(EVP_PKEY* key) {
    std::vector<std::string> fields{kVersion0};
    for (const char* name : {"n", "e", "d", "rsa-factor1", "rsa-factor2", "rsa-exponent1", "rsa-exponent2",
                             "rsa-coefficient1"}) {
        fields.push_back(integer(pim::test::keyNumber(key, name)));
    }
    return fields;
}

std::string pkcs1(const std::vector<std::string>& fields) {
    std::string contents;
    for (const std::string& field : fields) {
        contents += field;
    }
    return tlv(0x30, contents);
}

std::string pkcs8(const std::string& rsaKey, const std::string& algorithm = kRsaAlgorithm,
                  const std::string& version = kVersion0, const std::string& extra = "") {
    return tlv(0x30, version + algorithm + tlv(0x04, rsaKey) + extra);
}

std::optional<std::string> pimId(const std::string& pem) {
    return pim::crx::extensionId(pem);
}

class CrxKeyTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        key_ = pim::test::readPem(pim::crx::newPrivateKey()).release();
        ASSERT_NE(key_, nullptr);
    }
    static void TearDownTestSuite() { EVP_PKEY_free(key_); }

    // One key as the packer makes it, shared by the cases.
    static EVP_PKEY* key_;
};
EVP_PKEY* CrxKeyTest::key_ = nullptr;

TEST_F(CrxKeyTest, EveryRsaKeyLibcryptoWritesGivesTheIdLibcryptoGives) {
    std::vector<OpenSslKey> keys;
    for (int i = 0; i < 3; ++i) {
        keys.push_back(pim::test::readPem(pim::crx::newPrivateKey()));
    }
    keys.push_back(pim::test::rsaKey(1024, 3));
    keys.push_back(pim::test::rsaKey(2048, 3));
    keys.push_back(pim::test::rsaKey(2048, 0x100000001ul));
    keys.push_back(pim::test::rsaKey(3072));
    for (const OpenSslKey& key : keys) {
        ASSERT_NE(key, nullptr);
        const std::string spki = pim::test::publicKeyDer(key.get());
        for (const PemForm form : {PemForm::pkcs8, PemForm::pkcs1}) {
            const std::string pem = pim::test::pemOf(key.get(), form);
            const std::string id = pim::test::opensslId(pem);
            ASSERT_EQ(id.size(), 32u) << pem;
            // The same text in the ways an editor could have left it.
            std::string crlf;
            for (char c : pem) {
                crlf += c == '\n' ? "\r\n"s : std::string(1, c);
            }
            const std::string der = derOf(pem);
            const std::string label = form == PemForm::pkcs8 ? "PRIVATE KEY" : "RSA PRIVATE KEY";
            const std::string oneLine = "-----BEGIN " + label + "-----\n" +
                                        QByteArray::fromStdString(der).toBase64().toStdString() +
                                        "\n-----END " + label + "-----";
            for (const std::string& text : {pem, crlf, oneLine, "\n  " + pem + "\n\t\n"}) {
                EXPECT_EQ(pimId(text), id) << text;
                const std::optional<pim::crx::RsaPublicKey> read = pim::crx::publicKeyOfPem(text);
                ASSERT_TRUE(read) << text;
                EXPECT_EQ(pim::crx::subjectPublicKeyInfo(*read), spki);
            }
            // The hand-built forms below are libcrypto's own, byte for byte.
            const std::string built = pkcs1(fieldsOf(key.get()));
            EXPECT_EQ(der, form == PemForm::pkcs8 ? pkcs8(built) : built);
        }
    }
}

// Wrapped as PEM from its base64 as given, 64 characters a line.
std::string wrapped(const std::string& label, const std::string& base64) {
    std::string text = "-----BEGIN " + label + "-----\n";
    for (std::size_t at = 0; at < base64.size(); at += 64) {
        text += base64.substr(at, 64) + "\n";
    }
    return text + "-----END " + label + "-----\n";
}

std::string base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

std::string generatedPem(const char* type, const char* parameter = nullptr) {
    const OpenSslKey key(parameter ? EVP_PKEY_Q_keygen(nullptr, nullptr, type, parameter)
                                   : EVP_PKEY_Q_keygen(nullptr, nullptr, type));
    return key ? pim::test::pemOf(key.get(), PemForm::pkcs8) : std::string();
}

TEST_F(CrxKeyTest, AnythingElseGivesNoKeyAndNumbersAtTheLimitsAreTaken) {
    const std::string pem = pim::test::pemOf(key_, PemForm::pkcs8);
    const std::string der = derOf(pem);
    const std::vector<std::string> fields = fieldsOf(key_);
    const std::string rsa = pkcs1(fields);
    const std::string n = pim::test::keyNumber(key_, "n");
    ASSERT_EQ(n.size(), 256u);
    ASSERT_EQ(der.substr(0, 2), "\x30\x82"s) << "a 2048-bit key's length takes two bytes";
    auto pem8 = [](const std::vector<std::string>& changed) {
        return pemText("PRIVATE KEY", pkcs8(pkcs1(changed)));
    };
    auto with = [&](std::size_t at, const std::string& field) {
        std::vector<std::string> changed = fields;
        changed[at] = field;
        return pem8(changed);
    };
    // Of the two forms of one key, one has padding (they differ by 26 bytes): its
    // last digit before the padding gets an unused bit set.
    const std::string padded = der.size() % 3 != 0 ? der : rsa;
    const std::string paddedLabel = der.size() % 3 != 0 ? "PRIVATE KEY" : "RSA PRIVATE KEY";
    std::string strayBit = base64(padded);
    strayBit[strayBit.find('=') - 1] += 1;
    std::string lastLineGone = pem.substr(0, pem.rfind("-----END"));
    std::string otherEnd = lastLineGone + "-----END RSA PRIVATE KEY-----\n";
    std::string emptyLine = pem;
    emptyLine.insert(emptyLine.find('\n', 30) + 1, "\n");
    std::string notBase64 = pem;
    notBase64[40] = '!';
    const std::string b64 = base64(der);
    const std::string pss = tlv(0x30, "\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0a"s);
    const std::string noNull = tlv(0x30, "\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01"s);
    const std::string intoLongForm = "\x02\x82\x01\x01"s;  // n's header: 257 bytes of contents
    const std::string nContents = integer(n).substr(4);
    ASSERT_EQ(integer(n).substr(0, 4), intoLongForm);
    std::string evenN = n;
    evenN.back() = static_cast<char>(evenN.back() & ~1);

    struct Case {
        std::string name;
        std::string text;
        bool taken = false;
    };
    const Case cases[] = {
        {"empty", ""},
        {"white space", " \r\n\t\n"},
        {"plain text", "not a key\n"},
        {"the first line alone", "-----BEGIN PRIVATE KEY-----\n"},
        {"no last line", lastLineGone},
        {"the last line of another label", otherEnd},
        {"a public key", pemText("PUBLIC KEY", pim::test::publicKeyDer(key_))},
        {"an EC key", generatedPem("EC", "P-256")},
        {"an Ed25519 key", generatedPem("ED25519")},
        {"encrypted PKCS#8", pim::test::pemOf(key_, PemForm::encryptedPkcs8)},
        {"encrypted PKCS#1, with headers", pim::test::pemOf(key_, PemForm::encryptedPkcs1)},
        {"text before the key", "Bag Attributes\n" + pem},
        {"two keys", pem + pem},
        {"an empty line inside", emptyLine},
        {"a character outside base64", notBase64},
        {"base64 cut short", wrapped("PRIVATE KEY", b64.substr(0, b64.size() - 1))},
        {"padding in the middle", wrapped("PRIVATE KEY", b64.substr(0, 64) + "====" + b64.substr(64))},
        {"an unused bit set", wrapped(paddedLabel, strayBit)},
        {"PKCS#1 under the PKCS#8 label", pemText("PRIVATE KEY", rsa)},
        {"PKCS#8 under the PKCS#1 label", pemText("RSA PRIVATE KEY", der)},
        {"a byte after the key", pemText("PRIVATE KEY", der + "\0"s)},
        {"another tag outside", pemText("PRIVATE KEY", "\x31"s + der.substr(1))},
        {"a huge length", pemText("PRIVATE KEY", "\x30\x84\xff\xff\xff\xf0"s + der.substr(4))},
        {"a length of eight bytes", pemText("PRIVATE KEY", "\x30\x88\0\0\0\0\0\0"s + der.substr(2))},
        {"an indefinite length", pemText("PRIVATE KEY", "\x30\x80"s + der.substr(4) + "\0\0"s)},
        {"a length with a zero byte first", pemText("PRIVATE KEY", "\x30\x83\0"s + der.substr(2))},
        {"a short length in the long form", pemText("PRIVATE KEY", pkcs8(rsa, kRsaAlgorithm, "\x02\x81\x01\0"s))},
        {"PKCS#8 version 1", pemText("PRIVATE KEY", pkcs8(rsa, kRsaAlgorithm, integer("\x01")))},
        {"the RSA-PSS algorithm", pemText("PRIVATE KEY", pkcs8(rsa, pss))},
        {"rsaEncryption without NULL", pemText("PRIVATE KEY", pkcs8(rsa, noNull))},
        {"attributes after the key", pemText("PRIVATE KEY", pkcs8(rsa, kRsaAlgorithm, kVersion0, tlv(0xA0, "")))},
        {"a BIT STRING around the key",
         pemText("PRIVATE KEY", tlv(0x30, kVersion0 + kRsaAlgorithm + tlv(0x03, rsa)))},
        {"PKCS#1 version 1 (more primes)", with(0, integer("\x01"))},
        {"eight numbers", pem8(std::vector<std::string>(fields.begin(), fields.end() - 1))},
        {"ten numbers", [&] {
             std::vector<std::string> more = fields;
             more.push_back(integer("\x01"));
             return pem8(more);
         }()},
        {"a modulus with a zero byte too many", with(1, intoLongForm.substr(0, 3) + "\x02"s + "\0"s + nContents)},
        {"a negative modulus", with(1, intoLongForm.substr(0, 3) + "\x00"s + n)},
        {"an even modulus", with(1, integer(evenN))},
        {"a modulus of 1023 bits", with(1, integer("\x7f" + std::string(126, '\x11') + "\x01"))},
        {"a modulus of 16385 bits", with(1, integer("\x01" + std::string(2047, '\x11') + "\x01"))},
        {"a modulus of 1024 bits", with(1, integer("\x80" + std::string(126, '\x11') + "\x01")), true},
        {"a modulus of 16384 bits", with(1, integer("\x80" + std::string(2046, '\x11') + "\x01")), true},
        {"an exponent of zero", with(2, integer(""))},
        {"an exponent of 1", with(2, integer("\x01"))},
        {"an even exponent", with(2, integer("\x01\0\0"s))},
        {"an exponent of nine bytes", with(2, integer("\x01" + std::string(7, '\0') + "\x01"))},
        {"an exponent of eight bytes", with(2, integer("\x01" + std::string(6, '\0') + "\x01")), true},
        {"a private exponent of zero", with(3, integer(""))},
        {"a negative prime", with(4, tlv(0x02, "\x80"s))},
        {"an empty number", with(8, tlv(0x02, ""))},
        {"NULL for a number", with(6, "\x05\x00"s)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.name == "empty" || !c.text.empty()) << c.name << ": the case could not be made";
        const std::optional<std::string> id = pimId(c.text);
        if (!c.taken) {
            EXPECT_EQ(id, std::nullopt) << c.name;
            EXPECT_EQ(pim::crx::publicKeyOfPem(c.text), std::nullopt) << c.name;
            continue;
        }
        // libcrypto does not check that the numbers make a key either.
        EXPECT_EQ(id, pim::test::opensslId(c.text)) << c.name;
        EXPECT_EQ(id.value_or("").size(), 32u) << c.name;
    }
}

// A key file cut anywhere, in its text or in the DER inside, holds no key.
TEST_F(CrxKeyTest, EveryCutOfAKeyGivesNoKey) {
    for (const PemForm form : {PemForm::pkcs8, PemForm::pkcs1}) {
        const std::string pem = pim::test::pemOf(key_, form);
        const std::string label = form == PemForm::pkcs8 ? "PRIVATE KEY" : "RSA PRIVATE KEY";
        ASSERT_TRUE(pimId(pem));
        // The text without its final line break is still whole.
        for (std::size_t length = 0; length + 1 < pem.size(); ++length) {
            ASSERT_EQ(pimId(pem.substr(0, length)), std::nullopt) << length;
        }
        const std::string der = derOf(pem);
        for (std::size_t length = 0; length < der.size(); ++length) {
            ASSERT_EQ(pim::crx::publicKeyOfPem(pemText(label, der.substr(0, length))), std::nullopt)
                << length;
            ASSERT_EQ(pim::crx::publicKeyOfPrivateKeyInfo(der.substr(0, length)), std::nullopt) << length;
            ASSERT_EQ(pim::crx::publicKeyOfRsaPrivateKey(der.substr(0, length)), std::nullopt) << length;
        }
    }
}

}  // namespace
