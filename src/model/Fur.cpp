/*
 * Holds one table row per coat, from which the stored text, the title key and the colour are all
 * read.
 */
#include "model/Fur.h"

namespace pim {

namespace {

struct FurInfo {
    const char* raw;
    const char* titleKey;
    double red, green, blue;
};

const FurInfo& info(Fur::Value value) {
    static const FurInfo table[] = {
        {"Lavanda", "fur-lavender", 0.72, 0.67, 0.80},     {"Niebla", "fur-mist", 0.61, 0.70, 0.82},
        {"Eucalipto", "fur-eucalyptus", 0.55, 0.72, 0.59}, {"Miel", "fur-honey", 0.89, 0.66, 0.41},
        {"Pizarra", "fur-slate", 0.37, 0.42, 0.52},
    };
    // The enum value is the row index, so the rows must follow the order of `Fur::Value`: `honey`
    // is 3 and picks "Miel".
    return table[static_cast<int>(value)];
}

}  // namespace

QString Fur::rawValue() const {
    return QString::fromUtf8(info(value_).raw);
}

QString Fur::titleKey() const {
    return QString::fromUtf8(info(value_).titleKey);
}

QColor Fur::color() const {
    const FurInfo& i = info(value_);
    return QColor::fromRgbF(float(i.red), float(i.green), float(i.blue), 1.0f);
}

// The match is exact, including case, and unknown text yields nothing rather than a default coat.
std::optional<Fur> Fur::fromRawValue(const QString& raw) {
    for (Fur fur : allCases()) {
        if (fur.rawValue() == raw) {
            return fur;
        }
    }
    return std::nullopt;
}

}  // namespace pim
