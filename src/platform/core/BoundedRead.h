#pragma once

#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <optional>

namespace pim {

// The first `limit` bytes the device holds (all of it when less), read in
// pieces so that only what it holds is allocated: a single read of the
// largest size accepted sets that much aside, and freeing such a block makes
// the allocator keep many megabytes of freed heap from then on.
inline QByteArray readUpTo(QIODevice& device, qint64 limit) {
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray bytes;
    while (bytes.size() < limit) {
        const QByteArray piece = device.read(std::min(kPiece, limit - bytes.size()));
        if (piece.isEmpty()) {
            break;
        }
        bytes += piece;
    }
    return bytes;
}

// What the device holds, up to `limit` bytes; none when there is more.
inline std::optional<QByteArray> readAtMost(QIODevice& device, qint64 limit) {
    QByteArray bytes = readUpTo(device, limit + 1);
    if (bytes.size() > limit) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace pim
