/*
 * Answers script commands from windows and tabs held in memory, with the differences between the
 * Chromium and Safari families. Each command is logged, checked against the time-out, and then
 * either read through the shared object walk or, for a close, resolved to a position and carried
 * out here. The walk sees the browser through a short-lived adapter that reads the live vectors,
 * so changes a test makes between commands show in the next answer. Positions count from 1
 * throughout and 0 means not found, while the vectors count from 0.
 */
#include "support/FakeScriptableBrowser.h"

#include <algorithm>

#include "bridge/BrowserObjectWalk.h"

namespace pim {

using osa::Descriptor;
using osa::ObjectSpecifier;
using osa::ScriptError;
using osa::SpecifierStep;
namespace error = osa::error;

namespace {

// Identifiers given as text match the number they spell, as the browsers coerce them.
bool sameID(const Descriptor& key, int id) {
    const std::optional<std::int32_t> number = key.int32Value();
    // Booleans are turned down before their number is looked at, so a true or false key cannot
    // pick a window or tab by accident.
    return key.kind() != Descriptor::Kind::boolean && number && *number == id;
}

}  // namespace

// Windows and tabs by position, from 1, front first.
class FakeScriptableBrowser::Objects final : public BrowserObjects {
  public:
    explicit Objects(const FakeScriptableBrowser& browser)
        : browser_(browser), chromium_(browser.family == Family::chromium) {}

    QString application() const override { return browser_.bundleIdentifier; }
    int windowsInReach() const override { return int(browser_.windows.size()); }

    std::variant<int, ScriptError> windowWithID(const Descriptor& key) override {
        const auto& windows = browser_.windows;
        const auto it =
            std::find_if(windows.begin(), windows.end(), [&](const Window& w) { return sameID(key, w.id); });
        // The offset in the vector plus 1 gives the position: a match in the first element answers
        // 1, which leaves 0 free for no match.
        return it == windows.end() ? 0 : int(it - windows.begin()) + 1;
    }

    int tabCount(int window) const override { return int(at(window).tabs.size()); }

    int tabWithID(int window, const Descriptor& key) const override {
        // Safari family tabs have no id, so a lookup by id finds nothing, whatever `Tab::id`
        // holds.
        if (!chromium_) {
            return 0;
        }
        const auto& tabs = at(window).tabs;
        const auto it =
            std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return sameID(key, t.id); });
        return it == tabs.end() ? 0 : int(it - tabs.begin()) + 1;
    }

    std::optional<Descriptor> windowProperty(int position, const QString& name) const override {
        const Window& window = at(position);
        // `active` is set by tests and may be 0 or past the last tab. This check must come before
        // any tab reference is built, since that indexes the vector without a check of its own.
        const bool hasActive = window.active >= 1 && window.active <= int(window.tabs.size());
        if (name == QLatin1String("id")) {
            return Descriptor::integer(window.id);
        }
        if (name == QLatin1String("index")) {
            return Descriptor::integer(position);
        }
        if (name == QLatin1String("bounds")) {
            std::vector<Descriptor> edges;
            for (int edge : window.bounds) {
                edges.push_back(Descriptor::integer(edge));
            }
            return Descriptor::list(std::move(edges));
        }
        if (chromium_ && name == QLatin1String("mode")) {
            return Descriptor::text(window.mode);
        }
        if (chromium_ && name == QLatin1String("active tab index")) {
            return Descriptor::integer(window.active);
        }
        if (chromium_ && name == QLatin1String("active tab")) {
            // With no active tab the two families differ: Chromium has no such property to give
            // (nullopt), while Safari below answers with a missing value.
            return hasActive ? std::optional(tabReference(position, window.active)) : std::nullopt;
        }
        if (!chromium_ && name == QLatin1String("current tab")) {
            return hasActive ? tabReference(position, window.active) : Descriptor::missingValue();
        }
        // Names that the family does not have end here, such as "mode" for Safari or "current tab"
        // for Chromium.
        return std::nullopt;
    }

    std::optional<Descriptor> tabProperty(int window, int position, const QString& name) const override {
        // The position must be from 1 to the tab count. Nothing here checks it.
        const Tab& tab = at(window).tabs[size_t(position - 1)];
        if (chromium_ && name == QLatin1String("id")) {
            return Descriptor::integer(tab.id);
        }
        if (!chromium_ && name == QLatin1String("index")) {
            return Descriptor::integer(position);
        }
        if (name == QLatin1String("url")) {
            return tab.url ? Descriptor::text(*tab.url) : Descriptor::missingValue();
        }
        return std::nullopt;
    }

    Descriptor windowReference(int window) const override {
        return Descriptor::object(ObjectSpecifier{application(), {windowStep(window)}});
    }

    Descriptor tabReference(int window, int position) const override {
        // A Chromium reference holds the tab's id, so it still names the same tab after others
        // close. A Safari reference holds the position: after tab 1 closes, "tab 2" names what was
        // tab 3.
        const SpecifierStep tabStep =
            chromium_ ? SpecifierStep{SpecifierStep::Form::id, "tab",
                                      Descriptor::integer(at(window).tabs[size_t(position - 1)].id)}
                      : SpecifierStep{SpecifierStep::Form::index, "tab", Descriptor::integer(position)};
        return Descriptor::object(ObjectSpecifier{application(), {windowStep(window), tabStep}});
    }

    // Failures name the path as the script wrote it.
    bool namesAlongWrittenPath() const override { return true; }

  private:
    // Expects a position from 1 to the window count, and turns it into an index: position 1 reads
    // `windows[0]`.
    const Window& at(int position) const { return browser_.windows[size_t(position - 1)]; }
    SpecifierStep windowStep(int window) const {
        return {SpecifierStep::Form::id, "window", Descriptor::integer(at(window).id)};
    }

    const FakeScriptableBrowser& browser_;
    bool chromium_;
};

