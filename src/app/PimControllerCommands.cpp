#include "app/PimController.h"

namespace pim {

void PimController::toggleGuard() {}
void PimController::toggleClock(Instant) {}
void PimController::toggleVisibility() {}
void PimController::toggleCompanionSleep(Instant) {}
void PimController::startBreak(Instant) {}
void PimController::endBreak(Instant) {}
void PimController::rescue() {}
void PimController::resetClock(Instant) {}
void PimController::setCompanionAccessory(Accessory) {}
void PimController::setLanguage(Language) {}
void PimController::finishWelcome() {}
void PimController::openSettings() {}

}  // namespace pim
