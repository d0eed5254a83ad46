#include "app/PimController.h"

#include <QWidget>

namespace pim {

bool PimController::applicationShouldHandleReopen(bool) {
    openDashboard();
    return true;
}
void PimController::applicationDidBecomeActive() {}
void PimController::openDashboard() {}
void PimController::showDemo() {}
void PimController::walkDemo() {}
void PimController::windowWillClose(QObject*) {}
QWidget* PimController::makeContent(const std::function<QWidget*(PimController&)>& make) {
    return make ? make(*this) : new QWidget;
}
void PimController::demoArrived() {}
bool PimController::goHomeVisibility() const {
    return false;
}

}  // namespace pim
