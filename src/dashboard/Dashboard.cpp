/*
 * Hosts the dashboard's pages in a scrolling column and keeps them current through one refresh
 * path. Model and controller signals and the view-state setters all end in scheduleRefresh(),
 * which starts a zero-delay timer while the widget is visible and otherwise marks it stale for the
 * next show. A refresh updates palette and locale, picks up new requests to focus the task field,
 * routes to the wanted page and then runs the bound updates. Pages register those updates through
 * bind(), and routing away drops them with the old page. An application-wide event filter,
 * installed only between show and hide, tracks whether keyboard focus should be drawn.
 */
#include "dashboard/Dashboard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/PimController.h"
#include "dashboard/pages/ActivityPage.h"
#include "dashboard/pages/CustomizePage.h"
#include "dashboard/pages/FocusPage.h"
#include "dashboard/pages/SettingsPage.h"
#include "dashboard/pages/WelcomePage.h"
#include "dashboard/style/FocusRing.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/Divider.h"
#include "model/PimModel.h"
#include "platform/desktop/Accessibility.h"

namespace pim {

namespace {

constexpr int kPageColumnWidth = 1060;

// The page column: never wider than 1060 points and centred in the scroll view.
class CentredColumn : public QWidget {
  public:
    explicit CentredColumn(QWidget* parent = nullptr) : QWidget(parent) {
        layout_ = new QVBoxLayout(this);
        layout_->setSpacing(0);
        applyMargins();
    }
    QVBoxLayout* column() const { return layout_; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        applyMargins();
        QWidget::resizeEvent(event);
    }

  private:
    void applyMargins() {
        // At width 1400 each side gets (1400 - 1060) / 2 = 170 plus 27, leaving 1006 for the
        // content. Below 1060 the side is 0 and just the 27 padding remains.
        const int side = std::max(0, (width() - kPageColumnWidth) / 2);
        layout_->setContentsMargins(side + 27, 25, side + 27, 25);
    }
    QVBoxLayout* layout_;
};

}  // namespace

// The pages, each built over this dashboard as its context.
struct Dashboard::Pages {
    explicit Pages(PageContext& context)
        : welcome(context), focus(context), activity(context), customize(context), settings(context) {}

