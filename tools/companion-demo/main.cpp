// Shows the desktop companion on the current display: it patrols beside its
// home corner, every twelve seconds walks over to a pretend browser tab near
// the top of the screen, shows the reminder bubble there and walks back.
//
//   companion-demo [--seconds N] [--screenshot FILE [--after S]] [--nap]
//
// --screenshot grabs the whole screen S seconds in (default 2.5) and exits,
// which is handy under xvfb-run.
#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "companion/Mascot.h"
#include "model/Preferences.h"
#include "platform/core/Instant.h"
#include "platform/ui/Screens.h"

using namespace pim;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("companion-demo");
    app.setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription("Shows the desktop companion walking about.");
    parser.addHelpOption();
    QCommandLineOption seconds("seconds", "Quit after N seconds (default: run until interrupted).", "N");
    QCommandLineOption screenshot("screenshot", "Save a picture of the whole screen to FILE, then quit.",
                                  "FILE");
    QCommandLineOption after("after", "Seconds before the screenshot (default 2.5).", "S", "2.5");
    QCommandLineOption nap("nap", "Let the companion rest (it sleeps at home).");
    parser.addOptions({seconds, screenshot, after, nap});
    parser.process(app);

    std::shared_ptr<Mascot> mascot = Mascot::create(std::nullopt, CompanionSize::medium);
    Preferences preferences;
    preferences.fur = Fur::honey;
    preferences.accessory = Accessory::bow;
    const bool resting = parser.isSet(nap);

    // The owner's side: refresh on a 0.4-second ticker, as the application does.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { mascot->update(preferences, resting); });
    ticker.start(400);
    mascot->update(preferences, resting);

    // Now and then, walk to a pretend tab near the top middle of the main screen.
    QTimer errands;
    std::weak_ptr<Mascot> weak = mascot;
    auto errand = [weak, resting] {
        auto self = weak.lock();
        const auto screen = Screens::shared().mainScreen();
        if (!self || !screen || resting) {
            return;
        }
        const QRectF visible = screen->visibleFrame;
        const QPointF tab(visible.x() + visible.width() * 0.45, visible.y() + visible.height() - 60);
        self->approach(tab, QString("Back to your task?"), true, nullptr, [weak] {
            if (auto again = weak.lock()) {
                again->goHome(true);
            }
        });
    };
    QObject::connect(&errands, &QTimer::timeout, errand);
    errands.start(12000);
    QTimer::singleShot(parser.isSet(screenshot) ? 200 : 4000, errand);

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        const int delay = int(parser.value(after).toDouble() * 1000);
        QTimer::singleShot(delay, [file] {
            QScreen* screen = QGuiApplication::primaryScreen();
            const bool saved = screen && screen->grabWindow(0).save(file);
            QCoreApplication::exit(saved ? 0 : 1);
        });
    } else if (parser.isSet(seconds)) {
        QTimer::singleShot(int(parser.value(seconds).toDouble() * 1000), [] { QCoreApplication::quit(); });
    }
    return app.exec();
}
