#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Native messaging frames: a 4-byte length in native byte order, then that many
// bytes of UTF-8 JSON. Shared by pim-browser-host and Pim's socket server, so it
// needs nothing but the standard library.
namespace pim::bridge {

// Larger frames are refused both ways; the browser itself caps host-to-browser at 1 MB.
constexpr std::size_t kMaxFrame = 1024 * 1024;

// Appends one frame holding `payload`; false (and nothing appended) when it is too large.
bool appendFrame(std::string& out, std::string_view payload);

// Cuts a byte stream into frames. Once a frame announces more than kMaxFrame
// bytes the stream cannot be trusted again, so the reader stays failed.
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
    bool failed_ = false;
};

}  // namespace pim::bridge
