/*
 * Checks how a permission is decided, remembered and asked for. Each test starts with no decision
 * stored, in a temporary folder, and with an asker that records the question and answers with the
 * fixture's `allow`. A target's process comes first, then any stored decision, and only then the
 * question, if the caller permits one. The last two tests drop that asker and answer the real
 * dialog from a timer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>
#include <atomic>

#include "platform/desktop/AutomationConsent.h"

namespace pim {
namespace {

// Beyond the largest process id Linux hands out.
constexpr pid_t kGonePid = 0x3fffffff;

// The default process id is the test's own, which is sure to be running, so a query gets past the
// check that ends in -600 for a gone process.
RunningApplication application(const QString& id, pid_t pid = getpid()) {
    RunningApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = id;
    app.localizedName = "Example";
    return app;
}

class AutomationConsentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        consent.setAsker([this](const RunningApplication& target) {
            asked.push_back(*target.bundleIdentifier);
            askedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            return allow;
        });
    }

    // Declared before `consent`, whose settings path is built from it: members are initialised in
    // this order and destroyed in reverse.
    QTemporaryDir root;
    AutomationConsent consent{root.filePath("consent.ini")};
    bool allow = true;
    std::vector<QString> asked;
    bool askedOnMainThread = false;
};

TEST_F(AutomationConsentTest, UndecidedNeedsConsentAndAsksOnlyWhenAllowedTo) {
    EXPECT_EQ(consent.determinePermission(application("com.example.web"), false), -1744);
    EXPECT_TRUE(asked.empty());

    EXPECT_EQ(consent.determinePermission(application("com.example.web"), true), 0);
    EXPECT_EQ(asked, std::vector<QString>{"com.example.web"});
    EXPECT_TRUE(askedOnMainThread);

    // Remembered, also by another instance over the same file; no second question.
    EXPECT_EQ(consent.determinePermission(application("com.example.web"), true), 0);
    // The first instance is still alive, so a decision it kept only to itself would be missed
    // here.
    AutomationConsent reopened(consent.settingsPath());
    EXPECT_EQ(reopened.determinePermission(application("com.example.web"), false), 0);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(AutomationConsentTest, ARefusalIsRememberedPerIdentifier) {
    allow = false;
    EXPECT_EQ(consent.determinePermission(application("com.example.web"), true), -1743);
    EXPECT_EQ(consent.determinePermission(application("com.example.web"), true), -1743);
    EXPECT_EQ(asked.size(), 1u);
    // Identifiers that differ in case or hold separators are other applications.
    EXPECT_EQ(consent.determinePermission(application("com.example.Web"), false), -1744);
    allow = true;
    // This id begins with the prefix that the settings keys carry, so its grant must land in an
    // entry of its own and leave the refusal of the plain id as it was.
    EXPECT_EQ(consent.determinePermission(application("automation/com.example.web"), true), 0);
    EXPECT_EQ(consent.determinePermission(application("com.example.web"), false), -1743);
}

TEST_F(AutomationConsentTest, AGoneProcessIsNotFoundWhateverWasDecided) {
    EXPECT_EQ(consent.determinePermission(application("com.example.web"), true), 0);
    // The same id was just granted, yet -600 wins: the process is looked at before the stored
    // decision.
    EXPECT_EQ(consent.determinePermission(application("com.example.web", kGonePid), true), -600);
    // Signal 0 sent to process id 0 reaches the caller's own group and succeeds, so a plain kill()
    // probe would take this target for a running one.
    EXPECT_EQ(consent.determinePermission(application("com.example.web", 0), false), -600);
    EXPECT_EQ(consent.determinePermission(application("com.example.new", kGonePid), true), -600);
    EXPECT_EQ(asked.size(), 1u);

    RunningApplication anonymous = application("x");
    anonymous.bundleIdentifier.reset();
    EXPECT_EQ(consent.determinePermission(anonymous, true), -50);
}

TEST_F(AutomationConsentTest, OnlyAnExplicitAllowanceGrants) {
    {
        // The scope ends before the queries so that the destructor has written the values out.
        QSettings settings(consent.settingsPath(), QSettings::IniFormat);
        settings.setValue("automation/com.example.yes", "yes");
        settings.setValue("automation/com.example.upper", "ALLOWED");
        settings.setValue("automation/com.example.number", 1);
    }
    // Expects -1744 rather than -1743: an unknown value counts as no decision, not as a refusal.
    for (const char* id : {"com.example.yes", "com.example.upper", "com.example.number"}) {
        EXPECT_EQ(consent.determinePermission(application(id), false), -1744) << id;
    }
    // A broken file is undecided too.
    QFile file(consent.settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\xff\xfe[automation\ncom.example.yes=allowed=\n");
    file.close();
    EXPECT_NE(consent.determinePermission(application("com.example.yes"), false), 0);
}

TEST_F(AutomationConsentTest, AQuestionFromThePoolIsAskedOnTheMainThread) {
    QFuture<int> answer = QtConcurrent::run(
        [this] { return consent.determinePermission(application("com.example.pooled"), true); });
    // The wait has to run the event loop: blocking on the result here would keep the main thread
    // from ever asking the question the pool thread waits for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, 5000));
    EXPECT_EQ(answer.result(), 0);
    EXPECT_TRUE(askedOnMainThread);
    EXPECT_EQ(consent.determinePermission(application("com.example.pooled"), false), 0);
}

// The real dialog, answered by pressing one of its buttons (or Escape) as soon as it shows.
// Without texts of its own it speaks Pim's English.
TEST_F(AutomationConsentTest, TheDialogAllowsOnlyThroughItsAllowButton) {
    consent.setAsker({});
    auto answerWith = [](const QString& button) {
        // Queued before the query is made, this fires once the dialog's own event loop runs inside
        // that call. The label is copied because answerWith has returned by then.
        QTimer::singleShot(0, [button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), "Let Pim watch the tabs of Example?");
            if (button.isEmpty()) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* candidate : box->buttons()) {
                if (candidate->text() == button) {
                    candidate->click();
                }
            }
        });
    };
    answerWith("Allow");
    EXPECT_EQ(consent.determinePermission(application("com.example.allowed"), true), 0);
    answerWith(QString());
    // Escape counts as a refusal: -1743, not the -1744 of an open question.
    EXPECT_EQ(consent.determinePermission(application("com.example.escaped"), true), -1743);
    answerWith("Don't Allow");
    EXPECT_EQ(consent.determinePermission(application("com.example.refused"), true), -1743);
    EXPECT_EQ(consent.determinePermission(application("com.example.allowed"), false), 0);
}

// Pim asks in its own words and in the language it is set to, not as the system would.
TEST_F(AutomationConsentTest, TheDialogIsPimAskingInItsLanguage) {
    consent.setAsker({});
    std::vector<QString> keys;
    consent.setTexts([&](const QString& key, const QStringList& arguments) {
        keys.push_back(key);
        // Echoing key and arguments shows where each text came from: consent-question with Example
        // becomes es:consent-question(Example), and a text without arguments ends in ().
        return QStringLiteral("es:%1(%2)").arg(key, arguments.join(','));
    });
    QString title, question, detail;
    QStringList buttons;
    // Capturing by reference works since the timer fires inside determinePermission below, while
    // these locals are alive.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        question = box->text();
        detail = box->informativeText();
        for (QAbstractButton* button : box->buttons()) {
            buttons << button->text();
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == "es:consent-allow()") {
                button->click();
            }
        }
    });
    EXPECT_EQ(consent.determinePermission(application("com.example.spanish"), true), 0);
    EXPECT_EQ(title, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(question, "es:consent-question(Example)");
    EXPECT_EQ(detail, "es:consent-detail(Example)");
    // The order of the buttons follows the platform's dialog layout, so it is evened out first.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"es:consent-allow()", "es:consent-refuse()"}));
    EXPECT_FALSE(question.contains(QStringLiteral("“"))) << "no system-style quoting";
}

}  // namespace
}  // namespace pim
