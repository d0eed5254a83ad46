/*
 * Reads, closes and checks one browser tab by calling handlers of an AppleScript built from a
 * template for the browser's kind. A reading from readTab serves as a snapshot: close hands it
 * back to the script, which checks the front tab against it again just before closing, and
 * verifyClosure uses the same snapshot afterwards to ask whether the tab has gone. Arguments and
 * replies pass through call, and the handlers' reply texts become Closure values by way of
 * closureFromRawValue. The two templates and the round-trip script must therefore keep the same
 * handler names, parameter order and reply layout.
 */
#include "browser/BrowserControl.h"

#include <algorithm>
#include <cstdio>

#include "osa/AppleEvent.h"
#include "osa/Script.h"
#include "platform/desktop/Workspace.h"

namespace pim {

using osa::Descriptor;

namespace {

// Must equal the mark inside the templates letter for letter, since scriptSource finds it by plain
// text search. A mark left in place would make the script address an application by that literal
// text.
const QString kPlaceholder = QStringLiteral("__PIM_BROWSER_ID__");

// Browsers with windows that have an id, bounds, mode, active tab and active tab index,
// and tabs with an id and URL.
const char* const kChromiumTemplate = R"(on fronttab()
    tell application id "__PIM_BROWSER_ID__"
        with timeout of 2 seconds
            if (count of windows) is 0 then return {}
            set deskWindow to get front window
            if mode of deskWindow is not "normal" then return {}
            set liveTab to active tab of deskWindow
            return {id of deskWindow as text, id of liveTab as text, active tab index of deskWindow, ¬
                count of tabs of deskWindow, URL of liveTab, bounds of deskWindow}
        end timeout
    end tell
end fronttab

on guardclose(wantedWindow, wantedTab, wantedAddress, wantedCount)
    tell application id "__PIM_BROWSER_ID__"
        with timeout of 2 seconds
            if (count of windows) is 0 then return "changed"
            set deskWindow to front window
            if mode of deskWindow is not "normal" then return "changed"
            if (id of deskWindow as text) is not wantedWindow then return "changed"
            set liveTab to get active tab of deskWindow
            if (id of liveTab as text) is not wantedTab then return "changed"
            considering case
                if URL of liveTab is not wantedAddress then return "changed"
            end considering
            close liveTab
            return "requested"
        end timeout
    end tell
end guardclose

on guardverify(wantedWindow, wantedTab, wantedCount)
    tell application id "__PIM_BROWSER_ID__"
        with timeout of 2 seconds
            if not (exists window id wantedWindow) then return "closed"
            repeat with tabID in (id of tabs of window id wantedWindow)
                if (tabID as text) is wantedTab then return "stillOpen"
            end repeat
            return "closed"
        end timeout
    end tell
end guardverify
)";

// Browsers whose windows have a current tab, and tabs with an index and URL.
const char* const kSafariTemplate = R"(on fronttab()
    tell application id "__PIM_BROWSER_ID__"
        with timeout of 2 seconds
            if (count of windows) is 0 then return {}
            set deskWindow to front window
            set liveTab to current tab of deskWindow
            if liveTab is missing value then return {}
            set tabIndex to index of liveTab
            set pageURL to URL of liveTab
            if pageURL is missing value then return {}
            return {id of deskWindow as text, tabIndex as text, tabIndex, count of tabs of deskWindow, ¬
                pageURL, bounds of deskWindow}
        end timeout
    end tell
end fronttab

on guardclose(wantedWindow, wantedTab, wantedAddress, wantedCount)
    tell application id "__PIM_BROWSER_ID__"
        with timeout of 2 seconds
            if (count of windows) is 0 then return "changed"
            set deskWindow to front window
            if (id of deskWindow as text) is not wantedWindow then return "changed"
            if (count of tabs of deskWindow) is not wantedCount then return "changed"
            set liveTab to get current tab of deskWindow
            if (index of liveTab as text) is not wantedTab then return "changed"
            considering case
                if URL of liveTab is not wantedAddress then return "changed"
            end considering
            close liveTab
            return "requested"
        end timeout
    end tell
end guardclose

on guardverify(wantedWindow, wantedTab, wantedCount)
    tell application id "__PIM_BROWSER_ID__"
        with timeout of 2 seconds
            set numberID to wantedWindow as integer
            if not (exists window id numberID) then return "closed"
            if (count of tabs of window id numberID) is less than wantedCount then return "closed"
            return "stillOpen"
        end timeout
    end tell
end guardverify
)";

