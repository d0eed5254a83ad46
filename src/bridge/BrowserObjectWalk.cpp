/*
 * Resolves a script's object path against a browser's windows and tabs, and answers `exists`,
 * `get` and `count` for what it leads to. answerObjects() calls resolveObject(), which runs a
 * Walk: found_ holds the object reached and sofar_ the path that led there. Properties of every
 * element, and references held in properties, go through resolveObject() again. BrowserObjects
 * supplies the data, and its namesAlongWrittenPath() decides whether elements are named by the
 * path as written or by their own references. Positions count from 1; a looked-up window or tab of
 * 0 means none.
 */
#include "bridge/BrowserObjectWalk.h"

namespace pim {

using osa::Descriptor;
using osa::ObjectSpecifier;
using osa::ScriptError;
using osa::SpecifierStep;
namespace error = osa::error;

namespace {

using Kind = BrowserObject::Kind;

// One path, step by step: application -> windows (by index, id or every) -> tabs (by
// index, id or every) -> properties.
class Walk {
  public:
    // The objects and the target are held by reference and must outlive the walk. resolveObject()
    // makes sure of that by running the walk within a single expression.
    Walk(BrowserObjects& objects, const ObjectSpecifier& target)
        : objects_(objects), target_(target), sofar_{target.application, {}} {}

    std::variant<BrowserObject, ScriptError> run() {
        for (size_t at = 0; at < target_.path.size(); ++at) {
            const SpecifierStep& step = target_.path[at];
            if (found_.kind == Kind::value) {
                // A property holding one of this browser's objects leads on to that object.
                const ObjectSpecifier* object = found_.value.objectSpecifier();
                // A plain value, or a reference into another application, leads no further.
                if (!object || object->application != objects_.application()) {
                    return cannotGet(step);
                }
                // Here the rest of the path, this step included, is put behind the reference and
                // resolved afresh from the application. With three steps and `at` = 2, one step is
                // added. That result is final, and an error in it names the reference's path, not
                // the written one.
                if (!objects_.namesAlongWrittenPath()) {
                    ObjectSpecifier further = *object;
                    further.path.insert(further.path.end(), target_.path.begin() + std::ptrdiff_t(at),
                                        target_.path.end());
                    return resolveObject(objects_, further);
                }
                // Otherwise just this step goes through the reference and the walk continues here,
                // so sofar_ keeps the path as written for error texts and element names.
                auto further = resolveObject(objects_, object->appending(step));
                if (auto* failure = std::get_if<ScriptError>(&further)) {
                    return *failure;
                }
                found_ = std::get<BrowserObject>(further);
            } else if (std::optional<ScriptError> failure = take(step)) {
                return *failure;
            }
            // Extended only after the step succeeded: cannotGet() adds the failing step itself,
            // and elements() relies on finding the `every` step at the back.
            sofar_ = sofar_.appending(step);
        }
        return found_;
    }

  private:
    // Each takes one step from what was found so far, or answers why it cannot.
    std::optional<ScriptError> take(const SpecifierStep& step) {
        switch (found_.kind) {
            case Kind::application:
                return fromApplication(step);
            case Kind::window:
                return fromWindow(step);
            case Kind::tab:
                return fromTab(step);
            case Kind::windows:
            case Kind::tabs:
                return fromEvery(step);
            // run() deals with values itself and does not pass them to take().
            case Kind::value:
                break;
        }
        return std::nullopt;
    }

