#include "dashboard/widgets/MascotArtwork.h"

#include "companion/CompanionView.h"

namespace pim {

CompanionView* MascotArtwork::makeView(QWidget* parent) const {
    auto* view = new CompanionView(parent);
    // A picture only: clicks fall through to whatever lies beneath.
    view->setInteractive(false);
    view->setAccessibleName(QString());
    updateView(*view);
    return view;
}

void MascotArtwork::updateView(CompanionView& view) const {
    view.setPose(pose);
    view.setAppearance(fur, accessory);
}

}  // namespace pim
