#include "app/PimController.h"

#include <QMenu>

namespace pim {

void PimController::configureMainMenu() {}
void PimController::openStatusMenu() {}
std::unique_ptr<QMenu> PimController::buildStatusMenu() {
    return std::make_unique<QMenu>();
}

}  // namespace pim
