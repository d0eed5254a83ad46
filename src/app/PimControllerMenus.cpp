/*
 * Builds the menu bar and the status item's menu, both from the same small item helper. Translated
 * titles are fetched while a menu is being built, so a language change shows in the bar only after
 * configureMainMenu runs again. The bar lasts and is owned by the dashboard window, or by the
 * controller while there is no window. The status menu is made anew for each opening, because its
 * entries depend on the clock, the guard and a pending tab at that moment.
 */
#include "app/PimController.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QWidget>
#include <array>

#include "model/PimModel.h"
#include "platform/ui/Application.h"
#include "platform/ui/StatusItem.h"

namespace pim {

namespace {

// The key looks up the title, while the slot must be the exact name of a method without arguments,
// as with "select-all" and "selectAll".
struct EditRow {
    const char* key;
    const char* slot;  // the method the focused text view answers to
    Qt::Key shortcut;
};

constexpr std::array<EditRow, 4> kEditRows{{
    {"cut", "cut", Qt::Key_X},
    {"copy", "copy", Qt::Key_C},
    {"paste", "paste", Qt::Key_V},
    {"select-all", "selectAll", Qt::Key_A},
}};

// Plain letters take the platform's command modifier.
QKeySequence commandKey(Qt::Key key) {
    return QKeySequence(Qt::CTRL | key);
}

// Sends a standard editing action to whatever has the keyboard focus.
void sendToFocus(const char* slot) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return;
    }
    // The lookup needs the full signature, so "selectAll" becomes "selectAll()". A focused widget
    // without such a method is left alone.
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0) {
        QMetaObject::invokeMethod(focus, slot);
    }
}

// The menu owns the returned item and is also the context of the connection, so the action goes
// away with the menu.
QAction* addItem(QMenu* menu, const QString& title, std::function<void()> action,
                 const QKeySequence& shortcut = {}) {
    QAction* item = menu->addAction(title);
    item->setShortcut(shortcut);
    QObject::connect(item, &QAction::triggered, menu, [action = std::move(action)] { action(); });
    return item;
}

}  // namespace

void PimController::configureMainMenu() {
    auto* bar = new QMenuBar;
    // The actions capture this pointer instead of the controller, so the application object has to
    // outlive the bar.
    Application* application = services_.application;

    QMenu* appMenu = bar->addMenu(QStringLiteral("Pim"));
    addItem(
        appMenu, model_.text(QStringLiteral("hide-app")), [application] { application->hide(); },
        commandKey(Qt::Key_H));
    appMenu->addSeparator();
    addItem(
        appMenu, model_.text(QStringLiteral("quit-pim")), [application] { application->terminate(); },
        commandKey(Qt::Key_Q));

    QMenu* editMenu = bar->addMenu(model_.text(QStringLiteral("edit-menu")));
    for (const EditRow& row : kEditRows) {
        const char* slot = row.slot;
        addItem(
            editMenu, model_.text(QString::fromLatin1(row.key)), [slot] { sendToFocus(slot); },
            commandKey(row.shortcut));
    }

    QMenu* windowMenu = bar->addMenu(model_.text(QStringLiteral("window-menu")));
    addItem(
        windowMenu, model_.text(QStringLiteral("minimize")),
        [] {
            // The window is looked up when the item is chosen, not when the menu is built; with no
            // active window nothing happens.
            if (QWidget* window = QApplication::activeWindow()) {
                window->showMinimized();
            }
        },
        commandKey(Qt::Key_M));
    addItem(
        windowMenu, model_.text(QStringLiteral("close-window")),
        [] {
            if (QWidget* window = QApplication::activeWindow()) {
                window->close();
            }
        },
        commandKey(Qt::Key_W));

    // The dashboard window carries the menu bar; it deletes the one it replaces.
    mainMenu_ = bar;
    // Ownership depends on the window. With one, a bar kept from earlier is freed and the window
    // takes the new one; without one, detachedMenu_ holds the bar and deletes its predecessor, so
    // repeated calls leak nothing.
    if (mainWindow_) {
        detachedMenu_.reset();
        mainWindow_->setMenuBar(bar);
    } else {
        detachedMenu_.reset(bar);
    }
}

