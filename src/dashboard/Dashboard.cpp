#include "dashboard/Dashboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/PimController.h"
#include "companion/Art.h"
#include "dashboard/pages/ActivityPage.h"
#include "dashboard/pages/CustomizePage.h"
#include "dashboard/pages/FocusPage.h"
#include "dashboard/pages/SettingsPage.h"
#include "dashboard/pages/WelcomePage.h"
#include "dashboard/style/FocusRing.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/Divider.h"
#include "dashboard/widgets/SceneCard.h"
#include "dashboard/widgets/SegmentedPicker.h"
#include "model/PimModel.h"
#include "platform/Accessibility.h"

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
        const int side = std::max(0, (width() - kPageColumnWidth) / 2);
        layout_->setContentsMargins(side + 27, 25, side + 27, 25);
    }
    QVBoxLayout* layout_;
};

// The brand mark: an image scaled to fit its square. The image is fetched
// when first drawn, so that decoding it does not hold up the window's showing.
class ImageView : public QWidget {
  public:
    ImageView(std::function<QImage()> source, int side, QWidget* parent = nullptr)
        : QWidget(parent), source_(std::move(source)) {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (source_) {
            image_ = source_();
            source_ = nullptr;
        }
        if (image_.isNull()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF size = QSizeF(image_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawImage(target, image_);
    }

  private:
    std::function<QImage()> source_;
    QImage image_;
};

// A plain text cut to at most `maxLines` lines, the last one elided.
class ClampedLabel : public QWidget {
  public:
    ClampedLabel(const QFont& font, const QColor& colour, int maxLines, QWidget* parent = nullptr)
        : QWidget(parent), colour_(colour), maxLines_(maxLines) {
        setFont(font);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setText(const QString& text) {
        if (text != text_) {
            text_ = text;
            setAccessibleName(text);
            updateGeometry();
            update();
        }
    }
    const QString& text() const { return text_; }
    // The lines as drawn at `width`.
    QStringList lines(int width) const {
        QStringList result;
        QTextLayout layout(text_, font());
        layout.beginLayout();
        int start = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(std::max(1, width));
            if (result.size() == maxLines_ - 1) {
                const QString rest = text_.mid(line.textStart()).simplified();
                result << QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, std::max(1, width));
                break;
            }
            result << text_.mid(line.textStart(), line.textLength()).trimmed();
            start = line.textStart() + line.textLength();
        }
        (void)start;
        layout.endLayout();
        return result;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int count = std::max<int>(1, int(lines(width).size()));
        return int(std::ceil(QFontMetricsF(font()).lineSpacing() * count));
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return QSize(int(std::min(metrics.horizontalAdvance(text_), 480.0)) + 1, heightForWidth(480));
    }
    QSize minimumSizeHint() const override {
        return QSize(40, int(std::ceil(QFontMetricsF(font()).lineSpacing())));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(colour_);
        const QFontMetricsF metrics(font());
        const QStringList shown = lines(width());
        const double total = metrics.lineSpacing() * shown.size();
        double y = (height() - total) / 2;
        for (const QString& line : shown) {
            painter.drawText(QRectF(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                             line);
            y += metrics.lineSpacing();
        }
    }

  private:
    QString text_;
    QColor colour_;
    int maxLines_;
};

// One navigation tab: the page's name on a meadow capsule while it is the
// current page, with a forest ring while keyboard navigation has focus on it.
class TabButton : public QAbstractButton {
  public:
    TabButton(Dashboard& dashboard, Page page, QWidget* parent = nullptr)
        : QAbstractButton(parent), dashboard_(dashboard), page_(page) {
        setFont(Styles::systemFont(12, QFont::DemiBold));
        // Keyboard navigation reaches the tabs; a click does not take focus.
        setFocusPolicy(Qt::TabFocus);
        setCheckable(true);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("tab-") + rawValue(page));
    }
    Page page() const { return page_; }
    bool ringShown() const { return dashboard_.showsKeyboardFocus() && dashboard_.focusedPage() == page_; }
    // The ring follows view state the button is not told about: repaint only
    // when that state has changed since the last refresh.
    void refreshRing() {
        const bool shown = ringShown();
        if (shown != ringRefreshed_) {
            ringRefreshed_ = shown;
            update();
        }
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 20,
                     int(std::ceil(metrics.height())) + 12);
    }

