/*
 * Builds ready-made widgets that look after themselves: each is constructed, then bound to a
 * closure that reads the model afresh on every refresh. User actions go the other way, through the
 * controller, and the bound closure later brings the new state back to the screen. The closures
 * hold the context by reference, so the context must outlive the widgets.
 */
#include "dashboard/pages/PageParts.h"

#include <vector>

#include "app/PimController.h"
#include "dashboard/pages/PageContext.h"
#include "dashboard/style/Styles.h"
#include "dashboard/widgets/SceneCard.h"
#include "dashboard/widgets/SegmentedPicker.h"
#include "model/PimModel.h"

namespace pim::PageParts {

SceneCard* grove(PageContext& context, const QString& heading, const QString& note, Pose pose,
                 std::optional<double> scale) {
    const Preferences& preferences = context.model().preferences();
    auto* card =
        new SceneCard(heading, note, MascotArtwork{pose, preferences.fur, preferences.accessory}, scale);
    // Only fur and accessory come from the preferences here. The pose is read back from the card,
    // so one set later through setContent() is not undone by the next refresh.
    context.bind(card, [&context, card] {
        const Preferences& current = context.model().preferences();
        card->setArtwork(MascotArtwork{card->artwork().pose, current.fur, current.accessory});
    });
    return card;
}

QWidget* languagePicker(PageContext& context, bool showsTitle) {
    auto* picker = new SegmentedPicker(context.text(QStringLiteral("language")), showsTitle);
    picker->setObjectName(QStringLiteral("languagePicker"));
    std::vector<SegmentedPicker::Option> options;
    for (const Language language : Language::allCases()) {
        options.push_back({language.name(), int(language.value())});
    }
    picker->setOptions(options);
    // The tag is the language's numeric value, not its position, so it is matched by search; a tag
    // that fits no language changes nothing.
    QObject::connect(picker, &SegmentedPicker::chosen, picker, [&context](int tag) {
        for (const Language language : Language::allCases()) {
            if (int(language.value()) == tag) {
                context.controller().setLanguage(language);
            }
        }
    });
    context.bind(picker, [&context, picker] {
        picker->setTitle(context.text(QStringLiteral("language")));
        picker->setSelected(int(context.model().language().value()));
    });
    return picker;
}

QWidget* sleepButton(PageContext& context) {
    auto* button = new PimButton(QString(), false);
    button->setObjectName(QStringLiteral("sleepButton"));
    QObject::connect(button, &QPushButton::clicked, button, [&context] {
        context.controller().toggleCompanionSleep();
        // companionAsleep() is read after the toggle call, so the preview follows the new state
        // and not the old one.
        if (context.controller().page() == Page::customize) {
            context.setPreview(context.model().companionAsleep() ? CompanionPreview::napping
                                                                 : CompanionPreview::standing);
        }
    });
    context.bind(button, [&context, button] {
        button->setText(context.text(context.model().sleepActionKey()));
        button->setSymbol(context.model().companionAsleep() ? QStringLiteral("sun.max")
                                                            : QStringLiteral("moon"));
    });
    return button;
}

}  // namespace pim::PageParts
