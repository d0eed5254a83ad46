/*
 * Checks that the clock can be held at a set reading and runs on once released.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/MediaClock.h"

namespace pim {
namespace {

TEST(MediaClock, AHeldReadingStaysUntilReleasedThenTheRealClockAnswersAgain) {
    const double before = MediaClock::now();
    // Zero and a negative reading must count as held values, not as "no override".
    for (const double held : {0.0, 1000.0, -3.5}) {
        MediaClock::setNowOverride(held);
        EXPECT_EQ(MediaClock::now(), held);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(MediaClock::now(), held);
    }
    // The override is set on the class, so clearing it also keeps later readers off -3.5.
    MediaClock::setNowOverride(std::nullopt);
    const double after = MediaClock::now();
    EXPECT_GE(after, before);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(MediaClock::now(), after);
}

}  // namespace
}  // namespace pim
