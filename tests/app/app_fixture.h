#pragma once

// A controller over a real model in a throw-away defaults suite, with the
// desktop replaced by doubles: a fake workspace and screens, an application
// that counts what is asked of it, and sounds that are recorded, not played.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

#include "app/PimController.h"
#include "companion/CompanionView.h"
#include "companion/CompanionWindow.h"
#include "companion/Mascot.h"
#include "model/PimModel.h"
#include "platform/Accessibility.h"
#include "platform/Application.h"
#include "platform/Defaults.h"
#include "platform/StatusItem.h"
#include "platform/Timer.h"
#include "support/FakeScreens.h"
#include "support/FakeWorkspace.h"

namespace pim {

// Reaches the controller's private steps and state.
struct PimControllerProbe {
    static void update(PimController& c, Instant now) { c.update(now); }
    static void syncWorkState(PimController& c, Instant now) { c.syncWorkState(now); }
    static void refreshCompanion(PimController& c) { c.refreshCompanion(); }
    static void updateStatusTitle(PimController& c) { c.updateStatusTitle(); }
    static Instant lastCheck(const PimController& c) { return c.lastCheck_; }
    static std::optional<BrowserTab>& lastTab(PimController& c) { return c.lastTab_; }
    static std::optional<BrowserTab>& pendingTab(PimController& c) { return c.pendingTab_; }
    static Timer* ticker(const PimController& c) { return c.ticker_.get(); }
    static bool hasMascot(const PimController& c) { return c.mascot_ != nullptr; }
    static bool& demoWalking(PimController& c) { return c.demoWalking_; }
};

class CountingApplication : public Application {
  public:
    void activate() override { ++activations; }
    void hide() override { ++hides; }
    void terminate() override { ++terminations; }
    int activations = 0;
    int hides = 0;
    int terminations = 0;
};

class ControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Walks jump to their ends, so arrivals need no waiting for steps.
        Accessibility::setReduceMotionOverride(true);
        suiteName_ = QStringLiteral("pim-app-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        defaults_ = Defaults::suite(suiteName_);
        screens_.list = {Screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}};
        model_ = std::make_unique<PimModel>(defaults_);
    }

    void TearDown() override {
        controller_.reset();
        model_.reset();
        defaults_.reset();
        Defaults::removePersistentDomain(suiteName_);
        Accessibility::setReduceMotionOverride(std::nullopt);
    }

    ControllerServices services() {
        ControllerServices services;
        services.workspace = &workspace_;
        services.screens = &screens_;
        services.application = &application_;
        services.installedBrowsers = [this] {
            ++catalogueReads_;
            return std::vector<Browser>{};
        };
        services.permission = [](const Browser&, bool) { return BrowserPermission::missing; };
        services.playSound = [this](const QString& name) { sounds_.push_back(name); };
        return services;
    }

    PimController& controller() {
        if (!controller_) {
            controller_ = std::make_unique<PimController>(*model_, services());
        }
        return *controller_;
    }

    PimController& launched() {
        controller().applicationDidFinishLaunching();
        return *controller_;
    }

    // A running focus block with a task, started at `at`.
    void startFocus(Instant at) {
        model_->setTaskDraft(QStringLiteral("Write the report"));
        model_->toggleClock(at);
    }

    void welcome() {
        model_->updatePreferences([](Preferences& p) { p.welcomed = true; });
    }

    // A fresh model over the same suite: what was saved.
    std::unique_ptr<PimModel> reloaded() const {
        return std::make_unique<PimModel>(Defaults::suite(suiteName_));
    }

    // Titles of a menu's items, separators as "-".
    static QStringList titles(const QMenu& menu) {
        QStringList result;
        for (QAction* action : menu.actions()) {
            result << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return result;
    }

    static QAction* item(const QMenu& menu, const QString& title) {
        for (QAction* action : menu.actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        return nullptr;
    }

    QString text(const QString& key) const { return model_->text(key); }

    QString suiteName_;
    std::shared_ptr<Defaults> defaults_;
    FakeWorkspace workspace_;
    FakeScreens screens_;
    CountingApplication application_;
    std::vector<QString> sounds_;
    int catalogueReads_ = 0;
    std::unique_ptr<PimModel> model_;
    std::unique_ptr<PimController> controller_;
};

}  // namespace pim