    WelcomePage welcome;
    FocusPage focus;
    ActivityPage activity;
    CustomizePage customize;
    SettingsPage settings;
};

// Sees every key press and mouse press of the application, sets one flag and
// passes the event on untouched.
class Dashboard::NavigationEventMonitor : public QObject {
  public:
    // Keeps a plain reference, so the filter must be removed before the dashboard is gone;
    // hideEvent() and the destructor both see to that.
    explicit NavigationEventMonitor(Dashboard& dashboard) : dashboard_(dashboard) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                if (isNavigationKey(static_cast<QKeyEvent*>(event)->key())) {
                    dashboard_.setShowsKeyboardFocus(true);
                }
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                dashboard_.setShowsKeyboardFocus(false);
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    Dashboard& dashboard_;
};

// Starting from the controller's current request number means that requests made before
// construction do not focus the task field; only a later change does.
Dashboard::Dashboard(PimModel& model, PimController& controller, QWidget* parent, Instant created)
    : QWidget(parent),
      model_(model),
      controller_(controller),
      previewAnimationStart_(created),
      seenTaskFocusRequest_(controller.taskFocusRequest()) {
    setObjectName(QStringLiteral("Dashboard"));
    setAutoFillBackground(true);
    applyRootLook();

    // Single shot with no delay: several changes in one turn of the event loop end in one refresh,
    // after the code that made them has returned.
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(0);
    connect(refreshTimer_, &QTimer::timeout, this, [this] {
        if (isVisible()) {
            refreshNow();
        } else {
            stale_ = true;  // closed in the meantime
        }
    });
    connect(&model_, &PimModel::changed, this, &Dashboard::scheduleRefresh);
    connect(&controller_, &PimController::changed, this, &Dashboard::scheduleRefresh);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(navigation());
    root->addWidget(divider());

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("pageScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // No stop of its own in the keyboard loop: Tab goes from the tabs into the page.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* column = new CentredColumn;
    column->setObjectName(QStringLiteral("pageColumn"));
    pageColumn_ = column->column();
    // The stretch stays last, since route() inserts pages at index 0, and so holds a short page at
    // the top.
    pageColumn_->addStretch(1);
    scroll_->setWidget(column);
    // QScrollArea::setWidget() turns background filling on for its widget, so it is switched off
    // after that call to let the dashboard's own background show.
    scroll_->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    root->addWidget(scroll_, 1);
    root->addWidget(footer());

    // Comes last because route() builds a page from pages_ and needs the column and scroll area to
    // exist.
    pages_ = std::make_unique<Pages>(*this);
    route();
}

Dashboard::~Dashboard() {
    if (navigationEventMonitor_) {
        qApp->removeEventFilter(navigationEventMonitor_.get());
    }
    // Child widgets go first, while the state their last focus and hide
    // notices write to still exists; nothing is scheduled any more.
    destroying_ = true;
    // Direct children are enough, as each deletes its own descendants. The page objects in pages_
    // are still alive here and go later, with the members.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        delete child;
    }
    bindings_.clear();
}

QString Dashboard::text(const QString& key, const QStringList& arguments) const {
    return model_.text(key, arguments);
}

// ---- view state

void Dashboard::setNewDomain(const QString& text) {
    // The comparison also ends feedback: a bound update that writes back the same value does not
    // schedule another refresh. The other setters rely on the same check.
    if (newDomain_ != text) {
        newDomain_ = text;
        scheduleRefresh();
    }
}

void Dashboard::setDomainError(const std::optional<QString>& key) {
    if (domainError_ != key) {
        domainError_ = key;
        scheduleRefresh();
    }
}

void Dashboard::setPreview(CompanionPreview preview) {
    if (preview_ != preview) {
        preview_ = preview;
        scheduleRefresh();
    }
}

void Dashboard::setTaskFieldFocused(bool focused) {
    if (taskFieldFocused_ != focused) {
        taskFieldFocused_ = focused;
        scheduleRefresh();
    }
}

void Dashboard::setFocusedPage(std::optional<Page> page) {
    if (focusedPage_ != page) {
        focusedPage_ = page;
        scheduleRefresh();
    }
}

void Dashboard::setShowsKeyboardFocus(bool shows) {
    if (showsKeyboardFocus_ != shows) {
        showsKeyboardFocus_ = shows;
        scheduleRefresh();
    }
}

bool Dashboard::reduceMotion() const {
    return Accessibility::reduceMotion();
}

// ---- refreshing

void Dashboard::bind(QWidget* owner, std::function<void()> update) {
    // Must run before the move below, which leaves `update` without its target. It also gives the
    // widgets their first values without waiting for a refresh.
    update();
    bindings_.push_back(Binding{owner, std::move(update)});
}

void Dashboard::scheduleRefresh() {
    if (destroying_) {
        return;
    }
    // A closed dashboard does nothing: showing it refreshes it once.
    if (!isVisible()) {
        stale_ = true;
        // Drops a refresh still pending from when the dashboard was visible; the stale mark
        // replaces it.
        refreshTimer_->stop();
        return;
    }
    if (!refreshTimer_->isActive()) {
        refreshTimer_->start();
    }
}

void Dashboard::refreshNow() {
    // Clearing the timer and the mark first lets a direct call absorb a pending refresh, while a
    // change made by an update below can still schedule a new one.
    refreshTimer_->stop();
    stale_ = false;
    applyRootLook();
    const int request = controller_.taskFocusRequest();
    if (request != seenTaskFocusRequest_) {
        seenTaskFocusRequest_ = request;
        // Written directly rather than through the setter, because the bindings that read it run
        // later in this same refresh.
        taskFieldFocused_ = model_.preferences().welcomed && model_.needsTaskDescription();
    }
    // Routing precedes the updates so that those of a page being left are removed before they
    // could run.
    route();
    // Bindings added while running were run when they were made.
    const std::size_t count = bindings_.size();
    // The size is checked again on each turn because an update may also shrink the list, for
    // instance through a nested refresh.
    for (std::size_t i = 0; i < count && i < bindings_.size(); ++i) {
        if (bindings_[i].owner) {
            // A copy: the update may add bindings and so move the vector.
            const std::function<void()> update = bindings_[i].update;
            update();
        }
    }
    // Entries of destroyed owners are swept only after the loop, since erasing inside it would
    // shift the indices.
    std::erase_if(bindings_, [](const Binding& binding) { return binding.owner.isNull(); });
}

void Dashboard::applyRootLook() {
    // Built again only when something else has changed the palette since.
    if (!rootLook_ || palette() != *rootLook_) {
        applyRootPalette();
    }
    // Making a locale is not free: only for another language, or when the
    // locale was changed from elsewhere.
    const Language::Value language = model_.language().value();
    // On the first call localeLanguage_ is empty and so differs from the language, which keeps the
    // right-hand side from dereferencing an empty appliedLocale_.
    if (localeLanguage_ != language || this->locale() != *appliedLocale_) {
        const QLocale locale = model_.language().locale();
        if (this->locale() != locale) {
            setLocale(locale);
        }
        localeLanguage_ = language;
        appliedLocale_ = this->locale();
    }
}

void Dashboard::applyRootPalette() {
    // Starts from the current palette, so roles not named below keep their colours. Setting a role
    // without a group covers all groups, which is why the Disabled overrides come at the end.
    QPalette look = palette();
    // Light scheme whatever the desktop's: ink on paper, forest as the tint.
    look.setColor(QPalette::Window, Palette::paper());
    look.setColor(QPalette::WindowText, Palette::ink());
    look.setColor(QPalette::Base, QColor(Qt::white));
    look.setColor(QPalette::AlternateBase, Palette::surface());
    look.setColor(QPalette::Text, Palette::ink());
    look.setColor(QPalette::PlaceholderText, Palette::muted());
    look.setColor(QPalette::Button, Palette::surface());
    look.setColor(QPalette::ButtonText, Palette::ink());
    look.setColor(QPalette::BrightText, QColor(Qt::white));
    look.setColor(QPalette::Highlight, Palette::forest());
    look.setColor(QPalette::HighlightedText, QColor(Qt::white));
    look.setColor(QPalette::Link, Palette::forest());
    look.setColor(QPalette::LinkVisited, Palette::forest());
    look.setColor(QPalette::ToolTipBase, Palette::surface());
    look.setColor(QPalette::ToolTipText, Palette::ink());
    look.setColor(QPalette::Light, QColor(Qt::white));
    look.setColor(QPalette::Midlight, Palette::surface());
    look.setColor(QPalette::Mid, Palette::outlineColor());
    look.setColor(QPalette::Dark, Palette::muted());
    look.setColor(QPalette::Shadow, Palette::ink());
    look.setColor(QPalette::Disabled, QPalette::WindowText, Palette::muted());
    look.setColor(QPalette::Disabled, QPalette::Text, Palette::muted());
    look.setColor(QPalette::Disabled, QPalette::ButtonText, Palette::muted());
    if (look != palette()) {
        setPalette(look);
    }
    // Read back rather than copied from `look`, because applyRootLook() compares against what
    // palette() reports.
    rootLook_ = palette();
}

void Dashboard::route() {
    const bool welcomed = model_.preferences().welcomed;
    const std::optional<Page> wanted = welcomed ? std::optional<Page>(controller_.page()) : std::nullopt;
    // Nothing is rebuilt while the choice is unchanged, so an ordinary refresh keeps the page's
    // widgets and scroll position.
    if (currentPage_ && routedWelcome_ == !welcomed && routedPage_ == wanted) {
        return;
    }
    if (currentPage_) {
        QWidget* old = currentPage_;
        // deleteLater() leaves the old page alive until the event loop gets to it, so its owners
        // are not null yet and its updates would go on running. Bindings outside the page, such as
        // the shell's, stay.
        std::erase_if(bindings_, [old](const Binding& binding) {
            return binding.owner && (binding.owner == old || old->isAncestorOf(binding.owner));
        });
        // Hidden and taken out of the layout at once, since the deletion itself is deferred.
        old->hide();
        pageColumn_->removeWidget(old);
        old->deleteLater();
        currentPage_ = nullptr;
    }
    // Recorded before building, so routedPage() already gives the new choice while the page is
    // being made.
    routedWelcome_ = !welcomed;
    routedPage_ = wanted;
    QWidget* page = nullptr;
    if (!wanted) {
        page = pages_->welcome.build();
    } else {
        switch (*wanted) {
            case Page::focus:
                page = pages_->focus.build();
                break;
            case Page::activity:
                page = pages_->activity.build();
                break;
            case Page::customize:
                page = pages_->customize.build();
                break;
            case Page::settings:
                page = pages_->settings.build();
                break;
        }
    }
    currentPage_ = page;
    pageColumn_->insertWidget(0, page);
    // The scroll area is shared by the pages, so a new one would otherwise open at the previous
    // page's position.
    scroll_->verticalScrollBar()->setValue(0);
}

// ---- lifecycle

void Dashboard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_) {
        refreshNow();  // before the first picture
    }
    // Guards against a second show event without a hide between, so that only one filter is
    // installed.
    if (!navigationEventMonitor_) {
        navigationEventMonitor_ = std::make_unique<NavigationEventMonitor>(*this);
        qApp->installEventFilter(navigationEventMonitor_.get());
    }
}

void Dashboard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (navigationEventMonitor_) {
        qApp->removeEventFilter(navigationEventMonitor_.get());
        navigationEventMonitor_.reset();
        // If the flag was set, this asks for a refresh, which waits for the next show when the
        // dashboard is no longer visible.
        setShowsKeyboardFocus(false);
    }
}

// ---- building blocks

QWidget* Dashboard::heading(const QString& title, const QString& subtitle) {
    return Styles::heading(title, subtitle);
}

QWidget* Dashboard::metric(const QString& value, const QString& label) {
    return Styles::metric(value, label);
}

}  // namespace pim
