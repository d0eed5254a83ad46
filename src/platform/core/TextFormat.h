#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace pim {

// printf-style formatting with text arguments: `%@` takes the next argument,
// `%N$@` the N-th (from 1), `%%` is a percent sign. Arguments are inserted as
// written (never re-scanned); a conversion naming an argument that was not
// given, and any other `%` sequence, stay as written. The locale is the
// language's own, for the conversions that depend on one; text arguments are
// not altered by it.
QString formatText(const QString& format, const QStringList& arguments, const QLocale& locale);

// How many arguments a format takes: the number of `%@` conversions, or the
// highest `%N$@` number when that is larger.
int formatArgumentCount(const QString& format);

}  // namespace pim
