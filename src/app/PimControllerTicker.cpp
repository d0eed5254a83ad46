#include "app/PimController.h"

namespace pim {

void PimController::update(Instant) {}
void PimController::syncWorkState(Instant) {}
void PimController::refreshCompanion() {}
void PimController::updateStatusTitle() {}

}  // namespace pim
