#include "platform/Workspace.h"

namespace pim {

namespace {

class LinuxWorkspace final : public Workspace {
  public:
    std::vector<QUrl> applicationsToOpen(const QUrl&) const override { return {}; }
    std::vector<QUrl> applicationDirectories() const override { return {}; }
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    std::vector<RunningApplication> runningApplications(const QString&) const override { return {}; }
    void openApplication(const QUrl&, bool, OpenCompletion) override {}
    void openURLs(const std::vector<QUrl>&, const QUrl&, OpenCompletion) override {}
    QIcon icon(const QString&) const override { return {}; }
};

}  // namespace

Workspace& Workspace::shared() {
    static LinuxWorkspace workspace;
    return workspace;
}

}  // namespace pim
