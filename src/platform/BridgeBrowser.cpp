/*
 * Answers a script's commands on one browser's windows and tabs, using JSON readings requested
 * from a peer. A command's object path is walked step by step through the current reading, which
 * is fetched only when the one at hand does not fit, and the outcome becomes a value, a reference
 * by id or an error. Inside a tell block the commands share one reading; outside it the reading is
 * dropped before and after each command. Results of the walk point into that reading, so they must
 * be used before it is replaced or reset.
 */
#include "platform/BridgeBrowser.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <limits>

#include "platform/JsonFields.h"

namespace pim {

using Json = nlohmann::json;
using osa::Descriptor;
using osa::ObjectSpecifier;
using osa::ScriptError;
using osa::SpecifierStep;
namespace error = osa::error;

namespace {

// Farther than any screen reaches, in either direction.
constexpr std::int64_t kFarthest = 1'000'000;

// Browser ids are numbers; one beyond 32 bits travels as its digits, which the
// scripts compare as text anyway.
Descriptor idDescriptor(std::int64_t id) {
    // 2147483647 still goes out as an integer, while 2147483648 becomes the text "2147483648".
    if (id >= std::numeric_limits<std::int32_t>::min() && id <= std::numeric_limits<std::int32_t>::max()) {
        return Descriptor::integer(std::int32_t(id));
    }
    return Descriptor::text(QString::number(id));
}

// A key given by a script, as text or number, names the id it spells.
bool sameID(const Descriptor& key, std::int64_t id) {
    if (key.kind() != Descriptor::Kind::integer && key.kind() != Descriptor::Kind::text) {
        return false;
    }
    // Compares spellings, not values: " 12 " matches 12 after trimming, but "012" does not.
    const std::optional<QString> text = key.stringValue();
    return text && text->trimmed() == QString::number(id);
}

// Reads a script's key as a number, for requests that must carry one. Text that is empty, not a
// whole number or too large for 64 bits gives nothing.
std::optional<std::int64_t> keyID(const Descriptor& key) {
    if (key.kind() != Descriptor::Kind::integer && key.kind() != Descriptor::Kind::text) {
        return std::nullopt;
    }
    bool numeric = false;
    const std::int64_t id = key.stringValue().value_or(QString()).trimmed().toLongLong(&numeric);
    return numeric ? std::optional(id) : std::nullopt;
}

// The id a reading gives a window or tab.
std::optional<std::int64_t> idOf(const Json& object) {
    return json::asIntegerLiteral(json::field(object, "id"));
}

// A missing or malformed list gives one shared empty array, so callers can loop over the result
// and keep the reference without a check.
const Json& tabsOf(const Json& window) {
    static const Json none = Json::array();
    const Json* tabs = json::field(window, "tabs");
    return tabs && tabs->is_array() ? *tabs : none;
}

const Json* tabWithID(const Json& window, const Descriptor& key) {
    for (const Json& tab : tabsOf(window)) {
        if (const auto id = idOf(tab); id && sameID(key, *id)) {
            return &tab;
        }
    }
    return nullptr;
}

// The first tab marked active wins; null when none is.
const Json* activeTab(const Json& window) {
    for (const Json& tab : tabsOf(window)) {
        if (tab.is_object() && json::isTrue(json::field(tab, "active"))) {
            return &tab;
        }
    }
    return nullptr;
}

// Finds the tab by address, so the pointer must come from this same window's list. Positions count
// from 1 as scripts do, and 0 means null or not in the list.
int positionOf(const Json& window, const Json* tab) {
    const Json& tabs = tabsOf(window);
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (&tabs[i] == tab) {
            return int(i) + 1;
        }
    }
    return 0;
}

}  // namespace

// What a path names, inside the current reading.
struct BridgeBrowser::Found {
    enum class Kind { application, window, tab, windows, tabs, value };
    Kind kind = Kind::application;
    // Both pointers are borrowed from the current reading and do not outlive it. The value is
    // filled only for the kind of that name and owns its content.
    const Json* window = nullptr;
    const Json* tab = nullptr;
    Descriptor value;
};

