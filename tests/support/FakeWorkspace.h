#pragma once

#include <QMap>
#include <vector>

#include "platform/desktop/Workspace.h"

namespace pim {

// An in-memory workspace: tests set what it answers and read what was asked of it.
class FakeWorkspace : public Workspace {
  public:
    // Registered handlers per URL scheme ("https", "http").
    QMap<QString, std::vector<QUrl>> handlers;
    std::vector<QUrl> directories;
    std::optional<RunningApplication> frontmost;
    std::vector<RunningApplication> running;

    // What the open calls answer, and what they were asked.
    bool openSucceeds = true;
    struct OpenRequest {
        std::vector<QUrl> addresses;  // empty for a launch
        QUrl applicationURL;
        bool activates = true;
    };
    std::vector<OpenRequest> openRequests;
    mutable std::vector<QString> runningQueries;

    std::vector<QUrl> applicationsToOpen(const QUrl& address) const override;
    std::vector<QUrl> applicationDirectories() const override { return directories; }
    std::optional<RunningApplication> frontmostApplication() const override { return frontmost; }
    std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier) const override;
    // The entry of `running` with that process identifier.
    std::optional<RunningApplication> application(pid_t processIdentifier) const override;
    void openApplication(const QUrl& applicationURL, bool activates, OpenCompletion completion) override;
    void openURLs(const std::vector<QUrl>& addresses, const QUrl& applicationURL,
                  OpenCompletion completion) override;
    QIcon icon(const QString&) const override { return {}; }
};

}  // namespace pim
