#include "app/PimController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "companion/Mascot.h"
#include "model/PimModel.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Screens.h"

namespace pim {

namespace {

constexpr QSize kDashboardSize(880, 650);
constexpr QSize kDashboardMinimumSize(680, 530);
constexpr QSize kDemoSize(560, 320);
// Where the demo view draws the sample tab's close button, from the frame's
// left and top edges.
constexpr double kDemoTargetFromLeft = 277;
constexpr double kDemoTargetFromTop = 48;

// The demo window: reports its closing to the controller, which then drops it.
class DemoFrame final : public QWidget {
  public:
    explicit DemoFrame(std::function<void(QObject*)> willClose)
        : QWidget(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
          willClose_(std::move(willClose)) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && willClose_) {
            willClose_(this);
        }
    }

  private:
    std::function<void(QObject*)> willClose_;
};

// The dashboard's window. Closed, it may stay closed for the rest of the day,
// so its native window and the backing store that mirrors it (a few MiB at
// its size) are given back; the next opening makes them afresh.
class DashboardFrame final : public QMainWindow {
  protected:
    void hideEvent(QHideEvent* event) override {
        QMainWindow::hideEvent(event);
        QTimer::singleShot(0, this, [this] {
            if (!isVisible()) {
                destroy();
            }
        });
    }
};

void centre(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect available = screen->availableGeometry();
    window->move(available.center() - QPoint(window->width() / 2, window->height() / 2));
}

// The room a menu bar takes inside the window; none when the desktop shows it elsewhere.
int menuBarHeight(const QMainWindow& window) {
    const auto* bar = qobject_cast<const QMenuBar*>(window.menuWidget());
    return bar && !bar->isNativeMenuBar() ? bar->sizeHint().height() : 0;
}

void bringToFront(QWidget* window) {
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// Brings the window forward among the application's own windows; it takes the
// keyboard focus only when the application already has it, so another
// application in front keeps it.
void orderFront(QWidget* window) {
    const bool active = QApplication::activeWindow() != nullptr;
    if (!active) {
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    }
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->show();
    window->raise();
    // Only for this showing: the attribute would also keep the window out of
    // the application's own activation later.
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (active) {
        window->activateWindow();
    }
}

}  // namespace

bool PimController::applicationShouldHandleReopen(bool) {
    openDashboard();
    return true;
}

void PimController::applicationDidBecomeActive() {
    updateBrowserPermissions();
}

QWidget* PimController::makeContent(const std::function<QWidget*(PimController&)>& make) {
    QWidget* content = make ? make(*this) : nullptr;
    return content ? content : new QWidget;
}

void PimController::openDashboard() {
    if (!mainWindow_) {
        auto window = std::make_unique<DashboardFrame>();
        window->setWindowTitle(QStringLiteral("Pim"));
        QWidget* content = makeContent(windowFactory_.dashboard);
        // The sizes are the dashboard's own: the menu bar, which sits in this
        // window here, comes on top of them.
        content->setMinimumSize(kDashboardMinimumSize);
        window->setCentralWidget(content);
        if (detachedMenu_) {
            window->setMenuBar(detachedMenu_.release());
        }
        window->resize(kDashboardSize + QSize(0, menuBarHeight(*window)));
        centre(window.get());
        mainWindow_ = std::move(window);
    }
    // The application comes forward first, so that the dashboard ends up the key window.
    services_.application->activate();
    bringToFront(mainWindow_.get());
}

void PimController::showDemo() {
    if (model_.companionAsleep()) {
        return;
    }
    if (demoWindow_) {
        orderFront(demoWindow_.get());
        return;
    }
    cancelPending(true);
    model_.setDemoActive(true);
    model_.setDemoClosed(false);

    QPointer<PimController> weak(this);
    auto window = std::make_unique<DemoFrame>([weak](QObject* closing) {
        if (weak) {
            weak->windowWillClose(closing);
        }
    });
    window->setWindowTitle(model_.text(QStringLiteral("demo-window")));
    window->setFixedSize(kDemoSize);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeContent(windowFactory_.demo));
    centre(window.get());
    demoWindow_ = std::move(window);
    orderFront(demoWindow_.get());
}

void PimController::walkDemo() {
    if (!demoWindow_ || model_.demoClosed() || demoWalking_ || model_.companionAsleep()) {
        return;
    }
    demoWalking_ = true;
    // The frame as it stands now, in the upward screen convention.
    const QRectF frame = Screens::fromQt(QRectF(demoWindow_->frameGeometry()), Panel::primaryGeometry());
    const QPointF target(frame.x() + kDemoTargetFromLeft, frame.y() + frame.height() - kDemoTargetFromTop);
    QPointer<PimController> weak(this);
    mascot().approach(target, std::nullopt, true, {}, [weak] {
        if (weak) {
            weak->demoArrived();
        }
    });
}

void PimController::demoArrived() {
    if (!demoWindow_) {
        return;
    }
    model_.setDemoClosed(true);
    demoWalking_ = false;
    mascot().goHome(goHomeVisibility());
}

bool PimController::goHomeVisibility() const {
    // During the first-run welcome the companion shows itself only for the practice walk.
    return model_.preferences().welcomed && model_.preferences().visible;
}

void PimController::windowWillClose(QObject* window) {
    if (window ? window != demoWindow_.get() : demoWindow_ != nullptr) {
        return;
    }
    if (demoWindow_) {
        // Still inside the window's own close handling: delete it afterwards.
        demoWindow_.release()->deleteLater();
    }
    demoWalking_ = false;
    model_.setDemoActive(false);
    mascot().goHome(goHomeVisibility());
    refreshCompanion();
}

}  // namespace pim
