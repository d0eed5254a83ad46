// The tab guard's watching half: one poll of the frontmost protected browser,
// the rules that decide whether its front tab is a new blocked one, and
// sending the companion to it.
#include <QPointer>

#include "app/PimController.h"
#include "companion/Mascot.h"
#include "model/Domain.h"
#include "model/PimModel.h"
#include "platform/desktop/Workspace.h"
#include "platform/ui/Screens.h"

namespace pim {

namespace {

// The first scriptable catalogue entry that is the application in front.
std::optional<Browser> frontBrowser(const std::vector<Browser>& browsers, const Workspace& workspace) {
    const std::optional<RunningApplication> front = workspace.frontmostApplication();
    if (!front) {
        return std::nullopt;
    }
    for (const Browser& browser : browsers) {
        if (browser.automation && browser.matches(*front)) {
            return browser;
        }
    }
    return std::nullopt;
}

}  // namespace

void PimController::watchBrowser(Instant now) {
    if (awaitingClosure_) {
        return;
    }

    // Every failure on the way takes the same road: forget the last tab and
    // call off an approach under way.
    const std::optional<BrowserTab> tab = readFrontTab(now);
    if (!tab) {
        lastTab_.reset();
        if (pendingTab_) {
            cancelPending(true);
        }
        return;
    }

    const std::optional<QString> domain = Domain::match(tab->address, model_.preferences().domains);
    if (!isFreshTab(*tab, domain) || isAllowedTab(*tab, now) || !domain) {
        return;
    }
    approachTab(*tab, *domain);
}

// The front tab of the frontmost watched browser, when watching is on and the
// browser answered in time.
std::optional<BrowserTab> PimController::readFrontTab(Instant now) {
    if (!model_.canWatch(now) || model_.demoActive() || model_.browserRequestInFlight()) {
        return std::nullopt;
    }
    const std::optional<Browser> browser = frontBrowser(model_.browsers(), *services_.workspace);
    if (!browser || !canWatch(*browser)) {
        return std::nullopt;
    }
    std::optional<BrowserTab> read = control(*browser).readTab();
    // The read may have taken up to the script's time-out.
    if (!read || !model_.canWatch(std::max(now, Instant::now()))) {
        return std::nullopt;
    }
    return read;
}

// False for the tab of the approach under way and for the tab judged last time;
// any other tab calls off the approach and becomes the last one.
bool PimController::isFreshTab(const BrowserTab& tab, const std::optional<QString>& domain) {
    if (pendingTab_) {
        // The same tab on another page of the same blocked domain: the approach goes on.
        if (tab.sameTab(*pendingTab_) && model_.pendingDomain() && domain == *model_.pendingDomain()) {
            return false;
        }
        cancelPending(true);
    }

    if (lastTab_ && tab.matches(*lastTab_)) {
        return false;
    }
    lastTab_ = tab;
    return true;
}

// Whether the user let this tab through: allowed before and still on its address,
// or just now through a bypass for its address.
bool PimController::isAllowedTab(const BrowserTab& tab, Instant now) {
    const QString& id = tab.browser.id;
    if (const auto allowed = allowedTabs_.find(id);
        allowed != allowedTabs_.end() && tab.sameTab(allowed->second)) {
        if (tab.matches(allowed->second)) {
            return true;
        }
        // It navigated: the allowance ends and the new address is judged.
        allowedTabs_.erase(allowed);
    }

    if (bypass_) {
        if (!(now < bypass_->until)) {
            bypass_.reset();
        } else if (bypass_->until > std::max(now, Instant::now()) && bypass_->browser.id == id &&
                   bypass_->address == tab.address) {
            bypass_.reset();
            allowedTabs_.insert_or_assign(id, tab);
            return true;
        }
    }
    return false;
}

// Announces the blocked tab and sends the companion to it; closing follows when it arrives.
void PimController::approachTab(const BrowserTab& tab, const QString& domain) {
    const GuardMode mode = model_.preferences().mode;
    model_.setPendingDomain(domain);
    pendingTab_ = tab;
    model_.setBanner(Notice(
        mode == GuardMode::close ? QStringLiteral("notice-approach") : QStringLiteral("notice-detected"),
        domain));
    updateStatusTitle();

    std::optional<QString> reminder;
    if (mode == GuardMode::gentle) {
        reminder = model_.text(QStringLiteral("tab-reminder"));
    }
    QPointer<PimController> weak(this);
    const BrowserTab approached = tab;
    const QString matched = domain;
    mascot().approach(
        tab.estimatedClosePoint(*services_.screens), reminder, model_.preferences().visible,
        [weak] {
            if (!weak) {
                return;
            }
            weak->model_.setBanner(Notice(QStringLiteral("tab-reminder")));
            if (weak->model_.preferences().sounds) {
                weak->services_.playSound(QStringLiteral("Tink"));
            }
        },
        [weak, approached, matched, mode] {
            if (weak) {
                weak->finishGuard(approached, matched, mode);
            }
        });
}

bool PimController::canWatch(const Browser& browser) {
    const std::optional<std::map<QString, bool>>& protection = model_.preferences().browserProtection;
    if (protection && protection->count(browser.id) > 0) {
        if (!protection->at(browser.id)) {
            return false;
        }
    } else if (!browser.couldHaveLegacyPermission()) {
        return false;
    }
    const BrowserPermission permission = services_.permission(browser, false);
    model_.recordBrowserPermission(permission, browser);
    if (permission != BrowserPermission::granted) {
        return false;
    }
    return model_.isBrowserEnabled(browser);
}

BrowserControl& PimController::control(const Browser& browser) {
    auto found = browserControls_.find(browser.id);
    if (found == browserControls_.end()) {
        found = browserControls_.emplace(browser.id, services_.makeControl(browser)).first;
    }
    return *found->second;
}

}  // namespace pim
