#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/wire/Frame.h"

using pim::bridge::appendFrame;
using pim::bridge::FrameReader;
using pim::bridge::isWellFormedMessage;
using pim::bridge::kMaxFrame;
using pim::bridge::readMessage;
using pim::bridge::Unreadable;

TEST(FrameTest, FramesSurviveAnySplitOfTheStream) {
    std::string stream;
    ASSERT_TRUE(appendFrame(stream, R"({"type":"front","id":1})"));
    ASSERT_TRUE(appendFrame(stream, ""));
    ASSERT_TRUE(appendFrame(stream, std::string(70000, 'x')));
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, stream.size()}) {
        FrameReader reader;
        std::vector<std::string> frames;
        std::string payload;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            reader.feed(std::string_view(stream).substr(at, chunk));
            while (reader.next(payload) == FrameReader::Status::frame) {
                frames.push_back(payload);
            }
        }
        ASSERT_EQ(frames.size(), 3u) << "chunk " << chunk;
        EXPECT_EQ(frames[0], R"({"type":"front","id":1})");
        EXPECT_EQ(frames[1], "");
        EXPECT_EQ(frames[2].size(), 70000u);
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(FrameTest, AnOversizedFrameIsSkippedAndTheNextOneRead) {
    std::string out;
    EXPECT_TRUE(appendFrame(out, std::string(kMaxFrame, 'a')));
    out.clear();
    EXPECT_FALSE(appendFrame(out, std::string(kMaxFrame + 1, 'a')));
    EXPECT_TRUE(out.empty());

    // One byte over the cap, then a good frame: in any split, the big one is reported
    // once, never buffered, and the good one arrives.
    const std::uint32_t over = kMaxFrame + 1;
    std::string stream(reinterpret_cast<const char*>(&over), sizeof over);
    stream += std::string(over, 'x');
    appendFrame(stream, "{}");
    for (std::size_t chunk : {std::size_t{3}, std::size_t{65536}, stream.size()}) {
        FrameReader reader;
        std::vector<FrameReader::Status> seen;
        std::string payload;
        std::size_t most = 0;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            reader.feed(std::string_view(stream).substr(at, chunk));
            FrameReader::Status status;
            while ((status = reader.next(payload)) != FrameReader::Status::incomplete) {
                seen.push_back(status);
            }
            most = std::max(most, reader.buffered());
        }
        EXPECT_EQ(seen, (std::vector{FrameReader::Status::tooLarge, FrameReader::Status::frame})) << chunk;
        EXPECT_EQ(payload, "{}") << chunk;
        EXPECT_LE(most, std::max<std::size_t>(chunk, 8)) << chunk;
    }
}

// `text` and then `count` replacement characters, one for each byte that is no UTF-8.
static std::string replacements(std::string text, int count) {
    for (int i = 0; i < count; ++i) {
        text += "\uFFFD";
    }
    return text;
}

TEST(FrameTest, MessagesReadWhateverTextTheyHold) {
    struct Case {
        const char* name;
        std::string payload;
        Unreadable problem;
        std::string title;  // the "t" field once read
    };
    const Case cases[] = {
        {"plain", R"({"t":"abc"})", Unreadable::none, "abc"},
        {"a lone high surrogate", R"({"t":"x\ud800"})", Unreadable::none, "x\uFFFD"},
        {"a lone low surrogate", R"({"t":"\uDC00y"})", Unreadable::none, "\uFFFDy"},
        {"a high surrogate before another", R"({"t":"\ud800\ud800\udc00"})", Unreadable::none,
         "\uFFFD\U00010000"},
        {"a pair", R"({"t":"\ud83d\ude00"})", Unreadable::none, "\U0001F600"},
        {"an escaped backslash before u", R"({"t":"\\ud800"})", Unreadable::none, "\\ud800"},
        {"bytes that are no UTF-8", "{\"t\":\"a\xff\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\"}", Unreadable::none,
         replacements("a", 10)},
        {"a bracket in a string", R"({"t":"[[[[\"{{"})", Unreadable::none, "[[[[\"{{"},
        {"not JSON", "garbage", Unreadable::notJSON, ""},
        {"truncated", R"({"t":)", Unreadable::notJSON, ""},
        {"empty", "", Unreadable::notJSON, ""},
        {"an array", "[1,2]", Unreadable::notObject, ""},
        {"64 levels", R"({"t":"d","a":)" + std::string(63, '[') + std::string(63, ']') + "}",
         Unreadable::none, "d"},
        {"65 levels", R"({"t":"d","a":)" + std::string(64, '[') + std::string(64, ']') + "}",
         Unreadable::tooDeep, ""},
        {"500,000 levels", std::string(500'000, '[') + std::string(500'000, ']'), Unreadable::tooDeep, ""},
    };
    for (const Case& c : cases) {
        nlohmann::json message;
        EXPECT_EQ(readMessage(c.payload, message), c.problem) << c.name;
        if (c.problem != Unreadable::none) {
            continue;
        }
        EXPECT_EQ(message.value("t", ""), c.title) << c.name;
        // What is read can be written again.
        EXPECT_NO_THROW((void)message.dump()) << c.name;
    }
}

TEST(FrameTest, OnlyWellFormedObjectsGoToTheBrowser) {
    const std::pair<std::string, bool> cases[] = {
        {R"({"id":1,"type":"front"})", true},
        {R"(  {"a":[[1]]})", true},
        {"[1]", false},
        {R"({"t":"x\ud800"})", false},
        {"{\"t\":\"\xff\"}", false},
        {R"({"a":)" + std::string(64, '[') + std::string(64, ']') + "}", false},
        {"", false},
    };
    for (const auto& [payload, relayed] : cases) {
        EXPECT_EQ(isWellFormedMessage(payload), relayed) << payload.substr(0, 40);
    }
}
