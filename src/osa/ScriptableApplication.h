#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <variant>

#include "osa/Descriptor.h"
#include "osa/ScriptError.h"

namespace pim::osa {

// One command a script sends to an application.
struct Command {
    enum class Verb { get, count, exists, close };

    Verb verb = Verb::get;
    ObjectSpecifier target;

    // "get mode of window 1", "count every window", "close tab id 9 of window id 5".
    QString description() const;
};

// An application's answer: the value, or the error the script sees.
using Answer = std::variant<Descriptor, ScriptError>;

// The answer to `exists` once the target was resolved (failure null when it was):
// an object that is not there answers false; any other error stands.
Answer existsAnswer(const ScriptError* failure);

// An application that scripts can talk to: it answers commands on the objects of its
// own dictionary. Objects come back as references (Descriptor::object) in the form the
// application chooses, such as `window id 5`.
class ScriptableApplication {
  public:
    virtual ~ScriptableApplication() = default;

    // `timeout` is the sender's time-out in seconds; an application that cannot answer
    // within it answers error::timedOut. The engine also refuses answers that came too late.
    virtual Answer handle(const Command& command, double timeout) = 0;

    // The engine brackets every `tell` block addressed to this application, so that an
    // application far away can answer all commands of one block from one reading.
    // Blocks may nest; each begin is matched by one end.
    virtual void beginTell() {}
    virtual void endTell() {}
};

// The applications a `tell application id` block can reach, by bundle identifier: the
// browsers connected through the tab bridge in the running application; tests and the
// self-test register in-memory applications. Lookups may come from any thread.
class ApplicationRegistry {
  public:
    static ApplicationRegistry& shared();

    // Replaces an application registered under the same identifier.
    void add(const QString& bundleIdentifier, std::shared_ptr<ScriptableApplication> application);
    void remove(const QString& bundleIdentifier);
    std::shared_ptr<ScriptableApplication> find(const QString& bundleIdentifier) const;

  private:
    mutable std::mutex mutex_;
    QHash<QString, std::shared_ptr<ScriptableApplication>> applications_;
};

// Keeps an application registered for as long as it lives; an application registered
// later under the same identifier stays.
class ApplicationRegistration {
  public:
    ApplicationRegistration(QString bundleIdentifier, std::shared_ptr<ScriptableApplication> application);
    ~ApplicationRegistration();
    ApplicationRegistration(const ApplicationRegistration&) = delete;
    ApplicationRegistration& operator=(const ApplicationRegistration&) = delete;

  private:
    QString bundleIdentifier_;
    std::shared_ptr<ScriptableApplication> application_;
};

}  // namespace pim::osa
