#include "platform/core/PropertyList.h"

#include <plist/plist.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/BoundedRead.h"

namespace pim {

namespace {

// An Info.plist is a few kilobytes; anything this large is not one.
constexpr qint64 kMaxPropertyListBytes = 16 * 1024 * 1024;
// Deeper nesting than this is refused rather than recursed into.
constexpr int kMaxPropertyListDepth = 256;
// A binary list may name one object many times, and each naming becomes its own
// node; more nodes than this are refused.
constexpr quint64 kMaxPropertyListNodes = 1 << 20;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

QString takeString(char* text) {
    QString result = text ? QString::fromUtf8(text) : QString();
    std::free(text);
    return result;
}

std::optional<QVariant> toVariant(plist_t node, int depth) {
    if (!node || depth > kMaxPropertyListDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return QVariant(value != 0);
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // Signed integers travel as their two's complement.
            return QVariant(static_cast<qint64>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return QVariant(value);
        }
        case PLIST_STRING: {
            // The length-aware getter: the copying one asserts on an embedded NUL.
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            if (!text || length > uint64_t(std::numeric_limits<qsizetype>::max()) ||
                std::memchr(text, 0, std::size_t(length))) {
                return std::nullopt;
            }
            return QVariant(QString::fromUtf8(text, qsizetype(length)));
        }
        case PLIST_KEY: {
            char* text = nullptr;
            plist_get_key_val(node, &text);
            return QVariant(takeString(text));
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            QByteArray data(bytes ? bytes : "", bytes ? static_cast<qsizetype>(length) : 0);
            std::free(bytes);
            return QVariant(data);
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t micros = 0;
            plist_get_date_val(node, &seconds, &micros);
            const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
            return QVariant(reference.addMSecs(qint64(seconds) * 1000 + micros / 1000));
        }
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return QVariant(static_cast<qint64>(value));
        }
        case PLIST_ARRAY: {
            QVariantList list;
            const uint32_t size = plist_array_get_size(node);
            for (uint32_t i = 0; i < size; ++i) {
                std::optional<QVariant> item = toVariant(plist_array_get_item(node, i), depth + 1);
                if (!item) {
                    return std::nullopt;
                }
                list.append(*item);
            }
            return QVariant(list);
        }
        case PLIST_DICT: {
            QVariantMap map;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            if (!iter) {
                return QVariant(map);
            }
            while (true) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                if (!key) {
                    break;
                }
                const QString name = takeString(key);
                std::optional<QVariant> item = toVariant(value, depth + 1);
                if (!item) {
                    std::free(iter);
                    return std::nullopt;
                }
                map.insert(name, *item);
            }
            std::free(iter);
            return QVariant(map);
        }
        case PLIST_NONE:
            break;
    }
    return std::nullopt;
}

