/*
 * Checks the lookup from sound names to theme event ids, and that playing known and unknown names
 * returns without a crash.
 */
#include <gtest/gtest.h>

#include "platform/SystemSound.h"

namespace pim {
namespace {

TEST(SystemSound, NamesMapToThemeEvents) {
    const std::vector<std::pair<QString, QString>> table = {{"Glass", "complete"},
                                                            {"Tink", "message-new-instant"},
                                                            {"Pop", "trash-empty"},
                                                            {"Purr", "dialog-information"}};
    for (const auto& [name, event] : table) {
        EXPECT_EQ(SystemSound::eventId(name), event) << name.toStdString();
    }
    // The lookup is case-sensitive: "Glass" has an event but "glass" has none. Unknown names give
    // no value rather than a default sound.
    for (const QString unknown : {"glass", "", "Basso"}) {
        EXPECT_EQ(SystemSound::eventId(unknown), std::nullopt) << unknown.toStdString();
    }
}

// Here there is usually no sound server: playing must return and never crash.
TEST(SystemSound, PlayingWithoutASoundServerIsHarmless) {
    for (int round = 0; round < 20; ++round) {
        for (const QString name : {"Glass", "Tink", "Pop", "Purr", "Unknown"}) {
            SystemSound::play(name);
        }
    }
    // Getting here after 100 calls is the whole check; no result is examined.
    SUCCEED();
}

}  // namespace
}  // namespace pim
