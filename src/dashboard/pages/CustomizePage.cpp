// The customise page: a live preview of the companion beside the cards that
// change its look (coat, accessory, size) and its behaviour.
#include "dashboard/pages/CustomizePage.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/PimController.h"
#include "dashboard/pages/PageParts.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/Divider.h"
#include "dashboard/widgets/LabelText.h"
#include "dashboard/widgets/SceneCard.h"
#include "dashboard/widgets/SegmentedPicker.h"
#include "dashboard/widgets/Toggle.h"
#include "model/PimModel.h"

namespace pim {

// Builds the customise page's widgets and keeps them matched to the model and the page context.
// Each control sends the user's choice to the model, the controller or the context; the functions
// given to `bind` read the values back and set texts, selections and visibility. The static rules
// at the top turn the preview mode, the motion setting and the time into a scale, a pose and a
// wait, and the preview's timers run by them. Handlers and refreshes capture the page object
// itself, so it must outlive the widgets it builds.
double CustomizePage::previewScale(CompanionSize size) {
    return size.width() / CompanionSize(CompanionSize::large).width();
}

bool CustomizePage::previewAnimates(CompanionPreview preview, bool reduceMotion) {
    return preview == CompanionPreview::walking && !reduceMotion;
}

Pose CustomizePage::previewPose(CompanionPreview preview, bool reduceMotion, Instant start, Instant now) {
    if (previewAnimates(preview, reduceMotion)) {
        // The frame follows from elapsed time alone, with no frame counter, so a late or missed
        // timer shot skips frames but never makes the walk drift.
        return Pose::walking(now.since(start));
    }
    return preview.stillPose();
}

double CustomizePage::untilNextStep(Instant start, Instant now) {
    // If `now` lies before `start`, time counts as not yet begun and the wait comes out as one
    // whole step.
    const double elapsed = std::max(0.0, now.since(start));
    // Counts the steps already finished; the wait runs to the boundary after them. Were a step
    // 0.25 s long, 0.625 s elapsed would give floor(2.5) = 2 steps and a wait of 3 * 0.25 - 0.625
    // = 0.125 s. Exactly on a boundary, at 0.5 s, the wait is a full 0.25 s, not 0.
    const double steps = std::floor(elapsed / Pose::stepDuration);
    // Rounding could leave a tiny negative difference, and the wait goes to a timer, which needs 0
    // or more.
    return std::max(0.0, (steps + 1) * Pose::stepDuration - elapsed);
}

// ---- FurSwatch

FurSwatch::FurSwatch(Fur fur, QWidget* parent) : QAbstractButton(parent), fur_(fur) {
    // Checkable so that accessibility tools find a checked state. A click does not change that
    // state, because nextCheckState is overridden to do nothing; setChosen sets it from the stored
    // coat.
    setCheckable(true);
    // Reached with the Tab key but not by a mouse click, so the focus outline in paintEvent
    // appears for keyboard use and not after each click.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(30, 30);
    setObjectName(QStringLiteral("swatch-") + fur.rawValue());
}

// The refresh calls this for each swatch on every pass; comparing first means an unchanged swatch
// emits no signal and is not repainted.
void FurSwatch::setChosen(bool chosen) {
    if (chosen_ != chosen) {
        // Set before the checked state: setChecked emits `toggled` at once, and a slot that asks
        // chosen() must get the new value.
        chosen_ = chosen;
        // The checked state stands for the selected trait.
        QAbstractButton::setChecked(chosen);
        update();
    }
}

void FurSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (chosen_) {
        // The ring is a full disc 30 across, painted first. The coat, 24 across and 3 in from each
        // side, then covers its middle and leaves a band of 3 showing.
        painter.setBrush(Palette::forest());
        painter.drawEllipse(QRectF(0, 0, 30, 30));
    }
    const QRectF coat(3, 3, 24, 24);
    painter.setBrush(fur_.color());
    painter.drawEllipse(coat);
    QColor rim(Qt::white);
    rim.setAlphaF(0.6f);
    painter.setPen(QPen(rim, 1));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width of 1, so the rim lies wholly on the coat and does not spill
    // onto the ring.
    painter.drawEllipse(coat.adjusted(0.5, 0.5, -0.5, -0.5));
    if (hasFocus()) {
        // The brush is still empty here, so the outline does not cover the coat. The inset of 0.75
        // is half the pen's 1.5: the stroke reaches from 0 to 1.5 and is not clipped at the
        // widget's edge.
        painter.setPen(QPen(Palette::forest(), 1.5));
        painter.drawEllipse(QRectF(0.75, 0.75, 28.5, 28.5));
    }
}