BridgeBrowser::BridgeBrowser(QString bundleIdentifier, std::weak_ptr<BridgePeer> peer)
    : bundleIdentifier_(std::move(bundleIdentifier)), peer_(std::move(peer)) {}

void BridgeBrowser::beginTell() {
    // Only the outermost block starts afresh; a nested one goes on with the reading already taken.
    if (depth_++ == 0) {
        reading_.reset();
    }
}

void BridgeBrowser::endTell() {
    // Held at zero, so a surplus end cannot make the depth negative and spoil the next begin.
    depth_ = std::max(depth_ - 1, 0);
    if (depth_ == 0) {
        reading_.reset();
    }
}

// Makes up plausible window edges, in the order left, top, right, bottom, centred across the
// screen. With the 1280 by 800 default the width is min(960, 1000) = 960 and left is 160, which
// gives {160, 0, 1120, 700}.
std::vector<int> BridgeBrowser::unknownBounds() {
    QRect screen(0, 0, 1280, 800);
    // Without a GUI application there is no screen to ask, so the default size stands.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen()) {
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    }
    const int width = std::min(screen.width() * 3 / 4, 1000);
    const int left = screen.x() + (screen.width() - width) / 2;
    return {left, screen.y(), left + width, screen.y() + std::min(screen.height(), 700)};
}

// Asks the browser for its front window, or for one window by id; the id is ignored when front is
// set. Nothing is returned only when the peer is gone or gives no reply, and then failure is
// filled in. A reply without a window is still a valid reading.
std::optional<BridgeBrowser::Reading> BridgeBrowser::read(bool front, std::int64_t windowID, double timeout,
                                                          ScriptError& failure) {
    // The peer is not owned here, so it may be gone; the lock keeps it alive until this call is
    // done.
    const std::shared_ptr<BridgePeer> peer = peer_.lock();
    if (!peer) {
        failure = ScriptError{error::applicationNotFound, QStringLiteral("Application isn't running.")};
        return std::nullopt;
    }
    const Json request = front ? Json{{"type", "front"}} : Json{{"type", "window"}, {"window", windowID}};
    std::optional<Json> reply = peer->request(request, timeout);
    if (!reply) {
        failure = ScriptError{error::timedOut, QStringLiteral("AppleEvent timed out.")};
        return std::nullopt;
    }
    Reading reading;
    reading.front = front;
    const Json* window = json::field(*reply, "window");
    reading.window = window && window->is_object() ? *window : Json();
    // When the browser gives no count, the window in the reply decides: 1 if there is one, 0 if
    // not.
    reading.windowCount =
        json::asIntegerLiteral(json::field(*reply, "windowCount")).value_or(reading.window.is_null() ? 0 : 1);
    // A window without an id is treated as absent, because references and lookups are all built on
    // the id.
    if (reading.window.is_object() && !idOf(reading.window)) {
        reading.window = Json();
    }
    // Only a reading of the front window says something about the browser's focus; a window asked
    // for by id may be any of them.
    if (reading.window.is_object() && front) {
        peer->noteFocus(json::isTrue(json::field(reading.window, "focused")));
    }
    return reading;
}

// Refers by id rather than by position, so the reference still names the same window after the
// order changes.
Descriptor BridgeBrowser::windowReference(const Json& window) const {
    return Descriptor::object(ObjectSpecifier{
        bundleIdentifier_, {{SpecifierStep::Form::id, "window", idDescriptor(idOf(window).value_or(0))}}});
}

Descriptor BridgeBrowser::tabReference(const Json& window, const Json& tab) const {
    return Descriptor::object(
        ObjectSpecifier{bundleIdentifier_,
                        {{SpecifierStep::Form::id, "window", idDescriptor(idOf(window).value_or(0))},
                         {SpecifierStep::Form::id, "tab", idDescriptor(idOf(tab).value_or(0))}}});
}

