/*
 * Converts sizes to and from their stored strings, with rawValue() as the one table behind title
 * keys and lookup.
 */
#include "model/CompanionSize.h"

namespace pim {

QString CompanionSize::rawValue() const {
    switch (value_) {
        case small:
            return QStringLiteral("small");
        case medium:
            return QStringLiteral("medium");
        case large:
            return QStringLiteral("large");
    }
    return {};
}

QString CompanionSize::titleKey() const {
    // Built from the stored string, "size-large" for instance, so changing that string changes the
    // key too.
    return QStringLiteral("size-") + rawValue();
}

std::optional<CompanionSize> CompanionSize::fromRawValue(const QString& raw) {
    for (CompanionSize size : allCases()) {
        if (size.rawValue() == raw) {
            return size;
        }
    }
    return std::nullopt;
}

}  // namespace pim
