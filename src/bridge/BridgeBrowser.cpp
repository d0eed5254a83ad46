/*
 * Answers script commands about one browser from JSON readings fetched through its bridge peer. A
 * command goes through `handle` to `close` or to the generic object walk, which asks `Objects` for
 * windows, tabs and properties. `Objects` keeps no data of its own: it looks into the shared
 * `reading_`, which `read` replaces whenever the held one does not fit. `beginTell` and `endTell`
 * bracket the commands that may share a reading; outside them it lives for one command. The walk
 * must reach or find a window before asking about it, because the accessors dereference `reading_`
 * unchecked.
 */
#include "bridge/BridgeBrowser.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <limits>

#include "bridge/BrowserObjectWalk.h"
#include "platform/core/JsonFields.h"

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
    // 2147483647 still goes out as an integer, while 2147483648 becomes the text "2147483648"; a
    // plain cast would turn it into a different id.
    if (id >= std::numeric_limits<std::int32_t>::min() && id <= std::numeric_limits<std::int32_t>::max()) {
        return Descriptor::integer(std::int32_t(id));
    }
    return Descriptor::text(QString::number(id));
}

// A key given by a script, as text or number, names the id it spells.
bool sameID(const Descriptor& key, std::int64_t id) {
    // The comparison is made on decimal text, so the integer 42 and the text " 42 " both match id
    // 42. Other kinds of descriptor never match.
    if (key.kind() != Descriptor::Kind::integer && key.kind() != Descriptor::Kind::text) {
        return false;
    }
    const std::optional<QString> text = key.stringValue();
    return text && text->trimmed() == QString::number(id);
}

// The id as a number, for requests to the browser. Text that is empty, not decimal or too large
// for 64 bits gives none, so callers can tell a bad key from id 0.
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

// Gives a reference into `window`, so the reading must outlive it. The fallback is static for the
// same reason: a local empty array would be gone on return.
const Json& tabsOf(const Json& window) {
    static const Json none = Json::array();
    const Json* tabs = json::field(window, "tabs");
    return tabs && tabs->is_array() ? *tabs : none;
}

// The position of the tab the reading marks active, 0 for none.
int activeTabOf(const Json& window) {
    const Json& tabs = tabsOf(window);
    // Positions count from 1, which leaves 0 free to mean that no tab is active. If several are
    // marked, the first wins.
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].is_object() && json::isTrue(json::field(tabs[i], "active"))) {
            return int(i) + 1;
        }
    }
    return 0;
}

// Turns position and size into left, top, right, bottom: left 100, top 50, width 800, height 600
// gives 100, 50, 900, 650. Missing fields count as 0.
Descriptor boundsOf(const Json& window) {
    // A reading may say anything; what it says is kept within a range beyond every
    // screen before any sum.
    auto edge = [&](const char* key) {
        return std::clamp<std::int64_t>(json::asIntegerLiteral(json::field(window, key)).value_or(0),
                                        -kFarthest, kFarthest);
    };
    const std::int64_t left = edge("left");
    const std::int64_t top = edge("top");
    const std::int64_t width = edge("width");
    const std::int64_t height = edge("height");
    std::vector<int> edges;
    // A window at the origin is still believed when it has a real size: 0, 0, 1920, 1080 is kept.
    // Only a zero origin together with an empty width or height counts as unknown.
    if (left == 0 && top == 0 && (width <= 0 || height <= 0)) {
        edges = BridgeBrowser::unknownBounds();
    } else {
        // The sums need their own limit: left and width may each be 1,000,000, making 2,000,000
        // before this clamp.
        auto clamp = [](std::int64_t v) { return int(std::clamp(v, -kFarthest, kFarthest)); };
        edges = {clamp(left), clamp(top), clamp(left + width), clamp(top + height)};
    }
    std::vector<Descriptor> items;
    for (int edge : edges) {
        items.push_back(Descriptor::integer(edge));
    }
    return Descriptor::list(std::move(items));
}

}  // namespace

// The objects of the current reading: its one window (position 1) and that window's tabs.
class BridgeBrowser::Objects final : public BrowserObjects {
  public:
    Objects(BridgeBrowser& browser, double timeout) : browser_(browser), timeout_(timeout) {}

    QString application() const override { return browser_.bundleIdentifier_; }

    std::optional<ScriptError> reachWindows() override {
        // Only the front window is read; the others stay out of reach.
        ScriptError failure;
        std::optional<Reading>& reading = browser_.reading_;
        // A reading fetched by window id is not reused here, since that window need not be the
        // front one. A failed read leaves `reading_` empty, so no older data remains to answer
        // from.
        if ((!reading || !reading->front) && !(reading = browser_.read(true, 0, timeout_, failure))) {
            return failure;
        }
        return std::nullopt;
    }

