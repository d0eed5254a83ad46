#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace pim {

class Bundle;
class Workspace;
struct RunningApplication;

// One installed web browser as the catalogue lists it.
struct Browser {
    // Which scripting dictionary a browser offers, and so which script template drives it.
    enum class Automation { chromium, safari };

    QString id;    // bundle identifier; the key of every per-browser map
    QString name;  // display name
    QUrl url;      // the bundle's location, symbolic links resolved
    std::optional<Automation> automation;

    bool operator==(const Browser&) const = default;

    // Classifies a bundle's scripting definition; none when it offers neither dictionary.
    static std::optional<Automation> automationFor(const Bundle& bundle);

    // The installed browsers, sorted by name.
    static std::vector<Browser> installed();
    static std::vector<Browser> installed(const Workspace& workspace);

    // Filters, de-duplicates and sorts the candidates: registered handlers first, then folder finds.
    static std::vector<Browser> discover(const std::vector<QUrl>& registered,
                                         const std::vector<QUrl>& directories);

    // True for the browsers whose earlier Automation grant counts as an opt-in.
    bool couldHaveLegacyPermission() const;

    // Whether a running application is this very browser (same identifier, same location).
    bool matches(const RunningApplication& application) const;
};

}  // namespace pim
