#pragma once

#include <QString>
#include <optional>
#include <variant>

#include "osa/ScriptableApplication.h"

namespace pim {

// What a path into a browser names: the application, one window, one tab, all windows,
// all tabs of a window, or a property value (one per object when the path went through
// `every`). Windows and tabs are positions, from 1, among those the browser holds.
struct BrowserObject {
    enum class Kind { application, window, tab, windows, tabs, value };
    Kind kind = Kind::application;
    int window = 0;
    int tab = 0;
    osa::Descriptor value;
};

// A browser's windows, their tabs and their properties, as the walk reads them: a
// browser on the tab bridge answers from its reading, one in memory from its model.
class BrowserObjects {
  public:
    virtual ~BrowserObjects() = default;

    // The bundle identifier the browser's references carry.
    virtual QString application() const = 0;

    // Called before a window is reached by position or through `every`: a browser far
    // away reads its front window here, or answers why it cannot.
    virtual std::optional<osa::ScriptError> reachWindows() { return std::nullopt; }
    // How many windows positions reach, front first.
    virtual int windowsInReach() const = 0;
    // What `count` answers for the windows: more than are in reach when the browser says so.
    virtual int windowCount() const { return windowsInReach(); }
    // The position of the window with the id a script gave, 0 for none.
    virtual std::variant<int, osa::ScriptError> windowWithID(const osa::Descriptor& key) = 0;

    virtual int tabCount(int window) const = 0;
    // The position of the tab with the id a script gave, 0 for none.
    virtual int tabWithID(int window, const osa::Descriptor& key) const = 0;
    // Whether a tab reached by position can be read at all.
    virtual bool tabReadable(int /*window*/, int /*tab*/) const { return true; }
    // Whether `every tab` holds the tab.
    virtual bool tabListed(int /*window*/, int /*tab*/) const { return true; }

    // A property's value; none when the object has no such property or cannot tell it.
    virtual std::optional<osa::Descriptor> windowProperty(int window, const QString& name) const = 0;
    virtual std::optional<osa::Descriptor> tabProperty(int window, int tab, const QString& name) const = 0;

    // The browser's own references to its objects, as `get` answers them.
    virtual osa::Descriptor windowReference(int window) const = 0;
    virtual osa::Descriptor tabReference(int window, int tab) const = 0;

    // How a failure past a reference is named: from the reference on (the steps after a
    // property that holds a reference are resolved from it; each element of an `every`
    // is named by its reference), or, when this says so, along the path as written (each
    // element named by its position instead of the `every`).
    virtual bool namesAlongWrittenPath() const { return false; }
};

std::variant<BrowserObject, osa::ScriptError> resolveObject(BrowserObjects& objects,
                                                            const osa::ObjectSpecifier& target);

// The answer to get, count or exists; closing is each browser's own.
osa::Answer answerObjects(BrowserObjects& objects, const osa::Command& command);

osa::ScriptError notUnderstood(const QString& application, const osa::Command& command);

}  // namespace pim
