#pragma once

#include <QImage>
#include <QString>

namespace pim::artgen {

// Every pose in every fur with every accessory, read back through the image
// cache from the PNGs in `resources` and placed as the companion view places
// them, plus the mark at tray sizes. For review only.
QImage contactSheet(const QString& resources);

}  // namespace pim::artgen
