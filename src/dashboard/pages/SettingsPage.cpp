// The settings page: protected browsers, guard mode, blocked domains,
// language, timer lengths and sounds. Every control writes the whole
// settings record at once; nothing here has a save step.
#include "dashboard/pages/SettingsPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/PimController.h"
#include "bridge/BridgeServer.h"
#include "bridge/BridgeSetup.h"
#include "dashboard/pages/PageParts.h"
#include "dashboard/pages/PageText.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/Divider.h"
#include "dashboard/widgets/FittingLabel.h"
#include "dashboard/widgets/LabelText.h"
#include "dashboard/widgets/RoundedField.h"
#include "dashboard/widgets/SegmentedPicker.h"
#include "dashboard/widgets/Stepper.h"
#include "dashboard/widgets/Toggle.h"
#include "model/Domain.h"
#include "model/PimModel.h"
#include "platform/desktop/Workspace.h"

namespace pim {

// The checks run in order of priority and the first match wins, so a row shows one reason at a
// time. A browser with a denied permission and a request under way, for example, says it is
// waiting and shows the denial only once the request has ended. An empty result means there is
// nothing to report.
std::optional<QString> SettingsPage::rowCaptionKey(const PimModel& model, const Browser& browser) {
    if (!browser.automation) {
        return QStringLiteral("browser-unsupported");
    }
    if (model.browserRequestInFlight() == browser.id) {
        return QStringLiteral("waiting-macos");
    }
    if (std::optional<QString> problem = bridgeSetupProblem(browser.id)) {
        return problem;
    }
    // A browser that let a request time out is left alone until it answers again.
    if (const BridgeServer* bridge = BridgeServer::active(); bridge && bridge->isNotAnswering(browser.id)) {
        return QStringLiteral("browser-not-answering");
    }
    const bool enabled = model.isBrowserEnabled(browser);
    // A failed start is reported whether or not the browser is enabled, while waiting for a
    // restart is reported only for an enabled one. A disabled browser that awaits its restart
    // falls through to the recorded permission below.
    if (const auto setup = model.browserSetup().find(browser.id); setup != model.browserSetup().end()) {
        if (setup->second == PimModel::BrowserSetup::didNotStart) {
            return QStringLiteral("browser-not-started");
        }
        if (enabled) {
            return QStringLiteral("browser-awaiting-restart");
        }
    }
    const auto recorded = model.browserPermissions().find(browser.id);
    // Denied and unavailable are shown even for a disabled browser. A missing permission counts
    // only once the browser is enabled, since before that nothing has been asked of it that the
    // row must explain. Other recorded values fall through.
    if (recorded != model.browserPermissions().end()) {
        const BrowserPermission permission = recorded->second;
        if (permission == BrowserPermission::denied || permission == BrowserPermission::unavailable ||
            (permission == BrowserPermission::missing && enabled)) {
            return titleKey(permission);
        }
    }
    // This note comes last because it is a remark and not a problem: it appears only when none of
    // the checks above had something to say.
    if (enabled && browser.automation == Browser::Automation::safari) {
        return QStringLiteral("safari-private");
    }
    return std::nullopt;
}

// Only browsers with automation count. Three installed browsers of which one has none give 2 and
// show the button; two of which one has none give 1 and hide it.
bool SettingsPage::showsActivateAll(const std::vector<Browser>& browsers) {
    return std::count_if(browsers.begin(), browsers.end(),
                         [](const Browser& b) { return b.automation.has_value(); }) >= 2;
}

// A request for one browser blocks the button for all. Otherwise a single browser that needs
// activation is enough, and an empty catalogue gives false.
bool SettingsPage::activateAllEnabled(const PimModel& model) {
    if (model.browserRequestInFlight()) {
        return false;
    }
    const std::vector<Browser>& browsers = model.browsers();
    return std::any_of(browsers.begin(), browsers.end(),
                       [&](const Browser& b) { return model.browserNeedsActivation(b); });
}

// ---- The page

namespace {

// The fractions come to about 255, 59 and 48 on the 8-bit scale.
QColor systemRed() {
    return QColor::fromRgbF(1.0, 0.231, 0.188);
}

// The browser of the catalogue with this identifier, read at the moment of use.
std::optional<Browser> browserWithId(const PimModel& model, const QString& id) {
    for (const Browser& browser : model.browsers()) {
        if (browser.id == id) {
            return browser;
        }
    }
    return std::nullopt;
}

// Names of the dynamic properties that link a widget to its data: the first marks a browser row,
// the second a domain's remove button. Writer and reader must use the same constant, because an
// unknown property name just reads as an invalid value.
constexpr char kBrowserId[] = "pimBrowserId";
constexpr char kDomain[] = "pimDomain";

// The 24-point application icon of a browser, or an empty square.
QLabel* browserIcon(const Browser& browser) {
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("browserIcon"));
    icon->setFixedSize(24, 24);
    icon->setAccessibleName(QString());
    const QIcon image = Workspace::shared().icon(browser.url.toLocalFile());
    // With no icon the label stays blank but keeps its fixed size, so the names of all rows still
    // start at the same place.
    if (!image.isNull()) {
        // The pixmap is requested at the label's pixel ratio to stay sharp on dense screens, then
        // fitted to the square.
        icon->setPixmap(image.pixmap(QSize(24, 24), icon->devicePixelRatioF()));
        icon->setScaledContents(true);
    }
    return icon;
}

}  // namespace

