// The dashboard's navigation bar (the brand, the page tabs) and its footer.
#include "dashboard/Dashboard.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/PimController.h"
#include "companion/Art.h"
#include "dashboard/style/FocusRing.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "model/PimModel.h"

namespace pim {

namespace {

// The brand mark: an image scaled to fit its square. The image is fetched
// when first drawn, so that decoding it does not hold up the window's showing.
class ImageView : public QWidget {
  public:
    // Only stores `source`; the first paint calls it, so whatever the function uses must still be
    // valid then.
    ImageView(std::function<QImage()> source, int side, QWidget* parent = nullptr)
        : QWidget(parent), source_(std::move(source)) {
        setFixedSize(side, side);
        // Mouse events pass through to the bar beneath, as if the mark were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // A set `source_` doubles as the "not fetched yet" flag. Clearing it after the one call
        // keeps later paints on the stored image and releases whatever the function held.
        if (source_) {
            image_ = source_();
            source_ = nullptr;
        }
        // A null image leaves the square blank for good, since the source is gone by now and is
        // not asked again.
        if (image_.isNull()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits the longer side and centres the rest: a 100 x 50 image in a square of 52 becomes 52
        // x 26 and is drawn at (0, 13).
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
        // Makes layouts ask heightForWidth(), because the number of lines depends on the width
        // they grant.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setText(const QString& text) {
        // The footer's binding sets the text on each run, so an unchanged text must not cost a new
        // layout and repaint.
        if (text != text_) {
            text_ = text;
            // The widget paints its own text, so assistive tools get it from here, in full even
            // when the drawn text is elided.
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
            // Lines are taken one at a time until the text is used up or the line limit is
            // reached, so the wrapping follows the given width and font.
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(std::max(1, width));
            // This is the last line allowed. It takes all the text that is left, not just what
            // would wrap here, so that the elision mark stands for everything cut. With a limit of
            // 2, the first line is kept as wrapped and the second gets the rest. The limit must be
            // at least 1, or this test never holds.
            if (result.size() == maxLines_ - 1) {
                // The rest is drawn as a single line, so simplified() turns line breaks and runs
                // of spaces into single spaces first.
                const QString rest = text_.mid(line.textStart()).simplified();
                result << QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, std::max(1, width));
                break;
            }
            // Trimming drops the space at which the line was wrapped.
            result << text_.mid(line.textStart(), line.textLength()).trimmed();
            start = line.textStart() + line.textLength();
        }
        (void)start;
        layout.endLayout();
        return result;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Counts at least one line, so an empty text still keeps the height of a line. Two lines
        // with a spacing of 14.5 need 29 points; the rounding up comes after the multiplication,
        // so it adds less than a point in total.
        const int count = std::max<int>(1, int(lines(width).size()));
        return int(std::ceil(QFontMetricsF(font()).lineSpacing() * count));
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // The extra point makes up for the cut to a whole number: a text 200.6 wide asks for 201,
        // where 200 would wrap or elide it. Longer texts stop at 480 and wrap, and the height is
        // worked out for that width.
        return QSize(int(std::min(metrics.horizontalAdvance(text_), 480.0)) + 1, heightForWidth(480));
    }
    QSize minimumSizeHint() const override {
        // A layout may squeeze the label down to one line's height and 40 points, since lines()
        // elides whatever does not fit the width.
        return QSize(40, int(std::ceil(QFontMetricsF(font()).lineSpacing())));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(colour_);
        const QFontMetricsF metrics(font());
        // Uses the same lines() as heightForWidth(), so what is drawn agrees with the height that
        // was asked for.
        const QStringList shown = lines(width());
        const double total = metrics.lineSpacing() * shown.size();
        // Centres the block of lines: in a height of 40, two lines of 15 start at 5 and 20. If the
        // block is taller than the widget, y is negative and it overflows equally at both ends.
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
        // The check means "this is the current page"; the binding in navigation() sets it.
        setCheckable(true);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("tab-") + rawValue(page));
    }
    Page page() const { return page_; }
    // Both parts are needed: the dashboard must be showing keyboard focus at all, and the focused
    // page must be this tab's.
    bool ringShown() const { return dashboard_.showsKeyboardFocus() && dashboard_.focusedPage() == page_; }
    // The ring follows view state the button is not told about: repaint only
    // when that state has changed since the last refresh.
    void refreshRing() {
        const bool shown = ringShown();
        // `ringRefreshed_` only decides whether a repaint is due. paintEvent() asks ringShown()
        // itself, so a repaint for another reason also draws the right ring.
        if (shown != ringRefreshed_) {
            ringRefreshed_ = shown;
            update();
        }
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // Adds 10 points at each side of the text and 6 above and below it. A text 40.2 wide gives
        // 41 + 20 = 61.
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 20,
                     int(std::ceil(metrics.height())) + 12);
    }

