#pragma once

#include <QStringView>

namespace pim {

// Whether an address scheme is one of the web's, http or https, in any case: the
// only addresses Pim reads hosts from and hands to browsers.
inline bool isWebScheme(QStringView scheme) {
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0 ||
           scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

}  // namespace pim
