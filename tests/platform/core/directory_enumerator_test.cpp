/*
 * Checks the order and the limits of a folder walk by laying out small trees in a temporary folder
 * and comparing the full list of relative paths. The walk helper pulls items from next() until it
 * gives nothing, so each expected list fixes the order of siblings as well as what is left out.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/DirectoryEnumerator.h"
#include "support/BundleWriter.h"

namespace pim {
namespace {

// Collects every item relative to root. skipDescendants() applies to the folder that next() has
// just returned, so it is called before the next step; the folder itself stays in the list.
QStringList walk(const QString& root, const QStringList& skip = {}) {
    QStringList seen;
    DirectoryEnumerator enumerator(root);
    while (const std::optional<QString> item = enumerator.next()) {
        const QString relative = QDir(root).relativeFilePath(*item);
        seen.append(relative);
        if (skip.contains(relative)) {
            enumerator.skipDescendants();
        }
    }
    return seen;
}

TEST(DirectoryEnumeratorTest, WalksDepthFirstSkippingHiddenEntriesAndPackageContents) {
    QTemporaryDir root;
    const QString r = root.path();
    writeTestFile(r + "/a/file.txt", "x");
    writeTestFile(r + "/a/.hidden/inside.txt", "x");
    writeTestFile(r + "/a/.dotfile", "x");
    writeTestFile(r + "/b.app/Contents/Info.plist", "x");
    writeTestFile(r + "/c.APP/Contents/Info.plist", "x");
    writeTestFile(r + "/d/e/f.txt", "x");
    writeTestFile(r + "/skip/me.txt", "x");

    // The hidden folder is missing together with its contents, b.app and c.APP are listed but not
    // entered whatever the case of the suffix, and "skip" appears without me.txt.
    EXPECT_EQ(walk(r, {"skip"}),
              (QStringList{"a", "a/file.txt", "b.app", "c.APP", "d", "d/e", "d/e/f.txt", "skip"}));
}

TEST(DirectoryEnumeratorTest, ReturnsLinksWithoutFollowingThem) {
    QTemporaryDir root;
    const QString r = root.path();
    writeTestFile(r + "/real/x.txt", "x");
    ASSERT_TRUE(QFile::link(r + "/real", r + "/link"));
    // This link leads back to the root, so a walk that followed links would go round in circles.
    ASSERT_TRUE(QFile::link(r, r + "/real/loop"));
    ASSERT_TRUE(QFile::link(r + "/nowhere", r + "/broken"));

    EXPECT_EQ(walk(r), (QStringList{"broken", "link", "real", "real/loop", "real/x.txt"}));
}

TEST(DirectoryEnumeratorTest, AMissingFolderYieldsNothing) {
    QTemporaryDir root;
    EXPECT_TRUE(walk(root.filePath("missing")).isEmpty());
    // A plain file given as the root yields nothing either, not even itself.
    writeTestFile(root.filePath("file"), "x");
    EXPECT_TRUE(walk(root.filePath("file")).isEmpty());
}

}  // namespace
}  // namespace pim
