#pragma once

#include "companion/Pose.h"
#include "model/Accessory.h"
#include "model/Fur.h"

class QWidget;

namespace pim {

class CompanionView;

// The bridge through which every dashboard picture of the companion is a real
// CompanionView: the record says what to show, the view is made once per
// card and then only updated.
struct MascotArtwork {
    Pose pose = Pose::idle;
    Fur fur = Fur::lavender;
    Accessory accessory = Accessory::none;

    // A new view with its standard start values that never takes the mouse.
    CompanionView* makeView(QWidget* parent = nullptr) const;
    // Pose first, then the appearance; unchanged values redraw nothing.
    void updateView(CompanionView& view) const;
};

}  // namespace pim
