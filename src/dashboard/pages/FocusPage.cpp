// The focus page: the timer card, the protection card and the companion's
// scene. It holds nothing: every refresh reads the model and the controller.
#include "dashboard/pages/FocusPage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "app/PimController.h"
#include "dashboard/pages/PageParts.h"
#include "dashboard/pages/PageText.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/FittingLabel.h"
#include "dashboard/widgets/LabelText.h"
#include "dashboard/widgets/RoundedField.h"
#include "dashboard/widgets/SceneCard.h"
#include "model/PimModel.h"

namespace pim {

// Builds the focus page and keeps it in step with the model: the timer card over the protection
// card on the left, the companion's scene on the right. The static functions at the top turn a
// status key, or whether the companion sleeps, into what to show, and the refreshes given to
// `bind` call them. User input goes the other way, to the controller, or for the typed task
// straight to the model. The task field reports its keyboard focus to the page context, and its
// refresh consults that record. Handlers capture the page object, so it must outlive its widgets.
FocusPage::SecondLine FocusPage::secondLine(const QString& statusKey) {
    if (statusKey == QLatin1String("connection-needed")) {
        return SecondLine::connectLink;
    }
    // Both states show the mode's name; every key not named in this function leaves the second
    // line out.
    if (statusKey == QLatin1String("protection-active") || statusKey == QLatin1String("protection-ready")) {
        return SecondLine::guardMode;
    }
    return SecondLine::nothing;
}

QString FocusPage::sceneHeadingKey(const QString& statusKey, bool companionAsleep) {
    // Sleep is tested first and wins over the protection state: with "protection-active" and a
    // sleeping companion the heading is "pim-napping", not "pim-on-patrol".
    if (companionAsleep) {
        return QStringLiteral("pim-napping");
    }
    return statusKey == QLatin1String("protection-active") ? QStringLiteral("pim-on-patrol")
                                                           : QStringLiteral("pim-awake");
}

QString FocusPage::sceneNoteKey(bool companionAsleep) {
    return companionAsleep ? QStringLiteral("pim-tucked-in") : QStringLiteral("pim-wanders");
}

// Takes the same flag as the heading and the note, so a caller that passes one value to all three
// gets a picture that matches its words.
Pose FocusPage::scenePose(bool companionAsleep) {
    return companionAsleep ? Pose::nap : Pose::idle;
}

QString FocusPage::phaseTitle(const PimModel& model) {
    // Upper case depends on the language: in Turkish, for one, a small i becomes a dotted capital.
    // QLocale::toUpper can follow such rules, while QString::toUpper takes no account of the
    // language.
    return model.language().locale().toUpper(model.text(model.clock().phase.titleKey()));
}

namespace {

using SecondLine = FocusPage::SecondLine;

// Tells the context whether the task field holds keyboard focus. The
// window's own teardown moves focus too, after the context part of the
// object is gone: the cast then fails and nothing is told.
class FocusReporter : public QObject {
  public:
    // The context is kept as a QObject pointer so that the cast back is made at each event,
    // against what the object still is at that moment. A stored PageContext pointer could not show
    // that this part had been destroyed. If the context is no QObject at all, the pointer is null
    // and nothing is reported.
    FocusReporter(PageContext& context, QWidget* field)
        : QObject(field), context_(dynamic_cast<QObject*>(&context)) {
        field->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const bool in = event->type() == QEvent::FocusIn;
        // All other events pass through untouched, so the context hears of focus changes alone.
        if (!in && event->type() != QEvent::FocusOut) {
            return false;
        }
        if (auto* context = dynamic_cast<PageContext*>(context_)) {
            context->setTaskFieldFocused(in);
        }
        // The field must still handle the event itself, to show its cursor and accept typing.
        return false;
    }

  private:
    QObject* context_;
};

// A link that gives way when the row is short of room: its title wraps onto
// further lines rather than being cut short, so it stays readable at the
// window's smallest size in every language.
class WrappingLink : public LinkButton {
  public:
    WrappingLink() : LinkButton(QString()) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Marks the height as depending on the width, so that a layout asks heightForWidth when it
        // narrows the link.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // As narrow as its longest word.
    QSize minimumSizeHint() const override {
        const QFontMetrics metrics(font());
        int widest = 0;
        for (const QString& word : text().split(u' ', Qt::SkipEmptyParts)) {
            // Two pixels of slack per word keep the longest one from being broken by rounding.
            // With words 30, 8 and 40 wide, the widest comes to 42.
            widest = std::max(widest, metrics.horizontalAdvance(word) + 2);
        }
        // Never asks for more than the preferred width: if the size hint were 38 wide, the 42
        // would be cut to 38. The height returned is the one needed at that same width.
        const int width = std::min(widest, sizeHint().width());
        return QSize(width, heightForWidth(width));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Measures the wrapped text in a rectangle tall enough, at 10000, not to limit the lines.
        // A width of 0 or less is raised to 1, so the rectangle is never empty.
        const QRect needed =
            QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(width, 1), 10000), textFlags(), text());
        return std::max(needed.height() + 4, sizeHint().height());
    }