// The self-test's stand-in for a browser: the same three handlers, no application.
const char* const kRoundTripScript = R"(on fronttab()
    return {"44", "9", 3, 5, "https://example.com/pim-round-trip", {10, 30, 910, 630}}
end fronttab

on guardclose(wantedWindow, wantedTab, wantedAddress, wantedCount)
    if class of wantedWindow is not text then return "failed"
    if wantedWindow is "44" and wantedTab is "9" and ¬
        wantedAddress is "https://example.com/pim-round-trip" and wantedCount is 5 then return "requested"
    return "changed"
end guardclose

on guardverify(wantedWindow, wantedTab, wantedCount)
    if wantedWindow is "44" and wantedTab is "9" and wantedCount is 5 then return "closed"
    return "stillOpen"
end guardverify
)";

// The identifier as the inside of a quoted script text: whatever it holds, it stays one
// text and cannot end the quotes early.
QString quotedContent(const QString& text) {
    // Room for the unescaped length; the result grows by one character for each character escaped.
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"') {
            escaped.append(u'\\').append(c);
        } else if (c == u'\n') {
            // Line breaks and tabs become two-character escapes, so the literal stays on one
            // script line and still reads back as the same text.
            escaped.append(QStringLiteral("\\n"));
        } else if (c == u'\r') {
            escaped.append(QStringLiteral("\\r"));
        } else if (c == u'\t') {
            escaped.append(QStringLiteral("\\t"));
        } else {
            escaped.append(c);
        }
    }
    return escaped;
}

}  // namespace

// Uses the shared workspace and the static permission query, which goes through browserPermission.
BrowserControl::BrowserControl(Browser browser)
    : BrowserControl(browser, Workspace::shared(), &BrowserControl::permission) {}

// The browser is copied, not moved, into the next constructor: scriptSource reads it in the same
// argument list, and C++ leaves the order of evaluating arguments open.
BrowserControl::BrowserControl(Browser browser, const Workspace& workspace, PermissionQuery permission)
    : BrowserControl(browser, scriptSource(browser), workspace, std::move(permission)) {}

// A missing source leaves script_ null, which call reports as no reply. The workspace is kept as a
// pointer, so it must outlive this object.
BrowserControl::BrowserControl(Browser browser, std::optional<QString> source, const Workspace& workspace,
                               PermissionQuery permission)
    : script_(source ? std::make_unique<osa::Script>(*source) : nullptr),
      browser_(std::move(browser)),
      workspace_(&workspace),
      permission_(std::move(permission)) {}

// Defined here because the header only declares osa::Script, and unique_ptr needs the complete
// type to delete it.
BrowserControl::~BrowserControl() = default;

// Fills the browser's identifier into each place the mark occurs, once per handler. The template
// is decoded as UTF-8 because it holds the line continuation sign, which is not ASCII.
std::optional<QString> BrowserControl::scriptSource(const Browser& browser) {
    if (!browser.automation) {
        return std::nullopt;
    }
    QString source = QString::fromUtf8(
        *browser.automation == Browser::Automation::chromium ? kChromiumTemplate : kSafariTemplate);
    return source.replace(kPlaceholder, quotedContent(browser.id));
}

// Asks the workspace afresh on each call, so the answer holds only for that moment. With no
// frontmost application the result is false.
bool BrowserControl::isFrontmost() const {
    const std::optional<RunningApplication> front = workspace_->frontmostApplication();
    return front && browser_.matches(*front);
}

