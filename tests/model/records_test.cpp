/*
 * Checks the stored JSON form of FocusRecord and GuardRecord, and what makes two DayTotal values
 * count as the same day. For the records, the tests fix the order of the written keys, the
 * omission of unset optional fields, and the inputs that fromJson() refuses. Lists go through
 * listToJson() and listFromJson(), where one bad element refuses the whole list.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "JsonKeys.h"
#include "model/DayTotal.h"
#include "model/FocusRecord.h"
#include "model/GuardRecord.h"

namespace pim {
namespace {

using Json = nlohmann::ordered_json;

TEST(FocusRecord, ReadsAStoredRecordWithoutATask) {
    const auto r =
        FocusRecord::fromJson(R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"minutes":25})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->minutes, 25);
    EXPECT_FALSE(r->taskDescription);
    EXPECT_EQ(r->date.seconds, 0.0);
    // Dates are stored as seconds from the start of 2001 in UTC, not from 1970, so 0 is midnight
    // on 1 January 2001.
    EXPECT_EQ(r->date.toDateTime().toUTC(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(r->id, QUuid::fromString(QStringLiteral("6F94ABFB-90EE-4E46-9F0C-980218B3C32A")));
}

TEST(FocusRecord, WritesFieldsInOrderWithAnUpperCaseIdentifier) {
    // The identifier is given in lower case on purpose: it must be written in upper case whatever
    // form it was created from.
    FocusRecord r{QUuid::fromString(QStringLiteral("6f94abfb-90ee-4e46-9f0c-980218b3c32a")), Instant{12.5},
                  25};
    EXPECT_EQ(keysOf(r.toJson()), (std::vector<std::string>{"id", "date", "minutes"}));
    EXPECT_EQ(Json::parse(r.toJson().toStdString())["id"], "6F94ABFB-90EE-4E46-9F0C-980218B3C32A");
    // Setting the optional is enough to make its key appear, as the last one; while it was unset
    // the key was left out.
    r.taskDescription = QString("");
    EXPECT_EQ(keysOf(r.toJson()), (std::vector<std::string>{"id", "date", "minutes", "taskDescription"}));
    EXPECT_EQ(Json::parse(r.toJson().toStdString())["taskDescription"], "");
}

// The two records have the same date and minutes, so only an identifier created anew for each
// object can tell them apart.
TEST(FocusRecord, GetsAFreshIdentifierWhenNoneIsGiven) {
    const FocusRecord a{.date = Instant{1}, .minutes = 1};
    const FocusRecord b{.date = Instant{1}, .minutes = 1};
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id);
}

// The identifier must be plain hexadecimal groups joined by hyphens, in either case. The form in
// braces is refused although QUuid itself can parse it, and so are the form without hyphens and
// one ending in the non-hexadecimal G. A null taskDescription counts as absent, but a number there
// fails.
TEST(FocusRecord, ReadingRules) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":1.5,"minutes":25,"taskDescription":"Read"})",
         true},
        {R"({"id":"6f94abfb-90ee-4e46-9f0c-980218b3c32a","date":1,"minutes":25,"taskDescription":null})",
         true},
        {R"({"date":0,"minutes":25})", false},
        {R"({"id":null,"date":0,"minutes":25})", false},
        {R"({"id":"not-a-uuid","date":0,"minutes":25})", false},
        {R"({"id":"{6F94ABFB-90EE-4E46-9F0C-980218B3C32A}","date":0,"minutes":25})", false},
        {R"({"id":"6F94ABFB90EE4E469F0C980218B3C32A","date":0,"minutes":25})", false},
        {R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32G","date":0,"minutes":25})", false},
        {R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","minutes":25})", false},
        {R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":"2001","minutes":25})", false},
        {R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0})", false},
        {R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"minutes":2.5})", false},
        {R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"minutes":25,"taskDescription":1})", false},
    };
    for (const auto& [json, reads] : cases) {
        EXPECT_EQ(FocusRecord::fromJson(json).has_value(), reads) << json;
    }
}

TEST(FocusRecord, ListsRoundTripAndFailAsAWhole) {
    // One record has a task and one has none. 200.75 and 100.125 are exact in binary, so the dates
    // can be compared for equality.
    std::vector<FocusRecord> list{{QUuid::createUuid(), Instant{200.75}, 25, QString("B")},
                                  {QUuid::createUuid(), Instant{100.125}, 50, std::nullopt}};
    const auto back = FocusRecord::listFromJson(FocusRecord::listToJson(list));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ((*back)[i].id, list[i].id);
        EXPECT_EQ((*back)[i].date, list[i].date);
        EXPECT_EQ((*back)[i].minutes, list[i].minutes);
        EXPECT_EQ((*back)[i].taskDescription, list[i].taskDescription);
    }
    EXPECT_EQ(FocusRecord::listFromJson("[]").value().size(), 0u);
    // The first record is valid and the second lacks minutes. The result is empty, not a list of
    // one.
    EXPECT_FALSE(FocusRecord::listFromJson(
        R"([{"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"minutes":25},
            {"id":"7F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0}])"));
    // A single valid record outside an array is not taken as a list of one.
    EXPECT_FALSE(
        FocusRecord::listFromJson(R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"minutes":1})"));
    EXPECT_FALSE(FocusRecord::listFromJson("[null]"));
}

// Follows the same rules as FocusRecord: browserName may be absent or null but not of another
// type, while id and domain are required.
TEST(GuardRecord, StoredForm) {
    GuardRecord r{QUuid::createUuid(), Instant{5}, "x.com"};
    EXPECT_EQ(keysOf(r.toJson()), (std::vector<std::string>{"id", "date", "domain"}));
    r.browserName = QStringLiteral("Firefox");
    EXPECT_EQ(keysOf(r.toJson()), (std::vector<std::string>{"id", "date", "domain", "browserName"}));
    const auto back = GuardRecord::fromJson(r.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, r.id);
    EXPECT_EQ(back->domain, "x.com");
    EXPECT_EQ(back->browserName, QStringLiteral("Firefox"));

    const std::pair<const char*, bool> cases[] = {
        {R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"domain":"a.com","browserName":null})",
         true},
        {R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0})", false},
        {R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"domain":null})", false},
        {R"({"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"domain":"a.com","browserName":false})",
         false},
        {R"({"date":0,"domain":"a.com"})", false},
    };
    for (const auto& [json, reads] : cases) {
        EXPECT_EQ(GuardRecord::fromJson(json).has_value(), reads) << json;
    }
}

TEST(GuardRecord, ALongListReadsWhole) {
    std::vector<GuardRecord> list;
    // Dates run down from 1000 to 851. Getting all 150 back shows that neither writing nor reading
    // cuts the list at a smaller size, and the first identifier shows that it was not reversed.
    for (int i = 0; i < 150; ++i) {
        list.push_back({QUuid::createUuid(), Instant{double(1000 - i)}, "x.com", std::nullopt});
    }
    const auto back = GuardRecord::listFromJson(GuardRecord::listToJson(list));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 150u);
    EXPECT_EQ(back->front().id, list.front().id);
}

// The minutes differ, 25 against 50, yet the identifiers must match: id() may depend on the date
// alone.
TEST(DayTotal, IsIdentifiedByItsDate) {
    const DayTotal a{Instant{86400}, 25};
    const DayTotal b{Instant{86400}, 50};
    EXPECT_EQ(a.id(), b.id());
}

}  // namespace
}  // namespace pim
