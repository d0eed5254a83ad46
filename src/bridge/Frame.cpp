/*
 * Turns payloads into length-prefixed frames and cuts a received byte stream back into them.
 * feed() collects raw bytes in one buffer and next() moves start_ past each frame it copies out,
 * so one feed() may be followed by several next() calls until one answers incomplete.
 */
#include "bridge/Frame.h"

#include <cstring>

namespace pim::bridge {

bool appendFrame(std::string& out, std::string_view payload) {
    if (payload.size() > kMaxFrame) {
        return false;
    }
    const std::uint32_t length = static_cast<std::uint32_t>(payload.size());
    char header[sizeof length];
    std::memcpy(header, &length, sizeof length);
    out.append(header, sizeof header);
    out.append(payload);
    return true;
}

void FrameReader::feed(std::string_view bytes) {
    if (failed_) {
        return;
    }
    // Drop what was already handed out before growing, so a long-lived stream stays small.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > kMaxFrame) {
        // Erasing moves the unread tail to the front, so it waits for more than kMaxFrame consumed
        // bytes.
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

FrameReader::Status FrameReader::next(std::string& payload) {
    if (failed_) {
        return Status::tooLarge;
    }
    std::uint32_t length = 0;
    if (buffered() < sizeof length) {
        return Status::incomplete;
    }
    std::memcpy(&length, buffer_.data() + start_, sizeof length);
    if (length > kMaxFrame) {
        failed_ = true;
        buffer_.clear();
        start_ = 0;
        return Status::tooLarge;
    }
    // The header stays buffered until its payload is whole: a 10-byte payload needs 14 bytes here.
    if (buffered() < sizeof length + length) {
        return Status::incomplete;
    }
    payload.assign(buffer_, start_ + sizeof length, length);
    start_ += sizeof length + length;
    return Status::frame;
}

}  // namespace pim::bridge
