/*
 * Compares tab readings at three levels of strictness and estimates where a tab's close button
 * sits from the window's bounds alone. The estimate assumes a horizontal strip of equally wide
 * tabs, so it depends on index and count being current.
 */
#include "browser/BrowserTab.h"

#include <algorithm>

#include "platform/ui/Screens.h"

namespace pim {

bool BrowserTab::operator==(const BrowserTab& other) const {
    return browser == other.browser && windowID == other.windowID && tabID == other.tabID &&
           index == other.index && count == other.count && address == other.address &&
           bounds.x() == other.bounds.x() && bounds.y() == other.bounds.y() &&
           bounds.width() == other.bounds.width() && bounds.height() == other.bounds.height();
}

bool BrowserTab::matches(const BrowserTab& other) const {
    return browser.id == other.browser.id && windowID == other.windowID && tabID == other.tabID &&
           address == other.address;
}

bool BrowserTab::sameTab(const BrowserTab& other) const {
    return browser.id == other.browser.id && windowID == other.windowID && tabID == other.tabID;
}

QPointF BrowserTab::estimatedClosePoint() const {
    return estimatedClosePoint(Screens::shared());
}

QPointF BrowserTab::estimatedClosePoint(const Screens& screens) const {
    const std::vector<Screen> list = screens.screens();
    const double top = list.empty() ? 0.0 : list.front().frame.y() + list.front().frame.height();
    // Like a standardised CGRect: a negative extent never shifts the left edge.
    const QRectF window = bounds.normalized();
    // Tabs share the width left after 148 points, up to 225 each; a count of 0 is treated as 1 to
    // avoid dividing by zero. With width 1000 and 4 tabs a slot is 213.
    const double slot = std::min(std::max(window.width() - 148.0, 0.0) / double(std::max(count, 1)), 225.0);
    // Slot times index is the tab's right edge, so the point lies 20 to its left, or mid-tab once
    // slots are under 40.
    const double x = window.x() + 78.0 + slot * double(index) - std::min(slot * 0.5, 20.0);
    const double offset = browser.automation == Browser::Automation::safari ? 49.0 : 19.0;
    return QPointF(x, top - window.y() - offset);
}

}  // namespace pim
