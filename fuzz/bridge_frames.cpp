// Native messaging frames from the browser extension, fed in pieces as a pipe delivers them.
// Further readers of the tab bridge's input get their own target beside this one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/Frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using pim::bridge::FrameReader;
    if (size == 0) {
        return 0;
    }
    // The first byte chooses how the rest is cut into reads.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    FrameReader reader;
    std::string payload;
    std::string written;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        reader.feed(stream.substr(at, piece));
        FrameReader::Status status;
        while ((status = reader.next(payload)) == FrameReader::Status::frame) {
            if (payload.size() > pim::bridge::kMaxFrame) {
                std::abort();
            }
            // A frame read back is one that can be written again.
            written.clear();
            if (!pim::bridge::appendFrame(written, payload)) {
                std::abort();
            }
        }
        if (status == FrameReader::Status::tooLarge) {
            break;
        }
    }
    return 0;
}