    std::optional<ScriptError> fromApplication(const SpecifierStep& step) {
        if (step.form == SpecifierStep::Form::property || step.term != QLatin1String("window")) {
            return cannotGet(step);
        }
        if (step.form == SpecifierStep::Form::id) {
            // Looked up by id without going through reachWindows(). An error is passed on
            // unchanged, while 0 means that no window has this id.
            const std::variant<int, ScriptError> window = objects_.windowWithID(step.key);
            if (const auto* failure = std::get_if<ScriptError>(&window)) {
                return *failure;
            }
            if (std::get<int>(window) == 0) {
                return cannotGet(step);
            }
            found_ = BrowserObject{Kind::window, std::get<int>(window), 0, {}};
            return std::nullopt;
        }
        // Must succeed before windowsInReach() is used, both for the index below and for the
        // elements of an `every`.
        if (std::optional<ScriptError> failure = objects_.reachWindows()) {
            return failure;
        }
        if (step.form == SpecifierStep::Form::every) {
            found_.kind = Kind::windows;
            return std::nullopt;
        }
        // A key that is no integer becomes 0 and fails the range test. With 3 windows in reach, 1
        // to 3 pass, while 0, 4 and -1 give invalidIndex; negative positions do not count from the
        // end.
        const int position = step.key.int32Value().value_or(0);
        if (position < 1 || position > objects_.windowsInReach()) {
            return cannotGet(step, error::invalidIndex);
        }
        found_ = BrowserObject{Kind::window, position, 0, {}};
        return std::nullopt;
    }

    std::optional<ScriptError> fromWindow(const SpecifierStep& step) {
        const int window = found_.window;
        if (step.form == SpecifierStep::Form::property) {
            std::optional<Descriptor> value = objects_.windowProperty(window, step.term);
            if (!value) {
                return cannotGet(step);
            }
            found_ = BrowserObject{Kind::value, 0, 0, std::move(*value)};
            return std::nullopt;
        }
        if (step.term != QLatin1String("tab")) {
            return cannotGet(step);
        }
        if (step.form == SpecifierStep::Form::every) {
            // Only the kind changes. found_.window has to stay, as elements() and getAnswer() need
            // it to know whose tabs are meant.
            found_.kind = Kind::tabs;
            return std::nullopt;
        }
        int tab = 0;
        if (step.form == SpecifierStep::Form::index) {
            tab = step.key.int32Value().value_or(0);
            if (tab < 1 || tab > objects_.tabCount(window)) {
                return cannotGet(step, error::invalidIndex);
            }
            // The position exists but the tab cannot be read, so the error is the general
            // cannotGet and not invalidIndex.
            if (!objects_.tabReadable(window, tab)) {
                return cannotGet(step);
            }
        } else {
            // With properties, `every` and indexes handled above, any remaining form is looked up
            // as an id.
            tab = objects_.tabWithID(window, step.key);
            if (tab == 0) {
                return cannotGet(step);
            }
        }
        found_ = BrowserObject{Kind::tab, window, tab, {}};
        return std::nullopt;
    }

    std::optional<ScriptError> fromTab(const SpecifierStep& step) {
        if (step.form != SpecifierStep::Form::property) {
            return cannotGet(step);
        }
        std::optional<Descriptor> value = objects_.tabProperty(found_.window, found_.tab, step.term);
        if (!value) {
            return cannotGet(step);
        }
        found_ = BrowserObject{Kind::value, 0, 0, std::move(*value)};
        return std::nullopt;
    }

    // A property of every element: one value per element.
    std::optional<ScriptError> fromEvery(const SpecifierStep& step) {
        if (step.form != SpecifierStep::Form::property) {
            return cannotGet(step);
        }
        std::vector<Descriptor> values;
        for (const ObjectSpecifier& one : elements()) {
            // The first element that fails ends the whole step with its error, so no partial list
            // comes back. With no elements the result is an empty list.
            auto value = resolveObject(objects_, one.appending(step));
            if (auto* failure = std::get_if<ScriptError>(&value)) {
                return *failure;
            }
            values.push_back(std::get<BrowserObject>(value).value);
        }
        found_ = BrowserObject{Kind::value, 0, 0, Descriptor::list(std::move(values))};
        return std::nullopt;
    }

