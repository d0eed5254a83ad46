#pragma once

#include <sys/socket.h>

#include <QString>
#include <optional>

// Pim's private folder in the user's runtime folder, where its local sockets
// live, and who is at the other end of one of them.
namespace pim {

// $XDG_RUNTIME_DIR/pim; empty when the runtime folder is unknown or missing.
QString pimRuntimeFolder();

// Makes `path` a folder of this user's with mode 0700, or checks that it
// already is one (no link, owned by this user, no access for others).
bool makePrivateFolder(const QString& path);

// The process and user at the other end of a connected local socket.
std::optional<ucred> peerCredentials(int descriptor);

}  // namespace pim
