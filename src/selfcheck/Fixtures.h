#pragma once

#include <QString>
#include <optional>

namespace pim {

// The scripting definition of the scriptable fake browsers: one suite with a
// window class and a tab class that satisfy the Chromium-family queries.
// 337 bytes of UTF-8 in six lines, the last without a line break.
extern const char kFixtureScriptingDefinition[];

// Writes a fake application bundle "<name>.app" into `folder` (created on the
// first call): Contents/Info.plist as an XML property list and, when a
// definition is given, Contents/Resources/scripting.sdef. Returns the bundle
// folder's path; throws CheckFailure with the error's description when a
// folder or file cannot be written.
QString makeBrowser(const QString& folder, const QString& name, const QString& id, bool opensHTML,
                    const std::optional<QString>& definition);

}  // namespace pim