// Walks the path from the application inwards. `found` is what the steps so far have reached, and
// its kind decides which steps may follow; `sofar` is the same route as a path, kept for error
// messages. An empty path gives the application itself. It calls itself for properties of every
// element and for properties that hold an object.
std::variant<BridgeBrowser::Found, ScriptError> BridgeBrowser::resolve(const ObjectSpecifier& target,
                                                                       double timeout) {
    Found found;
    ObjectSpecifier sofar{target.application, {}};
    // Captures the route by reference, so the message names the failing step together with
    // everything it was asked of.
    auto cannotGet = [&](const SpecifierStep& step, int number = error::cannotGet) {
        return ScriptError{number, QStringLiteral("Can't get %1.").arg(sofar.appending(step).description())};
    };
    for (size_t at = 0; at < target.path.size(); ++at) {
        const SpecifierStep& step = target.path[at];
        // All forms other than a property select elements, `every` included.
        const bool element = step.form != SpecifierStep::Form::property;
        switch (found.kind) {
            case Found::Kind::application: {
                if (!element || step.term != QLatin1String("window")) {
                    return cannotGet(step);
                }
                ScriptError failure;
                if (step.form == SpecifierStep::Form::id) {
                    const std::optional<std::int64_t> id = keyID(step.key);
                    if (!id) {
                        return cannotGet(step);
                    }
                    // A reading that already holds this window will do, whether it was taken as
                    // the front window or by id.
                    const bool held =
                        reading_ && reading_->window.is_object() && idOf(reading_->window) == id;
                    // The assignment is part of the test: a failed read leaves no reading behind,
                    // so a stale one is not used later.
                    if (!held && !(reading_ = read(false, *id, timeout, failure))) {
                        return failure;
                    }
                    // The browser may answer with no window or a different one, so the id is
                    // checked again even after a new read.
                    if (!reading_->window.is_object() || idOf(reading_->window) != id) {
                        return cannotGet(step);
                    }
                    found = Found{Found::Kind::window, &reading_->window, nullptr, {}};
                    break;
                }
                // A reading taken by id does not tell which window is in front, so it is replaced.
                // A front reading that found no window still counts and is not repeated.
                if ((!reading_ || !reading_->front) && !(reading_ = read(true, 0, timeout, failure))) {
                    return failure;
                }
                if (step.form == SpecifierStep::Form::every) {
                    found.kind = Found::Kind::windows;
                } else if (step.key.int32Value() == 1 && reading_->window.is_object()) {
                    // Only the front window is read; the others stay out of reach.
                    found = Found{Found::Kind::window, &reading_->window, nullptr, {}};
                } else {
                    // Raised for a position other than 1 and also for window 1 when there is none.
                    // It is one of the errors that `exists` turns into false.
                    return cannotGet(step, error::invalidIndex);
                }
                break;
            }
            case Found::Kind::window: {
                const Json& window = *found.window;
                if (element) {
                    if (step.term != QLatin1String("tab")) {
                        return cannotGet(step);
                    }
                    const Json& tabs = tabsOf(window);
                    if (step.form == SpecifierStep::Form::every) {
                        // The window pointer stays set, because later steps and the final answer
                        // take the tabs from it.
                        found.kind = Found::Kind::tabs;
                        break;
                    }
                    const Json* tab = nullptr;
                    if (step.form == SpecifierStep::Form::index) {
                        // A key that gives no integer becomes 0 and is refused below. With three
                        // tabs, positions 1 to 3 pass, and 3 reads entry 2 of the array.
                        const int position = step.key.int32Value().value_or(0);
                        if (position < 1 || position > int(tabs.size())) {
                            return cannotGet(step, error::invalidIndex);
                        }
                        tab = &tabs[size_t(position - 1)];
                    } else {
                        tab = tabWithID(window, step.key);
                    }
                    // Covers both an id that matches no tab and a position whose entry is not an
                    // object.
                    if (!tab || !tab->is_object()) {
                        return cannotGet(step);
                    }
                    found = Found{Found::Kind::tab, found.window, tab, {}};
                    break;
                }
                const QString& name = step.term;
                Descriptor value;
                if (name == QLatin1String("id")) {
                    value = idDescriptor(idOf(window).value_or(0));
                } else if (name == QLatin1String("index")) {
                    value = Descriptor::integer(1);
                } else if (name == QLatin1String("mode")) {
                    value = Descriptor::text(json::isTrue(json::field(window, "incognito"))
                                                 ? QStringLiteral("incognito")
                                                 : QStringLiteral("normal"));
                } else if (name == QLatin1String("bounds")) {
                    // A reading may say anything; what it says is kept within a range
                    // beyond every screen before any sum.
                    auto edge = [&](const char* key) {
                        // A missing edge counts as 0, and 5000000 becomes 1000000. With both parts
                        // limited this way, the sums below cannot overflow.
                        return std::clamp<std::int64_t>(
                            json::asIntegerLiteral(json::field(window, key)).value_or(0), -kFarthest,
                            kFarthest);
                    };
                    const std::int64_t left = edge("left");
                    const std::int64_t top = edge("top");
                    const std::int64_t width = edge("width");
                    const std::int64_t height = edge("height");
                    std::vector<int> edges;
                    // An origin at zero together with an empty size is taken as no bounds given. A
                    // window at 0, 0 with a real size keeps its own edges.
                    if (left == 0 && top == 0 && (width <= 0 || height <= 0)) {
                        edges = unknownBounds();
                    } else {
                        // Limited once more after adding: left 900000 plus width 300000 is
                        // 1200000, which becomes 1000000. A usual case is left 100, top 50, width
                        // 800 and height 600, which gives {100, 50, 900, 650}.
                        auto clamp = [](std::int64_t v) { return int(std::clamp(v, -kFarthest, kFarthest)); };
                        edges = {clamp(left), clamp(top), clamp(left + width), clamp(top + height)};
                    }
                    std::vector<Descriptor> items;
                    for (int edge : edges) {
                        items.push_back(Descriptor::integer(edge));
                    }
                    value = Descriptor::list(std::move(items));
                } else if (name == QLatin1String("active tab")) {
                    const Json* tab = activeTab(window);
                    if (!tab) {
                        return cannotGet(step);
                    }
                    // The value is a reference, so a further step such as `title of active tab of
                    // window 1` carries on through the value case below.
                    value = tabReference(window, *tab);
                } else if (name == QLatin1String("active tab index")) {
                    // Gives 0 when no tab is marked active, where `active tab` itself is an error.
                    value = Descriptor::integer(positionOf(window, activeTab(window)));
                } else {
                    return cannotGet(step);
                }
                // The window pointer is cleared because the walk now stands on a value, which is
                // owned and does not depend on the reading.
                found = Found{Found::Kind::value, nullptr, nullptr, value};
                break;
            }
            case Found::Kind::tab: {
                if (element) {
                    return cannotGet(step);
                }
                const Json& tab = *found.tab;
                Descriptor value;
                if (step.term == QLatin1String("id")) {
                    value = idDescriptor(idOf(tab).value_or(0));
                } else if (step.term == QLatin1String("url") || step.term == QLatin1String("title")) {
                    // Readings carry the address and title of the active tab only.
                    const std::optional<QString> text =
                        json::asText(json::field(tab, step.term.toStdString().c_str()));
                    // A tab without the field is an error rather than empty text, so a script
                    // cannot mistake it for a blank title.
                    if (!text) {
                        return cannotGet(step);
                    }
                    value = Descriptor::text(*text);
                } else {
                    return cannotGet(step);
                }
                found = Found{Found::Kind::value, nullptr, nullptr, value};
                break;
            }
            case Found::Kind::windows:
            case Found::Kind::tabs: {
                if (element) {
                    return cannotGet(step);
                }
                // A property of every element: one value per element.
                std::vector<Descriptor> values;
                const bool windows = found.kind == Found::Kind::windows;
                const Json* window = windows ? &reading_->window : found.window;
                // The elements are first collected as full paths by id, and the property is then
                // resolved on each. These paths name the window already held, so the nested calls
                // find it and ask the browser for nothing more.
                std::vector<ObjectSpecifier> each;
                if (windows && window->is_object()) {
                    each.push_back(*windowReference(*window).objectSpecifier());
                } else if (!windows) {
                    for (const Json& tab : tabsOf(*window)) {
                        // A tab without an id cannot be referred to, so it adds no entry to the
                        // result.
                        if (tab.is_object() && idOf(tab)) {
                            each.push_back(*tabReference(*window, tab).objectSpecifier());
                        }
                    }
                }
                for (const ObjectSpecifier& one : each) {
                    auto value = resolve(one.appending(step), timeout);
                    // One failure ends the whole list: `id of every tab` works, but `title of
                    // every tab` fails as soon as one tab has no title in the reading.
                    if (auto* failure = std::get_if<ScriptError>(&value)) {
                        return *failure;
                    }
                    values.push_back(std::get<Found>(value).value);
                }
                found = Found{Found::Kind::value, nullptr, nullptr, Descriptor::list(std::move(values))};
                break;
            }
            case Found::Kind::value: {
                // A property holding one of this browser's objects leads on to that object.
                const ObjectSpecifier* object = found.value.objectSpecifier();
                // Plain values lead nowhere, and an object of another application is not this
                // browser's to resolve.
                if (!object || object->application != bundleIdentifier_) {
                    return cannotGet(step);
                }
                // Puts the steps still to do, this one included, behind the object's own path and
                // starts over. `title of active tab of window id 5`, with tab 9 active, becomes
                // `title of tab id 9 of window id 5`.
                ObjectSpecifier further = *object;
                further.path.insert(further.path.end(), target.path.begin() + std::ptrdiff_t(at),
                                    target.path.end());
                return resolve(further, timeout);
            }
        }
        // Added only once the step has succeeded, so an error names the failing step once. The
        // breaks above leave the switch and arrive here.
        sofar = sofar.appending(step);
    }
    return found;
}

