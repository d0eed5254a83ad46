/*
 * Checks the filling of %@ and numbered %1$@ places in a text, and the count of arguments such a
 * text needs. Whatever is not a usable place stays in the result as written.
 */
#include <gtest/gtest.h>

#include "platform/core/TextFormat.h"

namespace pim {
namespace {

struct FormatCase {
    const char* format;
    QStringList arguments;
    const char* expected;
};

TEST(TextFormat, FormatsObjectConversions) {
    // Positions count from 1, so %0$@ stays as it is, and so does a place whose argument is
    // missing. "%%" gives one percent sign, while a lone "%" is kept.
    const FormatCase cases[] = {
        {"Pim closed %@.", {"x.com"}, "Pim closed x.com."},
        {"%@ and %@", {"a", "b"}, "a and b"},
        {"%1$@ of %2$@", {"3", "4"}, "3 of 4"},
        {"%2$@ de %1$@", {"3", "4"}, "4 de 3"},
        {"%1$@ and again %1$@", {"a"}, "a and again a"},
        {"100%% sure, %@", {"yes"}, "100% sure, yes"},
        {"50% off", {"a"}, "50% off"},
        {"trailing %", {"a"}, "trailing %"},
        {"%d stays", {"a"}, "%d stays"},
        {"%@ then %@", {"only"}, "only then %@"},
        {"%3$@ missing", {"a", "b"}, "%3$@ missing"},
        {"%0$@ invalid", {"a"}, "%0$@ invalid"},
        {"%@", {"%@ %1$@ %%"}, "%@ %1$@ %%"},  // arguments are never re-scanned
        {"no conversions", {"a"}, "no conversions"},
        {"ñ %@ ü", {"é"}, "ñ é ü"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(formatText(QString::fromUtf8(c.format), c.arguments, QLocale(QStringLiteral("es_PA"))),
                  QString::fromUtf8(c.expected))
            << c.format;
    }
}

TEST(TextFormat, TextArgumentsAreNotReformattedByTheLocale) {
    // German would write this number with a decimal comma; as a text argument it must come out
    // unchanged.
    for (const char* locale : {"en_US", "es_PA", "de_DE"}) {
        EXPECT_EQ(formatText("%@ min", {"1234.5"}, QLocale(QString::fromUtf8(locale))), "1234.5 min");
    }
}

TEST(TextFormat, CountsTheArgumentsAFormatTakes) {
    // The count is the highest position used, not the number of places: "%2$@ first" needs 2,
    // "%1$@ %1$@" just 1. In "%%@" the pair "%%" is taken first, which leaves a plain "@" and 0.
    const std::pair<const char*, int> cases[] = {
        {"none", 0},      {"%@", 1},    {"%@ %@", 2}, {"%1$@ %2$@", 2}, {"%2$@ first", 2},
        {"%1$@ %1$@", 1}, {"%% %@", 1}, {"%%@", 0},   {"%d", 0},
    };
    for (const auto& [format, count] : cases) {
        EXPECT_EQ(formatArgumentCount(QString::fromUtf8(format)), count) << format;
    }
}

}  // namespace
}  // namespace pim