// ---- the page

namespace {

// Runs `changed` when the watched widget is shown or hidden.
class VisibilityWatcher : public QObject {
  public:
    // The watcher is a child of the widget it watches, so it is deleted with it and nobody need
    // keep a pointer.
    VisibilityWatcher(QWidget* watched, std::function<void()> changed)
        : QObject(watched), changed_(std::move(changed)) {
        watched->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt sends these events to a child also when an ancestor is shown or hidden, so changing
        // to another page counts as well.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            changed_();
        }
        // The event is only observed; returning true would keep it from the widget itself.
        return false;
    }

  private:
    std::function<void()> changed_;
};

}  // namespace

// The page is made without a parent, so the caller takes ownership; the layouts make every other
// widget its descendant. The preview column takes the spare width, while the controls keep theirs.
QWidget* CustomizePage::build() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("customizePage"));
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(15);

    QWidget* title = Styles::heading(text(QStringLiteral("customize-heading")),
                                     text(QStringLiteral("customize-subtitle")));
    stack->addWidget(title);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(14);
    stack->addLayout(columns);

    auto* previewColumn = new QWidget;
    previewColumn->setObjectName(QStringLiteral("previewColumn"));
    previewColumn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* previewStack = new QVBoxLayout(previewColumn);
    previewStack->setContentsMargins(0, 0, 0, 0);
    previewStack->setSpacing(10);
    QWidget* scene = companionPreview();
    // A fixed height keeps the mode picker beneath in place whatever pose or companion size the
    // scene shows.
    scene->setFixedHeight(266);
    previewStack->addWidget(scene);
    auto* modes = new SegmentedPicker(text(QStringLiteral("preview")), false);
    modes->setObjectName(QStringLiteral("previewPicker"));
    previewStack->addWidget(modes, 0, Qt::AlignHCenter);
    previewStack->addStretch(1);
    columns->addWidget(previewColumn, 1, Qt::AlignTop);

    auto* controlsColumn = new QWidget;
    controlsColumn->setObjectName(QStringLiteral("controlsColumn"));
    controlsColumn->setFixedWidth(280);
    auto* controlsStack = new QVBoxLayout(controlsColumn);
    controlsStack->setContentsMargins(0, 0, 0, 0);
    controlsStack->setSpacing(13);
    controlsStack->addWidget(Styles::card(appearanceControls(), Palette::surface()));
    controlsStack->addWidget(Styles::card(companionControls(), Palette::surface()));
    controlsStack->addStretch(1);
    columns->addWidget(controlsColumn, 0, Qt::AlignTop);

    // A tag is a mode's raw value, as given to the options in the refresh below. Searching the
    // cases instead of casting means that a tag matching no mode changes nothing.
    QObject::connect(modes, &SegmentedPicker::chosen, modes, [this](int tag) {
        for (const CompanionPreview mode : CompanionPreview::allCases()) {
            if (int(mode.value()) == tag) {
                context_.setPreview(mode);
            }
        }
    });
    // findChild gives null if no label has the name, and a QPointer turns null when its label is
    // deleted; the refresh skips the label in both cases.
    QPointer<QLabel> titleLabel = title->findChild<QLabel*>(QStringLiteral("headingTitle"));
    QPointer<QLabel> subtitleLabel = title->findChild<QLabel*>(QStringLiteral("headingSubtitle"));
    bind(page, [this, titleLabel, subtitleLabel, modes] {
        if (titleLabel) {
            LabelText::set(titleLabel, text(QStringLiteral("customize-heading")));
        }
        if (subtitleLabel) {
            LabelText::set(subtitleLabel, text(QStringLiteral("customize-subtitle")));
        }
        modes->setTitle(text(QStringLiteral("preview")));
        std::vector<SegmentedPicker::Option> options;
        for (const CompanionPreview mode : CompanionPreview::allCases()) {
            options.push_back({text(mode.noteKey()), int(mode.value())});
        }
        // The options go in before the selection, because the selected tag refers to one of them.
        modes->setOptions(options);
        modes->setSelected(int(context_.preview().value()));
    });
    return page;
}