    // The elements an `every` found, each named for the walk of its property.
    std::vector<ObjectSpecifier> elements() const {
        const bool windows = found_.kind == Kind::windows;
        const int total = windows ? objects_.windowsInReach() : objects_.tabCount(found_.window);
        std::vector<ObjectSpecifier> each;
        for (int position = 1; position <= total; ++position) {
            // Unlisted tabs are skipped without renumbering the others: if tab 2 of 3 is unlisted,
            // the elements are tabs 1 and 3.
            if (!windows && !objects_.tabListed(found_.window, position)) {
                continue;
            }
            if (objects_.namesAlongWrittenPath()) {
                ObjectSpecifier one = sofar_;
                // The last step is the `every` itself. Putting an index in its place turns every
                // tab of window 2 into tab 1 of window 2, tab 2 of window 2 and so on.
                one.path.back() = SpecifierStep{SpecifierStep::Form::index, one.path.back().term,
                                                Descriptor::integer(position)};
                each.push_back(std::move(one));
            } else {
                const Descriptor reference = windows ? objects_.windowReference(position)
                                                     : objects_.tabReference(found_.window, position);
                // Relies on both calls giving an object specifier for a position within the total.
                each.push_back(*reference.objectSpecifier());
            }
        }
        return each;
    }

    // The text names the path up to and including the failing step and leaves out the steps after
    // it.
    ScriptError cannotGet(const SpecifierStep& step, int number = error::cannotGet) const {
        return ScriptError{number, QStringLiteral("Can't get %1.").arg(sofar_.appending(step).description())};
    }

    BrowserObjects& objects_;
    const ObjectSpecifier& target_;
    ObjectSpecifier sofar_;
    BrowserObject found_;
};

// Turns the result of a walk into an answer: objects become references, an `every` becomes a list
// of them, possibly empty, and a property gives its value.
Descriptor getAnswer(const BrowserObjects& objects, const BrowserObject& found) {
    switch (found.kind) {
        case Kind::application:
            return Descriptor::object(ObjectSpecifier{objects.application(), {}});
        case Kind::window:
            return objects.windowReference(found.window);
        case Kind::tab:
            return objects.tabReference(found.window, found.tab);
        case Kind::windows: {
            std::vector<Descriptor> all;
            for (int window = 1; window <= objects.windowsInReach(); ++window) {
                all.push_back(objects.windowReference(window));
            }
            return Descriptor::list(std::move(all));
        }
        case Kind::tabs: {
            std::vector<Descriptor> all;
            for (int tab = 1; tab <= objects.tabCount(found.window); ++tab) {
                if (objects.tabListed(found.window, tab)) {
                    all.push_back(objects.tabReference(found.window, tab));
                }
            }
            return Descriptor::list(std::move(all));
        }
        case Kind::value:
            break;
    }
    return found.value;
}

}  // namespace

std::variant<BrowserObject, ScriptError> resolveObject(BrowserObjects& objects,
                                                       const ObjectSpecifier& target) {
    return Walk(objects, target).run();
}

osa::Answer answerObjects(BrowserObjects& objects, const osa::Command& command) {
    auto resolved = resolveObject(objects, command.target);
    if (command.verb == osa::Command::Verb::exists) {
        // Comes before the failure is returned below, because for `exists` a path that cannot be
        // resolved is handed to existsAnswer() and not reported directly.
        return osa::existsAnswer(std::get_if<ScriptError>(&resolved));
    }
    if (auto* failure = std::get_if<ScriptError>(&resolved)) {
        return *failure;
    }
    const BrowserObject& found = std::get<BrowserObject>(resolved);
    if (command.verb == osa::Command::Verb::get) {
        return getAnswer(objects, found);
    }
    if (command.verb == osa::Command::Verb::count && found.kind == Kind::windows) {
        // Takes windowCount(), not windowsInReach(), which bounds indexes and the list that `get`
        // gives.
        return Descriptor::integer(objects.windowCount());
    }
    if (command.verb == osa::Command::Verb::count && found.kind == Kind::tabs) {
        // Includes unlisted tabs, which `get` leaves out: with one of 5 tabs unlisted, `count`
        // gives 5 and `get` gives 4 references.
        return Descriptor::integer(objects.tabCount(found.window));
    }
    // Reached by `count` on anything but an `every`, and by verbs other than `exists`, `get` and
    // `count`. The object was resolved first, so a bad path gives its own error instead of this
    // one.
    return notUnderstood(objects.application(), command);
}

ScriptError notUnderstood(const QString& application, const osa::Command& command) {
    return ScriptError{
        error::notUnderstood,
        QStringLiteral("%1 doesn't understand the %2.").arg(application, command.description())};
}

}  // namespace pim
