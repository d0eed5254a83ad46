/*
 * Supplies scripting dictionaries and bundle property maps that stand for installed browsers. The
 * dictionaries are cut down to the classes, properties and commands that tell one family from the
 * other. browserInfo turns a few fields into the nested maps and lists of an Info.plist, and a
 * definition named there is only a resource name: the dictionary text has to be written into the
 * bundle separately.
 */
#include "browser/BrowserFixtures.h"

#include <QVariantList>

namespace pim::test {

// browser_automation_test.cpp cuts the first 39 bytes off this text: 38 for the XML declaration
// and one for its line break. A change to the first line has to be matched there.
const char kChromiumDefinition[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary title="Chromium">
  <suite name="Chromium Suite" code="CrSu">
    <class name="window" code="cwin">
      <element type="tab"/>
      <property name="id" code="ID  " type="integer"/>
      <property name="bounds" code="pbnd" type="rectangle"/>
      <property name="active tab" code="acTa" type="tab"/>
      <property name="active tab index" code="acTI" type="integer"/>
      <property name="mode" code="mode" type="text"/>
    </class>
    <class name="tab" code="CrTb">
      <property name="id" code="ID  " type="integer"/>
      <property name="URL" code="URL " type="text"/>
      <responds-to command="close"/>
    </class>
  </suite>
</dictionary>
)";

// Tests edit this text by searching for "<class-ext" and for the tab's close command, so both have
// to stay spelled as they are.
const char kSafariDefinition[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary title="Safari">
  <suite name="Safari suite" code="sfri">
    <class-extension extends="window">
      <element type="tab"/>
      <property name="current tab" code="cTab" type="tab"/>
    </class-extension>
    <class name="tab" code="bTab">
      <property name="index" code="pidx" type="integer"/>
      <property name="URL" code="pURL" type="text"/>
      <responds-to command="close"/>
    </class>
  </suite>
</dictionary>
)";

// Meets the demands of both families at once; the classification test expects Chromium to win.
const char kBothFamiliesDefinition[] = R"(<dictionary>
  <suite name="Both">
    <class name="window"><element type="tab"/><property name="id"/><property name="bounds"/>
      <property name="active tab"/><property name="active tab index"/><property name="mode"/></class>
    <class-extension extends="window"><element type="tab"/><property name="current tab"/></class-extension>
    <class name="tab"><property name="id"/><property name="index"/><property name="URL"/>
      <responds-to command="close"/></class>
  </suite>
</dictionary>
)";

// A Chromium tab but a window without "mode": Q1 holds, Q2 does not.
const char kChromiumTabOnlyDefinition[] = R"(<dictionary>
  <suite name="Half">
    <class name="window"><element type="tab"/><property name="id"/><property name="bounds"/>
      <property name="active tab"/><property name="active tab index"/></class>
    <class name="tab"><property name="id"/><property name="URL"/><responds-to command="close"/></class>
  </suite>
</dictionary>
)";

// Optional fields that are not set leave their key out altogether, so a test can tell a missing
// key from an empty value.
QVariantMap browserInfo(const InfoFields& fields) {
    QVariantMap info;
    info["CFBundleIdentifier"] = fields.id;
    info["CFBundlePackageType"] = "APPL";
    if (fields.displayName) {
        info["CFBundleDisplayName"] = *fields.displayName;
    }
    if (!fields.schemes.isEmpty()) {
        // All schemes share one URL type: the default fields give a single entry holding http and
        // https. An empty list leaves the key out.
        QVariantMap urlType;
        urlType["CFBundleURLName"] = "Web site URL";
        urlType["CFBundleURLSchemes"] = QVariantList(fields.schemes.begin(), fields.schemes.end());
        info["CFBundleURLTypes"] = QVariantList{urlType};
    }
    if (fields.opensHTML) {
        QVariantMap documentType;
        documentType["CFBundleTypeName"] = "HTML document";
        documentType["LSItemContentTypes"] = QVariantList{"public.html"};
        info["CFBundleDocumentTypes"] = QVariantList{documentType};
    }
    if (fields.definition) {
        info["OSAScriptingDefinition"] = *fields.definition;
    }
    return info;
}

}  // namespace pim::test