// Builds one of two row shapes, chosen once by whether the browser has automation: a switch, or a
// plain name. Because the shape is fixed here, browserConnections() must replace the row if that
// property changes. Texts and states that vary are filled in by the binding at the end, which
// first runs before this method returns.
QWidget* SettingsPage::browserRow(const Browser& browser) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("browserRow"));
    row->setProperty(kBrowserId, browser.id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(9);
    layout->addWidget(browserIcon(browser), 0, Qt::AlignTop);

    auto* lines = new QWidget;
    QVBoxLayout* linesLayout = Styles::column(lines, 4);
    layout->addWidget(lines, 1, Qt::AlignTop);

    // The closures keep the identifier and not the `browser` reference, which may not outlast this
    // call. Each click looks the browser up again and does nothing if it has left the catalogue.
    const QString id = browser.id;
    // Exactly one of these two gets set; the other stays null, and the binding tests both before
    // use.
    Toggle* toggle = nullptr;
    QLabel* name = nullptr;
    if (browser.automation) {
        toggle = new Toggle(browser.name);
        toggle->setObjectName(QStringLiteral("browserToggle"));
        toggle->setFont(Styles::font(TextStyle::subheadline, QFont::DemiBold));
        QObject::connect(toggle, &Toggle::switched, toggle, [this, id](bool on) {
            if (const std::optional<Browser> current = browserWithId(model(), id)) {
                controller().setBrowserEnabled(*current, on);
            }
        });
        linesLayout->addWidget(toggle);
    } else {
        name = new FittingLabel(Styles::font(TextStyle::subheadline, QFont::DemiBold));
        name->setText(browser.name);
        name->setObjectName(QStringLiteral("browserName"));
        linesLayout->addWidget(name);
    }

    QLabel* caption = Styles::label(QString(), Styles::font(TextStyle::caption), Palette::muted(), true);
    caption->setObjectName(QStringLiteral("browserCaption"));
    // A switchable row keeps its caption line even when it has nothing to say, so that
    // the waiting caption of a request never moves the page.
    if (browser.automation) {
        caption->setMinimumHeight(caption->fontMetrics().height());
    }
    linesLayout->addWidget(caption);

    auto* retry = new LinkButton(QString());
    retry->setObjectName(QStringLiteral("retryPermission"));
    // Retrying makes the same call as turning the switch on, so both take one path through the
    // controller.
    QObject::connect(retry, &QPushButton::clicked, retry, [this, id] {
        if (const std::optional<Browser> current = browserWithId(model(), id)) {
            controller().setBrowserEnabled(*current, true);
        }
    });
    linesLayout->addWidget(retry);

    bind(row, [this, id, toggle, name, caption, retry] {
        const std::optional<Browser> current = browserWithId(model(), id);
        if (!current) {
            return;  // the row goes with the next rebuild
        }
        // This is true for a request to any browser, so every switch and retry button is locked
        // while one runs. Only the row whose browser is being asked can show the waiting caption.
        const bool inFlight = model().browserRequestInFlight().has_value();
        const bool enabled = model().isBrowserEnabled(*current);
        if (toggle) {
            toggle->setText(current->name);
            toggle->setAccessibleName(current->name);
            // The switch is set from the model and not from the last click, so a click that did
            // not enable the browser does not stay on screen as if it had.
            toggle->setOn(enabled);
            toggle->setEnabled(!inFlight);
        }
        if (name) {
            LabelText::set(name, current->name);
        }
        const std::optional<QString> key = SettingsPage::rowCaptionKey(model(), *current);
        caption->setVisible(key.has_value() || current->automation);
        LabelText::set(caption, key ? text(*key) : QString());
        // Asking again does not help a browser that waits for its restart.
        const bool awaitingRestart = model().browserSetup().count(id) > 0 &&
                                     model().browserSetup().at(id) == PimModel::BrowserSetup::awaitingRestart;
        // A disabled browser gets no retry link, since its own switch already makes the same
        // request.
        retry->setVisible(current->automation && enabled && model().browserNeedsActivation(*current) &&
                          !awaitingRestart);
        retry->setEnabled(!inFlight);
        retry->setText(text("retry-browser-permission"));
    });
    return row;
}

