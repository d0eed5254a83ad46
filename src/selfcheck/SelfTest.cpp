#include "selfcheck/SelfTest.h"

#include "selfcheck/Check.h"
#include "selfcheck/Fixtures.h"
#include "selfcheck/SelfTestRun.h"

#include <QDir>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace pim {

namespace {

// Removes what the run created, whatever way it ends: the fixture folder
// first (once its location is known), then the defaults suite, last of all.
// Declared before the run's state so the stores are gone before the suite is.
class Cleanup {
  public:
    explicit Cleanup(QString suiteName) : suiteName_(std::move(suiteName)) {}
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;
    ~Cleanup() {
        if (!fixtureFolder_.isEmpty()) {
            QDir(fixtureFolder_).removeRecursively();  // a failure here changes nothing
        }
        Defaults::removePersistentDomain(suiteName_);
    }

    void setFixtureFolder(const QString& path) { fixtureFolder_ = path; }

  private:
    QString suiteName_;
    QString fixtureFolder_;
};

void runChecks() {
    const QString suiteName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Cleanup cleanup(suiteName);
    SelfTestRun run;
    run.defaults = Defaults::suite(suiteName);
    if (!run.defaults) {
        std::fputs("pim: the self-test's defaults suite cannot be made\n", stderr);
        std::abort();
    }

    run.first = std::make_unique<PimModel>(run.defaults);
    run.now = Instant::now();
    run.languageAndArtChecks();
    run.sleepAndBreakChecks();
    run.domainChecks();
    run.focusBlockChecks();
    run.historyCheck();

    run.fixtureFolder = QDir(QDir::tempPath()).filePath(suiteName);
    cleanup.setFixtureFolder(run.fixtureFolder);
    run.writeFixtures();
    run.discoveryChecks();
    run.browserChoiceChecks();
    run.persistenceChecks();
    run.tabAndScriptChecks();
}

}  // namespace

std::optional<QString> selfTest() {
    try {
        runChecks();
    } catch (const CheckFailure& failure) {
        return failure.description;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

}  // namespace pim
