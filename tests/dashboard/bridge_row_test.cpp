// A browser's settings row when its bridge could not be set up.
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "focus_fixture.h"

namespace pim::testing {
namespace {

// Switches browsers on through the controller and reads the caption their settings row then shows.
class BridgeRowTest : public PageTest {
  protected:
    // Finds the row by its browser id. An empty string means that the row exists but shows no
    // caption, while a missing row gives its own text, so the two cannot be confused.
    QString caption(const QString& id) {
        for (QWidget* row : all("browserRow")) {
            if (row->property("pimBrowserId").toString() == id) {
                auto* label = row->findChild<QLabel*>("browserCaption");
                return shown(label) ? label->text() : QString();
            }
        }
        return QStringLiteral("<no row>");
    }

    // The request finishes later, so this turns the event loop until it is no longer in flight,
    // for at most five seconds. A failed assertion leaves only this helper, not the calling test.
    void switchOn(const Browser& browser) {
        controller().setBrowserEnabled(browser, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().browserRequestInFlight(); }, 5000));
        settle();
    }
};

TEST_F(BridgeRowTest, ALinkWhereABridgeFileGoesIsLeftAloneAndTheRowSaysSo) {
    QTemporaryDir entries;
    const QString entry = entries.filePath("chromium.desktop");
    {
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Chromium\nExec=chromium %U\n");
    }
    const Browser chromium{"chromium", "Chromium", QUrl::fromLocalFile(entry), Browser::Automation::chromium};
    browsers_ = {chromium};
    answers_[chromium.id] = BrowserPermission::unavailable;
    open(Page::settings);
    controller().updateBrowserPermissions();

    // The link will point at this file, so any write that follows the link would show up as
    // changed content.
    const QString bashrc = QDir::homePath() + "/.bashrc";
    {
        QFile file(bashrc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# mine\n");
    }
    const QString manifest = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             "/chromium/NativeMessagingHosts/pim.bridge.json";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(manifest).absolutePath()));
    ASSERT_EQ(::symlink(QFile::encodeName(bashrc).constData(), QFile::encodeName(manifest).constData()), 0);

    switchOn(chromium);
    EXPECT_EQ(caption(chromium.id), text("browser-bridge-refused"));
    // Rules out a pass in which both sides merely show the untranslated key.
    EXPECT_NE(text("browser-bridge-refused"), "browser-bridge-refused");
    QFile file(bashrc);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "# mine\n");
    // The link must not have been replaced by a regular file either.
    EXPECT_TRUE(QFileInfo(manifest).isSymLink());

    const QString english = caption(chromium.id);
    model().updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    settle();
    EXPECT_EQ(caption(chromium.id), text("browser-bridge-refused"));
    EXPECT_NE(caption(chromium.id), english);

    // With the link gone the set-up goes through, and the row says nothing more.
    ASSERT_TRUE(QFile::remove(manifest));
    // Both obstacles are removed before the second try: the link and the unavailable permission.
    answers_[chromium.id] = BrowserPermission::granted;
    switchOn(chromium);
    EXPECT_EQ(caption(chromium.id), QString());
    // isFile() also follows links, so it proves a newly written manifest only because the link was
    // removed first.
    EXPECT_TRUE(QFileInfo(manifest).isFile());
}

}  // namespace
}  // namespace pim::testing