// The first picture is worked out here; afterwards `show` alone redraws the card. It runs for four
// causes: a step falling due, a motion check, the card being shown or hidden, and a refresh. It
// reads mode, motion setting, visibility and time anew on each run, so the causes may come in any
// order.
QWidget* CustomizePage::companionPreview() {
    const CompanionPreview mode = context_.preview();
    const double scale = CustomizePage::previewScale(model().companionSize());
    SceneCard* card =
        PageParts::grove(context_, text(QStringLiteral("preview")), text(mode.noteKey()),
                         CustomizePage::previewPose(mode, context_.reduceMotion(),
                                                    context_.previewAnimationStart(), Instant::now()),
                         scale);
    card->setObjectName(QStringLiteral("companionPreview"));
    // Steps of the walk: each fires just after the next step boundary since
    // the view's origin, so the cycle stays in step with the clock.
    auto* steps = new QTimer(card);
    steps->setObjectName(QStringLiteral("previewSteps"));
    // Single shot, because each wait is computed afresh from the clock, where a repeating interval
    // would add up its delays. Such a timer is already inactive when its slot runs, and that is
    // what lets `show` start it again.
    steps->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent of its interval, enough to fire before the
    // step boundary.
    steps->setTimerType(Qt::PreciseTimer);

    // The desktop announces no change of reduce motion: while it holds the
    // walk still on screen, look at it again now and then.
    auto* motionCheck = new QTimer(card);
    motionCheck->setObjectName(QStringLiteral("previewMotionCheck"));
    motionCheck->setSingleShot(true);
    // With one look a second, the walk resumes about a second at most after reduce motion is
    // turned off.
    motionCheck->setInterval(1000);

    auto show = [this, card, steps, motionCheck] {
        // Asked once per run, so the pose and both timers follow the same answer. As each step
        // comes through here, turning reduce motion on halts a running walk at its next step.
        const bool reduced = context_.reduceMotion();
        // Only while the picture is on screen.
        const bool onScreen = card->isVisible();
        // isVisible is false while any ancestor is hidden, so neither timer runs for a page that
        // is not shown; the watcher's Show event sets them going again.
        const bool animates = CustomizePage::previewAnimates(context_.preview(), reduced) && onScreen;
        const Instant now = Instant::now();
        card->setContent(
            text(QStringLiteral("preview")), text(context_.preview().noteKey()),
            CustomizePage::previewPose(context_.preview(), reduced, context_.previewAnimationStart(), now),
            CustomizePage::previewScale(model().companionSize()));
        if (!animates) {
            steps->stop();
        } else if (!steps->isActive()) {
            // Reached only when no step is pending. A refresh between two steps leaves the running
            // timer alone, so it cannot put off the step that is due.
            const double wait = CustomizePage::untilNextStep(context_.previewAnimationStart(), now);
            // Rounds up to whole milliseconds and adds one, so that the timer fires past the
            // boundary; any earlier and the same frame would be drawn again. A wait of 0.125 s
            // becomes 125 + 1 = 126 ms.
            steps->start(int(std::ceil(wait * 1000)) + 1);
        }
        // True when reduce motion is the one thing holding the walk still. `steps` has been
        // stopped in that case, so the two timers never run together.
        if (context_.preview() == CompanionPreview::walking && onScreen && reduced) {
            if (!motionCheck->isActive()) {
                motionCheck->start();
            }
        } else {
            motionCheck->stop();
        }
    };
    // The card is the context object of both connections, which therefore end when it is deleted;
    // the timers, its children, go with it.
    QObject::connect(steps, &QTimer::timeout, card, show);
    QObject::connect(motionCheck, &QTimer::timeout, card, show);
    new VisibilityWatcher(card, show);
    bind(card, show);
    return card;
}

