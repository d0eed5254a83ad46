// The first-run welcome: a short introduction, the language choice, the way
// out ("get-started", also on Return) and the practice demo, beside the scene.
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "dashboard/pages/WelcomePage.h"

#include "app/PimController.h"
#include "dashboard/pages/PageParts.h"
#include "dashboard/style/Palette.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/LabelText.h"
#include "dashboard/widgets/SceneCard.h"
#include "model/PimModel.h"

namespace pim {

// Creates the labels and buttons without texts and leaves their wording to the function handed to
// bind, so the texts are set in one place. The click handlers and that function capture this, so
// the WelcomePage object must outlive the widget it returns. The widget has no parent yet; the
// caller has to give it one or delete it.
QWidget* WelcomePage::build() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("welcomePage"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(29);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("welcomeText"));
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(15);

    QLabel* label = Styles::label({}, Styles::systemFont(10, QFont::Bold, false, 2), Palette::forest());
    label->setObjectName(QStringLiteral("welcome-label"));
    // With no colour given, the title keeps the text colour it inherits, while the other labels
    // here get a fixed one.
    QLabel* title = Styles::label({}, Styles::systemFont(47, QFont::Medium, true, -1.9), std::nullopt, true);
    title->setObjectName(QStringLiteral("welcome-title"));
    Styles::markAsHeader(title);
    QLabel* copy = Styles::label({}, Styles::systemFont(14), Palette::muted(), true);
    copy->setObjectName(QStringLiteral("welcome-copy"));
    QWidget* picker = PageParts::languagePicker(context_, true);
    auto* start = new PimButton({}, true);
    start->setObjectName(QStringLiteral("get-started"));
    auto* demo = new PimButton({}, false);
    demo->setObjectName(QStringLiteral("try-walk"));
    QLabel* intro = Styles::label({}, Styles::font(TextStyle::caption), Palette::muted(), true);
    intro->setObjectName(QStringLiteral("demo-intro"));

    stack->addWidget(label);
    stack->addWidget(title);
    stack->addWidget(copy);
    stack->addWidget(picker, 0, Qt::AlignLeft);
    stack->addWidget(start, 0, Qt::AlignLeft);
    stack->addWidget(demo, 0, Qt::AlignLeft);
    stack->addWidget(intro);

    SceneCard* scene = PageParts::grove(context_, text(QStringLiteral("welcome-art")),
                                        text(QStringLiteral("welcome-pet")), Pose::idle);
    // Only the height is fixed; the width is left to the row.
    scene->setFixedHeight(352);

    // Equal stretch factors make text and scene share the width, and the alignment keeps each at
    // its own height in the middle instead of stretching it.
    row->addWidget(column, 1, Qt::AlignVCenter);
    row->addWidget(scene, 1, Qt::AlignVCenter);

    // The button is also the context of its connection, so the handler goes away with it.
    QObject::connect(start, &QPushButton::clicked, start, [this] { controller().finishWelcome(); });
    QObject::connect(demo, &QPushButton::clicked, demo, [this] { controller().showDemo(); });
    // The window's default action: Return finishes the welcome from anywhere on the page.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Qt tells the main Return key from the keypad's Enter, so each needs a shortcut of its
        // own. As children of the page they end with it.
        auto* shortcut = new QShortcut(key, page);
        shortcut->setContext(Qt::WindowShortcut);
        // Going through the button's click gives key and mouse the same handler, and a disabled
        // button would ignore both.
        QObject::connect(shortcut, &QShortcut::activated, start, &QPushButton::click);
    }

    bind(page, [this, label, title, copy, start, demo, intro, scene] {
        LabelText::set(label, text(QStringLiteral("welcome-label")));
        LabelText::set(title, text(QStringLiteral("welcome-title")));
        LabelText::set(copy, text(QStringLiteral("welcome-copy")));
        // PimButton has a fixed size policy and measures its text in sizeHint, so a new text needs
        // a new layout pass. An unchanged text skips that work.
        if (start->text() != text(QStringLiteral("get-started"))) {
            start->setText(text(QStringLiteral("get-started")));
            start->updateGeometry();
        }
        if (demo->text() != text(QStringLiteral("try-walk"))) {
            demo->setText(text(QStringLiteral("try-walk")));
            demo->updateGeometry();
        }
        LabelText::set(intro, text(QStringLiteral("demo-intro")));
        scene->setContent(text(QStringLiteral("welcome-art")), text(QStringLiteral("welcome-pet")),
                          Pose::idle);
    });
    return page;
}

}  // namespace pim
