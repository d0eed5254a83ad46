#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/BoundedRead.h"
#include "platform/core/XmlDocument.h"

namespace pim {
namespace {

TEST(BoundedRead, ReadsEverythingUpToTheLimitAndNothingPastIt) {
    struct Case {
        const char* name;
        qsizetype size;
        qint64 limit;
        bool read;
    };
    // Sizes around the limit and around the pieces it is read in.
    const Case cases[] = {
        {"empty", 0, 10, true},
        {"small", 5, 10, true},
        {"exactly the limit", 10, 10, true},
        {"one byte over", 11, 10, false},
        {"several pieces", 200 * 1024 + 3, 300 * 1024, true},
        {"over after several pieces", 200 * 1024 + 3, 200 * 1024 + 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data(c.size, '\0');
        for (qsizetype i = 0; i < data.size(); ++i) {
            data[i] = char('a' + i % 26);
        }
        QBuffer buffer(&data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const std::optional<QByteArray> bytes = readAtMost(buffer, c.limit);
        ASSERT_EQ(bytes.has_value(), c.read);
        if (bytes) {
            EXPECT_EQ(*bytes, data);
        }
        // The first bytes only, for readers that keep the start of a larger file.
        QBuffer again(&data);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(readUpTo(again, c.limit), data.left(c.limit));
    }
}

TEST(BoundedRead, ADefinitionFileIsReadWhole) {
    QTemporaryDir dir;
    // Longer than one piece, so a reader that stopped early would cut the root element.
    QByteArray text = "<dictionary title=\"t\"><suite name=\"s\">";
    while (text.size() < 150 * 1024) {
        text += "<command name=\"c\" code=\"abcdefgh\"/>";
    }
    text += "</suite></dictionary>";
    QFile file(dir.filePath("big.sdef"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    const std::optional<XmlDocument> document = XmlDocument::load(file.fileName());
    ASSERT_TRUE(document);
}

}  // namespace
}  // namespace pim
