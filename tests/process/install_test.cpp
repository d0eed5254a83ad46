// `cmake --install` lays Pim out as a desktop application, and the installed
// executable finds its resources under the prefix.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

namespace {

TEST(Install, LaysOutTheProgramItsEntryItsIconAndResourcesUnderThePrefix) {
    QTemporaryDir root;
    const QString prefix = root.filePath("prefix");
    QProcess install;
    install.start(PIM_CMAKE_COMMAND, {"--install", PIM_BINARY_DIR, "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    EXPECT_TRUE(QFileInfo(prefix + "/bin/pim").isExecutable());
    EXPECT_TRUE(QFileInfo(prefix + "/share/pim/resources/en.lproj/Localizable.strings").isFile());
    EXPECT_TRUE(QFileInfo(prefix + "/share/pim/resources/pim-mark.png").isFile());
    EXPECT_FALSE(QFileInfo::exists(prefix + "/share/pim/resources/icons"));
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/pim.png").arg(side));
        EXPECT_EQ(icon.size(), QSize(side, side)) << side;
    }
    // The entry's file name is the application's desktop file name, "pim".
    const QString entry = prefix + "/share/applications/pim.desktop";
    ASSERT_TRUE(QFileInfo(entry).isFile());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\nExec=pim\n"));
    EXPECT_TRUE(text.contains("\nIcon=pim\n"));

    // The installed program runs its checks with the installed resources.
    QProcess pim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root.filePath("home"));
    env.insert("XDG_CONFIG_HOME", root.filePath("home/.config"));
    env.insert("XDG_DATA_HOME", root.filePath("home/.local/share"));
    env.insert("TMPDIR", root.path());
    pim.setProcessEnvironment(env);
    pim.start(prefix + "/bin/pim", {"--self-test"});
    ASSERT_TRUE(pim.waitForFinished(120000));
    EXPECT_EQ(pim.exitCode(), 0) << pim.readAllStandardError().toStdString();
}

}  // namespace
