#pragma once

#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/Page.h"
#include "browser/Browser.h"
#include "companion/Pose.h"
#include "dashboard/pages/PageContext.h"
#include "dashboard/widgets/CompanionPreview.h"
#include "model/DayTotal.h"
#include "model/Language.h"
#include "platform/core/Instant.h"

class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace pim {

class PimController;
class PimModel;
class SceneCard;

// The root of the dashboard window: the shell (navigation bar, scrolling page
// router, footer) and the view state its pages share. It keeps no copies of
// model data: every change the model or the controller announces schedules one
// refresh (coalesced through a zero-delay timer), which routes to the right
// page and then runs every bound update, each of which reads the model afresh.
//
// Each page is a class of its own under pages/, built over this shell as its
// PageContext: it builds its widgets once and keeps them current with
// `bind()`.
class Dashboard : public QWidget, public PageContext {
    Q_OBJECT

  public:
    // `model` and `controller` must outlive the view. `created` is the origin
    // of the preview's walking animation.
    Dashboard(PimModel& model, PimController& controller, QWidget* parent = nullptr,
              Instant created = Instant::now());
    ~Dashboard() override;

    PimModel& model() const override { return model_; }
    PimController& controller() const override { return controller_; }
    // The text of `key` in the chosen language.
    QString text(const QString& key, const QStringList& arguments = {}) const override;

    // ---- Shared view state. Each setter schedules a refresh.
    const QString& newDomain() const override { return newDomain_; }
    void setNewDomain(const QString& text) override;
    const std::optional<QString>& domainError() const override { return domainError_; }
    void setDomainError(const std::optional<QString>& key) override;
    CompanionPreview preview() const override { return preview_; }
    void setPreview(CompanionPreview preview) override;
    Instant previewAnimationStart() const override { return previewAnimationStart_; }
    bool taskFieldFocused() const override { return taskFieldFocused_; }
    void setTaskFieldFocused(bool focused) override;
    std::optional<Page> focusedPage() const { return focusedPage_; }
    void setFocusedPage(std::optional<Page> page);
    bool showsKeyboardFocus() const { return showsKeyboardFocus_; }
    void setShowsKeyboardFocus(bool shows);
    // Whether the application-wide key and mouse monitor is installed.
    bool hasNavigationEventMonitor() const { return navigationEventMonitor_ != nullptr; }
    // The desktop's reduce-motion setting, read afresh.
    bool reduceMotion() const override;

    // ---- Refreshing.
    // Runs `update` now and after every refresh for as long as `owner` lives.
    void bind(QWidget* owner, std::function<void()> update) override;
    // Asks for one refresh on the next turn of the event loop; while the
    // dashboard is closed, for one when it is shown again.
    void scheduleRefresh() override;
    // Refreshes at once (the scheduled refresh calls this).
    void refreshNow();

    // ---- Building blocks (Styles.h holds the free forms).
    static QWidget* heading(const QString& title, const QString& subtitle);
    static QWidget* metric(const QString& value, const QString& label);

    // ---- Shell.
    QWidget* navigation();
    QWidget* footer();
    // The page the router shows now (the welcome before it is finished).
    QWidget* currentPage() const { return currentPage_; }
    // The router's choice: none while the welcome shows.
    std::optional<Page> routedPage() const { return routedPage_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct Binding {
        QPointer<QWidget> owner;
        std::function<void()> update;
    };
    class NavigationEventMonitor;
    struct Pages;

    void route();
    void applyRootLook();
    void applyRootPalette();

    PimModel& model_;
    PimController& controller_;
    QString newDomain_;
    std::optional<QString> domainError_;
    CompanionPreview preview_ = CompanionPreview::standing;
    Instant previewAnimationStart_;
    bool taskFieldFocused_ = false;
    std::optional<Page> focusedPage_;
    bool showsKeyboardFocus_ = false;
    std::unique_ptr<NavigationEventMonitor> navigationEventMonitor_;
    std::unique_ptr<Pages> pages_;

    int seenTaskFocusRequest_ = 0;
    std::vector<Binding> bindings_;
    QTimer* refreshTimer_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* pageColumn_ = nullptr;
    QPointer<QWidget> currentPage_;
    std::optional<Page> routedPage_;
    bool routedWelcome_ = false;
    bool destroying_ = false;
    bool stale_ = false;                // changes came while closed
    std::optional<QPalette> rootLook_;  // the palette as last applied
    std::optional<Language::Value> localeLanguage_;
    std::optional<QLocale> appliedLocale_;  // set with localeLanguage_
};

}  // namespace pim