    int windowsInReach() const override {
        return browser_.reading_ && browser_.reading_->window.is_object() ? 1 : 0;
    }

    // Can exceed `windowsInReach`: with three windows open this says 3 although only one can be
    // inspected. It needs a reading to be held; the clamp keeps the count non-negative and within
    // an int.
    int windowCount() const override {
        return int(std::clamp<std::int64_t>(browser_.reading_->windowCount, 0, 1'000'000));
    }

    std::variant<int, ScriptError> windowWithID(const Descriptor& key) override {
        const std::optional<std::int64_t> id = keyID(key);
        if (!id) {
            return 0;
        }
        std::optional<Reading>& reading = browser_.reading_;
        ScriptError failure;
        // A front reading serves too if its window has this id, which saves a round trip.
        // Otherwise the new reading replaces the held one, and a later request for the front
        // window has to read again.
        const bool held = reading && reading->window.is_object() && idOf(reading->window) == id;
        if (!held && !(reading = browser_.read(false, *id, timeout_, failure))) {
            return failure;
        }
        // Checked again after a fetch, since the reply may carry no window or a different one; 0
        // then means not found.
        return reading->window.is_object() && idOf(reading->window) == id ? 1 : 0;
    }

    int tabCount(int) const override { return int(tabsOf(window()).size()); }

    int tabWithID(int, const Descriptor& key) const override {
        const Json& tabs = tabsOf(window());
        for (size_t i = 0; i < tabs.size(); ++i) {
            if (const auto id = idOf(tabs[i]); id && sameID(key, *id)) {
                return int(i) + 1;
            }
        }
        return 0;
    }

    bool tabReadable(int, int tab) const override { return tabAt(tab).is_object(); }

    // Stricter than `tabReadable`: a tab without an id cannot be listed, because references to
    // tabs are built from ids.
    bool tabListed(int, int tab) const override { return tabAt(tab).is_object() && idOf(tabAt(tab)); }

    std::optional<Descriptor> windowProperty(int, const QString& name) const override {
        const Json& window = this->window();
        if (name == QLatin1String("id")) {
            return idDescriptor(idOf(window).value_or(0));
        }
        if (name == QLatin1String("index")) {
            return Descriptor::integer(1);
        }
        if (name == QLatin1String("mode")) {
            return Descriptor::text(json::isTrue(json::field(window, "incognito"))
                                        ? QStringLiteral("incognito")
                                        : QStringLiteral("normal"));
        }
        if (name == QLatin1String("bounds")) {
            return boundsOf(window);
        }
        if (name == QLatin1String("active tab")) {
            const int tab = activeTabOf(window);
            // With no active tab the property is absent, whereas "active tab index" answers 0.
            return tab == 0 ? std::nullopt : std::optional(tabReference(1, tab));
        }
        if (name == QLatin1String("active tab index")) {
            return Descriptor::integer(activeTabOf(window));
        }
        return std::nullopt;
    }

    std::optional<Descriptor> tabProperty(int, int position, const QString& name) const override {
        const Json& tab = tabAt(position);
        if (name == QLatin1String("id")) {
            return idDescriptor(idOf(tab).value_or(0));
        }
        if (name == QLatin1String("url") || name == QLatin1String("title")) {
            // Readings carry the address and title of the active tab only.
            const std::optional<QString> text = json::asText(json::field(tab, name.toStdString().c_str()));
            return text ? std::optional(Descriptor::text(*text)) : std::nullopt;
        }
        return std::nullopt;
    }

    Descriptor windowReference(int) const override {
        return Descriptor::object(ObjectSpecifier{application(), {windowStep()}});
    }

    // Named by window id and tab id rather than by position, so the reference survives reordering.
    // It is also the only form of path that `close` accepts.
    Descriptor tabReference(int, int tab) const override {
        return Descriptor::object(ObjectSpecifier{
            application(),
            {windowStep(), {SpecifierStep::Form::id, "tab", idDescriptor(idOf(tabAt(tab)).value_or(0))}}});
    }

  private:
    const Json& window() const { return browser_.reading_->window; }
    // `position` must lie between 1 and `tabCount`; the index is not checked here.
    const Json& tabAt(int position) const { return tabsOf(window())[size_t(position - 1)]; }
    SpecifierStep windowStep() const {
        return {SpecifierStep::Form::id, "window", idDescriptor(idOf(window()).value_or(0))};
    }

    BridgeBrowser& browser_;
    // Applies to each round trip, not to a whole command: `close` may wait once for a reading and
    // again for the closing.
    double timeout_;
};

BridgeBrowser::BridgeBrowser(QString bundleIdentifier, std::weak_ptr<BridgePeer> peer)
    : bundleIdentifier_(std::move(bundleIdentifier)), peer_(std::move(peer)) {}

