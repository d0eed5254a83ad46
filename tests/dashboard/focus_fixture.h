#pragma once

// The dashboard pages over a real model in a throw-away defaults suite and a
// real controller whose desktop is replaced by doubles. Shared by the focus,
// activity, settings and demo tests.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <memory>
#include <vector>

#include "app/PimController.h"
#include "dashboard/Dashboard.h"
#include "model/PimModel.h"
#include "support/ControllerFixture.h"

namespace pim::testing {

class PageTest : public ControllerFixture {
  protected:
    PageTest() : ControllerFixture(QStringLiteral("pim-pages-test-")) {}

    void SetUp() override {
        ControllerFixture::SetUp();
        welcome();
    }

    void TearDown() override {
        dashboard_.reset();
        ControllerFixture::TearDown();
    }

    PimModel& model() { return *model_; }

    // The dashboard window's content at its opening size, shown offscreen.
    Dashboard& dashboard() {
        if (!dashboard_) {
            dashboard_ = std::make_unique<Dashboard>(*model_, controller());
            dashboard_->resize(880, 650);
            dashboard_->show();
            settle();
        }
        return *dashboard_;
    }

    // Opens the dashboard on `page`.
    Dashboard& open(Page page) {
        controller().setPage(page);
        Dashboard& view = dashboard();
        settle();
        return view;
    }

    // Runs the pending refresh and removes replaced pages.
    void settle() {
        if (dashboard_) {
            dashboard_->refreshNow();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (dashboard_) {
            dashboard_->refreshNow();
        }
    }

    // A widget of the current page by object name.
    template <typename T = QWidget>
    T* find(const QString& name) {
        QWidget* page = dashboard().currentPage();
        return page ? page->findChild<T*>(name) : nullptr;
    }

    template <typename T = QWidget>
    std::vector<T*> all(const QString& name) {
        std::vector<T*> found;
        QWidget* page = dashboard().currentPage();
        if (!page) {
            return found;
        }
        for (T* widget : page->findChildren<T*>(name)) {
            found.push_back(widget);
        }
        return found;
    }

    bool shown(const QWidget* widget) { return widget && widget->isVisibleTo(dashboard_.get()); }

    QString labelText(const QString& name) {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<no %1>").arg(name);
    }

    QString buttonText(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        return button ? button->text() : QStringLiteral("<no %1>").arg(name);
    }

    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << qPrintable(name);
        button->click();
        settle();
    }

    // Saves a picture of `widget` (the dashboard by default) when
    // PIM_SHOT_DIR names a folder; for looking at the pages by eye.
    void shot(const QString& name, QWidget* widget = nullptr) {
        const QByteArray dir = qgetenv("PIM_SHOT_DIR");
        if (dir.isEmpty()) {
            return;
        }
        QDir().mkpath(QString::fromUtf8(dir));
        // Pending layouts first, so the picture shows what a user would see.
        QCoreApplication::processEvents();
        QWidget* target = widget ? widget : &dashboard();
        target->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::unique_ptr<Dashboard> dashboard_;
};

inline Browser chromiumBrowser(const QString& id, const QString& name) {
    return Browser{id, name, QUrl::fromLocalFile("/Applications/" + name + ".app"),
                   Browser::Automation::chromium};
}

inline Browser safariBrowser(const QString& id, const QString& name) {
    return Browser{id, name, QUrl::fromLocalFile("/Applications/" + name + ".app"),
                   Browser::Automation::safari};
}

inline Browser plainBrowser(const QString& id, const QString& name) {
    return Browser{id, name, QUrl::fromLocalFile("/Applications/" + name + ".app"), std::nullopt};
}

}  // namespace pim::testing
