#pragma once

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "platform/desktop/Process.h"
#include "platform/desktop/Workspace.h"

namespace pim {

// An installed desktop entry reduced to what recognises its processes.
struct DesktopApplication {
    QString id;  // desktop file id without ".desktop"
    QString path;
    QString name;
    QString program;  // canonical path of the Exec program
    // For a launcher script: the words of its text, for the binary it hands over to.
    QSet<QString> scriptWords;

    RunningApplication running(pid_t pid) const;
    // The process runs this entry's program, directly, under its launcher's name
    // (exec -a), or as the binary that the entry's launcher script starts.
    bool owns(const Process& process) const;
};

// The installed desktop entries in XDG order (one per desktop file id, hidden ones left
// out), re-read when the application folders change.
std::vector<DesktopApplication> installedDesktopApplications();
// The installed desktop entry an identifier (desktop file id without ".desktop") names.
std::optional<DesktopApplication> desktopApplication(const QString& id);

}  // namespace pim
