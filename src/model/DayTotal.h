#pragma once

#include <cstdint>

#include "platform/core/Instant.h"

namespace pim {

// The focus minutes of one calendar day; `date` is the start of that day.
struct DayTotal {
    Instant date;
    std::int64_t minutes = 0;

    Instant id() const { return date; }
};

}  // namespace pim