// The coat: its title, the swatches and the chosen coat's name.
void CustomizePage::addCoatControls(QWidget* box, QVBoxLayout* stack) {
    QLabel* coat = Styles::label({}, Styles::font(TextStyle::headline));
    coat->setObjectName(QStringLiteral("coat"));
    stack->addWidget(coat);

    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(11);
    std::vector<FurSwatch*> buttons;
    for (const Fur fur : Fur::allCases()) {
        auto* swatch = new FurSwatch(fur);
        // `clicked` is not emitted by setChecked, so when the refresh marks a swatch as chosen,
        // the preference is not written back.
        QObject::connect(swatch, &QAbstractButton::clicked, swatch, [this, fur] {
            model().updatePreferences([fur](Preferences& preferences) { preferences.fur = fur; });
        });
        swatches->addWidget(swatch, 0, Qt::AlignVCenter);
        buttons.push_back(swatch);
    }
    swatches->addStretch(1);
    stack->addLayout(swatches);

    QLabel* chosenCoat = Styles::label({}, Styles::font(TextStyle::caption), Palette::muted());
    chosenCoat->setObjectName(QStringLiteral("coatName"));
    stack->addWidget(chosenCoat);

    bind(box, [this, coat, buttons, chosenCoat] {
        const Preferences& preferences = model().preferences();
        LabelText::set(coat, text(QStringLiteral("coat")));
        // Comparing every swatch with the stored coat clears the former choice as it marks the new
        // one, so no button group is needed.
        for (FurSwatch* swatch : buttons) {
            const QString name = text(swatch->fur().titleKey());
            swatch->setToolTip(name);
            swatch->setAccessibleName(name);
            swatch->setChosen(swatch->fur() == preferences.fur);
        }
        LabelText::set(chosenCoat, text(preferences.fur.titleKey()));
    });
}

// The accessory: a title and its pop-up list.
void CustomizePage::addAccessoryControls(QWidget* box, QVBoxLayout* stack) {
    auto* accessoryRow = new QHBoxLayout;
    accessoryRow->setSpacing(8);
    QLabel* accessoryTitle = Styles::label({}, Styles::font(TextStyle::body));
    accessoryTitle->setObjectName(QStringLiteral("accessoryTitle"));
    auto* accessories = new QComboBox;
    accessories->setObjectName(QStringLiteral("accessoryPicker"));
    accessories->setFont(Styles::font(TextStyle::body));
    // The pop-up list marks the chosen row in the palette's colours, not the desktop's.
    QPalette listColours = accessories->view()->palette();
    // The list may be drawn with the inactive colours when its window is not the active one, so
    // both groups are set.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        listColours.setColor(group, QPalette::Highlight, Palette::forest());
        listColours.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    accessories->view()->setPalette(listColours);
    for (const Accessory accessory : Accessory::allCases()) {
        // Rows go in untitled, in the order of allCases, and the refresh names them. A row's
        // number is thus its index into allCases, which the handler and the refresh both rely on;
        // sorting the list or adding a row would break that.
        accessories->addItem(QString(), int(accessory.value()));
    }
    accessoryTitle->setBuddy(accessories);
    accessoryRow->addWidget(accessoryTitle);
    accessoryRow->addWidget(accessories, 1);
    stack->addLayout(accessoryRow);
    // `activated` comes from the user only, never from the refresh below.
    QObject::connect(accessories, &QComboBox::activated, accessories, [this](int index) {
        const auto cases = Accessory::allCases();
        // A combo box uses -1 for no row, so the index is checked before it reaches the array.
        if (index >= 0 && index < int(cases.size())) {
            // The accessory goes through the controller, unlike the coat and the size, which are
            // written straight into the preferences.
            controller().setCompanionAccessory(cases[std::size_t(index)]);
        }
    });

    bind(box, [this, accessoryTitle, accessories] {
        const Preferences& preferences = model().preferences();
        LabelText::set(accessoryTitle, text(QStringLiteral("accessory")));
        accessories->setAccessibleName(text(QStringLiteral("accessory")));
        const auto cases = Accessory::allCases();
        for (int index = 0; index < int(cases.size()); ++index) {
            const QString title = text(cases[std::size_t(index)].titleKey());
            // Titles differ on the first pass, when the rows are still empty, and after a change
            // of language; otherwise the list is left untouched.
            if (accessories->itemText(index) != title) {
                accessories->setItemText(index, title);
            }
            if (cases[std::size_t(index)] == preferences.accessory && accessories->currentIndex() != index) {
                accessories->setCurrentIndex(index);
            }
        }
    });
}

