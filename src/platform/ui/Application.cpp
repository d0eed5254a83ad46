#include "platform/ui/Application.h"

#include <QApplication>
#include <QWidget>

namespace pim {

namespace {

// Titled windows only: the companion's floating panels are tool windows that
// neither take the focus nor hide with the application.
bool isTitledWindow(const QWidget* widget) {
    return widget->isWindow() && !widget->isHidden() && widget->windowType() != Qt::Tool &&
           widget->windowType() != Qt::ToolTip && widget->windowType() != Qt::Popup &&
           !widget->testAttribute(Qt::WA_ShowWithoutActivating);
}

class QtApplication final : public Application {
  public:
    void activate() override {
        QWidget* window = QApplication::activeWindow();
        if (!window) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (isTitledWindow(widget)) {
                    window = widget;
                    break;
                }
            }
        }
        if (!window) {
            return;
        }
        if (window->isMinimized()) {
            window->showNormal();
        }
        window->raise();
        window->activateWindow();
    }

    void hide() override {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (isTitledWindow(widget)) {
                widget->showMinimized();
            }
        }
    }

    void terminate() override { QCoreApplication::quit(); }
};

}  // namespace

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
        if (argument.startsWith(QStringLiteral("--"))) {
            argument.remove(0, 1);
        }
        if (argument == QStringLiteral("-platform") || argument.startsWith(QStringLiteral("-platform="))) {
            return std::nullopt;
        }
    }
    const bool wayland = session.sessionType.compare(QStringLiteral("wayland"), Qt::CaseInsensitive) == 0 ||
                         !session.waylandDisplay.isEmpty();
    if (!wayland || session.display.isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("xcb");
}

Application& Application::shared() {
    static QtApplication application;
    return application;
}

}  // namespace pim
