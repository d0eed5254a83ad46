#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>

#include "model/Accessory.h"
#include "model/CompanionSize.h"
#include "model/Fur.h"
#include "model/GuardMode.h"
#include "model/Language.h"

namespace pim {

// The three domains blocked out of the box: a photo-sharing network, a
// short-video service and a microblogging service.
QStringList builtInDomains();

// Everything the user chooses. An aggregate, so the member-wise form is
// `Preferences{.focusMinutes = 50, .language = Language::spanish}`.
struct Preferences {
    bool welcomed = false;
    std::int64_t focusMinutes = 25;
    std::int64_t restMinutes = 5;
    std::int64_t goalMinutes = 60;
    bool guardEnabled = true;
    GuardMode mode = GuardMode::close;
    QStringList domains = builtInDomains();
    bool patrol = true;
    bool visible = true;
    bool sounds = true;
    Fur fur = Fur::lavender;
    Accessory accessory = Accessory::none;
    std::optional<CompanionSize> companionSize = std::nullopt;
    std::optional<Language> language = std::nullopt;
    // Browser bundle identifier -> explicitly protected (true) or switched off (false).
    std::optional<std::map<QString, bool>> browserProtection = std::nullopt;
    std::optional<double> homeX = std::nullopt;
    std::optional<double> homeY = std::nullopt;

    // The stored form: a JSON object as UTF-8 text.
    QByteArray toJson() const;
    // All-or-nothing: any rule broken gives no record.
    static std::optional<Preferences> fromJson(const QByteArray& json);
};

}  // namespace pim
