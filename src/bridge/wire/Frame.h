#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// Native messaging frames: a 4-byte length in native byte order, then that many
// bytes of UTF-8 JSON. Shared by pim-browser-host and Pim's socket server, so it
// needs nothing but the standard library and the JSON library.
namespace pim::bridge {

// Larger frames are refused both ways; the browser itself caps host-to-browser at 1 MB.
constexpr std::size_t kMaxFrame = 1024 * 1024;
// Deeper messages are refused: copying or writing a parsed value recurses once per
// level, and no message of the protocol goes past four.
constexpr int kMaxDepth = 64;

// Appends one frame holding `payload`; false (and nothing appended) when it is too large.
bool appendFrame(std::string& out, std::string_view payload);

// Cuts a byte stream into frames. A frame that announces more than kMaxFrame bytes
// is reported once as tooLarge and its bytes are dropped as they arrive, so the
// frames after it read as usual and nothing large is ever buffered.
class FrameReader {
  public:
    enum class Status { incomplete, frame, tooLarge };

    void feed(std::string_view bytes);
    // The next whole frame into `payload`, if one is buffered.
    Status next(std::string& payload);
    std::size_t buffered() const { return buffer_.size() - start_; }

  private:
    std::string buffer_;
    std::size_t start_ = 0;
    std::uint64_t skipping_ = 0;  // bytes of an oversized frame still to drop
};

// Why a frame's payload is no message.
enum class Unreadable { none, notJSON, notObject, tooDeep };
const char* describe(Unreadable problem);

// The JSON object a payload holds, as Pim reads what the browser sends. Text that is
// not well-formed (bytes that are no UTF-8, escapes of lone surrogates, as Firefox
// writes a page's title `x\ud800`) reads as U+FFFD, so anything a page can set arrives.
Unreadable readMessage(std::string_view payload, nlohmann::json& message);

// Whether the payload is a JSON object the browser takes as it is: strictly
// well-formed and at most kMaxDepth deep (the browser ends the port on anything else).
bool isWellFormedMessage(std::string_view payload);

}  // namespace pim::bridge
