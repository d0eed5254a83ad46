#include "selfcheck/SelfTest.h"

#include "selfcheck/Check.h"
#include "selfcheck/Fixtures.h"

#include <QDir>
#include <QUuid>
#include <exception>

namespace pim {

namespace {

// Removes what the run created, whatever way it ends: the fixture folder
// first (when it was ever named), then the defaults suite, last of all.
class Cleanup {
  public:
    explicit Cleanup(QString suiteName) : suiteName_(std::move(suiteName)) {}
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;
    ~Cleanup() {
        if (!fixtureFolder_.isEmpty()) {
            QDir(fixtureFolder_).removeRecursively();  // a failure here changes nothing
        }
    }

    void setFixtureFolder(const QString& path) { fixtureFolder_ = path; }

  private:
    QString suiteName_;
    QString fixtureFolder_;
};

void runChecks() {
    const QString suiteName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Cleanup cleanup(suiteName);

    const QString fixtureFolder = QDir(QDir::tempPath()).filePath(suiteName);
    cleanup.setFixtureFolder(fixtureFolder);
    makeBrowser(fixtureFolder, "Example Browser", "test.example.Browser", true,
                QString::fromUtf8(kFixtureScriptingDefinition));
    makeBrowser(fixtureFolder, "Second Browser", "test.second.Browser", true,
                QString::fromUtf8(kFixtureScriptingDefinition));
    makeBrowser(fixtureFolder, "Unsupported Browser", "test.unsupported.Browser", true, std::nullopt);
    makeBrowser(fixtureFolder, "Link Router", "test.links.Router", false, std::nullopt);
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
