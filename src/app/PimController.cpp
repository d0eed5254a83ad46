#include "app/PimController.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include "companion/Mascot.h"
#include "model/PimModel.h"
#include "platform/StatusItem.h"
#include "platform/Timer.h"

namespace pim {

PimController::PimController(PimModel& model, ControllerServices services, QObject* parent)
    : QObject(parent), model_(model), services_(services.resolved()) {}

PimController::~PimController() = default;

void PimController::setWindowFactory(WindowFactory factory) {
    windowFactory_ = std::move(factory);
}

void PimController::setPage(Page page) {
    page_ = page;
    emit changed();
}

void PimController::applicationDidFinishLaunching() {}

Mascot& PimController::mascot() {
    if (!mascot_) {
        const Preferences& preferences = model_.preferences();
        std::optional<QPointF> home;
        if (preferences.homeX && preferences.homeY) {
            home = QPointF(*preferences.homeX, *preferences.homeY);
        }
        mascot_ = Mascot::create(home, model_.companionSize(), *services_.screens);
    }
    return *mascot_;
}

void PimController::quit() {}

}  // namespace pim
