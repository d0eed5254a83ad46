#pragma once

#include <QByteArray>
#include <optional>

namespace pim::Accessibility {

// The desktop's "reduce motion" preference. On GNOME this is the inverse of
// org.gnome.desktop.interface enable-animations; elsewhere it reads false.
// The answer is read in-process and followed through GSettings' change signal
// (on the main loop), so asking on every frame costs nothing.
bool reduceMotion();

// Forces the answer (tests, demos); std::nullopt returns to the desktop setting.
void setReduceMotionOverride(std::optional<bool> value);

// The preference from what `gsettings get` printed for enable-animations:
// "false" reduces motion, "true" does not, anything else gives `fallback`.
bool reduceMotionFromEnableAnimations(const QByteArray& output, bool fallback);

}  // namespace pim::Accessibility