// Packs the handler name and its arguments into one event and runs it on the script. A null script
// and a script error both give none, so callers cannot tell them apart; a browser command that
// exceeds the template's two-second timeout ends as such an error.
std::optional<Descriptor> BrowserControl::call(const QString& handler, const std::vector<Descriptor>& args) {
    osa::AppleEvent event(osa::kSubroutineEventClass, osa::kSubroutineEventID, osa::kAutoGenerateReturnID,
                          osa::kAnyTransactionID);
    // AppleScript looks up handlers called by event under their lowercase names, so a name with
    // capitals would not be found.
    event.setParameter(osa::kSubroutineNameKeyword, Descriptor::text(handler.toLower()));
    Descriptor arguments = Descriptor::list();
    for (size_t i = 0; i < args.size(); ++i) {
        // Descriptor lists count from 1, so args[0] goes to position 1. The position decides which
        // handler parameter receives the value.
        arguments.insert(args[i], int(i) + 1);
    }
    event.setParameter(osa::kDirectObjectKeyword, arguments);
    if (!script_) {
        return std::nullopt;
    }
    auto reply = script_->execute(event);
    if (std::holds_alternative<osa::ScriptError>(reply)) {
        return std::nullopt;
    }
    return std::get<Descriptor>(std::move(reply));
}

// Both identifiers go as text because the handlers compare them with values they turned into text;
// in AppleScript the number 44 does not equal the text "44". The order, window before tab, matches
// the first two parameters of guardclose and guardverify.
std::vector<Descriptor> BrowserControl::identity(const BrowserTab& tab) {
    return {Descriptor::text(tab.windowID), Descriptor::text(tab.tabID)};
}

// Unpacks the reply by position: window identifier, tab identifier, tab index, tab count, address,
// bounds. For Safari the second item is the tab's index as text.
std::optional<BrowserTab> BrowserControl::readTab() {
    const std::optional<Descriptor> reply = call(QStringLiteral("fronttab"), {});
    // The scripts return an empty list when there is no suitable tab, so its count of 0 ends here.
    // This check must stay ahead of the lines below, which dereference items 1, 2, 5 and 6 without
    // testing them.
    if (!reply || reply->count() != 6) {
        return std::nullopt;
    }
    const std::optional<QString> windowID = reply->at(1)->stringValue();
    const std::optional<QString> tabID = reply->at(2)->stringValue();
    const std::optional<QString> address = reply->at(5)->stringValue();
    const Descriptor bounds = *reply->at(6);
    if (!windowID || windowID->isEmpty() || !tabID || !address || bounds.count() != 4) {
        return std::nullopt;
    }
    // Reads one edge of the bounds; an edge that is not a number counts as 0.
    auto edge = [&](int position) -> double {
        const std::optional<Descriptor> item = bounds.at(position);
        return item ? item->int32Value().value_or(0) : 0;
    };
    const double left = edge(1);
    const double top = edge(2);
    const double right = edge(3);
    const double bottom = edge(4);
    auto whole = [&](int position) -> int {
        const std::optional<Descriptor> item = reply->at(position);
        return item ? item->int32Value().value_or(0) : 1;
    };
    // The script sends left, top, right and bottom, while QRectF wants width and height: 10, 30,
    // 910, 630 becomes a rectangle at 10, 30 measuring 900 by 600. Reversed edges give a size of 0
    // instead of a negative one. The browser is stored along so that close can refuse a tab read
    // from another one.
    return BrowserTab{browser_,
                      *windowID,
                      *tabID,
                      whole(3),
                      whole(4),
                      *address,
                      QRectF(left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0))};
}

namespace {

// Turns a handler's reply into an outcome. No reply, a reply that is not text and an unknown word
// all count as failed, so a broken call is never taken for a closed tab.
BrowserControl::Closure outcome(const std::optional<Descriptor>& reply) {
    if (!reply || reply->kind() != Descriptor::Kind::text) {
        return BrowserControl::Closure::failed;
    }
    return closureFromRawValue(*reply->stringValue()).value_or(BrowserControl::Closure::failed);
}

}  // namespace

// Adds address and count after the identifiers, in guardclose's parameter order. The count travels
// as an integer because Safari's handler compares it with a number; there it backs up the tab
// index, which shifts when tabs come and go.
BrowserControl::Closure BrowserControl::closeMatchingTab(const BrowserTab& tab) {
    std::vector<Descriptor> args = identity(tab);
    args.push_back(Descriptor::text(tab.address));
    args.push_back(Descriptor::integer(tab.count));
    return outcome(call(QStringLiteral("guardclose"), args));
}

