#pragma once

#include "browser/Browser.h"
#include "model/PimModel.h"
#include "platform/core/Defaults.h"
#include "platform/core/Instant.h"

#include <QString>
#include <memory>
#include <vector>

namespace pim {

// The state the checks share for one run: each group starts from what the
// groups before it left. Every store is made over the run's own suite.
struct SelfTestRun {
    std::shared_ptr<Defaults> defaults;
    std::unique_ptr<PimModel> first;
    std::unique_ptr<PimModel> second;
    std::unique_ptr<PimModel> third;
    Instant now;  // read once; every instant of the checks is an offset from it
    QString fixtureFolder;
    std::vector<Browser> found;
    Browser brave;  // a legacy-grant browser that is not among `found`

    Instant at(double seconds) const { return now.adding(seconds); }

    void languageAndArtChecks();  // 1-4
    void sleepAndBreakChecks();   // 5-11
    void domainChecks();          // 12-14
    void focusBlockChecks();      // 15-25
    void historyCheck();          // 26
    void writeFixtures();         // before 27
    void discoveryChecks();       // 27-28
    void browserChoiceChecks();   // 29-34
    void persistenceChecks();     // 35-37
    void tabAndScriptChecks();    // 38-41
};

}  // namespace pim
