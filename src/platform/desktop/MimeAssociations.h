#pragma once

#include <QString>
#include <QStringList>

namespace pim {

// Which applications open a MIME type, as the mimeapps.list and mimeinfo.cache
// files say. Every answer reads the environment and the files afresh.
namespace MimeAssociations {

// The desktop file ids associated with a MIME type, best first: each mimeapps.list's
// defaults, then each one's added associations, then the mimeinfo.cache lists; an id
// removed by a list of the same or higher precedence is left out of what follows
// it. Duplicates stay.
QStringList associatedApplications(const QString& mimeType);

}  // namespace MimeAssociations

}  // namespace pim
