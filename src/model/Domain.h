#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The host rules shared by the settings page and the tab guard.
namespace pim::Domain {

// The lower-case host of an http or https address, without one trailing dot;
// an internationalised host in its ASCII (ACE) form.
std::optional<QString> host(const QString& address);

// The canonical blocked-list entry for what the user typed, or nothing when
// it is not an acceptable domain.
std::optional<QString> normalize(const QString& text);

// The first entry of `list` that is the address's host or a parent domain of it.
std::optional<QString> match(const QString& address, const QStringList& list);

}  // namespace pim::Domain
