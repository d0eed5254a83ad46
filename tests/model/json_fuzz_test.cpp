// Stored data may be anything: every reader must answer with a clean failure
// (or a value), never crash or throw.
#include <gtest/gtest.h>

#include <random>

#include "model/FocusClock.h"
#include "model/FocusRecord.h"
#include "model/GuardRecord.h"
#include "model/Preferences.h"

namespace pim {
namespace {

// Gives the same bytes to each reader, whatever type they were written for. The results are
// dropped because the point is to return at all: an exception that escapes fails the calling test.
void readAll(const QByteArray& data) {
    (void)Preferences::fromJson(data);
    (void)FocusClock::fromJson(data);
    (void)FocusRecord::fromJson(data);
    (void)GuardRecord::fromJson(data);
    (void)FocusRecord::listFromJson(data);
    (void)GuardRecord::listFromJson(data);
}

// Fills optional fields too, so that cuts and edits also land inside their values. The list holds
// both whole lists and single records, because those have separate readers. The ids are new on
// each call.
std::vector<QByteArray> validSamples() {
    Preferences p;
    p.language = Language::spanish;
    p.browserProtection = std::map<QString, bool>{{"com.google.Chrome", true}};
    p.homeX = 3;
    p.homeY = 4;
    FocusClock clock(25);
    clock.start(Instant{1000}, QStringLiteral("Tarea"));
    std::vector<FocusRecord> focus{{QUuid::createUuid(), Instant{1}, 25, QString("a")}};
    std::vector<GuardRecord> guard{{QUuid::createUuid(), Instant{2}, "x.com", QString("Firefox")}};
    return {
        p.toJson(),        clock.toJson(),   FocusRecord::listToJson(focus), GuardRecord::listToJson(guard),
        focus[0].toJson(), guard[0].toJson()};
}

TEST(JsonFuzz, TruncatedStoredFormsFailCleanly) {
    for (const QByteArray& sample : validSamples()) {
        // Starts with the empty input and stops one byte short of the full sample, which would be
        // valid.
        for (qsizetype n = 0; n < sample.size(); ++n) {
            const QByteArray cut = sample.left(n);
            readAll(cut);
            // A strict prefix of an object or array is never well-formed JSON.
            EXPECT_FALSE(Preferences::fromJson(cut));
            EXPECT_FALSE(FocusClock::fromJson(cut));
            EXPECT_FALSE(FocusRecord::listFromJson(cut));
            EXPECT_FALSE(GuardRecord::listFromJson(cut));
        }
    }
}

// An edited sample can still be valid JSON, so no result is asserted here.
TEST(JsonFuzz, MutatedAndRandomBytesNeverCrash) {
    // A fixed seed repeats the same sequence of random numbers on each run.
    std::mt19937 random(20240611);
    const std::vector<QByteArray> samples = validSamples();
    // Mostly characters that JSON gives a meaning, plus the two bytes of a UTF-8 letter, a byte
    // that is never valid in UTF-8, and a zero byte. The literal's own terminator is what "sizeof
    // - 1" leaves out below, so the written zero byte can still be picked.
    const char alphabet[] = "{}[]\":,0123456789.eE-+truefalsnl \\u\xC3\xB1\xFF\x00";
    for (int round = 0; round < 4000; ++round) {
        QByteArray data = samples[random() % samples.size()];
        const int edits = 1 + int(random() % 4);
        // A removal can take up to 8 bytes and leave nothing, and the modulo by the size would
        // then divide by zero, hence the check for empty data.
        for (int e = 0; e < edits && !data.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % data.size());
            switch (random() % 3) {
                case 0:
                    data[at] = alphabet[random() % (sizeof(alphabet) - 1)];
                    break;
                case 1:
                    data.remove(at, 1 + qsizetype(random() % 8));
                    break;
                default:
                    data.insert(at, alphabet[random() % (sizeof(alphabet) - 1)]);
                    break;
            }
        }
        readAll(data);
    }
    // Unstructured input of 0 to 63 bytes, using the full range of byte values.
    for (int round = 0; round < 1000; ++round) {
        QByteArray data(qsizetype(random() % 64), '\0');
        for (char& c : data) {
            c = char(random() % 256);
        }
        readAll(data);
    }
}

// Even "{}" is refused by both object readers, as each needs at least one field to be present.
TEST(JsonFuzz, WrongShapesAndDeepNestingFailCleanly) {
    const QByteArray shapes[] = {
        "null",
        "true",
        "0",
        "-1e400",
        "1e400",
        "\"x\"",
        "[]",
        "{}",
        "[[]]",
        "[{}]",
        "[1,2]",
        R"({"phase":{"a":1}})",
        R"([{"id":[],"date":{},"minutes":null}])",
        R"({"welcomed":"\uD800"})",  // lone surrogate
    };
    for (const QByteArray& shape : shapes) {
        readAll(shape);
        EXPECT_FALSE(Preferences::fromJson(shape)) << shape.constData();
        EXPECT_FALSE(FocusClock::fromJson(shape)) << shape.constData();
    }
    // A parser that calls itself for each level could run out of stack on this many open arrays.
    // The line of braces fails at its second character, where an object needs a key.
    readAll(QByteArray(100000, '['));
    readAll(QByteArray(100000, '{'));
}

}  // namespace
}  // namespace pim
