#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "platform/desktop/SystemSound.h"

namespace pim {
namespace {

// Where the sound output goes: ALSA's default device written to a file in the
// throw-away home, set up before anything in this run plays a sound.
QString playedFile() {
    return QDir(qEnvironmentVariable("HOME")).filePath("played.raw");
}

class SoundOutput : public ::testing::Environment {
  public:
    void SetUp() override {
        const QString home = qEnvironmentVariable("HOME");
        ASSERT_FALSE(home.isEmpty());
        ASSERT_EQ(home, qEnvironmentVariable("PIM_TEST_HOME")) << "only ever the throw-away home";
        QFile config(QDir(home).filePath(".asoundrc"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(QStringLiteral("pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"%1\"\n"
                                    "  format \"raw\"\n}\n")
                         .arg(playedFile())
                         .toUtf8());
    }
};

[[maybe_unused]] ::testing::Environment* const soundOutput =
    ::testing::AddGlobalTestEnvironment(new SoundOutput);

TEST(SystemSound, NamesMapToThemeEvents) {
    const std::vector<std::pair<QString, QString>> table = {{"Glass", "complete"},
                                                            {"Tink", "message-new-instant"},
                                                            {"Pop", "trash-empty"},
                                                            {"Purr", "dialog-information"}};
    for (const auto& [name, event] : table) {
        EXPECT_EQ(SystemSound::eventId(name), event) << name.toStdString();
    }
    for (const QString unknown : {"glass", "", "Basso"}) {
        EXPECT_EQ(SystemSound::eventId(unknown), std::nullopt) << unknown.toStdString();
    }
}

// A burst of sounds, unknown names among them, returns to the caller at once and
// what the queue keeps reaches the sound output from the background.
TEST(SystemSound, NamedSoundsReachTheSoundOutput) {
    for (int round = 0; round < 20; ++round) {
        for (const QString name : {"Unknown", "Glass", "Tink", "Pop", "Purr"}) {
            SystemSound::play(name);
        }
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return QFileInfo(playedFile()).size() > 0; }, 20000))
        << "nothing was played to " << playedFile().toStdString();
}

// Without a sound card ALSA would write several lines per sound; Pim says it once.
// Runs in a process of its own, so that its sound output is the failing one from the start.
TEST(SystemSound, WithoutASoundCardPimSaysSoOnceAndALSANothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const QDir home(qEnvironmentVariable("HOME"));
            QFile config(home.filePath(".asoundrc"));
            if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                config.write("pcm.!default {\n  type hw\n  card \"nosuchcard\"\n}\n") <= 0) {
                std::_Exit(3);
            }
            config.close();
            // Standard error into a file, for the count.
            const int saved = ::dup(2);
            const QString errors = home.filePath("stderr.txt");
            QFile capture(errors);
            if (!capture.open(QIODevice::WriteOnly) || ::dup2(capture.handle(), 2) < 0) {
                std::_Exit(4);
            }
            for (const QString name : {"Glass", "Tink", "Pop", "Purr"}) {
                SystemSound::play(name);
            }
            auto said = [&] {
                QFile file(errors);
                return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            };
            (void)QTest::qWaitFor([&] { return said().contains("Pim:"); }, 10000);
            QTest::qWait(500);  // room for the other sounds to fail too
            const QString text = said();
            ::dup2(saved, 2);
            std::fputs(qPrintable(text), stderr);
            std::_Exit(text.count("Pim:") == 1 && !text.contains("ALSA") && text.count('\n') == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pim
