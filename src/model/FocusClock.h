#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "model/FocusPhase.h"
#include "platform/core/Instant.h"

namespace pim {

// Times one focus block or one break. Runs exactly while it has a deadline;
// holds no timer and reads no clock: every time-dependent operation is handed
// its instant.
struct FocusClock {
    FocusPhase phase = FocusPhase::focus;
    std::optional<Instant> deadline;
    // Seconds left: authoritative while stopped, a cached copy while running.
    double remaining = 0;
    std::int64_t plannedMinutes = 0;
    std::optional<QString> taskDescription;

    // A stopped focus clock of `focusMinutes`, without a task.
    explicit FocusClock(std::int64_t focusMinutes);

    bool hasStarted() const;

    // Does nothing while running; otherwise applies a given task (an empty
    // one too) and sets the deadline `remaining` seconds after `at`.
    void start(Instant at = Instant::now(), const std::optional<QString>& task = std::nullopt);
    void pause(Instant at = Instant::now());
    void refresh(Instant at = Instant::now());
    void move(FocusPhase to, std::int64_t minutes);
    void reset(std::int64_t minutes);

    QByteArray toJson() const;
    static std::optional<FocusClock> fromJson(const QByteArray& json);
};

// `minutes` x 60 in 64-bit arithmetic, held at the 64-bit range's ends.
std::int64_t minutesToSeconds(std::int64_t minutes);

}  // namespace pim
