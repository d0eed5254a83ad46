/*
 * Maps a preview mode to its text form, still pose and note key, one switch each. The way back has
 * no table of its own: it tries rawValue() on the cases in turn, so the spellings stand in one
 * place.
 */
#include "dashboard/widgets/CompanionPreview.h"

namespace pim {

QString CompanionPreview::rawValue() const {
    switch (value_) {
        case standing:
            return QStringLiteral("standing");
        case walking:
            return QStringLiteral("walking");
        case napping:
            return QStringLiteral("napping");
    }
    // Reached only if value_ holds none of the enumerators; such a value counts as standing here
    // and in the two switches below.
    return QStringLiteral("standing");
}

Pose CompanionPreview::stillPose() const {
    switch (value_) {
        case standing:
            return Pose::idle;
        case walking:
            return Pose::walk(1);
        case napping:
            return Pose::nap;
    }
    return Pose::idle;
}

QString CompanionPreview::noteKey() const {
    switch (value_) {
        case standing:
            return QStringLiteral("preview-idle");
        case walking:
            return QStringLiteral("preview-walk");
        case napping:
            return QStringLiteral("preview-sleep");
    }
    return QStringLiteral("preview-idle");
}

// The comparison is case-sensitive, so "Walking" gives nullopt.
std::optional<CompanionPreview> CompanionPreview::fromRawValue(const QString& raw) {
    for (const CompanionPreview preview : allCases()) {
        if (preview.rawValue() == raw) {
            return preview;
        }
    }
    return std::nullopt;
}

}  // namespace pim
