/*
 * Maps each phase to its stored text and its two text keys, and reads the stored text back.
 */
#include "model/FocusPhase.h"

namespace pim {

QString FocusPhase::rawValue() const {
    return value_ == rest ? QStringLiteral("Descanso") : QStringLiteral("Enfoque");
}

QString FocusPhase::titleKey() const {
    return value_ == rest ? QStringLiteral("rest") : QStringLiteral("focus");
}

QString FocusPhase::startKey() const {
    return value_ == rest ? QStringLiteral("start-rest") : QStringLiteral("start-focus");
}

std::optional<FocusPhase> FocusPhase::fromRawValue(const QString& raw) {
    // Comparing with `rawValue()` keeps reading and writing in step; changing those literals would
    // make already stored clocks unreadable.
    if (raw == FocusPhase(focus).rawValue()) {
        return FocusPhase(focus);
    }
    if (raw == FocusPhase(rest).rawValue()) {
        return FocusPhase(rest);
    }
    return std::nullopt;
}

}  // namespace pim
