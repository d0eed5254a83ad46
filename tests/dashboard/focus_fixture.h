#pragma once

// The dashboard pages over a real model in a throw-away defaults suite and a
// real controller whose desktop is replaced by doubles. Shared by the focus,
// activity, settings and demo tests.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QUuid>
#include <memory>
#include <vector>

#include "app/PimController.h"
#include "dashboard/Dashboard.h"
#include "model/PimModel.h"
#include "platform/Accessibility.h"
#include "platform/Application.h"
#include "platform/Defaults.h"
#include "support/FakeScreens.h"
#include "support/FakeWorkspace.h"

namespace pim::testing {

class PageTestApplication : public Application {
  public:
    void activate() override {}
    void hide() override {}
    void terminate() override {}
};

class PageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Accessibility::setReduceMotionOverride(true);
        suiteName_ = QStringLiteral("pim-pages-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        defaults_ = Defaults::suite(suiteName_);
        screens_.list = {Screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}};
        model_ = std::make_unique<PimModel>(defaults_);
        model_->updatePreferences([](Preferences& p) { p.welcomed = true; });
    }

    void TearDown() override {
        dashboard_.reset();
        controller_.reset();
        model_.reset();
        defaults_.reset();
        Defaults::removePersistentDomain(suiteName_);
        Accessibility::setReduceMotionOverride(std::nullopt);
    }

    ControllerServices services() {
        ControllerServices services;
        services.workspace = &workspace_;
        services.screens = &screens_;
        services.application = &application_;
        services.installedBrowsers = [this] { return installed_; };
        services.permission = [this](const Browser& browser, bool) {
            const auto it = answers_.find(browser.id);
            return it == answers_.end() ? BrowserPermission::missing : it->second;
        };
        services.playSound = [](const QString&) {};
        return services;
    }

    PimModel& model() { return *model_; }

    PimController& controller() {
        if (!controller_) {
            controller_ = std::make_unique<PimController>(*model_, services());
        }
        return *controller_;
    }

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

    QString text(const QString& key, const QStringList& arguments = {}) {
        return model_->text(key, arguments);
    }

    // A fresh model over the same suite: what was saved.
    std::unique_ptr<PimModel> reloaded() const {
        return std::make_unique<PimModel>(Defaults::suite(suiteName_));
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

    QString suiteName_;
    std::shared_ptr<Defaults> defaults_;
    FakeWorkspace workspace_;
    FakeScreens screens_;
    PageTestApplication application_;
    std::vector<Browser> installed_;
    std::map<QString, BrowserPermission> answers_;
    std::unique_ptr<PimModel> model_;
    std::unique_ptr<PimController> controller_;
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
