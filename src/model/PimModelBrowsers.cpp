// Which browsers the guard protects, and the tabs it closed.
#include "model/PimModel.h"

namespace pim {

// Protection is opt-in: without a stored map, or without an entry for this browser, the answer is
// false, the same as an explicit false. Callers that must tell "no choice yet" from "switched off"
// have to look in the map themselves, as recordBrowserPermission does.
bool PimModel::isBrowserEnabled(const Browser& browser) const {
    if (!browser.automation) {
        return false;
    }
    if (!preferences_.browserProtection) {
        return false;
    }
    const auto it = preferences_.browserProtection->find(browser.id);
    return it != preferences_.browserProtection->end() && it->second;
}

// Edits a copy of the map and hands it over through updatePreferences; the first choice creates
// the map. Switching off a browser that has no entry is still stored, because the entry itself
// marks that a choice was made.
void PimModel::setBrowserEnabled(const Browser& browser, bool enabled) {
    if (!browser.automation) {
        return;
    }
    std::map<QString, bool> map = preferences_.browserProtection.value_or(std::map<QString, bool>{});
    const auto it = map.find(browser.id);
    if (it != map.end() && it->second == enabled) {
        return;
    }
    map[browser.id] = enabled;
    updatePreferences([&](Preferences& p) { p.browserProtection = std::move(map); });
}

// Stores the permission only when it is new or different, but checks for an earlier grant on each
// call, even when the permission is unchanged.
void PimModel::recordBrowserPermission(BrowserPermission permission, const Browser& browser) {
    const auto it = browserPermissions_.find(browser.id);
    if (it == browserPermissions_.end() || it->second != permission) {
        std::map<QString, BrowserPermission> permissions = browserPermissions_;
        permissions[browser.id] = permission;
        setBrowserPermissions(permissions);
    }
    // An earlier grant to a legacy browser counts as a choice, until the user makes one.
    const bool choiceMade =
        preferences_.browserProtection && preferences_.browserProtection->count(browser.id) > 0;
    // Switching the browser on also creates its entry, so this branch runs at most once for a
    // browser while that entry stays. A later switch-off is therefore not undone by the next
    // grant.
    if (permission == BrowserPermission::granted && browser.couldHaveLegacyPermission() && !choiceMade) {
        setBrowserEnabled(browser, true);
    }
}

void PimModel::setBrowserSetup(const QString& identifier, std::optional<BrowserSetup> setup) {
    const auto it = browserSetup_.find(identifier);
    // Nothing changes when the given setup is already stored, or when there is none to remove.
    // Past this check a removal has an entry to erase, so `it` is not end() there.
    if (setup ? it != browserSetup_.end() && it->second == *setup : it == browserSetup_.end()) {
        return;
    }
    if (setup) {
        browserSetup_[identifier] = *setup;
    } else {
        browserSetup_.erase(it);
    }
    emit changed();
}

bool PimModel::browserNeedsActivation(const Browser& browser) const {
    if (!browser.automation) {
        return false;
    }
    if (!isBrowserEnabled(browser)) {
        return true;
    }
    // An enabled browser whose permission has not been recorded yet needs no activation, so
    // protectedBrowserCount counts it as protected.
    const auto it = browserPermissions_.find(browser.id);
    if (it == browserPermissions_.end()) {
        return false;
    }
    switch (it->second) {
        case BrowserPermission::missing:
        case BrowserPermission::denied:
        case BrowserPermission::unavailable:
            return true;
        case BrowserPermission::granted:
        case BrowserPermission::closed:
            return false;
    }
    return false;
}

std::int64_t PimModel::protectedBrowserCount() const {
    std::int64_t count = 0;
    for (const Browser& browser : browsers_) {
        if (isBrowserEnabled(browser) && !browserNeedsActivation(browser)) {
            ++count;
        }
    }
    return count;
}

// Puts the new closure in front of the older ones, so what goes at the limit is the record at the
// back. The list is rebuilt in a local vector and passed to the setter first, since the store call
// writes guardHistory_ itself.
void PimModel::recordClosure(const QString& domain, const Browser& browser, Instant now) {
    std::vector<GuardRecord> history;
    history.reserve(guardHistory_.size() + 1);
    history.push_back(GuardRecord{QUuid::createUuid(), now, domain, browser.name});
    history.insert(history.end(), guardHistory_.begin(), guardHistory_.end());
    // One record goes per call, so a longer history loaded from disk shrinks gradually.
    if (history.size() > kGuardHistoryLimit) {
        history.pop_back();
    }
    setGuardHistory(history);
    store(GuardRecord::listToJson(guardHistory_), QStringLiteral("guardHistory"));
}

}  // namespace pim