// The row container starts out empty. The binding below runs at once and finds the row count
// differing from the catalogue, so first build and later changes share the same code.
QWidget* SettingsPage::browserConnections() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("browserConnections"));
    QVBoxLayout* layout = Styles::column(box, 8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    QLabel* title = Styles::label(QString(), Styles::font(TextStyle::subheadline, QFont::DemiBold));
    PageText::bindLabel(context_, title, QStringLiteral("installed-browsers"));
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* activateAll = new PimButton(QString(), false);
    activateAll->setObjectName(QStringLiteral("activateAll"));
    QObject::connect(activateAll, &QPushButton::clicked, activateAll,
                     [this] { controller().activateAllBrowsers(); });
    header->addWidget(activateAll, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    QLabel* help = Styles::label(QString(), Styles::font(TextStyle::caption), Palette::muted(), true);
    help->setObjectName(QStringLiteral("browserHelp"));
    layout->addWidget(help);

    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("browserRows"));
    QVBoxLayout* rowsLayout = Styles::column(rows, 8);
    layout->addWidget(rows);

    bind(box, [this, activateAll, help, rowsLayout] {
        const std::vector<Browser>& browsers = model().browsers();
        activateAll->setVisible(SettingsPage::showsActivateAll(browsers));
        activateAll->setEnabled(SettingsPage::activateAllEnabled(model()));
        activateAll->setText(text("activate-all-browsers"));
        LabelText::set(help, text(browsers.empty() ? "browser-empty" : "browser-help"));

        // Rows are identified by browser; a different catalogue builds them anew.
        bool same = rowsLayout->count() == int(browsers.size());
        // Compares the rows with the catalogue position by position. Going from browsers a, b to
        // b, a keeps the count at 2 but fails at row 0 and rebuilds. The second test catches a
        // browser that gained or lost automation, as its row would have the wrong shape. A changed
        // name alone keeps the rows, whose own bindings update it.
        for (int i = 0; same && i < rowsLayout->count(); ++i) {
            const QWidget* row = rowsLayout->itemAt(i)->widget();
            same = row->property(kBrowserId).toString() == browsers[std::size_t(i)].id &&
                   (row->findChild<Toggle*>() != nullptr) == browsers[std::size_t(i)].automation.has_value();
        }
        if (!same) {
            // takeAt() returns null once the layout is empty, which ends the loop. It hands over
            // the layout item but does not delete the widget, so both have to be deleted here.
            while (QLayoutItem* item = rowsLayout->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            for (const Browser& browser : browsers) {
                // A new row binds itself while being built, so it is already filled in when it
                // joins the layout.
                rowsLayout->addWidget(browserRow(browser));
            }
        }
    });
    return box;
}

// Reached from both the Return key and the add button. It reads the typed text from the shared
// view state, which the field's edit handler keeps current. On either failure the method returns
// before clearing that text, so the user can correct the entry; only success empties the field and
// removes the error.
void SettingsPage::addDomain() {
    const std::optional<QString> domain = Domain::normalize(context_.newDomain());
    if (!domain) {
        context_.setDomainError(QStringLiteral("invalid-domain"));
        return;
    }
    // The normalised form is what gets compared and stored, so two spellings that normalise alike
    // count as duplicates.
    if (model().preferences().domains.contains(*domain)) {
        context_.setDomainError(QStringLiteral("duplicate-domain"));
        return;
    }
    model().updatePreferences([&](Preferences& preferences) { preferences.domains.append(*domain); });
    context_.setNewDomain(QString());
    context_.setDomainError(std::nullopt);
}

namespace {

// Keeps one row per blocked domain, in stored order.
void showDomains(PageContext& context, QVBoxLayout* rows) {
    const QStringList& domains = context.model().preferences().domains;
    // Rows are interchangeable and are reused, not tied to a domain. Removing b from a, b, c drops
    // the third row, and the last loop then rewrites the second one to c.
    while (rows->count() > domains.size()) {
        QLayoutItem* item = rows->takeAt(rows->count() - 1);
        delete item->widget();
        delete item;
    }
    while (rows->count() < domains.size()) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("domainRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel* name = new FittingLabel(Styles::font(TextStyle::subheadline));
        name->setObjectName(QStringLiteral("domainName"));
        layout->addWidget(name, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("removeDomain"));
        remove->setAutoRaise(true);
        remove->setFixedSize(20, 20);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        QPointer<QToolButton> guard(remove);
        // The domain is read from the button at the time of the click. Capturing it when the row
        // is made would go wrong, because a later refresh can give the same row another domain.
        QObject::connect(remove, &QToolButton::clicked, remove, [&context, guard] {
            if (!guard) {
                return;
            }
            // A copy of its own, so the name stays valid while the list it came from is being
            // changed.
            const QString domain = guard->property(kDomain).toString();
            context.model().updatePreferences(
                [&](Preferences& preferences) { preferences.domains.removeAll(domain); });
        });
        // The symbol is a child laid over the button: a margin of 2 on each side of 16 fills the
        // fixed size of 20.
        auto* symbol = new SymbolView(QStringLiteral("minus.circle"), Palette::muted(), 16, remove);
        symbol->setGeometry(2, 2, 16, 16);
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        rows->addWidget(row);
    }
    // The two loops above have made the row count equal to the domain count, so every index here
    // has a row. Label, property and accessible name must change together, or a button would
    // remove a domain other than the one shown beside it.
    for (int i = 0; i < domains.size(); ++i) {
        QWidget* row = rows->itemAt(i)->widget();
        LabelText::set(row->findChild<QLabel*>(QStringLiteral("domainName")), domains[i]);
        auto* remove = row->findChild<QToolButton*>(QStringLiteral("removeDomain"));
        remove->setProperty(kDomain, domains[i]);
        remove->setAccessibleName(context.text("remove-domain", {domains[i]}));
    }
}

}  // namespace

// The protection card: the browsers, the guard's action and the listed domains.
QWidget* SettingsPage::protectionCard() {
    // Widgets are created without texts, in the order they appear from top to bottom. The binding
    // at the end supplies texts and state, while the browser section and the list title have
    // bindings of their own.
    auto* protection = new QWidget;
    protection->setObjectName(QStringLiteral("protectionCard"));
    QVBoxLayout* protectionLayout = Styles::column(protection, 12);
    auto* protectionTitle =
        new SymbolLabel(QString(), QStringLiteral("shield"), Styles::font(TextStyle::headline));
    protectionLayout->addWidget(protectionTitle);
    protectionLayout->addWidget(browserConnections());

    // The picker's title stands above its segments, so that long titles and
    // segment names never squeeze each other in a narrow column.
    auto* modeBox = new QWidget;
    QVBoxLayout* modeLayout = Styles::column(modeBox, 6);
    QLabel* modeTitle = Styles::label(QString(), Styles::font(TextStyle::body));
    modeTitle->setObjectName(QStringLiteral("guardModeTitle"));
    modeLayout->addWidget(modeTitle);
    auto* mode = new SegmentedPicker(QString(), false);
    mode->setObjectName(QStringLiteral("guardModePicker"));
    QObject::connect(mode, &SegmentedPicker::chosen, mode, [this](int tag) {
        // The tag is the mode's position in allCases(). Clamping it to 0 or 1 keeps the index
        // within the two modes this picker handles; a third mode would need this line and the
        // selection in the binding changed.
        const GuardMode chosen = GuardMode::allCases()[std::size_t(std::clamp(tag, 0, 1))];
        model().updatePreferences([&](Preferences& preferences) { preferences.mode = chosen; });
    });
    modeLayout->addWidget(mode, 0, Qt::AlignLeft);
    protectionLayout->addWidget(modeBox);
    protectionLayout->addWidget(divider());

    QLabel* listed = Styles::label(QString(), Styles::font(TextStyle::subheadline, QFont::DemiBold));
    PageText::bindLabel(context_, listed, QStringLiteral("listed-domains"));
    protectionLayout->addWidget(listed);

    auto* domainRows = new QWidget;
    domainRows->setObjectName(QStringLiteral("domainRows"));
    QVBoxLayout* domainRowsLayout = Styles::column(domainRows, 6);
    protectionLayout->addWidget(domainRows);

    auto* addRow = new QHBoxLayout;
    addRow->setContentsMargins(0, 0, 0, 0);
    auto* field = new RoundedField;
    field->setObjectName(QStringLiteral("domainField"));
    // Qt emits textEdited for the user's typing but not for setText(), so text written by the
    // program is not reported back as typing.
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [this](const QString& typed) { context_.setNewDomain(typed); });
    QObject::connect(field, &QLineEdit::returnPressed, field, [this] { addDomain(); });
    addRow->addWidget(field, 1, Qt::AlignVCenter);
    auto* add = new PimButton(QString(), false);
    add->setObjectName(QStringLiteral("addDomain"));
    QObject::connect(add, &QPushButton::clicked, add, [this] { addDomain(); });
    addRow->addWidget(add, 0, Qt::AlignVCenter);
    protectionLayout->addLayout(addRow);

    QLabel* error = Styles::label(QString(), Styles::font(TextStyle::caption), systemRed(), true);
    error->setObjectName(QStringLiteral("domainError"));
    protectionLayout->addWidget(error);

    bind(protection, [this, protectionTitle, modeTitle, mode, domainRowsLayout, field, add, error] {
        protectionTitle->setTitle(text("protection"));
        LabelText::set(modeTitle, text("action"));
        mode->setTitle(text("action"));
        // The segments are made anew on each refresh because their names depend on the language.
        // Tags count up from 0 in the order of allCases(), the same order the chosen handler
        // indexes.
        std::vector<SegmentedPicker::Option> options;
        int tag = 0;
        for (GuardMode each : GuardMode::allCases()) {
            options.push_back({text(each.titleKey()), tag++});
        }
        mode->setOptions(options);
        // Relies on `close` being the first of allCases(); were the order to change, the picker
        // would highlight one mode and store another.
        mode->setSelected(model().preferences().mode == GuardMode::close ? 0 : 1);
        showDomains(context_, domainRowsLayout);
        field->setPlaceholderText(text("domain-example"));
        field->setAccessibleName(text("add-domain"));
        // Shows the shared text, so the empty string set after a successful add also clears the
        // field.
        field->showText(context_.newDomain());
        add->setText(text("add"));
        // The state holds a text key and not a finished message, so an error already on screen
        // follows a change of language.
        error->setVisible(context_.domainError().has_value());
        LabelText::set(error, context_.domainError() ? text(*context_.domainError()) : QString());
    });
    return Styles::card(protection, Palette::surface());
}

