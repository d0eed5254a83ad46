#include "app/PimController.h"

// Placeholders for the tab guard (watching, closing, verifying, reopening)
// and for browser activation, so the controller links until they are written.

namespace pim {

void PimController::watchBrowser(Instant) {}
bool PimController::canWatch(const Browser&) {
    return false;
}
BrowserControl& PimController::control(const Browser& browser) {
    auto found = browserControls_.find(browser.id);
    if (found == browserControls_.end()) {
        found = browserControls_.emplace(browser.id, services_.makeControl(browser)).first;
    }
    return *found->second;
}
void PimController::finishGuard(const BrowserTab&, const QString&, GuardMode) {}
void PimController::confirmClosure(const BrowserTab&, const QString&, int) {}
void PimController::cancelPending(bool) {}
void PimController::skipPending() {}
void PimController::reopen(Instant) {}
void PimController::updateBrowserPermissions() {}
void PimController::setBrowserEnabled(const Browser&, bool) {}
void PimController::activateAllBrowsers() {}
void PimController::activateBrowsers(std::vector<Browser>, bool) {}
void PimController::requestBrowserPermission(const Browser&,
                                             std::function<void(std::optional<BrowserPermission>)>) {}

}  // namespace pim