// Accepts only a tab by id in a window by id, then looks up the tab's address and sends it along
// with both ids. A tab whose address is not in the reading fails at the lookup, before any request
// to close is made.
osa::Answer BridgeBrowser::close(const ObjectSpecifier& target, double timeout) {
    const auto& path = target.path;
    if (path.size() != 2 || path[0].form != SpecifierStep::Form::id ||
        path[0].term != QLatin1String("window") || path[1].form != SpecifierStep::Form::id ||
        path[1].term != QLatin1String("tab")) {
        return ScriptError{error::notUnderstood,
                           QStringLiteral("%1 can only close a tab by id.").arg(bundleIdentifier_)};
    }
    // The address sent is the one this block read, so the browser closes exactly that.
    auto found = resolve(target.appending({SpecifierStep::Form::property, "url", {}}), timeout);
    if (auto* failure = std::get_if<ScriptError>(&found)) {
        return *failure;
    }
    // The request carries numbers, so keys that came as text are converted here.
    const std::optional<std::int64_t> window = keyID(path[0].key);
    const std::optional<std::int64_t> tab = keyID(path[1].key);
    const std::shared_ptr<BridgePeer> peer = peer_.lock();
    if (!peer || !window || !tab) {
        return ScriptError{error::applicationNotFound, QStringLiteral("Application isn't running.")};
    }
    // Copied out as text before the request, so dropping the reading afterwards does not touch it.
    const QString url = std::get<Found>(found).value.stringValue().value_or(QString());
    std::optional<Json> reply = peer->request(
        {{"type", "close"}, {"window", *window}, {"tab", *tab}, {"url", url.toStdString()}}, timeout);
    // Dropped before the reply is looked at: even without an answer the browser may have closed
    // the tab, so later commands in the block must read again.
    reading_.reset();
    if (!reply) {
        return ScriptError{error::timedOut, QStringLiteral("AppleEvent timed out.")};
    }
    // Any other result, or none, is reported as a tab that could not be closed.
    if (json::asText(json::field(*reply, "result")).value_or(QString()) != QLatin1String("requested")) {
        return ScriptError{error::cannotGet, QStringLiteral("The tab changed before it could be closed.")};
    }
    // Closing yields no value, so success is an empty descriptor.
    return Descriptor();
}

