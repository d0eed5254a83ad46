// The tab guard's second half: closing on arrival only while everything still
// holds, verifying the closure, recording it, calling off an approach, leaving
// a tab open and reopening the last closed tab once.
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/PimController.h"
#include "companion/Mascot.h"
#include "model/Domain.h"
#include "model/PimModel.h"
#include "platform/desktop/Workspace.h"

namespace pim {

namespace {

// With kVerifyRetries at 3 a closure is checked at most four times, about 350, 700, 1050 and 1400
// ms after the request, plus the time the checks themselves take.
constexpr int kVerifyDelayMilliseconds = 350;
constexpr int kVerifyRetries = 3;
// A reopened address is let through for this long: reopened at second 100, it has to be seen by a
// poll before second 112, or it is judged like any other tab.
constexpr double kBypassSeconds = 12;

}  // namespace

// Runs when the companion arrives. The tab, domain and mode are those of the moment the approach
// began, so everything that may have changed during the walk is asked again here. The tab must not
// be a reference to pendingTab_, which is reset below while tab is still needed.
void PimController::finishGuard(const BrowserTab& tab, const QString& domain, GuardMode mode) {
    if (!model_.preferences().welcomed) {
        return;
    }
    // Cancelled or replaced meanwhile; whoever did that already sent the companion home.
    if (!pendingTab_ || !tab.matches(*pendingTab_)) {
        return;
    }

    const Preferences& preferences = model_.preferences();
    // Both the mode at departure and the mode now must be close: switching from close to gentle
    // during the walk leaves the tab open.
    const bool closing = model_.canWatch(Instant::now()) && model_.isBrowserEnabled(tab.browser) &&
                         !model_.browserRequestInFlight() && preferences.mode == GuardMode::close &&
                         mode == GuardMode::close && Domain::match(tab.address, preferences.domains);

    // The approach ends here whatever follows, so a later cancelPending finds nothing to call off.
    pendingTab_.reset();
    model_.setPendingDomain(std::nullopt);

    BrowserControl& browserControl = control(tab.browser);
    if (closing && browserControl.isFrontmost()) {
        // The close handler compares against this fresh reading, so another page of
        // the same blocked domain still closes.
        const std::optional<BrowserTab> fresh = browserControl.readTab();
        // Reading the tab takes time, so watching is checked once more. A tab that has moved to a
        // different blocked domain is not closed either, because its match no longer equals the
        // announced domain.
        if (fresh && fresh->sameTab(tab) &&
            Domain::match(fresh->address, model_.preferences().domains) == domain &&
            model_.canWatch(Instant::now())) {
            switch (browserControl.close(*fresh)) {
                case BrowserControl::Closure::requested:
                    // Holds watchBrowser back, so no poll judges the tab while its closing is
                    // being checked; confirmClosure clears the flag once it has an outcome.
                    awaitingClosure_ = true;
                    model_.setBanner(Notice(QStringLiteral("notice-confirming"), domain));
                    confirmClosure(*fresh, domain, kVerifyRetries);
                    break;
                case BrowserControl::Closure::changed:
                    model_.setBanner(Notice(QStringLiteral("notice-tab-changed")));
                    break;
                case BrowserControl::Closure::closed:
                case BrowserControl::Closure::stillOpen:
                case BrowserControl::Closure::failed:
                    model_.setBanner(Notice(QStringLiteral("notice-close-failed"), tab.browser.name));
                    break;
            }
            // Returning here keeps the outcome's banner from being replaced by the left-open one
            // below.
            mascot().goHome(model_.preferences().visible);
            return;
        }
    }

    // In gentle mode the banner keeps the reminder the bubble posted.
    if (mode == GuardMode::close) {
        model_.setBanner(Notice(QStringLiteral("notice-left-open")));
    }
    mascot().goHome(model_.preferences().visible);
}

// Checks once after the delay and arms itself again with one retry less while the tab is still
// open. The timer has no context object and fires even if the controller is gone, hence the weak
// pointer and the copies of tab and domain.
void PimController::confirmClosure(const BrowserTab& tab, const QString& domain, int retries) {
    QPointer<PimController> weak(this);
    QTimer::singleShot(kVerifyDelayMilliseconds, Qt::PreciseTimer, [weak, tab, domain, retries] {
        if (!weak || !weak->model_.preferences().welcomed) {
            return;
        }
        PimController& self = *weak;
        switch (self.control(tab.browser).verifyClosure(tab)) {
            case BrowserControl::Closure::stillOpen:
                // Another round leaves awaitingClosure_ set. Starting from 3, the checks run with
                // 3, 2, 1 and 0 retries left, and the last one reports the tab as still open.
                if (retries >= 1) {
                    self.confirmClosure(tab, domain, retries - 1);
                    return;
                }
                self.model_.setBanner(Notice(QStringLiteral("notice-still-open"), tab.browser.name));
                self.awaitingClosure_ = false;
                return;
            case BrowserControl::Closure::closed:
                self.model_.recordClosure(domain, tab.browser, Instant::now());
                self.model_.setBanner(Notice(QStringLiteral("notice-closed"), domain));
                self.model_.setCanReopen(true);
                // This is the reading taken just before closing, so reopening brings back the page
                // that was closed, not the one first seen. A later closure replaces it.
                self.recentlyClosed_ = tab;
                if (self.model_.preferences().sounds) {
                    self.services_.playSound(QStringLiteral("Pop"));
                }
                self.awaitingClosure_ = false;
                return;
            // These outcomes are not retried. Nothing is recorded, and a tab closed earlier can
            // still be reopened.
            case BrowserControl::Closure::requested:
            case BrowserControl::Closure::changed:
            case BrowserControl::Closure::failed:
                self.model_.setBanner(Notice(QStringLiteral("notice-verify-failed"), tab.browser.name));
                self.awaitingClosure_ = false;
                return;
        }
    });
}

// Does nothing without an approach. Once pendingTab_ is empty, an arrival that still comes in is
// ignored by finishGuard.
void PimController::cancelPending(bool showNotice) {
    if (!pendingTab_) {
        return;
    }
    pendingTab_.reset();
    model_.setPendingDomain(std::nullopt);
    mascot().goHome(model_.preferences().visible);
    if (showNotice) {
        model_.setBanner(Notice(QStringLiteral("notice-left-open")));
        return;
    }
    // Only the guard's own approach notices go; any other message stays.
    const std::optional<Notice>& banner = model_.banner();
    if (banner && (banner->key() == QLatin1String("notice-approach") ||
                   banner->key() == QLatin1String("notice-detected") ||
                   banner->key() == QLatin1String("tab-reminder"))) {
        model_.setBanner(std::nullopt);
    }
}

void PimController::skipPending() {
    if (!model_.preferences().welcomed) {
        return;
    }
    if (pendingTab_) {
        // The tab may have moved on within its blocked domain while the companion
        // walked: what stays open is the page in front now, not the one first seen.
        std::optional<BrowserTab> seen = control(pendingTab_->browser).readTab();
        // If the browser gives no answer or another tab is in front by now, the allowance goes to
        // the tab first seen.
        if (!seen || !seen->sameTab(*pendingTab_)) {
            seen = pendingTab_;
        }
        // There is one allowance per browser, so allowing a second tab ends that of the first. It
        // must be stored before cancelPending, which empties pendingTab_.
        allowedTabs_.insert_or_assign(pendingTab_->browser.id, *seen);
    }
    cancelPending(true);
}

// The early returns leave recentlyClosed_ and the reopen state untouched, so the command can be
// tried again.
void PimController::reopen(Instant now) {
    if (!model_.preferences().welcomed || !recentlyClosed_) {
        return;
    }
    const QUrl address(recentlyClosed_->address, QUrl::StrictMode);
    if (!address.isValid() || address.isEmpty()) {
        return;
    }
    const std::vector<Browser>& browsers = model_.browsers();
    const auto entry = std::find_if(browsers.begin(), browsers.end(), [&](const Browser& browser) {
        return browser.id == recentlyClosed_->browser.id;
    });
    if (entry == browsers.end()) {
        return;
    }
    // The application's location comes from the current browser list, not from the copy stored
    // with the closed tab.
    const QUrl application = entry->url;
    const BrowserTab closed = *recentlyClosed_;

    // Set before the page opens, so that a poll seeing it at once does not send the companion
    // again. isAllowedTab uses it up on the first tab with the same browser and address and turns
    // it into a lasting allowance.
    bypass_ = Bypass{closed.browser, closed.address, now.adding(kBypassSeconds)};
    // Cleared before the result is known: one closure gives one attempt, even if opening fails.
    recentlyClosed_.reset();
    model_.setCanReopen(false);

    QPointer<PimController> weak(this);
    services_.workspace->openURLs({address}, application, [weak, name = closed.browser.name](bool succeeded) {
        if (!weak) {
            return;
        }
        weak->model_.setBanner(succeeded ? Notice(QStringLiteral("notice-reopened"))
                                         : Notice(QStringLiteral("notice-reopen-failed"), name));
    });
}

}  // namespace pim
