#pragma once

// A dashboard over a real model in a throw-away defaults suite and a real
// controller whose desktop is replaced by doubles (workspace, screens,
// application, sounds). Refreshes are driven by turning the event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/PimController.h"
#include "dashboard/Dashboard.h"
#include "model/PimModel.h"
#include "platform/Accessibility.h"
#include "platform/Application.h"
#include "platform/Defaults.h"
#include "support/FakeScreens.h"
#include "support/FakeWorkspace.h"

namespace pim::testing {

class QuietApplication : public Application {
  public:
    void activate() override { ++activations; }
    void hide() override {}
    void terminate() override {}
    int activations = 0;
};

class DashboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Accessibility::setReduceMotionOverride(false);
        suiteName_ =
            QStringLiteral("pim-dashboard-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        defaults_ = Defaults::suite(suiteName_);
        screens_.list = {Screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}};
        model_ = std::make_unique<PimModel>(defaults_);
        ControllerServices services;
        services.workspace = &workspace_;
        services.screens = &screens_;
        services.application = &application_;
        services.installedBrowsers = [this] {
            ++browserReads_;
            return browsers_;
        };
        services.permission = [](const Browser&, bool) { return BrowserPermission::missing; };
        services.playSound = [](const QString&) {};
        controller_ = std::make_unique<PimController>(*model_, services);
    }

    void TearDown() override {
        controller_.reset();
        model_.reset();
        defaults_.reset();
        Defaults::removePersistentDomain(suiteName_);
        Accessibility::setReduceMotionOverride(std::nullopt);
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
        model_->updatePreferences([](Preferences& p) { p.welcomed = true; });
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

    QString text(const QString& key) const { return model_->text(key); }

    // A fresh store over the same suite: what was saved.
    std::unique_ptr<PimModel> reloaded() const {
        return std::make_unique<PimModel>(Defaults::suite(suiteName_));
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

    QString suiteName_;
    std::shared_ptr<Defaults> defaults_;
    FakeWorkspace workspace_;
    FakeScreens screens_;
    QuietApplication application_;
    std::vector<Browser> browsers_;
    int browserReads_ = 0;
    std::unique_ptr<PimModel> model_;
    std::unique_ptr<PimController> controller_;
    QPointer<Dashboard> dashboard_;  // owned by the controller's window
};

}  // namespace pim::testing