// The size: a title over its segmented picker.
void CustomizePage::addSizeControls(QWidget* box, QVBoxLayout* stack) {
    auto* sizeStack = new QVBoxLayout;
    sizeStack->setSpacing(5);
    QLabel* sizeTitle = Styles::label({}, Styles::font(TextStyle::subheadline, QFont::DemiBold));
    sizeTitle->setObjectName(QStringLiteral("sizeTitle"));
    auto* sizes = new SegmentedPicker(text(QStringLiteral("size")), false);
    sizes->setObjectName(QStringLiteral("sizePicker"));
    sizeStack->addWidget(sizeTitle);
    sizeStack->addWidget(sizes, 0, Qt::AlignLeft);
    stack->addLayout(sizeStack);
    // Tags are the sizes' raw values, set in the refresh below; as with the preview picker, an
    // unknown tag stores nothing.
    QObject::connect(sizes, &SegmentedPicker::chosen, sizes, [this](int tag) {
        for (const CompanionSize size : CompanionSize::allCases()) {
            if (int(size.value()) == tag) {
                // Always stored, medium included.
                model().updatePreferences(
                    [size](Preferences& preferences) { preferences.companionSize = size; });
            }
        }
    });

    bind(box, [this, sizeTitle, sizes] {
        LabelText::set(sizeTitle, text(QStringLiteral("size")));
        sizes->setTitle(text(QStringLiteral("size")));
        std::vector<SegmentedPicker::Option> options;
        for (const CompanionSize size : CompanionSize::allCases()) {
            options.push_back({text(size.titleKey()), int(size.value())});
        }
        sizes->setOptions(options);
        // Read through the model's companionSize(), just as the preview reads it for its scale, so
        // picker and picture agree on the size.
        sizes->setSelected(int(model().companionSize().value()));
    });
}

// Each helper appends its controls to the shared stack and binds a refresh of its own to the box.
// The order of the calls is therefore the order on screen, while the refreshes do not depend on
// one another.
QWidget* CustomizePage::appearanceControls() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("appearanceControls"));
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    addCoatControls(box, stack);
    stack->addWidget(divider());
    addAccessoryControls(box, stack);
    addSizeControls(box, stack);
    return box;
}

QWidget* CustomizePage::companionControls() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("companionControls"));
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    // The title, the toggles and the link are created without text; the refresh at the end
    // supplies it in the current language.
    auto* title = new SymbolLabel({}, QStringLiteral("leaf"), Styles::font(TextStyle::headline));
    title->setObjectName(QStringLiteral("companionTitle"));
    stack->addWidget(title, 0, Qt::AlignLeft);

    QWidget* sleep = PageParts::sleepButton(context_);
    stack->addWidget(sleep, 0, Qt::AlignLeft);

    auto* visible = new Toggle({});
    visible->setObjectName(QStringLiteral("show-companion"));
    auto* patrol = new Toggle({});
    patrol->setObjectName(QStringLiteral("walk-idle"));
    stack->addWidget(visible);
    stack->addWidget(patrol);
    QObject::connect(visible, &Toggle::switched, visible, [this](bool on) {
        // Stores the state the toggle reports rather than flipping the stored one, so a repeated
        // signal does no harm.
        model().updatePreferences([on](Preferences& preferences) { preferences.visible = on; });
    });
    QObject::connect(patrol, &Toggle::switched, patrol, [this](bool on) {
        model().updatePreferences([on](Preferences& preferences) { preferences.patrol = on; });
    });

    auto* bring = new LinkButton({});
    bring->setObjectName(QStringLiteral("bring-pim"));
    stack->addWidget(bring, 0, Qt::AlignLeft);
    QObject::connect(bring, &QPushButton::clicked, bring, [this] { controller().rescue(); });

    bind(box, [this, title, sleep, visible, patrol, bring] {
        const Preferences& preferences = model().preferences();
        title->setTitle(text(QStringLiteral("companion")));
        // The companion can be put to bed by hand only during a focus block.
        sleep->setVisible(model().clock().phase == FocusPhase::focus);
        const QString shown = text(QStringLiteral("show-companion"));
        // The text changes with the language only, so on most passes the accessible name is not
        // set again either.
        if (visible->text() != shown) {
            visible->setText(shown);
            visible->setAccessibleName(shown);
        }
        // Set from the stored preference on each pass, so a change made elsewhere shows here too.
        visible->setOn(preferences.visible);
        const QString walks = text(QStringLiteral("walk-idle"));
        if (patrol->text() != walks) {
            patrol->setText(walks);
            patrol->setAccessibleName(walks);
        }
        patrol->setOn(preferences.patrol);
        const QString back = text(QStringLiteral("bring-pim"));
        if (bring->text() != back) {
            bring->setText(back);
            bring->updateGeometry();
        }
    });
    return box;
}

}  // namespace pim