  protected:
    // heightForWidth measures with these flags, so without the added wrapping it would give the
    // height of the unwrapped text however narrow the link became.
    int textFlags() const override { return LinkButton::textFlags() | Qt::TextWordWrap; }
};

// Holds the countdown outside the card's layout. Its text changes every
// second but its height does not, and a label in a layout would have the
// whole page laid out again for each new text. It fills itself with the
// card's own flat colour, so a new second repaints the slot alone rather
// than everything beneath it down to the window.
class ClockSlot : public QWidget {
  public:
    ClockSlot(QLabel* clock, const QColor& cardFill) : clock_(clock) {
        // The slot becomes the label's parent and so its owner; no layout manages the label, and
        // resizeEvent places it instead.
        clock->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QPalette fill = palette();
        fill.setColor(QPalette::Window, cardFill);
        setPalette(fill);
        // Qt fills the background with the Window colour set above; without this the slot would be
        // see-through and its ancestors would be repainted with every new second.
        setAutoFillBackground(true);
        // Gives the slot a height before the first text arrives; the timer card calls fit() again
        // after each change of text.
        fit();
    }
    // As high as the clock's text needs.
    void fit() {
        const int height = clock_->sizeHint().height();
        // Setting the height makes the parent's layout run again, so it is done only when the
        // height differs. A tick from one second to the next normally stops here.
        if (minimumHeight() != height || maximumHeight() != height) {
            setFixedHeight(height);
        }
    }

  protected:
    void resizeEvent(QResizeEvent*) override { clock_->setGeometry(rect()); }

  private:
    QLabel* clock_;
};
}  // namespace

QWidget* FocusPage::focusTask() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("focusTask"));
    QVBoxLayout* layout = Styles::column(box, 4);

    QLabel* caption = Styles::label(text("focus-task"), Styles::font(TextStyle::caption, QFont::DemiBold),
                                    Palette::muted());
    PageText::bindLabel(context_, caption, QStringLiteral("focus-task"));
    layout->addWidget(caption);

    auto* field = new RoundedField;
    field->setObjectName(QStringLiteral("taskField"));
    new FocusReporter(context_, field);
    // `textEdited` reports the user's typing and not text set by the program, so filling the field
    // from the draft in the refresh does not come back as an edit.
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [this](const QString& typed) { model().setTaskDraft(typed); });
    QObject::connect(field, &QLineEdit::returnPressed, field, [this] {
        // The same test enables the timer button, so the Return key cannot toggle the clock while
        // that button is disabled.
        if (model().canStartClock()) {
            controller().toggleClock();
        }
    });
    layout->addWidget(field);

    auto* task = new FittingLabel(Styles::font(TextStyle::subheadline, QFont::Medium));
    task->setObjectName(QStringLiteral("taskText"));
    layout->addWidget(task);

    bind(box, [this, field, task] {
        const bool needsTask = model().needsTaskDescription();
        // Field and label share one place in the card and exactly one of them is visible: the
        // field while a description is still needed, the label after that.
        field->setVisible(needsTask);
        task->setVisible(!needsTask);
        if (needsTask) {
            field->setPlaceholderText(text("task-placeholder"));
            field->setAccessibleName(text("focus-task"));
            field->showText(model().taskDraft());
            // Takes the focus when the context records it for the task field but this widget does
            // not have it. The second test keeps a refresh from setting it again while the user
            // types.
            if (context_.taskFieldFocused() && !field->hasFocus()) {
                field->setFocus(Qt::OtherFocusReason);
            }
        } else {
            const std::optional<QString>& description = model().clock().taskDescription;
            // Only an absent description falls back to the general text; one that is present is
            // shown as it is.
            LabelText::set(task, description ? *description : text("focus-block"));
        }
    });
    return box;
}

