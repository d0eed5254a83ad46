#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "browser/Browser.h"
#include "browser/BrowserPermission.h"
#include "browser/BrowserTab.h"
#include "osa/Descriptor.h"

namespace pim {

class Workspace;
namespace osa {
class Script;
}

// Talks to one browser through a small compiled script with three handlers: read the
// front tab ("fronttab"), close it only while it is still the tab that was read
// ("guardclose"), and check afterwards that it is gone ("guardverify"). Every call runs
// synchronously on the main thread; failures come back as no tab or `Closure::failed`.
class BrowserControl {
  public:
    using Permission = BrowserPermission;

    // The outcome of closing or verifying a tab. Raw value = case name.
    enum class Closure { requested, closed, changed, stillOpen, failed };

    // Whether automation of a browser is allowed; `prompt` may ask the user.
    using PermissionQuery = std::function<Permission(const Browser& browser, bool prompt)>;

    // Builds the script for the browser's automation kind; it is compiled on first use.
    explicit BrowserControl(Browser browser);
    // As above, asking `workspace` who is in front and `permission` whether automation is allowed.
    BrowserControl(Browser browser, const Workspace& workspace, PermissionQuery permission);
    ~BrowserControl();
    BrowserControl(const BrowserControl&) = delete;
    BrowserControl& operator=(const BrowserControl&) = delete;

    const Browser& browser() const { return browser_; }

    // The frontmost application is this very browser.
    bool isFrontmost() const;

    // One reading of the front tab of the front window; none when there is no such tab,
    // the browser cannot be asked or the reply is not what the script sends.
    std::optional<BrowserTab> readTab();

    // Closes the tab if this browser is in front, automation is granted and the browser
    // still shows the same tab at the same address.
    Closure close(const BrowserTab& tab);

    // Asks whether a tab that was asked to close is gone. Works with any application in front.
    Closure verifyClosure(const BrowserTab& tab);

    // The browser's Automation permission, asking the user only when `prompt` is true.
    static Permission permission(const Browser& browser, bool prompt = false);

    // Self-test: whether the script for this browser compiles. A compile error is written
    // to standard error after "AppleScript: ".
    static bool compiles(const Browser& browser);

    // Self-test: packs and unpacks arguments and replies through a fixed script that
    // talks to no application, exactly as the real scripts are called.
    static bool descriptorRoundTrip(const Browser& browser);

  private:
    friend struct BrowserControlProbe;

    BrowserControl(Browser browser, std::optional<QString> source, const Workspace& workspace,
                   PermissionQuery permission);

    // The filled-in template for the browser's kind; none without automation.
    static std::optional<QString> scriptSource(const Browser& browser);
    // Compiles the source, writing a compile error's message to standard error.
    static bool compileReportingErrors(const QString& source);

    // Sends a subroutine event for the handler; the handler's return value, or none on any error.
    std::optional<osa::Descriptor> call(const QString& handler, const std::vector<osa::Descriptor>& args);
    Closure closeMatchingTab(const BrowserTab& tab);
    Closure verifyMatchingTab(const BrowserTab& tab);
    // The tab's window and tab identifiers, as text descriptors.
    static std::vector<osa::Descriptor> identity(const BrowserTab& tab);

    std::unique_ptr<osa::Script> script_;  // none when the browser cannot be scripted
    Browser browser_;
    const Workspace* workspace_;
    PermissionQuery permission_;
};

// "requested", "closed", "changed", "stillOpen", "failed".
QString rawValue(BrowserControl::Closure closure);
// Exactly the five raw values, letter case included; anything else is none.
std::optional<BrowserControl::Closure> closureFromRawValue(const QString& raw);

}  // namespace pim
