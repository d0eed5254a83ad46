#pragma once

#include <QString>
#include <optional>

#include "companion/Pose.h"

class QWidget;

namespace pim {

class PageContext;
class SceneCard;

// Parts more than one page shows.
namespace PageParts {

// The scene card, dressed in the stored fur and accessory and kept so.
// Callers that change heading, note or pose later call its setContent().
SceneCard* grove(PageContext& context, const QString& heading, const QString& note, Pose pose,
                 std::optional<double> scale = std::nullopt);
// The segmented language picker; the settings page hides its title.
QWidget* languagePicker(PageContext& context, bool showsTitle = true);
// The companion's sleep and wake button, on the focus and customise pages.
QWidget* sleepButton(PageContext& context);

}  // namespace PageParts

}  // namespace pim
