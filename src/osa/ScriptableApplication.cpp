/*
 * Holds the applications that scripts can reach and the small pieces their answers share.
 * Registrations put an application into one process-wide table on construction and take it out on
 * destruction, while lookups go through the same mutex. The other functions word a command for
 * messages and turn a resolve error into the answer to `exists`.
 */
#include "osa/ScriptableApplication.h"

namespace pim::osa {

Answer existsAnswer(const ScriptError* failure) {
    if (!failure) {
        return Descriptor::boolean(true);
    }
    // These two errors mean the object is missing, which is a proper answer. A time-out, for
    // example, says nothing about the object and is passed on.
    if (failure->number == error::cannotGet || failure->number == error::invalidIndex) {
        return Descriptor::boolean(false);
    }
    return *failure;
}

QString Command::description() const {
    QString verbText;
    switch (verb) {
        case Verb::get:
            verbText = QStringLiteral("get");
            break;
        case Verb::count:
            verbText = QStringLiteral("count");
            break;
        case Verb::exists:
            verbText = QStringLiteral("exists");
            break;
        case Verb::close:
            verbText = QStringLiteral("close");
            break;
    }
    return verbText + u' ' + target.description();
}

ApplicationRegistry& ApplicationRegistry::shared() {
    // Built on the first call; the language makes that safe when several threads arrive together.
    static ApplicationRegistry registry;
    return registry;
}

void ApplicationRegistry::add(const QString& bundleIdentifier,
                              std::shared_ptr<ScriptableApplication> application) {
    std::lock_guard lock(mutex_);
    applications_.insert(bundleIdentifier, std::move(application));
}

void ApplicationRegistry::remove(const QString& bundleIdentifier) {
    std::lock_guard lock(mutex_);
    applications_.remove(bundleIdentifier);
}

std::shared_ptr<ScriptableApplication> ApplicationRegistry::find(const QString& bundleIdentifier) const {
    std::lock_guard lock(mutex_);
    // The caller gets its own share of the application, so it stays alive if it is removed right
    // after the lock is released. An unknown identifier gives null.
    return applications_.value(bundleIdentifier);
}

ApplicationRegistration::ApplicationRegistration(QString bundleIdentifier,
                                                 std::shared_ptr<ScriptableApplication> application)
    : bundleIdentifier_(std::move(bundleIdentifier)), application_(std::move(application)) {
    ApplicationRegistry::shared().add(bundleIdentifier_, application_);
}

ApplicationRegistration::~ApplicationRegistration() {
    // Compares the application itself, not just the identifier: if B replaced A under one name,
    // the end of A's registration leaves B in place.
    if (ApplicationRegistry::shared().find(bundleIdentifier_) == application_) {
        ApplicationRegistry::shared().remove(bundleIdentifier_);
    }
}

}  // namespace pim::osa
