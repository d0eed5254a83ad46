#include "browser/Browser.h"

#include "platform/Bundle.h"
#include "platform/Workspace.h"

namespace pim {

std::optional<Browser::Automation> Browser::automationFor(const Bundle&) {
    return std::nullopt;
}

std::vector<Browser> Browser::installed() {
    return installed(Workspace::shared());
}

std::vector<Browser> Browser::installed(const Workspace&) {
    return {};
}

std::vector<Browser> Browser::discover(const std::vector<QUrl>&, const std::vector<QUrl>&) {
    return {};
}

bool Browser::couldHaveLegacyPermission() const {
    return false;
}

bool Browser::matches(const RunningApplication&) const {
    return false;
}

}  // namespace pim