// The language card.
QWidget* SettingsPage::languageCard() {
    auto* languageBox = new QWidget;
    QVBoxLayout* languageLayout = Styles::column(languageBox, 9);
    auto* languageTitle =
        new SymbolLabel(QString(), QStringLiteral("globe"), Styles::font(TextStyle::headline));
    languageLayout->addWidget(languageTitle);
    // The picker has a binding of its own for the segments and the selection, so the one below
    // looks after the card's title alone. The picker's own title is hidden because the card
    // already carries the same word.
    languageLayout->addWidget(PageParts::languagePicker(context_, false), 0, Qt::AlignLeft);
    bind(languageBox, [this, languageTitle] { languageTitle->setTitle(text("language")); });
    return Styles::card(languageBox, Palette::surface());
}

// The timer card: the three lengths and the sounds.
QWidget* SettingsPage::timerCard() {
    auto* timer = new QWidget;
    timer->setObjectName(QStringLiteral("timerCard"));
    QVBoxLayout* timerLayout = Styles::column(timer, 11);
    auto* timerTitle = new SymbolLabel(QString(), QStringLiteral("timer"), Styles::font(TextStyle::headline));
    timerLayout->addWidget(timerTitle);

    // One table row describes one stepper. The pointer to member says which preference it reads
    // and writes, so another length needs only a new row and no handler of its own.
    struct Length {
        const char* name;
        const char* key;
        std::int64_t minimum, maximum, step;
        std::int64_t Preferences::*field;
    };
    // Focus and rest move by single minutes. The goal moves in fives from 5 to 480, so one step up
    // from 120 asks for 125.
    const Length lengths[] = {
        {"focusMinutesStepper", "focus-minutes", 1, 180, 1, &Preferences::focusMinutes},
        {"restMinutesStepper", "rest-minutes", 1, 60, 1, &Preferences::restMinutes},
        {"goalMinutesStepper", "goal-minutes", 5, 480, 5, &Preferences::goalMinutes},
    };
    for (const Length& length : lengths) {
        auto* stepper = new Stepper(length.minimum, length.maximum, length.step);
        stepper->setObjectName(QString::fromLatin1(length.name));
        // Copied because `length` refers to an array local to this method, which is gone by the
        // time a step arrives. The key is copied into the binding for the same reason.
        const auto member = length.field;
        QObject::connect(stepper, &Stepper::stepped, stepper, [this, member](std::int64_t value) {
            model().updatePreferences([&](Preferences& preferences) { preferences.*member = value; });
        });
        // Number and label come from the same stored value: with 25 focus minutes the stepper is
        // set to 25 and the label text receives "25" as its argument. A step is thus shown by way
        // of the preferences, not directly.
        bind(stepper, [this, stepper, member, key = QString::fromLatin1(length.key)] {
            const std::int64_t value = model().preferences().*member;
            stepper->setValue(value);
            stepper->setLabel(text(key, {QString::number(value)}));
        });
        timerLayout->addWidget(stepper);
    }

    auto* sounds = new Toggle(QString());
    sounds->setObjectName(QStringLiteral("soundsToggle"));
    sounds->setFont(Styles::font(TextStyle::body));
    QObject::connect(sounds, &Toggle::switched, sounds, [this](bool on) {
        model().updatePreferences([&](Preferences& preferences) { preferences.sounds = on; });
    });
    timerLayout->addWidget(sounds);

    QLabel* help = Styles::label(QString(), Styles::font(TextStyle::caption), Palette::muted(), true);
    PageText::bindLabel(context_, help, QStringLiteral("duration-help"));
    timerLayout->addWidget(help);
    // The steppers and the help line are bound separately, so this covers only the title and the
    // sounds switch.
    bind(timer, [this, timerTitle, sounds] {
        timerTitle->setTitle(text("timer"));
        sounds->setText(text("sounds"));
        sounds->setAccessibleName(text("sounds"));
        sounds->setOn(model().preferences().sounds);
    });
    return Styles::card(timer, Palette::surface());
}

