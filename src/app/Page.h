#pragma once

#include <QString>
#include <array>
#include <optional>

namespace pim {

// The dashboard's current page. The raw value is the case name and doubles as
// the text key of the page's navigation tab.
enum class Page { focus, activity, customize, settings };

QString rawValue(Page page);
// Exactly one of the four names; anything else is no page.
std::optional<Page> pageFromRawValue(const QString& raw);

inline constexpr std::array<Page, 4> allPages() {
    return {Page::focus, Page::activity, Page::customize, Page::settings};
}

}  // namespace pim
