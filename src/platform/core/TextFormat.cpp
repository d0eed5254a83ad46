/*
 * Fills "%@" and "%2$@" style placeholders from a list of strings, and counts how many arguments a
 * format needs. Both functions walk the format and call scan at each "%", then advance by the
 * length it returns, so they agree on what counts as a placeholder.
 */
#include "platform/core/TextFormat.h"

#include <algorithm>

namespace pim {

namespace {

// One conversion found at `pos` (which holds '%'): its length and the 1-based
// argument it names (0 for "%%", -1 for the next argument, -2 for none).
struct Conversion {
    // The defaults describe a lone "%": one character, no argument. The text after it is then read
    // as ordinary characters.
    qsizetype length = 1;
    int argument = -2;
};

Conversion scan(const QString& format, qsizetype pos) {
    const qsizetype n = format.size();
    if (pos + 1 >= n) {
        return {};
    }
    const QChar next = format.at(pos + 1);
    if (next == u'%') {
        return {2, 0};
    }
    if (next == u'@') {
        return {2, -1};
    }
    qsizetype i = pos + 1;
    int number = 0;
    // Stopping at 100000 keeps the number from overflowing an int. The test below 128 is needed
    // because isDigit() also accepts digits of other scripts.
    while (i < n && format.at(i).isDigit() && format.at(i).unicode() < 128 && number < 100000) {
        number = number * 10 + (format.at(i).unicode() - u'0');
        ++i;
    }
    if (i > pos + 1 && number > 0 && i + 1 < n && format.at(i) == u'$' && format.at(i + 1) == u'@') {
        // For "%2$@" at position 0 the digits end at 2, giving length 4 and argument 2.
        return {i + 2 - pos, number};
    }
    return {};
}

}  // namespace

QString formatText(const QString& format, const QStringList& arguments, const QLocale& locale) {
    Q_UNUSED(locale);
    QString out;
    out.reserve(format.size() + 16);
    qsizetype next = 0;
    for (qsizetype pos = 0; pos < format.size();) {
        const QChar c = format.at(pos);
        if (c != u'%') {
            out.append(c);
            ++pos;
            continue;
        }
        const Conversion conversion = scan(format, pos);
        if (conversion.argument == 0) {
            out.append(u'%');
        } else if (conversion.argument == -1 && next < arguments.size()) {
            // Only "%@" advances the counter; numbered placeholders leave it alone, so "%2$@ %@"
            // with a and b gives "b a".
            out.append(arguments.at(next++));
        } else if (conversion.argument > 0 && conversion.argument <= arguments.size()) {
            out.append(arguments.at(conversion.argument - 1));
        } else {
            // A placeholder without a matching argument stays as written: "%@ %@" with only a
            // gives "a %@".
            out.append(QStringView(format).mid(pos, conversion.length));
        }
        pos += conversion.length;
    }
    return out;
}

int formatArgumentCount(const QString& format) {
    int sequential = 0;
    int highest = 0;
    for (qsizetype pos = 0; pos < format.size();) {
        if (format.at(pos) != u'%') {
            ++pos;
            continue;
        }
        const Conversion conversion = scan(format, pos);
        if (conversion.argument == -1) {
            ++sequential;
        } else if (conversion.argument > highest) {
            highest = conversion.argument;
        }
        pos += conversion.length;
    }
    // Both kinds draw on the same list, so the larger need counts, not the sum: "%@ %3$@" needs 3.
    return std::max(sequential, highest);
}

}  // namespace pim
