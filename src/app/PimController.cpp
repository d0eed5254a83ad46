/*
 * Brings the application up and ties its parts to the controller. Launch builds the menu, status
 * item and dashboard, then starts the ticker and hooks up the companion, which `mascot()` creates
 * on first use. The callbacks set here hold the controller weakly and do nothing once it is gone.
 * The window factory has to be set before launch, since the dashboard opens during it.
 */
#include "app/PimController.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include "companion/Art.h"
#include "companion/Mascot.h"
#include "model/PimModel.h"
#include "platform/ui/Application.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Timer.h"

namespace pim {

namespace {

constexpr double kTickInterval = 0.4;
constexpr int kStatusImageSize = 19;

}  // namespace

// Resolved once here, so the rest of the class can use the services without checking for null or
// empty ones.
PimController::PimController(PimModel& model, ControllerServices services, QObject* parent)
    : QObject(parent), model_(model), services_(services.resolved()) {}

// Members go in reverse order: the ticker and status item first, then the
// windows, then the companion; none calls back into the controller on the way.
PimController::~PimController() = default;

void PimController::setWindowFactory(WindowFactory factory) {
    windowFactory_ = std::move(factory);
}

void PimController::setPage(Page page) {
    // Announced even when the page is the same as before.
    page_ = page;
    emit changed();
}

void PimController::applicationDidFinishLaunching() {
    configureMainMenu();

    auto item = std::make_unique<StatusItem>();
    const QImage& mark = Art::shared().mark();
    // Without the image the item gets neither picture nor accessible name, but is still installed.
    if (!mark.isNull()) {
        item->setImage(
            mark.scaled(kStatusImageSize, kStatusImageSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        item->setAccessibleName(QStringLiteral("Pim"));
    }
    QPointer<PimController> weak(this);
    item->setAction([weak] {
        if (weak) {
            weak->openStatusMenu();
        }
    });
    item->setReopenAction([weak] {
        if (weak) {
            weak->applicationShouldHandleReopen(true);
        }
    });
    statusItem_ = std::move(item);
    updateStatusTitle();

    openDashboard();

    ticker_ = Timer::repeating(kTickInterval, [weak] {
        if (weak) {
            weak->update();
        }
    });

    mascot().onMove = [weak](QPointF home) {
        if (!weak) {
            return;
        }
        // Both coordinates in one change, so one write: a crash cannot store
        // half a home.
        weak->model_.updatePreferences([&](Preferences& preferences) {
            preferences.homeX = home.x();
            preferences.homeY = home.y();
        });
    };
    mascot().onPet = [weak] {
        // The preference is read at each petting, so a change to it counts from the next one.
        if (weak && weak->model_.preferences().sounds) {
            weak->services_.playSound(QStringLiteral("Purr"));
        }
    };
    updateBrowserPermissions();
    refreshCompanion();
    updateStatusTitle();
}

Mascot& PimController::mascot() {
    if (!mascot_) {
        const Preferences& preferences = model_.preferences();
        std::optional<QPointF> home;
        // A home needs both coordinates; with one missing the companion is created without a saved
        // point.
        if (preferences.homeX && preferences.homeY) {
            home = QPointF(*preferences.homeX, *preferences.homeY);
        }
        mascot_ = Mascot::create(home, model_.companionSize(), *services_.screens);
    }
    return *mascot_;
}

void PimController::quit() {
    services_.application->terminate();
}

}  // namespace pim
