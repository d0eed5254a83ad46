#pragma once

#include <QString>
#include <optional>

namespace pim {

class AutomationConsent;
class Workspace;
struct Browser;

// Where the user stands on letting Pim automate one browser. Stored and shown by raw value.
enum class BrowserPermission { granted, missing, closed, denied, unavailable };

// The case name: "granted", "missing", "closed", "denied", "unavailable".
QString rawValue(BrowserPermission permission);
// Exactly the five raw values; anything else is none.
std::optional<BrowserPermission> browserPermissionFromRawValue(const QString& raw);
// "browser-" followed by the raw value.
QString titleKey(BrowserPermission permission);

// The answer for a consent status: 0 granted, -1744 missing, -1743 denied,
// -600 closed, anything else unavailable.
BrowserPermission browserPermissionForStatus(int status);

// Asks the consent layer about the first running instance that is this very
// browser. With `prompt` the user may be asked, and the call then blocks until
// they answer: call it off the main thread in that case.
BrowserPermission browserPermission(const Browser& browser, bool prompt = false);
BrowserPermission browserPermission(const Browser& browser, bool prompt, const Workspace& workspace,
                                    AutomationConsent& consent);

}  // namespace pim