FakeScriptableBrowser::FakeScriptableBrowser(Family family, QString bundleIdentifier)
    : family(family), bundleIdentifier(std::move(bundleIdentifier)) {}

int FakeScriptableBrowser::received(const QString& prefix) const {
    return int(
        std::count_if(log.begin(), log.end(), [&](const QString& line) { return line.startsWith(prefix); }));
}

osa::Answer FakeScriptableBrowser::handle(const osa::Command& command, double timeout) {
    // Logged before the time-out check, so `received` also counts commands that timed out.
    log.push_back(command.description());
    // A delay equal to the time-out still answers; only a longer one fails. No real waiting takes
    // place, and returning here leaves windows and tabs as they were.
    if (replyDelay > timeout) {
        return ScriptError{error::timedOut, QStringLiteral("AppleEvent timed out.")};
    }
    Objects objects(*this);
    // Only closing changes the browser, so every other verb goes to the shared walk.
    if (command.verb != osa::Command::Verb::close) {
        return answerObjects(objects, command);
    }
    auto resolved = resolveObject(objects, command.target);
    if (auto* failure = std::get_if<ScriptError>(&resolved)) {
        return *failure;
    }
    const BrowserObject& found = std::get<BrowserObject>(resolved);
    if (found.kind == BrowserObject::Kind::window) {
        // The windows behind move up one place, so their positions change while their ids stay.
        windows.erase(windows.begin() + (found.window - 1));
        return Descriptor();
    }
    if (found.kind == BrowserObject::Kind::tab) {
        Window& window = windows[size_t(found.window - 1)];
        window.tabs.erase(window.tabs.begin() + (found.tab - 1));
        // A window goes with its last tab, and `window` must not be used after that erase.
        // Otherwise `active` is kept in range: with tab 3 active, closing tab 2 makes it 2, still
        // the same tab. Closing tab 3 of 3 while it is active also gives 2, the new last tab.
        // Closing active tab 2 of 3 leaves 2, which is now the tab that followed.
        if (window.tabs.empty()) {
            windows.erase(windows.begin() + (found.window - 1));
        } else if (found.tab < window.active || window.active > int(window.tabs.size())) {
            --window.active;
        }
        return Descriptor();
    }
    // The target resolved to something that is neither a window nor a tab, which cannot be closed
    // here.
    return notUnderstood(bundleIdentifier, command);
}

}  // namespace pim
