/*
 * Keeps a countdown either as a deadline, while it runs, or as seconds left, while it is stopped.
 * Starting turns the seconds into a deadline, pausing turns the deadline back into seconds, and a
 * reset drops both for a fresh, stopped countdown. The JSON form carries the same fields, so a
 * clock restored while running still ends at its original deadline.
 */
#include "model/FocusClock.h"

#include <algorithm>
#include <limits>

#include "platform/core/JsonFields.h"

namespace pim {

std::int64_t minutesToSeconds(std::int64_t minutes) {
    std::int64_t seconds = 0;
    // The builtin reports overflow instead of wrapping, and the sign of the input then picks the
    // end of the range; 25 simply gives 1500.
    if (__builtin_mul_overflow(minutes, std::int64_t(60), &seconds)) {
        return minutes < 0 ? std::numeric_limits<std::int64_t>::min()
                           : std::numeric_limits<std::int64_t>::max();
    }
    return seconds;
}

FocusClock::FocusClock(std::int64_t focusMinutes)
    : plannedMinutes(focusMinutes), taskDescription(std::nullopt) {
    remaining = double(minutesToSeconds(focusMinutes));
}

// A paused clock has no deadline, so a task or used-up time counts too: 25 planned minutes with
// 1499.5 seconds left has started.
bool FocusClock::hasStarted() const {
    return deadline.has_value() || taskDescription.has_value() ||
           remaining < double(minutesToSeconds(plannedMinutes));
}

void FocusClock::start(Instant at, const std::optional<QString>& task) {
    // While running, `remaining` may be stale, so setting the deadline from it again would move
    // the end.
    if (deadline) {
        return;
    }
    if (task) {
        taskDescription = task;
    }
    deadline = at.adding(remaining);
}

void FocusClock::pause(Instant at) {
    // Must read the deadline before it is cleared below; pausing 30 seconds late gives 0, not -30.
    if (deadline) {
        remaining = std::max(0.0, deadline->since(at));
    }
    deadline.reset();
}

// Leaves the deadline in place even when it has passed, so a caller can still see that the time
// ran out.
void FocusClock::refresh(Instant at) {
    if (deadline) {
        remaining = std::max(0.0, deadline->since(at));
    }
}

void FocusClock::move(FocusPhase to, std::int64_t minutes) {
    phase = to;
    reset(minutes);
}

// Keeps `phase` as it is, which is why `move` sets it separately.
void FocusClock::reset(std::int64_t minutes) {
    deadline.reset();
    taskDescription.reset();
    plannedMinutes = minutes;
    remaining = double(minutesToSeconds(minutes));
}

QByteArray FocusClock::toJson() const {
    json::Json object = json::Json::object();
    object["phase"] = json::utf8(phase.rawValue());
    if (deadline) {
        object["deadline"] = deadline->seconds;
    }
    object["remaining"] = remaining;
    object["plannedMinutes"] = plannedMinutes;
    if (taskDescription) {
        object["taskDescription"] = json::utf8(*taskDescription);
    }
    return json::dump(object);
}

std::optional<FocusClock> FocusClock::fromJson(const QByteArray& text) {
    using namespace json;
    const std::optional<Json> parsed = parse(text);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const Json& object = *parsed;
    const auto phaseText = asText(field(object, "phase"));
    const auto phase = phaseText ? FocusPhase::fromRawValue(*phaseText) : std::nullopt;
    if (!phase) {
        return std::nullopt;
    }
    std::optional<Instant> deadline;
    // A missing or null deadline means a stopped clock, but one of the wrong type rejects the
    // whole text.
    if (const Json* value = presentField(object, "deadline")) {
        const auto seconds = asDouble(value);
        if (!seconds) {
            return std::nullopt;
        }
        deadline = Instant{*seconds};
    }
    const auto remaining = asDouble(field(object, "remaining"));
    const auto plannedMinutes = asInt64(field(object, "plannedMinutes"));
    if (!remaining || !plannedMinutes) {
        return std::nullopt;
    }
    std::optional<QString> task;
    if (const Json* value = presentField(object, "taskDescription")) {
        task = asText(value);
        if (!task) {
            return std::nullopt;
        }
    }
    // The constructor derives `remaining` from the planned minutes; the stored value then replaces
    // it, so a half-used clock keeps its progress.
    FocusClock clock(*plannedMinutes);
    clock.phase = *phase;
    clock.deadline = deadline;
    clock.remaining = *remaining;
    clock.taskDescription = task;
    return clock;
}

}  // namespace pim
