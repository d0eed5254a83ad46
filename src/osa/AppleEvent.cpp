/*
 * Builds an event and keeps its keyword parameters in a vector of pairs, searched from the front.
 * Setting a keyword again overwrites it in place, so each keyword occurs once and parameters()
 * lists them in the order they were first set.
 */
#include "osa/AppleEvent.h"

namespace pim::osa {

namespace {

// Counts from 1 to 32000 and then starts again at 1, staying positive so that it cannot produce
// kAutoGenerateReturnID, which is -1. The counter is shared by all events and has no lock.
std::int16_t nextReturnID() {
    static std::int16_t last = 0;
    last = last >= 32000 ? 1 : std::int16_t(last + 1);
    return last;
}

}  // namespace

AppleEvent::AppleEvent(FourCharCode eventClass, FourCharCode eventID, std::int16_t returnID,
                       std::int32_t transactionID)
    : eventClass_(eventClass),
      eventID_(eventID),
      returnID_(returnID == kAutoGenerateReturnID ? nextReturnID() : returnID),
      transactionID_(transactionID) {}

void AppleEvent::setParameter(FourCharCode keyword, const Descriptor& value) {
    for (auto& [key, existing] : parameters_) {
        if (key == keyword) {
            existing = value;
            return;
        }
    }
    parameters_.emplace_back(keyword, value);
}

std::optional<Descriptor> AppleEvent::parameter(FourCharCode keyword) const {
    for (const auto& [key, value] : parameters_) {
        if (key == keyword) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace pim::osa
