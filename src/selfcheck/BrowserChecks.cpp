// Checks 27 to 41: browser discovery over the fake bundles, the browser
// choices and their persistence, the tab-identity tests and the scripts.
#include "browser/BrowserControl.h"
#include "browser/BrowserTab.h"
#include "selfcheck/Check.h"
#include "selfcheck/Fixtures.h"
#include "selfcheck/SelfTestRun.h"

#include <QDir>

namespace pim {

namespace {

// Keeps the model's order, so the comparisons below test the order as well as the members.
std::vector<Browser> needingActivation(const PimModel& model) {
    std::vector<Browser> result;
    for (const Browser& browser : model.browsers()) {
        if (model.browserNeedsActivation(browser)) {
            result.push_back(browser);
        }
    }
    return result;
}

}  // namespace

// Lays out the cases discovery has to tell apart: two bundles with a scripting definition, one
// without, and a router, the only one passed false, which must not be listed. Later checks rely on
// these names and on their sorted order.
void SelfTestRun::writeFixtures() {
    const QString definition = QString::fromUtf8(kFixtureScriptingDefinition);
    makeBrowser(fixtureFolder, "Example Browser", "test.example.Browser", true, definition);
    makeBrowser(fixtureFolder, "Second Browser", "test.second.Browser", true, definition);
    makeBrowser(fixtureFolder, "Unsupported Browser", "test.unsupported.Browser", true, std::nullopt);
    makeBrowser(fixtureFolder, "Link Router", "test.links.Router", false, std::nullopt);
}

// Fills `found`, which the later checks index by position, so it has to run after writeFixtures
// and before them.
void SelfTestRun::discoveryChecks() {
    const QUrl example = QUrl::fromLocalFile(QDir(fixtureFolder).filePath("Example Browser.app"));
    // The same bundle is offered twice by URL and once more through the folder it lies in, yet
    // must come out once.
    found = Browser::discover({example, example}, {QUrl::fromLocalFile(fixtureFolder)});

    QStringList names;
    std::vector<std::optional<Browser::Automation>> kinds;
    for (const Browser& browser : found) {
        names << browser.name;
        kinds.push_back(browser.automation);
    }
    check(names == QStringList({"Example Browser", "Second Browser", "Unsupported Browser"}),
          "installed browsers are sorted and deduplicated, excluding link routers");
    using Kind = std::optional<Browser::Automation>;
    check(kinds ==
              std::vector<Kind>({Browser::Automation::chromium, Browser::Automation::chromium, std::nullopt}),
          QString::fromUtf8("browser compatibility follows the installed app’s tab controls"));
}

// The steps build on each other in one model, so moving one changes what the later checks see.
// Here e and s have tab controls and u has none.
void SelfTestRun::browserChoiceChecks() {
    PimModel& model = *first;
    const Browser& e = found.at(0);
    const Browser& s = found.at(1);
    const Browser& u = found.at(2);
    model.setBrowsers(found);
    check(needingActivation(model) == std::vector<Browser>({e, s}),
          "Enable all targets compatible browsers that still need activation");

    // A grant alone must leave e off; the browser added further down is the opposite case, where
    // the first grant switches it on.
    model.recordBrowserPermission(BrowserPermission::granted, e);
    check(!model.isBrowserEnabled(e), "newly discovered browsers need an explicit choice");

    model.setBrowserEnabled(e, true);
    model.recordBrowserPermission(BrowserPermission::denied, s);
    model.setBrowserEnabled(u, true);
    // Only e counts, being both granted and enabled. The denied s still needs activation, and
    // enabling u adds nothing because it has no automation.
    check(model.protectedBrowserCount() == 1 && needingActivation(model) == std::vector<Browser>({s}),
          "permission denial and incompatible browsers do not count as protected");

    model.recordBrowserPermission(BrowserPermission::closed, e);
    check(model.protectedBrowserCount() == 1, "a protected browser stays enabled when closed");

    // This browser is not among the fixtures, so it borrows e's URL. It is kept in a member
    // because persistenceChecks uses it again.
    brave = Browser{"com.brave.Browser", "Brave", e.url, Browser::Automation::chromium};
    model.recordBrowserPermission(BrowserPermission::granted, brave);
    check(model.isBrowserEnabled(brave), "existing automation grants carry over");

    model.setBrowserEnabled(brave, false);
    // Repeats the very grant that enabled it above, which must not undo the choice just made.
    model.recordBrowserPermission(BrowserPermission::granted, brave);
    check(!model.isBrowserEnabled(brave), "an explicit opt-out takes precedence over an existing grant");
}

// Relies on the choices browserChoiceChecks left in `first`, with e on and `brave` off. It adds a
// closure and three preferences, then compares only what a new model reads back.
void SelfTestRun::persistenceChecks() {
    PimModel& model = *first;
    const QString shortVideo = builtInDomains().at(2);
    model.recordClosure(shortVideo, brave);
    model.updatePreferences([](Preferences& p) { p.language = Language::spanish; });
    model.updatePreferences([](Preferences& p) { p.companionSize = CompanionSize::large; });
    model.updatePreferences([](Preferences& p) { p.accessory = Accessory::glasses; });
    // `first` is still alive here, so its values must have reached the store as they were changed,
    // not when the model is destroyed.
    third = std::make_unique<PimModel>(defaults);

    const PimModel& reopened = *third;
    // The empty test has to come before front(), which is undefined on an empty list. The focus
    // minutes are not set in this function, so the value 1 must come from an earlier step.
    check(!reopened.guardHistory().empty() && reopened.guardHistory().front().domain == shortVideo &&
              reopened.guardHistory().front().browserName == QString("Brave") &&
              reopened.preferences().focusMinutes == 1,
          "persistencia local");
    check(reopened.language() == Language::spanish && reopened.text("settings") == "Ajustes" &&
              reopened.companionSize() == CompanionSize::large &&
              reopened.preferences().accessory == Accessory::glasses,
          "Spanish and companion preferences survive reopening");

    const auto& choices = reopened.preferences().browserProtection;
    // Looks at the stored entry itself, so that a lost choice cannot pass for an opt-out. The
    // count comes before at(), which throws when the key is missing.
    const bool braveOff = choices && choices->count(brave.id) == 1 && !choices->at(brave.id);
    check(reopened.isBrowserEnabled(found.at(0)) && braveOff, "browser choices survive reopening");
}

// Each comparison changes one thing about tab a: a2 differs only in its address, c only in its
// browser. So matches() has to notice the address, and sameTab() has to notice the browser even
// though the identifiers are equal.
void SelfTestRun::tabAndScriptChecks() {
    const Browser& e = found.at(0);
    const Browser& s = found.at(1);
    const QRectF bounds(0, 0, 900, 600);
    const BrowserTab a{e, "1", "5", 2, 3, "https://" + builtInDomains().at(0), bounds};
    const BrowserTab a2{e, "1", "5", 2, 3, "https://example.org", bounds};
    const BrowserTab c{s, "1", "5", 2, 3, a.address, bounds};
    check(!a.matches(a2), QString::fromUtf8("pestaña que cambia de URL excluida del cierre pendiente"));
    check(!a.sameTab(c),
          QString::fromUtf8("pestañas con los mismos identificadores en navegadores distintos"));
    check(BrowserControl::descriptorRoundTrip(e),
          QString::fromUtf8("lectura y verificación del cierre con un navegador de prueba"));

    // Goes through the browsers reported as installed, not the fixtures, so the number of lines
    // printed depends on the machine. Those without automation are skipped, and if none has it the
    // loop checks nothing.
    for (const Browser& browser : Browser::installed()) {
        if (browser.automation) {
            check(BrowserControl::compiles(browser),
                  QString::fromUtf8("compilación de los comandos de ") + browser.name);
        }
    }
}

}  // namespace pim
