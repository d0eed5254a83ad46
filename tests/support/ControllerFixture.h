#pragma once

// A controller over a real model in a throw-away defaults suite, with the
// desktop replaced by doubles: a fake workspace and screens, an application
// that counts what is asked of it, a browser list and permission answers the
// test sets, and sounds that are recorded, not played.
//
// Header only: the support library links only the platform, while the suites
// that use this link the controller.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QUuid>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/PimController.h"
#include "model/PimModel.h"
#include "platform/core/Defaults.h"
#include "platform/desktop/Accessibility.h"
#include "platform/ui/Application.h"
#include "support/FakeScreens.h"
#include "support/FakeWorkspace.h"

namespace pim {

class CountingApplication : public Application {
  public:
    void activate() override { ++activations; }
    void hide() override { ++hides; }
    void terminate() override { ++terminations; }
    int activations = 0;
    int hides = 0;
    int terminations = 0;
};

class ControllerFixture : public ::testing::Test {
  protected:
    // `suitePrefix` names the defaults suite; `reduceMotion` decides whether
    // walks jump to their ends.
    explicit ControllerFixture(QString suitePrefix, bool reduceMotion = true)
        : suitePrefix_(std::move(suitePrefix)), reduceMotion_(reduceMotion) {}

    void SetUp() override {
        Accessibility::setReduceMotionOverride(reduceMotion_);
        suiteName_ = suitePrefix_ + QUuid::createUuid().toString(QUuid::WithoutBraces);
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
            ++browserReads_;
            return browsers_;
        };
        services.permission = [this](const Browser& browser, bool) {
            const auto it = answers_.find(browser.id);
            return it == answers_.end() ? BrowserPermission::missing : it->second;
        };
        services.playSound = [this](const QString& name) { sounds_.push_back(name); };
        return services;
    }

    // The controller, made on first use.
    PimController& controller() {
        if (!controller_) {
            controller_ = std::make_unique<PimController>(*model_, services());
        }
        return *controller_;
    }

    void welcome() {
        model_->updatePreferences([](Preferences& p) { p.welcomed = true; });
    }

    QString text(const QString& key, const QStringList& arguments = {}) const {
        return model_->text(key, arguments);
    }

    // A fresh model over the same suite: what was saved.
    std::unique_ptr<PimModel> reloaded() const {
        return std::make_unique<PimModel>(Defaults::suite(suiteName_));
    }

    QString suiteName_;
    std::shared_ptr<Defaults> defaults_;
    FakeWorkspace workspace_;
    FakeScreens screens_;
    CountingApplication application_;
    std::vector<Browser> browsers_;                 // what the catalogue reads
    int browserReads_ = 0;                          // how often it was read
    std::map<QString, BrowserPermission> answers_;  // missing unless given
    std::vector<QString> sounds_;                   // in the order played
    std::unique_ptr<PimModel> model_;
    std::unique_ptr<PimController> controller_;

  private:
    QString suitePrefix_;
    bool reduceMotion_;
};

}  // namespace pim
