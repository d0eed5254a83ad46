/*
 * Checks how MainBundle finds its resources folder and looks up entries in it by name and
 * extension. The folder is a setting shared by the whole process, so both tests hold a guard that
 * puts it back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/core/MainBundle.h"

namespace pim {
namespace {

// Restores the bundle's own folder however a test ends.
struct BundleFolderGuard {
    // An empty path brings back the bundle's own folder. As a destructor this also runs when a
    // failed ASSERT returns early.
    ~BundleFolderGuard() { MainBundle::setResourcesPath({}); }
};

TEST(MainBundle, FindsTheResourcesFolderBesideTheExecutable) {
    BundleFolderGuard guard;
    MainBundle::setResourcesPath({});
    EXPECT_EQ(QFileInfo(MainBundle::resourcesPath()).canonicalFilePath(),
              QFileInfo(QStringLiteral(PIM_RESOURCES_DIR)).canonicalFilePath());

    // Name and extension are joined with a dot, and a folder such as en.lproj counts as a resource
    // just as a file does.
    const auto english = MainBundle::pathForResource("en", "lproj");
    ASSERT_TRUE(english);
    EXPECT_TRUE(QFileInfo(*english).isDir());
    EXPECT_TRUE(QFileInfo(*english + "/Localizable.strings").isFile());
    EXPECT_FALSE(MainBundle::pathForResource("fr", "lproj"));
    EXPECT_FALSE(MainBundle::pathForResource("", "lproj"));
}

TEST(MainBundle, LooksUpFilesByNameAndExtensionInAChosenFolder) {
    BundleFolderGuard guard;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("pim-sprites.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QDir(dir.path()).mkdir("es.lproj");

    MainBundle::setResourcesPath(dir.path());
    EXPECT_EQ(MainBundle::pathForResource("pim-sprites", "png"), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(MainBundle::pathForResource("es", "lproj"), QDir(dir.path()).absoluteFilePath("es.lproj"));
    EXPECT_FALSE(MainBundle::pathForResource("pim-sprites", "jpg"));
    // en.lproj exists in the bundle's own folder, so finding nothing here shows that a chosen
    // folder replaces it and is not merely searched first.
    EXPECT_FALSE(MainBundle::pathForResource("en", "lproj"));

    MainBundle::setResourcesPath({});
    EXPECT_NE(MainBundle::resourcesPath(), QDir::cleanPath(dir.path()));
}

}  // namespace
}  // namespace pim
