#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pim {

// What decides the windowing platform, read before the Qt application exists.
struct SessionFacts {
    QString sessionType;     // $XDG_SESSION_TYPE
    QString waylandDisplay;  // $WAYLAND_DISPLAY
    QString display;         // $DISPLAY: an X server, XWayland in a Wayland session
    QString chosenPlatform;  // $QT_QPA_PLATFORM
    QStringList arguments;   // the launch arguments, program name first

    static SessionFacts current(int argc, char** argv);
};

// "xcb" in a Wayland session that also offers an X server, when the user
// chose no platform: the companion's panels place themselves at screen
// coordinates, which only X allows. Nothing otherwise (Qt's own choice).
std::optional<QString> preferredPlatform(const SessionFacts& session);

}  // namespace pim
