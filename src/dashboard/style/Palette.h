#pragma once

#include <QColor>

namespace pim::Palette {

// The dashboard's seven colours (sRGB, opacity 1). Each is built once on first
// use and the same value is handed out for the life of the process.
const QColor& ink();           // default foreground; secondary button labels
const QColor& muted();         // secondary text
const QColor& paper();         // window background
const QColor& surface();       // most cards, secondary buttons
const QColor& meadow();        // figure tiles, selected tab, footer, sky end
const QColor& outlineColor();  // borders and dividers
const QColor& forest();        // tint, primary buttons, accents

}  // namespace pim::Palette
