/*
 * Translates the two guard modes to and from their stored text and gives their title keys.
 */
#include "model/GuardMode.h"

namespace pim {

QString GuardMode::rawValue() const {
    return value_ == gentle ? QStringLiteral("Solo avisar") : QStringLiteral("Cerrar pestaña");
}

QString GuardMode::titleKey() const {
    return value_ == gentle ? QStringLiteral("gentle-mode") : QStringLiteral("close-mode");
}

std::optional<GuardMode> GuardMode::fromRawValue(const QString& raw) {
    // Searching the raw values themselves avoids a second copy of the literals.
    for (GuardMode mode : allCases()) {
        if (mode.rawValue() == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

}  // namespace pim
