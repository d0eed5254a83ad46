/*
 * Translates accessories to their stored strings and title keys, and finds one again by comparing
 * a string with the rawValue() of each case.
 */
#include "model/Accessory.h"

namespace pim {

QString Accessory::rawValue() const {
    // These strings are the stored form, in mixed languages; changing one would stop values
    // already saved under it from being recognised.
    switch (value_) {
        case none:
            return QStringLiteral("Sin accesorio");
        case bow:
            return QStringLiteral("Lazo");
        case glasses:
            return QStringLiteral("glasses");
        case sunglasses:
            return QStringLiteral("sunglasses");
    }
    return {};
}

QString Accessory::titleKey() const {
    switch (value_) {
        case none:
            return QStringLiteral("accessory-none");
        case bow:
            return QStringLiteral("accessory-bow");
        case glasses:
            return QStringLiteral("accessory-glasses");
        case sunglasses:
            return QStringLiteral("accessory-sunglasses");
    }
    return {};
}

std::optional<Accessory> Accessory::fromRawValue(const QString& raw) {
    for (Accessory accessory : allCases()) {
        if (accessory.rawValue() == raw) {
            return accessory;
        }
    }
    // The comparison is exact and case-sensitive, so "Glasses" ends here.
    return std::nullopt;
}

}  // namespace pim