  protected:
    // A click must not toggle the check by itself, or clicking the current tab would uncheck it.
    // The check changes only when the binding compares the controller's page with the tab's.
    void nextCheckState() override {}
    void checkStateSet() override {}
    void focusInEvent(QFocusEvent* event) override {
        QAbstractButton::focusInEvent(event);
        // Tells the dashboard which tab has focus; ringShown() reads it back from there.
        dashboard_.setFocusedPage(page_);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractButton::focusOutEvent(event);
        // Clears the focused page only while it is still this one, so that a page set by another
        // tab in the meantime is kept.
        if (dashboard_.focusedPage() == page_) {
            dashboard_.setFocusedPage(std::nullopt);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        // Half the height as radius makes the ends half circles.
        const double radius = bounds.height() / 2;
        if (isChecked()) {
            QPainterPath capsule;
            capsule.addRoundedRect(bounds, radius, radius);
            painter.fillPath(capsule, Palette::meadow());
        }
        if (ringShown()) {
            // Half the pen's width of 1.5, so that the whole stroke falls inside the widget and is
            // not clipped. The radius shrinks by the same amount to keep the ring parallel to the
            // capsule.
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

// The widgets are made once and their changing parts are set by one binding per tab. The bar is
// returned without a parent, so the caller must place it.
QWidget* Dashboard::navigation() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("navigation"));
    bar->setFixedHeight(53);
    auto* layout = new QHBoxLayout(bar);
    // The leading 82 points keep clear of the window's own buttons.
    layout->setContentsMargins(82, 0, 24, 0);
    layout->setSpacing(9);
    // The function runs at the mark's first paint, not here. The side of 52 just fits the bar's
    // height of 53.
    auto* mark = new ImageView([] { return Art::shared().frame(Pose::idle, Fur::lavender); }, 52);
    mark->setObjectName(QStringLiteral("brandMark"));
    layout->addWidget(mark, 0, Qt::AlignVCenter);
    QLabel* brand = Styles::label(QStringLiteral("Pim"), Styles::systemFont(24, QFont::DemiBold, true));
    brand->setObjectName(QStringLiteral("brandTitle"));
    layout->addWidget(brand, 0, Qt::AlignVCenter);
    // Takes the spare width, so the brand stays at the leading edge and the tabs at the trailing
    // one.
    layout->addStretch(1);
    for (const Page page : allPages()) {
        auto* tab = new TabButton(*this, page);
        // The click only changes the controller's page; the tab's look follows through the binding
        // below.
        connect(tab, &QAbstractButton::clicked, this, [this, page] {
            controller_.setPage(page);
            // Browsers and permissions are read again on every choice of this tab.
            if (page == Page::settings) {
                controller_.updateBrowserPermissions();
            }
        });
        // Must come before the binding: it makes the tab a child of the bar, and a parentless
        // widget made visible would open as its own window.
        layout->addWidget(tab, 0, Qt::AlignVCenter);
        bind(tab, [this, tab] {
            tab->setVisible(model_.preferences().welcomed);
            // The page's raw value is also the key of its title. Looking it up on each run lets
            // the title follow a change of language.
            const QString title = text(rawValue(tab->page()));
            // The title decides the tab's width, so the layout is asked to run again only when the
            // title differs.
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

// A symbol, the banner text and one link whose meaning follows the model: it leaves a pending tab
// open, reopens a closed one, or is hidden when neither applies.
QWidget* Dashboard::footer() {
    // Parented at once: the binding below shows it, and a parentless widget
    // would appear as a window of its own before the dashboard.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("footer"));
    // Without this, a child widget does not paint its own Window colour and the fill set below
    // would not show.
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
    // The stretch gives the banner all the spare width; the symbol and the link keep their own
    // sizes.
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
        // Must test in the same order as the click handler above, or the link's title would
        // promise one action and the click do another.
        if (pending || model_.canReopen()) {
            const QString title = text(pending ? QStringLiteral("leave-open") : QStringLiteral("reopen"));
            if (link->text() != title) {
                link->setText(title);
                link->updateGeometry();
            }
            link->show();
        } else {
            // A hidden link takes no room in the layout, so the banner widens into its place.
            link->hide();
        }
    });
    return bar;
}

}  // namespace pim