// Sends `close` its own way, resolves the target for the other verbs, and words the result by verb
// and kind. Calls are expected to sit between beginTell() and endTell() when they are to share a
// reading.
osa::Answer BridgeBrowser::handle(const osa::Command& command, double timeout) {
    // Outside a tell block every command stands alone.
    const bool alone = depth_ == 0;
    if (alone) {
        reading_.reset();
    }
    // Drops the reading on every way out of a lone command. It runs after the returned answer has
    // been built, so the pointers in `found` are still good while that happens.
    struct Forget {
        BridgeBrowser* self;
        bool alone;
        ~Forget() {
            if (alone) {
                self->reading_.reset();
            }
        }
    } forget{this, alone};

    // Handled before the general resolve, because close() resolves a longer path that ends in the
    // address.
    if (command.verb == osa::Command::Verb::close) {
        return close(command.target, timeout);
    }
    auto resolved = resolve(command.target, timeout);
    // Must come before the error check below, since for `exists` a missing object is an answer and
    // not a failure.
    if (command.verb == osa::Command::Verb::exists) {
        return osa::existsAnswer(std::get_if<ScriptError>(&resolved));
    }
    if (auto* failure = std::get_if<ScriptError>(&resolved)) {
        return *failure;
    }
    const Found& found = std::get<Found>(resolved);
    if (command.verb == osa::Command::Verb::count) {
        if (found.kind == Found::Kind::windows) {
            // Uses the count the browser reported, so three open windows count as 3 although
            // `every window` lists only the one that was read. The limits keep an odd count inside
            // 32 bits.
            return Descriptor::integer(
                std::int32_t(std::clamp<std::int64_t>(reading_->windowCount, 0, 1'000'000)));
        }
        if (found.kind == Found::Kind::tabs) {
            return Descriptor::integer(int(tabsOf(*found.window).size()));
        }
    } else {
        // Only `get` is left here. Objects go out as references by id and not as their content, so
        // they stay usable after the reading is gone.
        switch (found.kind) {
            case Found::Kind::application:
                // The empty path stands for the application itself.
                return Descriptor::object(ObjectSpecifier{bundleIdentifier_, {}});
            case Found::Kind::window:
                return windowReference(*found.window);
            case Found::Kind::tab:
                return tabReference(*found.window, *found.tab);
            case Found::Kind::windows: {
                std::vector<Descriptor> all;
                if (reading_->window.is_object()) {
                    all.push_back(windowReference(reading_->window));
                }
                return Descriptor::list(std::move(all));
            }
            case Found::Kind::tabs: {
                std::vector<Descriptor> all;
                for (const Json& tab : tabsOf(*found.window)) {
                    if (tab.is_object() && idOf(tab)) {
                        all.push_back(tabReference(*found.window, tab));
                    }
                }
                return Descriptor::list(std::move(all));
            }
            case Found::Kind::value:
                return found.value;
        }
    }
    // Reached by a `count` of something that is not a collection, such as a single window or a
    // property value.
    return ScriptError{
        error::notUnderstood,
        QStringLiteral("%1 doesn't understand the %2.").arg(bundleIdentifier_, command.description())};
}

}  // namespace pim