// The timer card: phase, countdown, task and the clock's buttons.
QWidget* FocusPage::timerCard() {
    auto* timer = new QWidget;
    QVBoxLayout* timerLayout = Styles::column(timer, 10);

    QLabel* phase =
        Styles::label(QString(), Styles::systemFont(10, QFont::Bold, false, 1.7), Palette::forest());
    phase->setObjectName(QStringLiteral("phaseTitle"));
    timerLayout->addWidget(phase);

    QLabel* countdown = Styles::label(QString(), Styles::systemFont(57, QFont::Medium, true, -2));
    countdown->setObjectName(QStringLiteral("countdown"));
    // This colour must be the one given to Styles::card at the end of this method, because the
    // slot paints its own background; another would show as a box behind the countdown.
    auto* clockSlot = new ClockSlot(countdown, Palette::surface());
    timerLayout->addWidget(clockSlot);

    QWidget* task = focusTask();
    timerLayout->addWidget(task);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    auto* primary = new PimButton(QString(), true);
    primary->setObjectName(QStringLiteral("timerButton"));
    QObject::connect(primary, &QPushButton::clicked, primary, [this] { controller().toggleClock(); });
    auto* reset = new PimButton(QString(), false);
    reset->setObjectName(QStringLiteral("resetButton"));
    reset->setSymbol(QStringLiteral("arrow.counterclockwise"));
    QObject::connect(reset, &QPushButton::clicked, reset, [this] { controller().resetClock(); });
    buttons->addWidget(primary, 0, Qt::AlignVCenter);
    buttons->addWidget(reset, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    timerLayout->addLayout(buttons);

    auto* breakLink = new LinkButton(QString());
    breakLink->setObjectName(QStringLiteral("breakLink"));
    QObject::connect(breakLink, &QPushButton::clicked, breakLink, [this] {
        // The phase is read at the moment of the click, by the same test that chooses the link's
        // text in the refresh, so text and action go together.
        if (model().clock().phase == FocusPhase::focus) {
            controller().startBreak();
        } else {
            controller().endBreak();
        }
    });
    timerLayout->addWidget(breakLink);

    // Upper-casing the phase's title takes a locale: done again only for
    // another phase or language, not on every tick.
    using PhaseTitle = std::pair<FocusPhase::Value, Language::Value>;
    // Remembers the phase and language last written, between refreshes. It is held by shared
    // pointer because the lambda may be copied, and all copies must see the same record.
    auto titled = std::make_shared<std::optional<PhaseTitle>>();
    bind(timer, [this, phase, countdown, clockSlot, task, primary, reset, breakLink, titled] {
        const FocusPhase current = model().clock().phase;
        const bool focusing = current == FocusPhase::focus;
        const PhaseTitle title{current, model().language()};
        // An empty optional differs from any value, so the first pass always writes the title;
        // later passes skip it until the phase or the language changes.
        if (*titled != title) {
            *titled = title;
            LabelText::set(phase, FocusPage::phaseTitle(model()));
        }
        const QString clock = model().clockText();
        if (countdown->text() != clock) {
            countdown->setText(clock);
            // Comes after setText, since the height is taken from the label's new text.
            clockSlot->fit();
        }
        // Screen readers get the phase's title as written, not the upper-cased form on the card,
        // followed by the clock's text.
        const QString spoken = text(current.titleKey()) + QStringLiteral(", ") + clock;
        if (countdown->accessibleName() != spoken) {
            countdown->setAccessibleName(spoken);
        }
        // Neither the task field nor the task's text is shown during a break.
        task->setVisible(focusing);
        primary->setText(text(model().timerActionKey()));
        primary->setEnabled(model().canStartClock());
        reset->setAccessibleName(text("reset-timer"));
        breakLink->setText(text(focusing ? "start-rest" : "finish-rest"));
    });
    return Styles::card(timer, Palette::surface());
}

// The protection card: the guard's status, its second line and its switch.
QWidget* FocusPage::protectionCard() {
    auto* protection = new QWidget;
    QVBoxLayout* protectionLayout = Styles::column(protection, 9);
    auto* status = new SymbolLabel(QString(), QStringLiteral("shield"), Styles::font(TextStyle::headline));
    status->setObjectName(QStringLiteral("protectionStatus"));
    // The column has a fixed width, so a long status breaks onto a second line instead of being
    // cut off.
    status->title()->setWordWrap(true);
    protectionLayout->addWidget(status);

    auto* connectLink = new LinkButton(QString());
    connectLink->setObjectName(QStringLiteral("connectBrowsers"));
    QObject::connect(connectLink, &QPushButton::clicked, connectLink,
                     [this] { controller().openSettings(); });
    protectionLayout->addWidget(connectLink);

    QLabel* mode = Styles::label(QString(), Styles::font(TextStyle::caption), Palette::muted());
    mode->setObjectName(QStringLiteral("guardModeCaption"));
    protectionLayout->addWidget(mode);

    auto* guard = new PimButton(QString(), false);
    guard->setObjectName(QStringLiteral("protectionButton"));
    QObject::connect(guard, &QPushButton::clicked, guard, [this] { controller().toggleGuard(); });
    protectionLayout->addWidget(guard, 0, Qt::AlignLeft);

    bind(protection, [this, status, connectLink, mode, guard] {
        // This one key decides the title, the symbol and the second line, so the three cannot
        // contradict each other within a pass.
        const QString key = model().protectionStatusKey();
        status->setTitle(text(key));
        status->symbol()->setName(key == QLatin1String("protection-active")
                                      ? QStringLiteral("shield.checkered")
                                      : QStringLiteral("shield"));
        const SecondLine line = FocusPage::secondLine(key);
        connectLink->setVisible(line == SecondLine::connectLink);
        mode->setVisible(line == SecondLine::guardMode);
        // Only the line being shown gets its text. The hidden one may keep an old text, but the
        // pass that shows it also sets it anew.
        if (line == SecondLine::connectLink) {
            connectLink->setText(text("connect-browsers"));
        } else if (line == SecondLine::guardMode) {
            LabelText::set(mode, text(model().preferences().mode.titleKey()));
        }
        // The button's wording follows the stored guard setting, not the status key: the key can
        // also be "connection-needed", which does not say whether the guard is switched on.
        guard->setText(text(model().preferences().guardEnabled ? "disable-protection" : "enable-protection"));
    });
    return Styles::card(protection, Palette::meadow());
}

// The right column: the scene and the companion row.
void FocusPage::addSceneColumn(QHBoxLayout* columns) {
    auto* right = new QWidget;
    QVBoxLayout* rightLayout = Styles::column(right, 10);
    // The stretch of 1 gives this column all the width that the fixed left column leaves over.
    columns->addWidget(right, 1, Qt::AlignTop);

    // Created with empty texts and the idle pose as placeholders; the refresh bound just below
    // sets the real ones.
    SceneCard* scene = PageParts::grove(context_, QString(), QString(), Pose::idle);
    scene->setObjectName(QStringLiteral("focusScene"));
    scene->setFixedHeight(266);
    scene->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bind(scene, [this, scene] {
        // Read once and passed on to heading, note and pose, so that all three describe the same
        // state.
        const bool asleep = model().companionAsleep();
        scene->setContent(text(FocusPage::sceneHeadingKey(model().protectionStatusKey(), asleep)),
                          text(FocusPage::sceneNoteKey(asleep)), FocusPage::scenePose(asleep));
    });
    rightLayout->addWidget(scene);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    QWidget* sleep = PageParts::sleepButton(context_);
    row->addWidget(sleep, 0, Qt::AlignVCenter);
    // This is the link that yields when the row gets narrow, which leaves the sleep button and the
    // customise link their room.
    auto* tryWalk = new WrappingLink;
    tryWalk->setObjectName(QStringLiteral("tryWalk"));
    QObject::connect(tryWalk, &QPushButton::clicked, tryWalk, [this] { controller().showDemo(); });
    row->addWidget(tryWalk, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* customizeLink = new LinkButton(QString());
    customizeLink->setObjectName(QStringLiteral("customizeLink"));
    QObject::connect(customizeLink, &QPushButton::clicked, customizeLink,
                     [this] { controller().setPage(Page::customize); });
    row->addWidget(customizeLink, 0, Qt::AlignVCenter);
    rightLayout->addLayout(row);
    bind(right, [this, sleep, tryWalk, customizeLink] {
        sleep->setVisible(model().clock().phase == FocusPhase::focus);
        // A sleeping companion is not offered a walk; the link returns once it is awake.
        tryWalk->setVisible(!model().companionAsleep());
        tryWalk->setText(text("try-walk"));
        customizeLink->setText(text("customize"));
    });
}

QWidget* FocusPage::build() {
    QVBoxLayout* layout =
        PageText::headedPage(context_, QStringLiteral("focusPage"), 16, QStringLiteral("focus-heading"),
                             QStringLiteral("focus-subtitle"));
    // headedPage hands back the layout to fill; the page to return is the widget that layout sits
    // on.
    QWidget* page = layout->parentWidget();

    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(14);
    layout->addLayout(columns);

    // Left column: timer card over protection card.
    auto* left = new QWidget;
    // A fixed width keeps the cards steady as their texts change, and leaves any change of the
    // window's width to the scene column.
    left->setFixedWidth(276);
    QVBoxLayout* leftLayout = Styles::column(left, 12);
    columns->addWidget(left, 0, Qt::AlignTop);

    leftLayout->addWidget(timerCard());
    leftLayout->addWidget(protectionCard());
    leftLayout->addStretch(1);

    addSceneColumn(columns);

    layout->addStretch(1);
    return page;
}

}  // namespace pim
