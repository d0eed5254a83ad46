/*
 * Acts on the process's top-level Qt windows to bring one forward, minimise the titled ones or
 * quit the event loop. Hiding and activating share one window filter, so a window minimised by the
 * first can be found again by the second.
 */
#include "platform/ui/Application.h"

#include <QApplication>
#include <QWidget>

namespace pim {

namespace {

// Titled windows only: the companion's floating panels are tool windows that
// neither take the focus nor hide with the application.
bool isTitledWindow(const QWidget* widget) {
    // A minimised window does not count as hidden in Qt, so it still passes this test.
    return widget->isWindow() && !widget->isHidden() && widget->windowType() != Qt::Tool &&
           widget->windowType() != Qt::ToolTip && widget->windowType() != Qt::Popup &&
           !widget->testAttribute(Qt::WA_ShowWithoutActivating);
}

class QtApplication final : public Application {
  public:
    void activate() override {
        QWidget* window = QApplication::activeWindow();
        if (!window) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (isTitledWindow(widget)) {
                    window = widget;
                    break;
                }
            }
        }
        if (!window) {
            return;
        }
        // Restoring only a minimised window leaves a maximised one at its size.
        if (window->isMinimized()) {
            window->showNormal();
        }
        window->raise();
        window->activateWindow();
    }

    void hide() override {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (isTitledWindow(widget)) {
                widget->showMinimized();
            }
        }
    }

    void terminate() override { QCoreApplication::quit(); }
};

}  // namespace

Application& Application::shared() {
    static QtApplication application;
    return application;
}

}  // namespace pim
