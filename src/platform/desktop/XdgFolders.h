#pragma once

#include <QStringList>

namespace pim {

// The XDG base directories, read from the environment on every call. Relative
// entries are ignored, as the convention says.
namespace XdgFolders {

// $XDG_DATA_HOME (else ~/.local/share), then each $XDG_DATA_DIRS entry (else
// /usr/local/share and /usr/share).
QStringList data();
// $XDG_CONFIG_HOME (else ~/.config), then each $XDG_CONFIG_DIRS entry (else /etc/xdg).
QStringList config();

}  // namespace XdgFolders

}  // namespace pim
