// The JSON forms Pim stores (preferences, the focus clock, the two histories), read back
// from disk where anyone may have edited them. A decoded value must encode and decode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/FocusClock.h"
#include "model/FocusRecord.h"
#include "model/GuardRecord.h"
#include "model/Preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto preferences = pim::Preferences::fromJson(json)) {
        if (!pim::Preferences::fromJson(preferences->toJson())) {
            std::abort();
        }
    }
    if (const auto clock = pim::FocusClock::fromJson(json)) {
        if (!pim::FocusClock::fromJson(clock->toJson())) {
            std::abort();
        }
    }
    if (const auto focus = pim::FocusRecord::listFromJson(json)) {
        if (!pim::FocusRecord::listFromJson(pim::FocusRecord::listToJson(*focus))) {
            std::abort();
        }
    }
    if (const auto guard = pim::GuardRecord::listFromJson(json)) {
        if (!pim::GuardRecord::listFromJson(pim::GuardRecord::listToJson(*guard))) {
            std::abort();
        }
    }
    (void)pim::FocusRecord::fromJson(json);
    (void)pim::GuardRecord::fromJson(json);
    return 0;
}