std::unique_ptr<QMenu> PimController::buildStatusMenu() {
    auto menu = std::make_unique<QMenu>();
    QPointer<PimController> weak(this);
    // Wraps commands that take no parameters. Those with a time parameter get their own lambdas
    // below, since a default argument cannot be used through a member pointer.
    auto call = [weak](void (PimController::*command)()) {
        return [weak, command] {
            if (weak) {
                (weak.data()->*command)();
            }
        };
    };
    auto text = [this](const QString& key) { return model_.text(key); };

    addItem(menu.get(), text(QStringLiteral("open-pim")), call(&PimController::openDashboard));

    const Preferences& preferences = model_.preferences();
    // Before the welcome is finished the menu offers just opening and quitting; the commands in
    // this block would return without effect.
    if (preferences.welcomed) {
        const FocusClock& clock = model_.clock();
        QString clockTitle;
        if (clock.deadline) {
            clockTitle = text(QStringLiteral("pause-timer"));
        } else if (model_.canStartClock()) {
            clockTitle = text(model_.timerActionKey());
        } else {
            // Fits toggleClock, which opens the dashboard at the task field when the clock cannot
            // start.
            clockTitle = text(QStringLiteral("new-focus-task"));
        }
        addItem(menu.get(), clockTitle, [weak] {
            if (weak) {
                weak->toggleClock();
            }
        });

        if (clock.phase == FocusPhase::focus) {
            addItem(menu.get(), text(QStringLiteral("start-rest")), [weak] {
                if (weak) {
                    weak->startBreak();
                }
            });
        } else {
            addItem(menu.get(), text(QStringLiteral("finish-rest")), [weak] {
                if (weak) {
                    weak->endBreak();
                }
            });
        }

        // The title names what a click will do, not the present state: with the guard on it reads
        // "disable-protection".
        addItem(menu.get(),
                text(preferences.guardEnabled ? QStringLiteral("disable-protection")
                                              : QStringLiteral("enable-protection")),
                call(&PimController::toggleGuard));

        // The approach may end while the menu is open; skipPending then finds no pending tab and
        // changes nothing.
        if (pendingTab_) {
            addItem(menu.get(), text(QStringLiteral("leave-open")), call(&PimController::skipPending));
        }

        if (clock.phase == FocusPhase::focus) {
            addItem(menu.get(), text(model_.sleepActionKey()), [weak] {
                if (weak) {
                    weak->toggleCompanionSleep();
                }
            });
        }

        addItem(menu.get(),
                text(preferences.visible ? QStringLiteral("hide-pim") : QStringLiteral("show-pim")),
                call(&PimController::toggleVisibility));
        addItem(menu.get(), text(QStringLiteral("bring-pim")), call(&PimController::rescue));
    }

    menu->addSeparator();
    addItem(menu.get(), text(QStringLiteral("quit-pim")), call(&PimController::quit), commandKey(Qt::Key_Q));
    return menu;
}

void PimController::openStatusMenu() {
    if (!statusItem_) {
        return;
    }
    // This local owner keeps the menu alive until the function returns, after the item has let go
    // of it.
    std::unique_ptr<QMenu> menu = buildStatusMenu();
    // The menu belongs to the item only while it is open, so the next click
    // comes back here and builds it afresh.
    QPointer<PimController> weak(this);
    statusItem_->setMenu(menu.get());
    statusItem_->popUpMenu();
    // A command chosen from the menu may have removed the controller or the status item, so both
    // are checked before the item is touched again.
    if (weak && weak->statusItem_) {
        weak->statusItem_->setMenu(nullptr);
    }
}

}  // namespace pim