// Puts the finished cards into two columns below the heading. Each card has bound itself by then,
// so this method adds no binding. The returned page has no parent yet, and the caller has to place
// it.
QWidget* SettingsPage::build() {
    QVBoxLayout* layout =
        PageText::headedPage(context_, QStringLiteral("settingsPage"), 14, QStringLiteral("settings"),
                             QStringLiteral("settings-subtitle"));
    // headedPage() returns the column, and the page is the widget that column is installed on.
    QWidget* page = layout->parentWidget();

    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(13);
    layout->addLayout(columns);

    // Left column: the protection card.
    QWidget* protection = protectionCard();
    auto* left = new QWidget;
    QVBoxLayout* leftLayout = Styles::column(left, 13);
    leftLayout->addWidget(protection);
    // Takes up spare height below the card, so the card keeps its natural height at the top.
    leftLayout->addStretch(1);
    // The columns share the width 3 to 2. At 813 wide, the gap of 13 leaves 800, giving 480 and
    // 320 as long as the contents' size limits allow it.
    columns->addWidget(left, 3, Qt::AlignTop);

    // Right column: language card over timer card.
    QWidget* language = languageCard();
    QWidget* timer = timerCard();
    auto* right = new QWidget;
    QVBoxLayout* rightLayout = Styles::column(right, 13);
    rightLayout->addWidget(language);
    rightLayout->addWidget(timer);
    rightLayout->addStretch(1);
    columns->addWidget(right, 2, Qt::AlignTop);

    // Pushes heading and columns to the top when the page is taller than its content.
    layout->addStretch(1);
    return page;
}

}  // namespace pim
