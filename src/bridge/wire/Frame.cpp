#include "bridge/wire/Frame.h"

#include <algorithm>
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
    const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(skipping_, bytes.size()));
    skipping_ -= dropped;
    bytes.remove_prefix(dropped);
    // Drop what was already handed out before growing, so a long-lived stream stays small.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > kMaxFrame) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

FrameReader::Status FrameReader::next(std::string& payload) {
    std::uint32_t length = 0;
    if (skipping_ > 0 || buffered() < sizeof length) {
        return Status::incomplete;
    }
    std::memcpy(&length, buffer_.data() + start_, sizeof length);
    if (length > kMaxFrame) {
        start_ += sizeof length;
        const std::size_t here = std::min<std::size_t>(length, buffered());
        start_ += here;
        skipping_ = length - here;
        return Status::tooLarge;
    }
    if (buffered() < sizeof length + length) {
        return Status::incomplete;
    }
    payload.assign(buffer_, start_ + sizeof length, length);
    start_ += sizeof length + length;
    return Status::frame;
}

const char* describe(Unreadable problem) {
    switch (problem) {
        case Unreadable::none:
            return "readable";
        case Unreadable::notJSON:
            return "not JSON";
        case Unreadable::notObject:
            return "not a JSON object";
        case Unreadable::tooDeep:
            return "nested too deeply";
    }
    return "unreadable";
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence starting at `at`; 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// The code unit a "\uXXXX" escape at `at` names, or -1 when there is no such escape.
long escapedUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isHighSurrogate(long unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(long unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The payload with ill-formed text replaced by U+FFFD, and how deep its arrays and
// objects nest (exact for valid JSON, which is all the parser will take). Stops at
// the first level past `deepest`.
int mend(std::string_view payload, std::string& out, int deepest) {
    out.clear();
    out.reserve(payload.size());
    int depth = 0;
    int maximum = 0;
    bool inString = false;
    std::size_t at = 0;
    while (at < payload.size()) {
        const char c = payload[at];
        const std::size_t length = sequenceLength(payload, at);
        if (length == 0) {
            out += kReplacement;
            ++at;
            continue;
        }
        if (!inString) {
            if (c == '{' || c == '[') {
                maximum = std::max(maximum, ++depth);
                if (maximum > deepest) {
                    return maximum;
                }
            } else if (c == '}' || c == ']') {
                --depth;
            } else if (c == '"') {
                inString = true;
            }
        } else if (c == '"') {
            inString = false;
        } else if (c == '\\') {
            const long unit = escapedUnit(payload, at);
            if (unit >= 0 && isHighSurrogate(unit) && isLowSurrogate(escapedUnit(payload, at + 6))) {
                out.append(payload.substr(at, 12));
                at += 12;
                continue;
            }
            if (unit >= 0 && (isHighSurrogate(unit) || isLowSurrogate(unit))) {
                out += "\\ufffd";
                at += 6;
                continue;
            }
            // Any other escape is two bytes as far as strings go; the parser judges it.
            out += c;
            ++at;
            if (at < payload.size() && sequenceLength(payload, at) == 1) {
                out += payload[at];
                ++at;
            }
            continue;
        }
        out.append(payload.substr(at, length));
        at += length;
    }
    return maximum;
}

bool startsAnObject(std::string_view payload) {
    const std::size_t first = payload.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && payload[first] == '{';
}

}  // namespace

Unreadable readMessage(std::string_view payload, nlohmann::json& message) {
    std::string mended;
    if (mend(payload, mended, kMaxDepth) > kMaxDepth) {
        return Unreadable::tooDeep;
    }
    nlohmann::json parsed = nlohmann::json::parse(mended, nullptr, false);
    if (parsed.is_discarded()) {
        return Unreadable::notJSON;
    }
    if (!parsed.is_object()) {
        return Unreadable::notObject;
    }
    message = std::move(parsed);
    return Unreadable::none;
}

bool isWellFormedMessage(std::string_view payload) {
    std::string mended;
    return startsAnObject(payload) && mend(payload, mended, kMaxDepth) <= kMaxDepth &&
           nlohmann::json::accept(payload);
}

}  // namespace pim::bridge