  protected:
    void nextCheckState() override {}
    void checkStateSet() override {}
    void focusInEvent(QFocusEvent* event) override {
        QAbstractButton::focusInEvent(event);
        dashboard_.setFocusedPage(page_);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractButton::focusOutEvent(event);
        if (dashboard_.focusedPage() == page_) {
            dashboard_.setFocusedPage(std::nullopt);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        const double radius = bounds.height() / 2;
        if (isChecked()) {
            QPainterPath capsule;
            capsule.addRoundedRect(bounds, radius, radius);
            painter.fillPath(capsule, Palette::meadow());
        }
        if (ringShown()) {
            const double inset = 0.75;
            painter.setPen(QPen(Palette::forest(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius - inset,
                                    radius - inset);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(bounds, Qt::AlignCenter, text());
    }

  private:
    Dashboard& dashboard_;
    Page page_;
    bool ringRefreshed_ = false;
};

}  // namespace

// Sees every key press and mouse press of the application, sets one flag and
// passes the event on untouched.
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

class Dashboard::NavigationEventMonitor : public QObject {
  public:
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

Dashboard::Dashboard(PimModel& model, PimController& controller, QWidget* parent, Instant created)
    : QWidget(parent),
      model_(model),
      controller_(controller),
      previewAnimationStart_(created),
      seenTaskFocusRequest_(controller.taskFocusRequest()) {
    setObjectName(QStringLiteral("Dashboard"));
    setAutoFillBackground(true);
    applyRootLook();

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(0);
    connect(refreshTimer_, &QTimer::timeout, this, &Dashboard::refreshNow);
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
    pageColumn_->addStretch(1);
    scroll_->setWidget(column);
    scroll_->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    root->addWidget(scroll_, 1);
    root->addWidget(footer());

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
    update();
    bindings_.push_back(Binding{owner, std::move(update)});
}

void Dashboard::scheduleRefresh() {
    if (!destroying_ && !refreshTimer_->isActive()) {
        refreshTimer_->start();
    }
}

void Dashboard::refreshNow() {
    refreshTimer_->stop();
    applyRootLook();
    const int request = controller_.taskFocusRequest();
    if (request != seenTaskFocusRequest_) {
        seenTaskFocusRequest_ = request;
        taskFieldFocused_ = model_.preferences().welcomed && model_.needsTaskDescription();
    }
    route();
    // Bindings added while running were run when they were made.
    const std::size_t count = bindings_.size();
    for (std::size_t i = 0; i < count && i < bindings_.size(); ++i) {
        if (bindings_[i].owner) {
            // A copy: the update may add bindings and so move the vector.
            const std::function<void()> update = bindings_[i].update;
            update();
        }
    }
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
    rootLook_ = palette();
}

void Dashboard::route() {
    const bool welcomed = model_.preferences().welcomed;
    const std::optional<Page> wanted = welcomed ? std::optional<Page>(controller_.page()) : std::nullopt;
    if (currentPage_ && routedWelcome_ == !welcomed && routedPage_ == wanted) {
        return;
    }
    if (currentPage_) {
        QWidget* old = currentPage_;
        std::erase_if(bindings_, [old](const Binding& binding) {
            return binding.owner && (binding.owner == old || old->isAncestorOf(binding.owner));
        });
        old->hide();
        pageColumn_->removeWidget(old);
        old->deleteLater();
        currentPage_ = nullptr;
    }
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
    scroll_->verticalScrollBar()->setValue(0);
}

// ---- lifecycle

void Dashboard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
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

// ---- shell

QWidget* Dashboard::navigation() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("navigation"));
    bar->setFixedHeight(53);
    auto* layout = new QHBoxLayout(bar);
    // The leading 82 points keep clear of the window's own buttons.
    layout->setContentsMargins(82, 0, 24, 0);
    layout->setSpacing(9);
    auto* mark = new ImageView([] { return Art::shared().frame(Pose::idle, Fur::lavender); }, 52);
    mark->setObjectName(QStringLiteral("brandMark"));
    layout->addWidget(mark, 0, Qt::AlignVCenter);
    QLabel* brand = Styles::label(QStringLiteral("Pim"), Styles::systemFont(24, QFont::DemiBold, true));
    brand->setObjectName(QStringLiteral("brandTitle"));
    layout->addWidget(brand, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    for (const Page page : allPages()) {
        auto* tab = new TabButton(*this, page);
        connect(tab, &QAbstractButton::clicked, this, [this, page] {
            controller_.setPage(page);
            // Browsers and permissions are read again on every choice of this tab.
            if (page == Page::settings) {
                controller_.updateBrowserPermissions();
            }
        });
        layout->addWidget(tab, 0, Qt::AlignVCenter);
        bind(tab, [this, tab] {
            tab->setVisible(model_.preferences().welcomed);
            const QString title = text(rawValue(tab->page()));
            if (tab->text() != title) {
                tab->setText(title);
                tab->updateGeometry();
            }
            // A change of the check repaints by itself.
            tab->setChecked(controller_.page() == tab->page());
            tab->refreshRing();
        });
    }
    return bar;
}

QWidget* Dashboard::footer() {
    // Parented at once: the binding below shows it, and a parentless widget
    // would appear as a window of its own before the dashboard.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("footer"));
    bar->setAutoFillBackground(true);
    QPalette fill = bar->palette();
    fill.setColor(QPalette::Window, Palette::meadow());
    bar->setPalette(fill);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(27, 11, 27, 11);
    layout->setSpacing(10);
    auto* symbol = new SymbolView(QStringLiteral("leaf"), Palette::forest(), 14);
    symbol->setObjectName(QStringLiteral("footerSymbol"));
    auto* banner = new ClampedLabel(Styles::font(TextStyle::caption), Palette::muted(), 2);
    banner->setObjectName(QStringLiteral("bannerText"));
    auto* link = new LinkButton(QString());
    link->setObjectName(QStringLiteral("footerLink"));
    layout->addWidget(symbol, 0, Qt::AlignVCenter);
    layout->addWidget(banner, 1);
    layout->addWidget(link, 0, Qt::AlignVCenter);
    connect(link, &QAbstractButton::clicked, this, [this] {
        // A pending tab wins over a reopen offer, as the link shows.
        if (model_.pendingDomain()) {
            controller_.skipPending();
        } else if (model_.canReopen()) {
            controller_.reopen();
        }
    });
    bind(bar, [this, bar, symbol, banner, link] {
        bar->setVisible(model_.preferences().welcomed);
        const bool pending = model_.pendingDomain().has_value();
        symbol->setName(pending ? QStringLiteral("eye") : QStringLiteral("leaf"));
        banner->setText(model_.bannerText());
        if (pending || model_.canReopen()) {
            const QString title = text(pending ? QStringLiteral("leave-open") : QStringLiteral("reopen"));
            if (link->text() != title) {
                link->setText(title);
                link->updateGeometry();
            }
            link->show();
        } else {
            link->hide();
        }
    });
    return bar;
}

}  // namespace pim