quint64 bigEndian(const uchar* bytes, int width) {
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// libplist reads binary lists recursively and copies an object for every reference to it,
// so a few hundred bytes can nest past the stack or expand into billions of nodes. This
// walks the object table without building anything and answers whether the nesting and the
// expanded node count stay within bounds; a table it cannot follow is refused as well.
bool binaryShapeIsBounded(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const quint64 size = quint64(data.size());
    constexpr quint64 kHeader = 8;
    constexpr quint64 kTrailer = 32;
    if (size < kHeader + kTrailer) {
        return false;
    }
    const uchar* trailer = bytes + size - kTrailer;
    const int offsetWidth = trailer[6];
    const int referenceWidth = trailer[7];
    const quint64 objectCount = bigEndian(trailer + 8, 8);
    const quint64 top = bigEndian(trailer + 16, 8);
    const quint64 tableStart = bigEndian(trailer + 24, 8);
    const quint64 tableEnd = size - kTrailer;
    if (offsetWidth < 1 || offsetWidth > 8 || referenceWidth < 1 || referenceWidth > 8 || objectCount == 0 ||
        top >= objectCount || tableStart < kHeader || tableStart >= tableEnd ||
        objectCount > (tableEnd - tableStart) / quint64(offsetWidth)) {
        return false;
    }

    // The references an object holds: where they start and how many; none for a plain value.
    struct Children {
        quint64 start = 0;
        quint64 count = 0;
    };
    auto childrenOf = [&](quint64 object) -> std::optional<Children> {
        const quint64 offset = bigEndian(bytes + tableStart + object * quint64(offsetWidth), offsetWidth);
        if (offset < kHeader || offset >= tableStart) {
            return std::nullopt;
        }
        const int kind = bytes[offset] >> 4;
        const bool text = kind == 0x5 || kind == 0x6;              // ASCII, UTF-16
        if (!text && kind != 0xA && kind != 0xC && kind != 0xD) {  // array, set, dictionary
            return Children{};
        }
        quint64 count = bytes[offset] & 0x0F;
        quint64 start = offset + 1;
        if (count == 0x0F) {
            if (start >= tableStart || (bytes[start] >> 4) != 0x1) {
                return std::nullopt;
            }
            const int width = 1 << (bytes[start] & 0x0F);
            if (width > 8 || start + 1 + quint64(width) > tableStart) {
                return std::nullopt;
            }
            count = bigEndian(bytes + start + 1, width);
            start += 1 + quint64(width);
        }
        if (text) {
            // libplist aborts on a string or key holding a NUL, so such a list is refused.
            const quint64 width = kind == 0x6 ? 2 : 1;
            if (count > (tableStart - start) / width) {
                return std::nullopt;
            }
            for (quint64 i = 0; i < count; ++i) {
                if (bigEndian(bytes + start + i * width, int(width)) == 0) {
                    return std::nullopt;
                }
            }
            return Children{};
        }
        const quint64 references = kind == 0xD ? 2 * count : count;  // keys, then values
        if (count > tableStart || references > (tableStart - start) / quint64(referenceWidth)) {
            return std::nullopt;
        }
        return Children{start, references};
    };

    struct Visit {
        bool finished = false;
        int height = 1;
        quint64 nodes = 1;
    };
    struct Frame {
        quint64 object;
        Children children;
        quint64 next = 0;
        int height = 1;
        quint64 nodes = 1;
    };
    std::unordered_map<quint64, Visit> visits;
    std::vector<Frame> stack;
    auto enter = [&](quint64 object) {
        const std::optional<Children> children = childrenOf(object);
        if (!children || stack.size() >= std::size_t(kMaxPropertyListDepth) + 1) {
            return false;
        }
        visits[object] = Visit{};
        stack.push_back(Frame{object, *children});
        return true;
    };
    try {
        if (!enter(top)) {
            return false;
        }
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.children.count) {
                const Frame done = frame;
                stack.pop_back();
                visits[done.object] = Visit{true, done.height, done.nodes};
                if (!stack.empty()) {
                    Frame& parent = stack.back();
                    parent.height = std::max(parent.height, done.height + 1);
                    parent.nodes += done.nodes;
                    if (parent.height > kMaxPropertyListDepth + 1 || parent.nodes > kMaxPropertyListNodes) {
                        return false;
                    }
                }
                continue;
            }
            const quint64 child = bigEndian(
                bytes + frame.children.start + frame.next * quint64(referenceWidth), referenceWidth);
            ++frame.next;
            if (child >= objectCount) {
                return false;
            }
            const auto seen = visits.find(child);
            if (seen == visits.end()) {
                if (!enter(child)) {
                    return false;
                }
                continue;
            }
            if (!seen->second.finished) {
                return false;  // an object inside itself
            }
            frame.height = std::max(frame.height, seen->second.height + 1);
            frame.nodes += seen->second.nodes;
            if (frame.height > kMaxPropertyListDepth + 1 || frame.nodes > kMaxPropertyListNodes) {
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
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
        constexpr int kLimit = kMaxPropertyListDepth + 1;
        int depth = 0;
        while (true) {
            skipSpace();
            if (p_ >= end_) {
                return depth == 0;
            }
            if (*p_ != '<' || ++p_ >= end_) {
                return false;
            }
            if (*p_ == '?') {
                if (!skipPast("?>", true)) {
                    return false;
                }
                continue;
            }
            if (*p_ == '!') {
                if (startsWith("!--")) {
                    p_ += 3;
                    if (!skipPast("-->", false)) {
                        return false;
                    }
                    continue;
                }
                if (startsWith("!DOCTYPE")) {
                    p_ += 8;
                    if (!skipTo(">[", true) || *p_ == '[') {
                        return false;
                    }
                    ++p_;
                    continue;
                }
                return false;
            }
            const char* nameStart = p_;
            while (p_ < end_ && !std::strchr(" \r\n\t<>", *p_)) {
                ++p_;
            }
            if (p_ >= end_) {
                return false;
            }
            std::string name(nameStart, p_);
            if (*p_ != '>' && !skipTo("<>", true)) {
                return false;
            }
            if (*p_ != '>') {
                return false;
            }
            const bool empty = *(p_ - 1) == '/';
            if (empty && std::size_t(p_ - 1 - nameStart) < name.size()) {
                name.resize(std::size_t(p_ - 1 - nameStart));
            }
            ++p_;
            if (name == "plist") {
                continue;
            }
            if (name == "/plist") {
                continue;
            }
            if (name == "array" || name == "dict") {
                if (!empty && ++depth > kLimit) {
                    return false;
                }
                continue;
            }
            if (name == "/array" || name == "/dict") {
                if (--depth < 0) {
                    return false;
                }
                continue;
            }
            static const std::array<const char*, 8> values = {"key",  "string", "integer", "real",
                                                              "date", "data",   "true",    "false"};
            if (std::find(values.begin(), values.end(), name) == values.end()) {
                return false;
            }
            if (!empty && !skipText(name)) {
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

bool shapeIsBounded(const QByteArray& data) {
    return data.startsWith("bplist00") ? binaryShapeIsBounded(data) : xmlShapeIsBounded(data);
}

}  // namespace

std::optional<QVariant> readPropertyList(const QString& path) {
    // Opening a pipe blocks until someone writes to it, and a device never ends.
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPropertyListBytes) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = readAtMost(file, kMaxPropertyListBytes);
    return bytes ? parsePropertyList(*bytes) : std::nullopt;
}

std::optional<QVariant> parsePropertyList(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxPropertyListBytes || !shapeIsBounded(bytes)) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) {
        return std::nullopt;
    }
    std::unique_ptr<void, PlistDeleter> owner(root);
    return toVariant(root, 0);
}

}  // namespace pim
