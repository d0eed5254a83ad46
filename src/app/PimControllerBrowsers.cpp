// The installed browsers and their Automation permissions: refreshing them,
// switching protection of a browser on (through a permission request) or off,
// and asking one browser after another.
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include "app/PimController.h"
#include "bridge/BridgeSetup.h"
#include "model/PimModel.h"
#include "platform/desktop/Workspace.h"
#include "platform/ui/Application.h"

namespace pim {

namespace {

// How long a browser started for the question has to reach Pim before it is asked anyway.
constexpr int kBridgeConnectWait = 15000;

using PermissionCompletion = std::function<void(std::optional<BrowserPermission>, bool didNotStart)>;

bool hasProtectionEntry(const Preferences& preferences, const Browser& browser) {
    return preferences.browserProtection && preferences.browserProtection->count(browser.id) > 0;
}

// Whether this very copy of the browser runs; another copy at another path is not it.
bool isRunning(const Workspace& workspace, const Browser& browser) {
    const std::vector<RunningApplication> instances = workspace.runningApplications(browser.id);
    return std::any_of(instances.begin(), instances.end(),
                       [&](const RunningApplication& instance) { return browser.matches(instance); });
}

}  // namespace

void PimController::updateBrowserPermissions() {
    if (!model_.preferences().welcomed || model_.browserRequestInFlight()) {
        return;
    }
    const std::vector<Browser> fresh = services_.installedBrowsers();
    if (model_.browsers() != fresh) {
        model_.setBrowsers(fresh);
        // Every browser gets a fresh script on its next use.
        browserControls_.clear();
    }
    bool activated = false;
    for (const Browser& browser : fresh) {
        if (!browser.automation) {
            continue;
        }
        // A legacy grant without the user's choice is read too: it turns protection on.
        if (model_.isBrowserEnabled(browser) ||
            (browser.couldHaveLegacyPermission() && !hasProtectionEntry(model_.preferences(), browser))) {
            const BrowserPermission permission = services_.permission(browser, false);
            model_.recordBrowserPermission(permission, browser);
            // The restart it waited for has happened: its bridge is there, and the user's
            // choice of before stands.
            const auto setup = model_.browserSetup().find(browser.id);
            if (permission == BrowserPermission::granted && setup != model_.browserSetup().end() &&
                setup->second == PimModel::BrowserSetup::awaitingRestart) {
                model_.setBrowserSetup(browser.id, std::nullopt);
                activated = true;
            }
        }
    }
    if (activated) {
        announceBrowsersActivated();
    }
}

void PimController::announceBrowsersActivated() {
    const auto scriptable = std::count_if(model_.browsers().begin(), model_.browsers().end(),
                                          [](const Browser& browser) { return browser.automation; });
    model_.setBanner(Notice(QStringLiteral("notice-browsers-activated"),
                            QString::number(model_.protectedBrowserCount()), QString::number(scriptable)));
}

void PimController::setBrowserEnabled(const Browser& browser, bool enabled) {
    if (!model_.preferences().welcomed || model_.browserRequestInFlight() || !browser.automation) {
        return;
    }
    if (enabled) {
        activateBrowsers({browser}, false);
        return;
    }
    model_.setBrowserEnabled(browser, false);
    model_.setBrowserSetup(browser.id, std::nullopt);
    allowedTabs_.erase(browser.id);
    if (pendingTab_ && pendingTab_->browser.id == browser.id) {
        cancelPending(true);
    }
    if (lastTab_ && lastTab_->browser.id == browser.id) {
        lastTab_.reset();
    }
    model_.setBanner(Notice(QStringLiteral("notice-browser-disabled"), browser.name));
}

void PimController::activateAllBrowsers() {
    if (!model_.preferences().welcomed || model_.browserRequestInFlight()) {
        return;
    }
    std::vector<Browser> needing;
    for (const Browser& browser : model_.browsers()) {
        if (model_.browserNeedsActivation(browser)) {
            needing.push_back(browser);
        }
    }
    if (!needing.empty()) {
        activateBrowsers(std::move(needing), true);
    }
}

void PimController::activateBrowsers(std::vector<Browser> slice, bool all) {
    if (!model_.preferences().welcomed) {
        return;
    }
    if (slice.empty()) {
        model_.setBrowserRequestInFlight(std::nullopt);
        if (all) {
            announceBrowsersActivated();
        }
        return;
    }

    const Browser browser = slice.front();
    std::vector<Browser> rest(slice.begin() + 1, slice.end());
    model_.setBrowserRequestInFlight(browser.id);
    model_.setBrowserSetup(browser.id, std::nullopt);
    // Switching a bridge browser on sets the bridge up for it first; a browser that is
    // already running picks the new files up only after a restart.
    const bool restartNeeded = installBridge(browser.id, browser.url) == BridgeSetup::installed &&
                               isRunning(*services_.workspace, browser);
    QPointer<PimController> weak(this);
    requestBrowserPermission(browser, [weak, browser, rest = std::move(rest), all, restartNeeded](
                                          std::optional<BrowserPermission> answer, bool didNotStart) mutable {
        if (!weak || !weak->model_.preferences().welcomed) {
            return;
        }
        PimModel& model = weak->model_;
        // Someone else's request now; this answer and the rest of the list are dropped.
        if (model.browserRequestInFlight() != browser.id) {
            return;
        }
        model.recordBrowserPermission(answer.value_or(BrowserPermission::unavailable), browser);
        // Allowed, but out of reach until the restart: it stays switched on and becomes
        // active by itself once its bridge connects.
        const bool awaitingRestart = restartNeeded && answer == BrowserPermission::unavailable;
        if (answer == BrowserPermission::granted || awaitingRestart) {
            model.setBrowserEnabled(browser, true);
        }
        if (awaitingRestart) {
            model.setBrowserSetup(browser.id, PimModel::BrowserSetup::awaitingRestart);
        } else if (didNotStart) {
            model.setBrowserSetup(browser.id, PimModel::BrowserSetup::didNotStart);
        }
        if (!all) {
            QString key = QStringLiteral("notice-browser-open");
            if (answer) {
                switch (*answer) {
                    case BrowserPermission::granted:
                        key = QStringLiteral("notice-browser-connected");
                        break;
                    case BrowserPermission::denied:
                        key = QStringLiteral("notice-browser-denied");
                        break;
                    case BrowserPermission::missing:
                    case BrowserPermission::closed:
                    case BrowserPermission::unavailable:
                        key = QStringLiteral("notice-browser-missing");
                        break;
                }
            }
            if (restartNeeded && answer != BrowserPermission::granted &&
                answer != BrowserPermission::denied) {
                key = QStringLiteral("notice-browser-restart");
            }
            if (didNotStart) {
                key = QStringLiteral("notice-browser-not-started");
            }
            model.setBanner(Notice(key, browser.name));
        }
        weak->activateBrowsers(std::move(rest), all);
    });
}

void PimController::requestBrowserPermission(const Browser& browser, PermissionCompletion completion) {
    PermissionCompletion launchFailed = completion;
    // The prompting query and what it needs, by value: the launch completion below
    // runs it even if the controller is gone by then; only the answer's own
    // completion looks for the controller.
    auto request = [model = QPointer<PimModel>(&model_), application = services_.application,
                    permission = services_.permission, browser, completion = std::move(completion)] {
        if (!model || !model->preferences().welcomed) {
            return;
        }
        application->activate();
        // The query may wait for the user's answer to the consent prompt.
        QThreadPool::globalInstance()->start([permission, browser, completion] {
            const BrowserPermission answer = permission(browser, true);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [completion, answer] { completion(answer, false); },
                Qt::QueuedConnection);
        });
    };

    if (services_.permission(browser, false) != BrowserPermission::closed) {
        request();
        return;
    }
    // Not running: start it in the background, then ask once it is up; a start that
    // ends at once is told as such, with no question.
    auto running = [workspace = services_.workspace, browser] { return isRunning(*workspace, browser); };
    auto cameUp = [request, launchFailed, running] {
        if (running()) {
            request();
        } else {
            launchFailed(std::nullopt, true);
        }
    };
    services_.workspace->openApplication(
        browser.url, false, [launchFailed, browser, running, cameUp](bool launched) {
            if (launched) {
                whenBridgeConnects(browser.id, browser.url, cameUp, kBridgeConnectWait, running);
            } else {
                launchFailed(std::nullopt, false);
            }
        });
}

}  // namespace pim