void BridgeBrowser::beginTell() {
    // Only the outermost block discards the old reading; nested blocks go on sharing it.
    if (depth_++ == 0) {
        reading_.reset();
    }
}

void BridgeBrowser::endTell() {
    // An unmatched end stops at 0. A negative depth would keep the next `beginTell` from seeing
    // itself as outermost and clearing the reading.
    depth_ = std::max(depth_ - 1, 0);
    if (depth_ == 0) {
        reading_.reset();
    }
}

std::vector<int> BridgeBrowser::unknownBounds() {
    QRect screen(0, 0, 1280, 800);
    // Without a GUI application there is no screen to ask, so the default stands: 1280 by 800
    // gives width 960, left 160, and bounds 160, 0, 1120, 700.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen()) {
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    }
    const int width = std::min(screen.width() * 3 / 4, 1000);
    const int left = screen.x() + (screen.width() - width) / 2;
    return {left, screen.y(), left + width, screen.y() + std::min(screen.height(), 700)};
}

std::optional<BridgeBrowser::Reading> BridgeBrowser::read(bool front, std::int64_t windowID, double timeout,
                                                          ScriptError& failure) {
    // The peer is held weakly because a connection owns its `BridgeBrowser`; a strong pointer back
    // would keep both alive for good. The lock keeps the peer alive through the request.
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
    // Relies on `reading.window` being set already: a reply without a count stands for one window
    // if it carries one, else for none.
    reading.windowCount =
        json::asIntegerLiteral(json::field(*reply, "windowCount")).value_or(reading.window.is_null() ? 0 : 1);
    // References and lookups go by id, so a window without one is treated as no window.
    if (reading.window.is_object() && !idOf(reading.window)) {
        reading.window = Json();
    }
    // Only the front window speaks for the browser's focus; one fetched by id may be unfocused
    // while another window of the browser has the focus.
    if (reading.window.is_object() && front) {
        peer->noteFocus(json::isTrue(json::field(reading.window, "focused")));
    }
    return reading;
}

osa::Answer BridgeBrowser::close(const ObjectSpecifier& target, double timeout) {
    const auto& path = target.path;
    // The path must be exactly a window by id, then a tab by id. Positions are refused, since they
    // could point at another tab by the time the request arrives.
    if (path.size() != 2 || path[0].form != SpecifierStep::Form::id ||
        path[0].term != QLatin1String("window") || path[1].form != SpecifierStep::Form::id ||
        path[1].term != QLatin1String("tab")) {
        return ScriptError{error::notUnderstood,
                           QStringLiteral("%1 can only close a tab by id.").arg(bundleIdentifier_)};
    }
    // The address sent is the one this block read, so the browser closes exactly that.
    Objects objects(*this, timeout);
    auto found = resolveObject(objects, target.appending({SpecifierStep::Form::property, "url", {}}));
    if (auto* failure = std::get_if<ScriptError>(&found)) {
        return *failure;
    }
    const std::optional<std::int64_t> window = keyID(path[0].key);
    const std::optional<std::int64_t> tab = keyID(path[1].key);
    const std::shared_ptr<BridgePeer> peer = peer_.lock();
    if (!peer || !window || !tab) {
        return ScriptError{error::applicationNotFound, QStringLiteral("Application isn't running.")};
    }
    const QString url = std::get<BrowserObject>(found).value.stringValue().value_or(QString());
    std::optional<Json> reply = peer->request(
        {{"type", "close"}, {"window", *window}, {"tab", *tab}, {"url", url.toStdString()}}, timeout);
    // Dropped before the reply is examined: even without an answer the tab may have closed, so
    // later commands in the same block must read afresh.
    reading_.reset();
    if (!reply) {
        return ScriptError{error::timedOut, QStringLiteral("AppleEvent timed out.")};
    }
    // Success means that the browser accepted the request; any other result, or none, is reported
    // as a failure.
    if (json::asText(json::field(*reply, "result")).value_or(QString()) != QLatin1String("requested")) {
        return ScriptError{error::cannotGet, QStringLiteral("The tab changed before it could be closed.")};
    }
    return Descriptor();
}

osa::Answer BridgeBrowser::handle(const osa::Command& command, double timeout) {
    // Outside a tell block every command stands alone.
    const bool alone = depth_ == 0;
    if (alone) {
        reading_.reset();
    }
    // Clears the reading on every way out, including the early return for `close`. Inside a tell
    // block it does nothing, leaving the reading for the next command.
    struct Forget {
        BridgeBrowser* self;
        bool alone;
        ~Forget() {
            if (alone) {
                self->reading_.reset();
            }
        }
    } forget{this, alone};

    if (command.verb == osa::Command::Verb::close) {
        return close(command.target, timeout);
    }
    Objects objects(*this, timeout);
    return answerObjects(objects, command);
}

}  // namespace pim
