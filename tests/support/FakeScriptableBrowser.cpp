#include "support/FakeScriptableBrowser.h"

#include <algorithm>

namespace pim {

using osa::Descriptor;
using osa::ObjectSpecifier;
using osa::ScriptError;
using osa::SpecifierStep;
namespace error = osa::error;

// What a path names: the application, one window, one tab, all windows, all tabs of a
// window, or a property value (one per object when the path went through `every`).
struct FakeScriptableBrowser::Found {
    enum class Kind { application, window, tab, windows, tabs, value };
    Kind kind = Kind::application;
    int window = 0;  // position, from 1
    int tab = 0;     // position, from 1
    Descriptor value;
};

FakeScriptableBrowser::FakeScriptableBrowser(Family family, QString bundleIdentifier)
    : family(family), bundleIdentifier(std::move(bundleIdentifier)) {}

int FakeScriptableBrowser::received(const QString& prefix) const {
    return int(
        std::count_if(log.begin(), log.end(), [&](const QString& line) { return line.startsWith(prefix); }));
}

Descriptor FakeScriptableBrowser::windowReference(const Window& window) const {
    return Descriptor::object(ObjectSpecifier{
        bundleIdentifier, {{SpecifierStep::Form::id, "window", Descriptor::integer(window.id)}}});
}

Descriptor FakeScriptableBrowser::tabReference(const Window& window, int position) const {
    const SpecifierStep windowStep{SpecifierStep::Form::id, "window", Descriptor::integer(window.id)};
    const SpecifierStep tabStep =
        family == Family::chromium
            ? SpecifierStep{SpecifierStep::Form::id, "tab",
                            Descriptor::integer(window.tabs[size_t(position - 1)].id)}
            : SpecifierStep{SpecifierStep::Form::index, "tab", Descriptor::integer(position)};
    return Descriptor::object(ObjectSpecifier{bundleIdentifier, {windowStep, tabStep}});
}

namespace {

// Identifiers given as text match the number they spell, as the browsers coerce them.
bool sameID(const Descriptor& key, int id) {
    const std::optional<std::int32_t> number = key.int32Value();
    return key.kind() != Descriptor::Kind::boolean && number && *number == id;
}

}  // namespace

std::variant<FakeScriptableBrowser::Found, ScriptError> FakeScriptableBrowser::resolve(
    const ObjectSpecifier& target) const {
    const bool chromium = family == Family::chromium;
    Found found;
    ObjectSpecifier sofar{target.application, {}};
    auto cannotGet = [&](const SpecifierStep& step, int number = error::cannotGet) {
        return ScriptError{number, QStringLiteral("Can't get %1.").arg(sofar.appending(step).description())};
    };
    for (const SpecifierStep& step : target.path) {
        const bool element = step.form != SpecifierStep::Form::property;
        switch (found.kind) {
            case Found::Kind::application: {
                if (!element || step.term != QLatin1String("window")) {
                    return cannotGet(step);
                }
                if (step.form == SpecifierStep::Form::every) {
                    found.kind = Found::Kind::windows;
                } else if (step.form == SpecifierStep::Form::index) {
                    const int position = step.key.int32Value().value_or(0);
                    if (position < 1 || position > int(windows.size())) {
                        return cannotGet(step, error::invalidIndex);
                    }
                    found = Found{Found::Kind::window, position, 0, {}};
                } else {
                    const auto it = std::find_if(windows.begin(), windows.end(),
                                                 [&](const Window& w) { return sameID(step.key, w.id); });
                    if (it == windows.end()) {
                        return cannotGet(step);
                    }
                    found = Found{Found::Kind::window, int(it - windows.begin()) + 1, 0, {}};
                }
                break;
            }
            case Found::Kind::window: {
                const Window& window = windows[size_t(found.window - 1)];
                if (element) {
                    if (step.term != QLatin1String("tab")) {
                        return cannotGet(step);
                    }
                    if (step.form == SpecifierStep::Form::every) {
                        found.kind = Found::Kind::tabs;
                    } else if (step.form == SpecifierStep::Form::index) {
                        const int position = step.key.int32Value().value_or(0);
                        if (position < 1 || position > int(window.tabs.size())) {
                            return cannotGet(step, error::invalidIndex);
                        }
                        found.kind = Found::Kind::tab;
                        found.tab = position;
                    } else {
                        if (!chromium) {
                            return cannotGet(step);
                        }
                        const auto it = std::find_if(window.tabs.begin(), window.tabs.end(),
                                                     [&](const Tab& t) { return sameID(step.key, t.id); });
                        if (it == window.tabs.end()) {
                            return cannotGet(step);
                        }
                        found.kind = Found::Kind::tab;
                        found.tab = int(it - window.tabs.begin()) + 1;
                    }
                    break;
                }
                const QString& name = step.term;
                Descriptor value;
                if (name == QLatin1String("id")) {
                    value = Descriptor::integer(window.id);
                } else if (name == QLatin1String("index")) {
                    value = Descriptor::integer(found.window);
                } else if (name == QLatin1String("bounds")) {
                    std::vector<Descriptor> edges;
                    for (int edge : window.bounds) {
                        edges.push_back(Descriptor::integer(edge));
                    }
                    value = Descriptor::list(std::move(edges));
                } else if (chromium && name == QLatin1String("mode")) {
                    value = Descriptor::text(window.mode);
                } else if (chromium && name == QLatin1String("active tab index")) {
                    value = Descriptor::integer(window.active);
                } else if (chromium && name == QLatin1String("active tab")) {
                    if (window.active < 1 || window.active > int(window.tabs.size())) {
                        return cannotGet(step);
                    }
                    value = tabReference(window, window.active);
                } else if (!chromium && name == QLatin1String("current tab")) {
                    value = window.active < 1 || window.active > int(window.tabs.size())
                                ? Descriptor::missingValue()
                                : tabReference(window, window.active);
                } else {
                    return cannotGet(step);
                }
                found = Found{Found::Kind::value, 0, 0, value};
                break;
            }
            case Found::Kind::tab: {
                const Tab& tab = windows[size_t(found.window - 1)].tabs[size_t(found.tab - 1)];
                if (element) {
                    return cannotGet(step);
                }
                Descriptor value;
                if (chromium && step.term == QLatin1String("id")) {
                    value = Descriptor::integer(tab.id);
                } else if (!chromium && step.term == QLatin1String("index")) {
                    value = Descriptor::integer(found.tab);
                } else if (step.term == QLatin1String("url")) {
                    value = tab.url ? Descriptor::text(*tab.url) : Descriptor::missingValue();
                } else {
                    return cannotGet(step);
                }
                found = Found{Found::Kind::value, 0, 0, value};
                break;
            }
            case Found::Kind::windows:
            case Found::Kind::tabs: {
                // A property of every element: one value per element.
                if (element) {
                    return cannotGet(step);
                }
                std::vector<Descriptor> values;
                const int total = found.kind == Found::Kind::windows
                                      ? int(windows.size())
                                      : int(windows[size_t(found.window - 1)].tabs.size());
                for (int position = 1; position <= total; ++position) {
                    ObjectSpecifier one = sofar;
                    one.path.back() = SpecifierStep{SpecifierStep::Form::index, one.path.back().term,
                                                    Descriptor::integer(position)};
                    auto each = resolve(one.appending(step));
                    if (auto* failure = std::get_if<ScriptError>(&each)) {
                        return *failure;
                    }
                    values.push_back(std::get<Found>(each).value);
                }
                found = Found{Found::Kind::value, 0, 0, Descriptor::list(std::move(values))};
                break;
            }
            case Found::Kind::value: {
                // A property holding one of this browser's objects leads on to that object.
                const ObjectSpecifier* object = found.value.objectSpecifier();
                if (!object || object->application != bundleIdentifier) {
                    return cannotGet(step);
                }
                auto further = resolve(object->appending(step));
                if (auto* failure = std::get_if<ScriptError>(&further)) {
                    return *failure;
                }
                found = std::get<Found>(further);
                break;
            }
        }
        sofar = sofar.appending(step);
    }
    return found;
}

osa::Answer FakeScriptableBrowser::handle(const osa::Command& command, double timeout) {
    log.push_back(command.description());
    if (replyDelay > timeout) {
        return ScriptError{error::timedOut, QStringLiteral("AppleEvent timed out.")};
    }
    auto resolved = resolve(command.target);
    if (command.verb == osa::Command::Verb::exists) {
        return osa::existsAnswer(std::get_if<ScriptError>(&resolved));
    }
    if (auto* failure = std::get_if<ScriptError>(&resolved)) {
        return *failure;
    }
    const Found& found = std::get<Found>(resolved);
    switch (command.verb) {
        case osa::Command::Verb::get:
            switch (found.kind) {
                case Found::Kind::application:
                    return Descriptor::object(ObjectSpecifier{bundleIdentifier, {}});
                case Found::Kind::window:
                    return windowReference(windows[size_t(found.window - 1)]);
                case Found::Kind::tab:
                    return tabReference(windows[size_t(found.window - 1)], found.tab);
                case Found::Kind::windows: {
                    std::vector<Descriptor> all;
                    for (const Window& window : windows) {
                        all.push_back(windowReference(window));
                    }
                    return Descriptor::list(std::move(all));
                }
                case Found::Kind::tabs: {
                    std::vector<Descriptor> all;
                    const Window& window = windows[size_t(found.window - 1)];
                    for (int position = 1; position <= int(window.tabs.size()); ++position) {
                        all.push_back(tabReference(window, position));
                    }
                    return Descriptor::list(std::move(all));
                }
                case Found::Kind::value:
                    return found.value;
            }
            break;
        case osa::Command::Verb::count:
            if (found.kind == Found::Kind::windows) {
                return Descriptor::integer(int(windows.size()));
            }
            if (found.kind == Found::Kind::tabs) {
                return Descriptor::integer(int(windows[size_t(found.window - 1)].tabs.size()));
            }
            break;
        case osa::Command::Verb::close:
            if (found.kind == Found::Kind::window) {
                windows.erase(windows.begin() + (found.window - 1));
                return Descriptor();
            }
            if (found.kind == Found::Kind::tab) {
                Window& window = windows[size_t(found.window - 1)];
                window.tabs.erase(window.tabs.begin() + (found.tab - 1));
                if (window.tabs.empty()) {
                    windows.erase(windows.begin() + (found.window - 1));
                } else if (found.tab < window.active || window.active > int(window.tabs.size())) {
                    --window.active;
                }
                return Descriptor();
            }
            break;
        case osa::Command::Verb::exists:
            break;
    }
    return ScriptError{
        error::notUnderstood,
        QStringLiteral("%1 doesn't understand the %2.").arg(bundleIdentifier, command.description())};
}

}  // namespace pim