// Safari's handler judges by count: with 5 tabs at the reading, 4 left in the window mean closed.
// Chromium's handler looks for the tab's identifier among the window's tabs instead.
BrowserControl::Closure BrowserControl::verifyMatchingTab(const BrowserTab& tab) {
    std::vector<Descriptor> args = identity(tab);
    args.push_back(Descriptor::integer(tab.count));
    return outcome(call(QStringLiteral("guardverify"), args));
}

// Gives changed without running the script if any check here fails. These checks cover the
// application; whether the tab is still the same is left to guardclose, which tests and closes
// within one handler call.
BrowserControl::Closure BrowserControl::close(const BrowserTab& tab) {
    if (!(tab.browser == browser_)) {
        return Closure::changed;
    }
    if (!isFrontmost()) {
        return Closure::changed;
    }
    // Passes false for prompt, so closing a tab does not bring up a permission question.
    if (permission_(browser_, false) != Permission::granted) {
        return Closure::changed;
    }
    return closeMatchingTab(tab);
}

// Leaves out the frontmost check, since the user may have switched applications after the close.
// Failed means here that the question could not be put, not that the tab is still open.
BrowserControl::Closure BrowserControl::verifyClosure(const BrowserTab& tab) {
    if (!(tab.browser == browser_)) {
        return Closure::failed;
    }
    if (permission_(browser_, false) != Permission::granted) {
        return Closure::failed;
    }
    return verifyMatchingTab(tab);
}

BrowserControl::Permission BrowserControl::permission(const Browser& browser, bool prompt) {
    return browserPermission(browser, prompt);
}

// False without compiling when the browser has no automation kind.
bool BrowserControl::compiles(const Browser& browser) {
    const std::optional<QString> source = scriptSource(browser);
    return source && compileReportingErrors(*source);
}

// Returns false for any compile error, but writes a line only if the error carries a message.
bool BrowserControl::compileReportingErrors(const QString& source) {
    osa::Script script(source);
    const std::optional<osa::ScriptError> error = script.compile();
    if (!error) {
        return true;
    }
    if (!error->message.isEmpty()) {
        const QByteArray line = (QStringLiteral("AppleScript: ") + error->message + u'\n').toUtf8();
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
    }
    return false;
}

// Runs the sequence a real tab goes through, read, close, verify, feeding the tab that was read
// into the later calls.
bool BrowserControl::descriptorRoundTrip(const Browser& browser) {
    // Reading, closing and verifying go straight to the script: there is no browser to
    // be in front or to grant permission.
    BrowserControl control(browser, QString::fromUtf8(kRoundTripScript), Workspace::shared(),
                           &BrowserControl::permission);
    const std::optional<BrowserTab> tab = control.readTab();
    // The width of 900 comes from the script's edges 10 and 910, which shows that the nested
    // bounds list was unpacked in the right order.
    if (!tab || tab->count != 5 || tab->bounds.width() != 900 || tab->windowID != QLatin1String("44") ||
        !(tab->browser == browser)) {
        return false;
    }
    // The fixed script answers requested only if window, tab, address and count come back as it
    // sent them, with the window identifier still text.
    if (control.closeMatchingTab(*tab) != Closure::requested) {
        return false;
    }
    return control.verifyMatchingTab(*tab) == Closure::closed;
}

// These words are also what the script handlers return, so renaming one here means changing the
// scripts too. The last return covers a value outside the enumeration.
QString rawValue(BrowserControl::Closure closure) {
    switch (closure) {
        case BrowserControl::Closure::requested:
            return QStringLiteral("requested");
        case BrowserControl::Closure::closed:
            return QStringLiteral("closed");
        case BrowserControl::Closure::changed:
            return QStringLiteral("changed");
        case BrowserControl::Closure::stillOpen:
            return QStringLiteral("stillOpen");
        case BrowserControl::Closure::failed:
            return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

// Searches through rawValue, so the spellings are kept in one place. A new case must be added to
// this list as well, or its text would not be recognised.
std::optional<BrowserControl::Closure> closureFromRawValue(const QString& raw) {
    using Closure = BrowserControl::Closure;
    for (Closure closure :
         {Closure::requested, Closure::closed, Closure::changed, Closure::stillOpen, Closure::failed}) {
        if (rawValue(closure) == raw) {
            return closure;
        }
    }
    return std::nullopt;
}

}  // namespace pim
