#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include <QMenu>
class QSystemTrayIcon;

namespace pim {

// The application's item in the desktop's status area: a tray icon showing
// an image. A tray icon has no room for text beside it, so the title shows as
// its tooltip, which is also what desktops read out for the item; the image's
// accessible name leads it there. A click runs the action; the item has no
// menu of its own unless one is set for the moment of `popUpMenu()`.
class StatusItem : public QObject {
    Q_OBJECT

  public:
    StatusItem();
    ~StatusItem() override;

    // A null image leaves the item without one.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

    // What assistive tools call the image ("Pim").
    QString accessibleName() const { return accessibleName_; }
    void setAccessibleName(const QString& name);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    // The text the tray shows and reads out: the accessible name, then the title.
    QString toolTip() const;

    // Runs on a click (left or right button).
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // Runs on a middle click, the desktop's nearest thing to reopening the application.
    void setReopenAction(std::function<void()> action) { reopenAction_ = std::move(action); }

    void setMenu(QMenu* menu) { menu_ = menu; }
    QMenu* menu() const { return menu_; }
    // Shows the menu at the pointer and returns once it has closed.
    void popUpMenu();

    // What a click does, for callers outside the tray (and tests).
    void click();

  private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    QImage image_;
    QString accessibleName_;
    QString title_;
    QPointer<QMenu> menu_;
    std::function<void()> action_;
    std::function<void()> reopenAction_;
};

}  // namespace pim
