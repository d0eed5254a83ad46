/*
 * Checks how a browser's scripting dictionary decides whether it is driven like Chromium, like
 * Safari or not at all. The fixture writes a small bundle with the given dictionary, opens it and
 * returns the kind found. The first tests cover complete, partial, missing and broken
 * dictionaries. The later ones use dictionaries that try to pull in outside files, contact a
 * server or grow without bound; they are built so that the kind, or a listening socket, shows
 * whether that happened.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "browser/Browser.h"
#include "browser/BrowserFixtures.h"
#include "platform/core/Bundle.h"
#include "support/BundleWriter.h"

namespace pim {
namespace {

using Automation = Browser::Automation;

// Each call to classify writes a new bundle into one temporary folder, so a test can classify many
// dictionaries without one seeing another's files.
class BrowserAutomationTest : public ::testing::Test {
  protected:
    // Classifies a bundle whose OSAScriptingDefinition names `resource`, holding `text`.
    std::optional<Automation> classify(const QByteArray& text, const QVariant& resource = "Script.sdef") {
        QVariantMap info{{"CFBundleIdentifier", "com.example.browser"}};
        // An invalid QVariant leaves the key out, which differs from a key with a value of the
        // wrong type.
        if (resource.isValid()) {
            info["OSAScriptingDefinition"] = resource;
        }
        const QString bundle = writeBundle(root.path(), QString("B%1.app").arg(counter++), info);
        // A null array means that no resource is written. An empty string is not null, so it gives
        // an existing file with nothing in it.
        if (!text.isNull()) {
            writeResource(bundle, "Script.sdef", text);
        }
        const std::optional<Bundle> opened = Bundle::open(bundle);
        EXPECT_TRUE(opened.has_value());
        return opened ? Browser::automationFor(*opened) : std::nullopt;
    }

    QTemporaryDir root;
    int counter = 0;
};

TEST_F(BrowserAutomationTest, EachFamilyAndTheirMixtures) {
    EXPECT_EQ(classify(test::kChromiumDefinition), Automation::chromium);
    EXPECT_EQ(classify(test::kSafariDefinition), Automation::safari);
    EXPECT_EQ(classify(test::kBothFamiliesDefinition), Automation::chromium);
    EXPECT_EQ(classify(test::kChromiumTabOnlyDefinition), std::nullopt);
    // The Safari window extension alone is not enough.
    QByteArray safariWindowOnly(test::kSafariDefinition);
    // Takes the close command from the tab and leaves the rest, so the window part still matches
    // and the tab part does not.
    safariWindowOnly.replace("responds-to command=\"close\"", "responds-to command=\"open\"");
    EXPECT_EQ(classify(safariWindowOnly), std::nullopt);
}

TEST_F(BrowserAutomationTest, MissingOrMistypedDefinitionsGiveNoKind) {
    EXPECT_EQ(classify(test::kChromiumDefinition, QVariant()), std::nullopt);  // no key
    EXPECT_EQ(classify(test::kChromiumDefinition, QVariantList{"Script.sdef"}),
              std::nullopt);                                                 // not a string
    EXPECT_EQ(classify(QByteArray(), "Script.sdef"), std::nullopt);          // no such resource
    EXPECT_EQ(classify(test::kChromiumDefinition, "Script"), std::nullopt);  // the full name is needed
    EXPECT_EQ(classify("this is not XML at all"), std::nullopt);
    EXPECT_EQ(classify(""), std::nullopt);
    EXPECT_EQ(classify("<?xml version=\"1.0\"?>"), std::nullopt);
    EXPECT_EQ(classify("<dictionary><suite><class name='tab'>"), std::nullopt);
}

TEST_F(BrowserAutomationTest, ADefinitionNameCannotReachOutsideTheBundle) {
    // With resources in Contents/Resources, three steps up from there lead to this file. It holds
    // a complete Chromium dictionary, so finding no kind shows that it was not used.
    writeTestFile(root.filePath("Outside.sdef"), test::kChromiumDefinition);
    QVariantMap info{{"CFBundleIdentifier", "com.example.browser"},
                     {"OSAScriptingDefinition", "../../../Outside.sdef"}};
    const std::optional<Bundle> bundle = Bundle::open(writeBundle(root.path(), "Escape.app", info));
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(Browser::automationFor(*bundle), std::nullopt);
}

// A DOCTYPE that would add the Chromium tab's "id" property from a local file.
// Were the file read, the definition would classify as chromium; unread, the
// rest of the document is a Safari dictionary.
TEST_F(BrowserAutomationTest, ExternalEntitiesInTheDefinitionAreNeverRead) {
    const QString secret = root.filePath("secret.xml");
    writeTestFile(secret, "<property name=\"id\"/>");
    // The same file is named twice, as the external document type and as the entity used inside
    // the tab class. The window already has all that Chromium needs, so the tab's missing id alone
    // decides the kind.
    const QByteArray definition = QByteArray(R"(<?xml version="1.0"?>
<!DOCTYPE dictionary SYSTEM "file://)") +
                                  secret.toUtf8() +
                                  R"(" [
  <!ENTITY ext SYSTEM "file://)" + secret.toUtf8() +
                                  R"(">
]>
<dictionary><suite>
  <class name="window"><element type="tab"/><property name="id"/><property name="bounds"/>
    <property name="active tab"/><property name="active tab index"/><property name="mode"/></class>
  <class-extension extends="window"><element type="tab"/><property name="current tab"/></class-extension>
  <class name="tab">&ext;<property name="index"/><property name="URL"/><responds-to command="close"/></class>
</suite></dictionary>
)";
    EXPECT_EQ(classify(definition), Automation::safari);
}

// A listening socket on the loopback address that tells whether anyone connected.
class LoopbackListener {
  public:
    // Binds to port 0, which makes the system pick a free port, and then asks which one it was. If
    // any step fails the port stays 0, which the test checks before going on.
    LoopbackListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int port() const { return port_; }
    bool wasContacted() const {
        // A waiting connection makes a listening socket readable without being accepted, so
        // polling is enough. It waits up to 50 ms.
        pollfd waiting{fd_, POLLIN, 0};
        return poll(&waiting, 1, 50) > 0;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(BrowserAutomationTest, RemoteDocumentTypesAreNeverFetched) {
    LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(listener.port());
    // Skips the 39 bytes of the fixture's own XML declaration, since one is already written and
    // may only stand at the very start. The entity is put before the suite, so a parser that
    // fetches entities would have a reason to connect.
    const QByteArray definition =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE dictionary SYSTEM \"" + address +
        "/sdef.dtd\" [ <!ENTITY remote SYSTEM \"" + address + "/tab.xml\"> ]>\n" +
        QByteArray(test::kChromiumDefinition).mid(39).replace("<suite", "&remote;<suite");
    EXPECT_EQ(classify(definition), Automation::chromium);
    EXPECT_FALSE(listener.wasContacted());
}

TEST_F(BrowserAutomationTest, EntityExpansionBombIsNotExpanded) {
    QByteArray definition = "<?xml version=\"1.0\"?>\n<!DOCTYPE dictionary [\n<!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        definition += "<!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i) {
            // Each level repeats the one below ten times: lol1 is 10 copies, lol2 is 100 and lol9
            // is 10^9, about 3 GB of text from a few hundred bytes.
            definition += level == 1 ? "&lol;" : "&lol" + QByteArray::number(level - 1) + ";";
        }
        definition += "\">\n";
    }
    // Uses the entity in an attribute and in element text, since a parser may handle the two
    // differently.
    definition += "]>\n<dictionary title=\"&lol9;\"><suite><class name=\"note\">&lol9;</class>";
    // Takes the Safari fixture from its window extension to its end, including the closing tags of
    // the suite and dictionary opened above. The result is Safari only if the parser gets past the
    // entities and reads on.
    definition +=
        QByteArray(test::kSafariDefinition).mid(QByteArray(test::kSafariDefinition).indexOf("<class-ext"));
    EXPECT_EQ(classify(definition), Automation::safari);
}

}  // namespace
}  // namespace pim
