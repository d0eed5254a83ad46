/*
 * Builds a small pretend browser of fixed size and keeps it in step with the model. The
 * constructor makes all widgets once, with their changing texts empty, and refresh() fills them
 * and picks between the look before and after the sample tab is closed. A change of the model does
 * not call refresh() directly but starts a timer that does. The start button only calls the
 * function it was given; the resulting change comes back through the model.
 */
#include "dashboard/DemoWindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/LabelText.h"
#include "model/PimModel.h"

namespace pim {

namespace {

// A tab of the strip: a rounded fill behind its content.
class TabShape : public QWidget {
  public:
    // The size is fixed, so the strip's layout can neither stretch nor squeeze a tab.
    TabShape(const QColor& fill, int width) : fill_(fill) { setFixedSize(width, DemoWindow::kTabHeight); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, fill_);
    }

  private:
    QColor fill_;
};

// The strip behind the tabs.
class TabStrip : public QWidget {
  public:
    TabStrip() { setFixedHeight(DemoWindow::kTabHeight); }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::outlineColor()); }
};

}  // namespace

DemoWindow::DemoWindow(PimModel& model, std::function<void()> run, QWidget* parent)
    : QWidget(parent), model_(model), run_(std::move(run)), refreshTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("demoWindow"));
    setFixedSize(kWidth, kHeight);
    Styles::setForeground(this, Palette::ink());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tab strip. Its widths, padding and spacing place the sample tab's
    // close mark where the demo walk aims, so they are fixed values.
    auto* strip = new TabStrip;
    strip->setObjectName(QStringLiteral("tabStrip"));
    auto* tabs = new QHBoxLayout(strip);
    tabs->setContentsMargins(kStripLeading, 0, 0, 0);
    tabs->setSpacing(kTabSpacing);
    const QFont tabFont = Styles::font(TextStyle::caption, QFont::DemiBold);

    auto* notes = new TabShape(Palette::surface(), kNotesTabWidth);
    notes->setObjectName(QStringLiteral("notesTab"));
    auto* notesLayout = new QHBoxLayout(notes);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    auto* notesLabel = new SymbolLabel(QString(), QStringLiteral("note.text"), tabFont);
    // Only the title part is kept, because refresh() sets its text in the current language.
    notesTitle_ = notesLabel->title();
    notesLayout->addWidget(notesLabel, 0, Qt::AlignCenter);
    tabs->addWidget(notes, 0, Qt::AlignVCenter);

    auto* sample = new TabShape(Palette::meadow(), kSampleTabWidth);
    sample->setObjectName(QStringLiteral("sampleTab"));
    auto* sampleLayout = new QHBoxLayout(sample);
    // The sample tab starts at 8 + 128 + 6 = 142 and ends at 292. With the padding of 13, the
    // close mark's right edge is at 279 when the layout runs left to right. A change to any of
    // these numbers moves the mark.
    sampleLayout->setContentsMargins(kSampleTabPadding, 0, kSampleTabPadding, 0);
    // The sample service's name goes through the toolkit's own translation
    // lookup, not the string tables.
    QLabel* sampleTitle = Styles::label(QCoreApplication::translate("DemoWindow", "Instagram"), tabFont);
    sampleLayout->addWidget(sampleTitle, 0, Qt::AlignVCenter);
    // Pushes the close mark to the tab's trailing edge, whatever the title's width.
    sampleLayout->addStretch(1);
    auto* closeMark = new SymbolView(QStringLiteral("xmark"), QColor(), 9);
    closeMark->setObjectName(QStringLiteral("closeMark"));
    sampleLayout->addWidget(closeMark, 0, Qt::AlignVCenter);
    tabs->addWidget(sample, 0, Qt::AlignVCenter);
    sampleTab_ = sample;
    // Takes the spare width, so the tabs keep their places at the leading edge and the gap between
    // them stays as set.
    tabs->addStretch(1);
    layout->addWidget(strip);

    // The content.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(23, 23, 23, 23);
    column->setSpacing(11);
    heading_ = Styles::label(QString(), Styles::font(TextStyle::title, std::nullopt, true));
    heading_->setObjectName(QStringLiteral("demoHeading"));
    Styles::markAsHeader(heading_);
    column->addWidget(heading_);
    instruction_ = Styles::label(QString(), Styles::font(TextStyle::body), Palette::muted(), true);
    instruction_->setObjectName(QStringLiteral("demoInstruction"));
    column->addWidget(instruction_);
    start_ = new PimButton(QString(), true);
    start_->setObjectName(QStringLiteral("demoStart"));
    connect(start_, &QPushButton::clicked, this, [this] {
        // An empty function is allowed; the button then does nothing.
        if (run_) {
            run_();
        }
    });
    column->addWidget(start_, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The content gets all the height below the strip: 320 - 33 = 287.
    layout->addWidget(content, 1);

    // Every change of the model redraws once, on the next turn of the event loop.
    refreshTimer_->setSingleShot(true);
    // Starting a timer that is already running only restarts it, so a burst of changes ends in a
    // single timeout.
    refreshTimer_->setInterval(0);
    connect(refreshTimer_, &QTimer::timeout, this, &DemoWindow::refresh);
    // The empty qOverload picks the start() without arguments, which uses the interval set above.
    connect(&model_, &PimModel::changed, refreshTimer_, qOverload<>(&QTimer::start));
    // The first look is set directly, since the timer starts only on a change. It must come last,
    // because refresh() uses all the widgets made above.
    refresh();
}

void DemoWindow::refresh() {
    // This one flag decides whether the sample tab and the button show, and which heading and
    // instruction are used.
    const bool closed = model_.demoClosed();
    const Language language = model_.language();
    // Child widgets without a locale of their own take this one over.
    setLocale(language.locale());
    LabelText::set(notesTitle_, model_.text("notebook"));
    // Hiding the sample tab does not move the notes tab, which stands before it in the strip.
    sampleTab_->setVisible(!closed);
    LabelText::set(heading_, model_.text(closed ? "demo-success" : "demo-heading"));
    LabelText::set(instruction_, model_.text(closed ? "demo-end" : "demo-instructions"));
    start_->setVisible(!closed);
    start_->setText(model_.text("demo-start"));
    // While the companion sleeps, the button stays in view but cannot be pressed.
    start_->setEnabled(!model_.companionAsleep());
}

void DemoWindow::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Palette::surface());
}

}  // namespace pim
