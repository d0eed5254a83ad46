#pragma once

// A dashboard over a real model in a throw-away defaults suite and a real
// controller whose desktop is replaced by doubles (workspace, screens,
// application, sounds). Refreshes are driven by turning the event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/PimController.h"
#include "dashboard/Dashboard.h"
#include "model/PimModel.h"
#include "support/ControllerFixture.h"

namespace pim::testing {

// Walks are animated here, as a user sees them.
class DashboardTest : public ControllerFixture {
  protected:
    DashboardTest() : ControllerFixture(QStringLiteral("pim-dashboard-test-"), false) {}

    void SetUp() override {
        ControllerFixture::SetUp();
        controller();
    }

    // The dashboard, made on first use in the controller's own window, as the
    // application makes it, and shown.
    Dashboard& dashboard(Instant created = Instant::now()) {
        if (!dashboard_) {
            WindowFactory factory;
            factory.dashboard = [this, created](PimController& controller) -> QWidget* {
                auto* made = new Dashboard(*model_, controller, nullptr, created);
                dashboard_ = made;
                return made;
            };
            controller_->setWindowFactory(factory);
            controller_->openDashboard();
            settle();
        }
        return *dashboard_;
    }

    void welcome() {
        ControllerFixture::welcome();
        settle();
    }

    // Lets scheduled refreshes and deferred deletions run.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        return dashboard_ ? dashboard_->findChild<T*>(name) : nullptr;
    }

    // The widget is on screen: it and every ancestor up to the dashboard are visible.
    bool shown(const QWidget* widget) const {
        return widget && dashboard_ && widget->isVisibleTo(dashboard_);
    }

    // Renders the dashboard and, for looking at, writes it under the build folder.
    QImage snapshot(const QString& name) {
        settle();
        const QImage image = dashboard_->grab().toImage();
        const QString folder = QStringLiteral(PIM_BINARY_DIR) + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        image.save(folder + '/' + name + QStringLiteral(".png"));
        return image;
    }

    QPointer<Dashboard> dashboard_;  // owned by the controller's window
};

}  // namespace pim::testing
