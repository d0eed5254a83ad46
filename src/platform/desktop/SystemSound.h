#pragma once

#include <QString>
#include <optional>

namespace pim::SystemSound {

// Plays one of the named system sounds ("Glass", "Tink", "Pop", "Purr")
// through the desktop's sound theme. It returns at once: the sound server is
// reached on a background thread, and without one nothing is heard.
void play(const QString& name);

// The sound-theme event a name plays; none for an unknown name.
std::optional<QString> eventId(const QString& name);

}  // namespace pim::SystemSound
