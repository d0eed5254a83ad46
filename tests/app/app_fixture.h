#pragma once

// The controller suite's fixture: the shared controller over doubles, with
// walks that jump to their ends, plus the controller's private steps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <optional>

#include "app/PimController.h"
#include "companion/CompanionView.h"
#include "companion/CompanionWindow.h"
#include "companion/Mascot.h"
#include "model/PimModel.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Timer.h"
#include "support/ControllerFixture.h"

namespace pim {

// Reaches the controller's private steps and state.
struct PimControllerProbe {
    static void update(PimController& c, Instant now) { c.update(now); }
    static void syncWorkState(PimController& c, Instant now) { c.syncWorkState(now); }
    static void refreshCompanion(PimController& c) { c.refreshCompanion(); }
    static void updateStatusTitle(PimController& c) { c.updateStatusTitle(); }
    static std::optional<double> lastCheck(const PimController& c) { return c.lastCheck_; }
    static std::optional<BrowserTab>& lastTab(PimController& c) { return c.lastTab_; }
    static std::optional<BrowserTab>& pendingTab(PimController& c) { return c.pendingTab_; }
    static Timer* ticker(const PimController& c) { return c.ticker_.get(); }
    static bool hasMascot(const PimController& c) { return c.mascot_ != nullptr; }
    static bool& demoWalking(PimController& c) { return c.demoWalking_; }
};

// A tab of a scriptable browser on a blocked address, as the guard takes it up.
inline BrowserTab pendingSample() {
    BrowserTab tab;
    tab.browser = Browser{"org.example.browser", "Example", QUrl::fromLocalFile("/apps/Example.app"),
                          Browser::Automation::chromium};
    tab.windowID = "1";
    tab.tabID = "7";
    tab.address = "https://blocked.example/";
    return tab;
}

class ControllerTest : public ControllerFixture {
  protected:
    ControllerTest() : ControllerFixture(QStringLiteral("pim-app-test-")) {}

    PimController& launched() {
        controller().applicationDidFinishLaunching();
        return *controller_;
    }

    // A running focus block with a task, started at `at`.
    void startFocus(Instant at) {
        model_->setTaskDraft(QStringLiteral("Write the report"));
        model_->toggleClock(at);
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
};

}  // namespace pim
