/*
 * Answers workspace questions from lists a test fills in, and records what it was asked. Lookups
 * answer at once, while open requests are recorded at once and report their result through the Qt
 * event loop. A test that waits for a completion must therefore let events run.
 */
#include "support/FakeWorkspace.h"

#include <QCoreApplication>

namespace pim {

namespace {

// Like the real workspace, answers come later on the main thread.
void answerLater(Workspace::OpenCompletion completion, bool succeeded) {
    if (!completion) {
        return;
    }
    // Queued even when called on the main thread, so the completion never runs inside the open
    // call that was given it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion = std::move(completion), succeeded] { completion(succeeded); }, Qt::QueuedConnection);
}

}  // namespace

std::vector<QUrl> FakeWorkspace::applicationsToOpen(const QUrl& address) const {
    // A scheme with no entry gives an empty list.
    return handlers.value(address.scheme());
}

std::vector<RunningApplication> FakeWorkspace::runningApplications(const QString& bundleIdentifier) const {
    runningQueries.push_back(bundleIdentifier);
    std::vector<RunningApplication> result;
    for (const RunningApplication& application : running) {
        if (application.bundleIdentifier == bundleIdentifier) {
            result.push_back(application);
        }
    }
    return result;
}

std::optional<RunningApplication> FakeWorkspace::application(pid_t processIdentifier) const {
    for (const RunningApplication& application : running) {
        if (application.processIdentifier == processIdentifier) {
            return application;
        }
    }
    return std::nullopt;
}

void FakeWorkspace::openApplication(const QUrl& applicationURL, bool activates, OpenCompletion completion) {
    // The empty address list marks a launch without addresses.
    openRequests.push_back(OpenRequest{{}, applicationURL, activates});
    // `openSucceeds` is read now, so changing it later does not alter an answer already queued.
    answerLater(std::move(completion), openSucceeds);
}

void FakeWorkspace::openURLs(const std::vector<QUrl>& addresses, const QUrl& applicationURL,
                             OpenCompletion completion) {
    openRequests.push_back(OpenRequest{addresses, applicationURL, true});
    answerLater(std::move(completion), openSucceeds);
}

}  // namespace pim
