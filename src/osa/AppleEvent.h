#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "osa/Descriptor.h"

namespace pim::osa {

// The event that calls one handler of a script by name.
inline constexpr FourCharCode kSubroutineEventClass = fourCharCode("ascr");
inline constexpr FourCharCode kSubroutineEventID = fourCharCode("psbr");
// The handler's name, as text in lower case.
inline constexpr FourCharCode kSubroutineNameKeyword = fourCharCode("snam");
// The direct object; for a handler call, the list of positional arguments.
inline constexpr FourCharCode kDirectObjectKeyword = fourCharCode("----");

inline constexpr std::int16_t kAutoGenerateReturnID = -1;
inline constexpr std::int32_t kAnyTransactionID = 0;

// An event with its class, ID and keyword parameters. Events sent to an in-process
// script have no target.
class AppleEvent {
  public:
    // A return ID of kAutoGenerateReturnID is replaced by a fresh one.
    AppleEvent(FourCharCode eventClass, FourCharCode eventID, std::int16_t returnID = kAutoGenerateReturnID,
               std::int32_t transactionID = kAnyTransactionID);

    FourCharCode eventClass() const { return eventClass_; }
    FourCharCode eventID() const { return eventID_; }
    std::int16_t returnID() const { return returnID_; }
    std::int32_t transactionID() const { return transactionID_; }

    // Setting a keyword again replaces its value.
    void setParameter(FourCharCode keyword, const Descriptor& value);
    std::optional<Descriptor> parameter(FourCharCode keyword) const;
    const std::vector<std::pair<FourCharCode, Descriptor>>& parameters() const { return parameters_; }

  private:
    FourCharCode eventClass_;
    FourCharCode eventID_;
    std::int16_t returnID_;
    std::int32_t transactionID_;
    std::vector<std::pair<FourCharCode, Descriptor>> parameters_;
};

}  // namespace pim::osa
