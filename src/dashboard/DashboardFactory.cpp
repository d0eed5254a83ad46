/*
 * Supplies the functions that build the content of the two windows, each call making a new widget
 * without a parent for the caller to own; the demo gets the model and a start action, which does
 * nothing once the controller is gone.
 */
#include "dashboard/DashboardFactory.h"

#include <QPointer>

#include "app/PimController.h"
#include "dashboard/Dashboard.h"
#include "dashboard/DemoWindow.h"

namespace pim {

WindowFactory dashboardWindowFactory() {
    WindowFactory factory;
    factory.dashboard = [](PimController& controller) -> QWidget* {
        return new Dashboard(controller.model(), controller);
    };
    factory.demo = [](PimController& controller) -> QWidget* {
        // The run action holds the controller weakly.
        QPointer<PimController> weak(&controller);
        return new DemoWindow(controller.model(), [weak] {
            if (weak) {
                weak->walkDemo();
            }
        });
    };
    return factory;
}

}  // namespace pim
