#include "platform/core/PropertyListShape.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pim {

namespace {

// A binary list may name one object many times, and each naming becomes its own
// node; more nodes than this are refused.
constexpr quint64 kMaxPropertyListNodes = 1 << 20;

quint64 bigEndian(const uchar* bytes, int width) {
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

constexpr quint64 kBinaryHeader = 8;  // "bplist00"
constexpr quint64 kBinaryTrailer = 32;

// What a binary list's trailer says of its object table.
struct BinaryTable {
    int offsetWidth = 0;
    int referenceWidth = 0;
    quint64 objectCount = 0;
    quint64 top = 0;
    quint64 tableStart = 0;
};

// The trailer's table, when it fits the data and names at least its top object.
std::optional<BinaryTable> readBinaryTable(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const quint64 size = quint64(data.size());
    if (size < kBinaryHeader + kBinaryTrailer) {
        return std::nullopt;
    }
    const uchar* trailer = bytes + size - kBinaryTrailer;
    const BinaryTable table{trailer[6], trailer[7], bigEndian(trailer + 8, 8), bigEndian(trailer + 16, 8),
                            bigEndian(trailer + 24, 8)};
    const quint64 tableEnd = size - kBinaryTrailer;
    if (table.offsetWidth < 1 || table.offsetWidth > 8 || table.referenceWidth < 1 ||
        table.referenceWidth > 8 || table.objectCount == 0 || table.top >= table.objectCount ||
        table.tableStart < kBinaryHeader || table.tableStart >= tableEnd ||
        table.objectCount > (tableEnd - table.tableStart) / quint64(table.offsetWidth)) {
        return std::nullopt;
    }
    return table;
}

// Walks the object table depth first without recursion, folding each object's height
// and expanded node count into its parent's. An object reached again is counted from
// its first visit, not walked again.
class BinaryShape {
  public:
    BinaryShape(const QByteArray& data, const BinaryTable& table)
        : bytes_(reinterpret_cast<const uchar*>(data.constData())), table_(table) {}

    bool isBounded() {
        try {
            return walk();
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

  private:
    // A run of `count` items from `start`: an object's contents, or the references it holds.
    struct Run {
        quint64 start = 0;
        quint64 count = 0;
    };
    struct Visit {
        bool finished = false;
        int height = 1;
        quint64 nodes = 1;
    };
    struct Frame {
        quint64 object;
        Run children;
        quint64 next = 0;
        int height = 1;
        quint64 nodes = 1;
    };

    bool walk() {
        if (!enter(table_.top)) {
            return false;
        }
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            const bool fine = frame.next == frame.children.count ? finishTop() : followNext(frame);
            if (!fine) {
                return false;
            }
        }
        return true;
    }

    bool enter(quint64 object) {
        const std::optional<Run> children = childrenOf(object);
        if (!children || stack_.size() >= std::size_t(kMaxPropertyListDepth) + 1) {
            return false;
        }
        visits_[object] = Visit{};
        stack_.push_back(Frame{object, *children});
        return true;
    }

    // Takes the frame's next reference: an object not seen yet is entered, a finished
    // one counted in the frame.
    bool followNext(Frame& frame) {
        const quint64 child =
            bigEndian(bytes_ + frame.children.start + frame.next * quint64(table_.referenceWidth),
                      table_.referenceWidth);
        ++frame.next;
        if (child >= table_.objectCount) {
            return false;
        }
        const auto seen = visits_.find(child);
        if (seen == visits_.end()) {
            return enter(child);
        }
        if (!seen->second.finished) {
            return false;  // an object inside itself
        }
        return addChild(frame, seen->second.height, seen->second.nodes);
    }

    // Pops the top frame, all of whose references are taken, and counts it in its parent.
    bool finishTop() {
        const Frame done = stack_.back();
        stack_.pop_back();
        visits_[done.object] = Visit{true, done.height, done.nodes};
        return stack_.empty() || addChild(stack_.back(), done.height, done.nodes);
    }

    static bool addChild(Frame& parent, int height, quint64 nodes) {
        parent.height = std::max(parent.height, height + 1);
        parent.nodes += nodes;
        return parent.height <= kMaxPropertyListDepth + 1 && parent.nodes <= kMaxPropertyListNodes;
    }

    // The references an object holds; none for a plain value.
    std::optional<Run> childrenOf(quint64 object) const {
        const quint64 offset =
            bigEndian(bytes_ + table_.tableStart + object * quint64(table_.offsetWidth), table_.offsetWidth);
        if (offset < kBinaryHeader || offset >= table_.tableStart) {
            return std::nullopt;
        }
        const int kind = bytes_[offset] >> 4;
        const bool text = kind == 0x5 || kind == 0x6;              // ASCII, UTF-16
        if (!text && kind != 0xA && kind != 0xC && kind != 0xD) {  // array, set, dictionary
            return Run{};
        }
        const std::optional<Run> contents = contentsAt(offset);
        if (!contents) {
            return std::nullopt;
        }
        if (text) {
            return holdsNoNul(*contents, kind == 0x6 ? 2 : 1) ? std::optional<Run>(Run{}) : std::nullopt;
        }
        const quint64 references = kind == 0xD ? 2 * contents->count : contents->count;  // keys, then values
        if (contents->count > table_.tableStart ||
            references > (table_.tableStart - contents->start) / quint64(table_.referenceWidth)) {
            return std::nullopt;
        }
        return Run{contents->start, references};
    }

    // The contents of the object at `offset`: its length is in the marker's low bits,
    // or in the integer object after the marker.
    std::optional<Run> contentsAt(quint64 offset) const {
        quint64 count = bytes_[offset] & 0x0F;
        quint64 start = offset + 1;
        if (count == 0x0F) {
            if (start >= table_.tableStart || (bytes_[start] >> 4) != 0x1) {
                return std::nullopt;
            }
            const int width = 1 << (bytes_[start] & 0x0F);
            if (width > 8 || start + 1 + quint64(width) > table_.tableStart) {
                return std::nullopt;
            }
            count = bigEndian(bytes_ + start + 1, width);
            start += 1 + quint64(width);
        }
        return Run{start, count};
    }

    // libplist aborts on a string or key holding a NUL, so such a list is refused.
    bool holdsNoNul(const Run& text, quint64 width) const {
        if (text.count > (table_.tableStart - text.start) / width) {
            return false;
        }
        for (quint64 i = 0; i < text.count; ++i) {
            if (bigEndian(bytes_ + text.start + i * width, int(width)) == 0) {
                return false;
            }
        }
        return true;
    }

    const uchar* bytes_;
    BinaryTable table_;
    std::unordered_map<quint64, Visit> visits_;
    std::vector<Frame> stack_;
};

// libplist reads binary lists recursively and copies an object for every reference to it,
// so a few hundred bytes can nest past the stack or expand into billions of nodes. This
// walks the object table without building anything and answers whether the nesting and the
// expanded node count stay within bounds; a table it cannot follow is refused as well.
bool binaryShapeIsBounded(const QByteArray& data) {
    const std::optional<BinaryTable> table = readBinaryTable(data);
    return table && BinaryShape(data, *table).isBounded();
}

// libplist nests its XML reading and freeing by recursion, so a document nested deep
// enough overflows the stack. The nesting is measured here without recursion, with the
// tokens libplist itself would read: a start tag ends at the first ">" outside double
// quotes, "<?" at the first "?>" outside double quotes, a comment at "-->", and a value's
// text at its closing tag (past comments and CDATA). Anything libplist would not read
// as a property list, and an inline document type, is refused. As a last word, each
// nesting level needs its own "<array" or "<dict", so a document with few of them cannot
// nest deeply however its tags are read.
class XmlNesting {
  public:
    explicit XmlNesting(const QByteArray& data)
        : p_(data.constData()), end_(data.constData() + data.size()) {}

    bool isBounded() {
        int depth = 0;
        while (true) {
            skipSpace();
            if (p_ >= end_) {
                return depth == 0;
            }
            if (*p_ != '<' || ++p_ >= end_) {
                return false;
            }
            const bool read = *p_ == '?' || *p_ == '!' ? skipMarkup() : readElement(depth);
            if (!read) {
                return false;
            }
        }
    }

    // The count of "<array" and "<dict" in the bytes bounds every reading's nesting.
    static bool fewContainers(const QByteArray& data) {
        constexpr qsizetype kSafeNesting = 4096;
        return data.count("<array") + data.count("<dict") <= kSafeNesting;
    }

  private:
    // Past a "<?...?>", a comment or a document type without an inline part; p_ is
    // just after the "<".
    bool skipMarkup() {
        if (*p_ == '?') {
            return skipPast("?>", true);
        }
        if (startsWith("!--")) {
            p_ += 3;
            return skipPast("-->", false);
        }
        if (startsWith("!DOCTYPE")) {
            p_ += 8;
            if (!skipTo(">[", true) || *p_ == '[') {
                return false;
            }
            ++p_;
            return true;
        }
        return false;
    }

    // One tag, counted into `depth`, and a value's text up to its closing tag; p_ is
    // just after the "<".
    bool readElement(int& depth) {
        constexpr int kLimit = kMaxPropertyListDepth + 1;
        bool empty = false;
        const std::optional<std::string> name = readTag(empty);
        if (!name) {
            return false;
        }
        if (*name == "plist" || *name == "/plist") {
            return true;
        }
        if (*name == "array" || *name == "dict") {
            return empty || ++depth <= kLimit;
        }
        if (*name == "/array" || *name == "/dict") {
            return --depth >= 0;
        }
        static const std::array<const char*, 8> values = {"key",  "string", "integer", "real",
                                                          "date", "data",   "true",    "false"};
        if (std::find(values.begin(), values.end(), *name) == values.end()) {
            return false;
        }
        return empty || skipText(*name);
    }

    // A tag's name, and in `empty` whether it closes itself ("<true/>"); p_ ends past its ">".
    std::optional<std::string> readTag(bool& empty) {
        const char* nameStart = p_;
        while (p_ < end_ && !std::strchr(" \r\n\t<>", *p_)) {
            ++p_;
        }
        if (p_ >= end_) {
            return std::nullopt;
        }
        std::string name(nameStart, p_);
        if (*p_ != '>' && !skipTo("<>", true)) {
            return std::nullopt;
        }
        if (*p_ != '>') {
            return std::nullopt;
        }
        empty = *(p_ - 1) == '/';
        if (empty && std::size_t(p_ - 1 - nameStart) < name.size()) {
            name.resize(std::size_t(p_ - 1 - nameStart));
        }
        ++p_;
        return name;
    }

    bool startsWith(const char* text) const {
        const std::size_t length = std::strlen(text);
        return std::size_t(end_ - p_) >= length && std::memcmp(p_, text, length) == 0;
    }
    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) {
            ++p_;
        }
    }
    // Past a double-quoted run starting at p_; false when it never closes.
    bool skipQuoted() {
        const void* close = std::memchr(p_ + 1, '"', std::size_t(end_ - p_ - 1));
        if (!close) {
            return false;
        }
        p_ = static_cast<const char*>(close) + 1;
        return true;
    }
    // To the first of `chars`, optionally passing over double-quoted runs.
    bool skipTo(const char* chars, bool quotes) {
        while (p_ < end_) {
            if (quotes && *p_ == '"') {
                if (!skipQuoted()) {
                    return false;
                }
                continue;
            }
            if (std::strchr(chars, *p_)) {
                return true;
            }
            ++p_;
        }
        return false;
    }
    bool skipPast(const char* marker, bool quotes) {
        while (p_ < end_) {
            if (startsWith(marker)) {
                p_ += std::strlen(marker);
                return true;
            }
            if (quotes && *p_ == '"') {
                if (!skipQuoted()) {
                    return false;
                }
                continue;
            }
            ++p_;
        }
        return false;
    }
    // A value's text up to and including its closing tag.
    bool skipText(const std::string& name) {
        while (true) {
            const void* open = std::memchr(p_, '<', std::size_t(end_ - p_));
            if (!open) {
                return false;
            }
            p_ = static_cast<const char*>(open) + 1;
            if (startsWith("!--")) {
                p_ += 3;
                if (!skipPast("-->", false)) {
                    return false;
                }
            } else if (startsWith("![CDATA[")) {
                p_ += 8;
                if (!skipPast("]]>", false)) {
                    return false;
                }
            } else if (startsWith("/")) {
                ++p_;
                if (!startsWith(name.c_str())) {
                    return false;
                }
                p_ += name.size();
                skipSpace();
                if (p_ >= end_ || *p_ != '>') {
                    return false;
                }
                ++p_;
                return true;
            } else {
                return false;
            }
        }
    }

    const char* p_;
    const char* end_;
};

bool xmlShapeIsBounded(const QByteArray& data) {
    // libplist reads text as UTF-8 without NULs.
    if (data.contains('\0') || !XmlNesting::fewContainers(data)) {
        return false;
    }
    return XmlNesting(data).isBounded();
}

}  // namespace

bool propertyListShapeIsBounded(const QByteArray& data) {
    return data.startsWith("bplist00") ? binaryShapeIsBounded(data) : xmlShapeIsBounded(data);
}

}  // namespace pim
