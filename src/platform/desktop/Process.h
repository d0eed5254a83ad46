#pragma once

#include <sys/types.h>

#include <QString>
#include <optional>
#include <vector>

namespace pim {

// The path with every symbolic link resolved; a path that does not exist stays as given.
QString resolvedPath(const QString& path);

// What /proc tells about one process.
struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    QString executable;  // canonical path of the running binary
    QString argument0;

    // The program its first argument names, links resolved; looked up once.
    const QString& namedProgram() const;

  private:
    mutable std::optional<QString> named_;
};

// A process of this user; none for other users' processes and ended ones.
std::optional<Process> readProcess(pid_t pid);
// The parent of any process, whoever runs it, as /proc/PID/stat gives it; none when
// the process ended or its status cannot be read.
std::optional<pid_t> parentProcess(pid_t pid);
// Every process identifier, in increasing order.
std::vector<pid_t> processIdentifiers();

}  // namespace pim
