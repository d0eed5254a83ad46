#include "platform/ui/StatusItem.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace pim {

StatusItem::StatusItem() : icon_(std::make_unique<QSystemTrayIcon>()) {
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
            case QSystemTrayIcon::Trigger:
            case QSystemTrayIcon::Context:
                click();
                break;
            case QSystemTrayIcon::MiddleClick:
                if (reopenAction_) {
                    reopenAction_();
                }
                break;
            default:
                break;
        }
    });
}

StatusItem::~StatusItem() = default;

void StatusItem::setImage(const QImage& image) {
    image_ = image;
    icon_->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    // A tray icon without an image cannot be shown; a desktop whose tray
    // appears later still gets it.
    if (!image.isNull()) {
        icon_->show();
    }
}

void StatusItem::setAccessibleName(const QString& name) {
    accessibleName_ = name;
    icon_->setToolTip(toolTip());
}

void StatusItem::setTitle(const QString& title) {
    title_ = title;
    icon_->setToolTip(toolTip());
}

QString StatusItem::toolTip() const {
    const QString title = title_.trimmed();
    // A title that already begins with the name is not preceded by it again.
    if (accessibleName_.isEmpty() || title.startsWith(accessibleName_)) {
        return title;
    }
    if (title.isEmpty()) {
        return accessibleName_;
    }
    return accessibleName_ + QStringLiteral(" \u00B7 ") + title;
}

void StatusItem::popUpMenu() {
    if (menu_) {
        menu_->exec(QCursor::pos());
    }
}

void StatusItem::click() {
    if (action_) {
        action_();
    } else {
        popUpMenu();
    }
}

}  // namespace pim
