/*
 * Gathers the session's environment and launch arguments into one record, then decides from that
 * record alone whether to name a Qt platform. An explicit choice, by variable or argument, is
 * looked for first and ends the decision before the session type counts.
 */
#include "platform/ui/WindowingPlatform.h"

namespace pim {

SessionFacts SessionFacts::current(int argc, char** argv) {
    SessionFacts facts{qEnvironmentVariable("XDG_SESSION_TYPE"),
                       qEnvironmentVariable("WAYLAND_DISPLAY"),
                       qEnvironmentVariable("DISPLAY"),
                       qEnvironmentVariable("QT_QPA_PLATFORM"),
                       {}};
    for (int i = 0; i < argc; ++i) {
        facts.arguments << QString::fromLocal8Bit(argv[i]);
    }
    return facts;
}

std::optional<QString> preferredPlatform(const SessionFacts& session) {
    if (!session.chosenPlatform.isEmpty()) {
        return std::nullopt;
    }
    // Qt reads "-platform name" (or "--platform") anywhere after the program name.
    for (qsizetype i = 1; i < session.arguments.size(); ++i) {
        QString argument = session.arguments[i];
        // Dropping one dash lets both spellings meet the same test: "--platform=xcb" becomes
        // "-platform=xcb".
        if (argument.startsWith(QStringLiteral("--"))) {
            argument.remove(0, 1);
        }
        if (argument == QStringLiteral("-platform") || argument.startsWith(QStringLiteral("-platform="))) {
            return std::nullopt;
        }
    }
    const bool wayland = session.sessionType.compare(QStringLiteral("wayland"), Qt::CaseInsensitive) == 0 ||
                         !session.waylandDisplay.isEmpty();
    // Without DISPLAY there is no X server for xcb to connect to, so the choice stays with Qt.
    if (!wayland || session.display.isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("xcb");
}

}  // namespace pim
