#include <gtest/gtest.h>

#include <string>

#include "bridge/Frame.h"

using pim::bridge::appendFrame;
using pim::bridge::FrameReader;
using pim::bridge::kMaxFrame;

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

TEST(FrameTest, OversizedFramesAreRefusedBothWays) {
    std::string out;
    EXPECT_TRUE(appendFrame(out, std::string(kMaxFrame, 'a')));
    out.clear();
    EXPECT_FALSE(appendFrame(out, std::string(kMaxFrame + 1, 'a')));
    EXPECT_TRUE(out.empty());

    // A header announcing 100 MB fails the reader for good, without waiting for the bytes.
    FrameReader reader;
    const std::uint32_t huge = 100u * 1024 * 1024;
    reader.feed(std::string_view(reinterpret_cast<const char*>(&huge), sizeof huge));
    std::string payload;
    EXPECT_EQ(reader.next(payload), FrameReader::Status::tooLarge);
    std::string good;
    appendFrame(good, "{}");
    reader.feed(good);
    EXPECT_EQ(reader.next(payload), FrameReader::Status::tooLarge);
}
