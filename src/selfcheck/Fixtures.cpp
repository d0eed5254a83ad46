/*
 * Builds fake browser bundles on disk for the self-test to discover. makeBrowser() creates the
 * folder tree, assembles an Info.plist as a tree of plist nodes, writes the optional scripting
 * definition and finally the plist itself. The small node builders hand ownership upwards, so a
 * finished tree has one owner, the root. Each failure leaves through fail() as a CheckFailure, and
 * a bundle that was half written stays where it is.
 */
#include "selfcheck/Fixtures.h"

#include "selfcheck/Check.h"

#include <plist/plist.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>

namespace pim {

const char kFixtureScriptingDefinition[] =
    "<dictionary><suite>\n"
    "  <class name=\"window\"><element type=\"tab\"/><property name=\"id\"/><property name=\"bounds\"/>\n"
    "    <property name=\"active tab\"/><property name=\"active tab index\"/><property name=\"mode\"/>\n"
    "  </class>\n"
    "  <class name=\"tab\"><property name=\"id\"/><property name=\"URL\"/>"
    "<responds-to command=\"close\"/></class>\n"
    "</suite></dictionary>";

namespace {

// plist_t is a plain void pointer, hence the unique_ptr over void. Freeing a node frees its whole
// subtree, so only a root may be held this way.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

// The array takes over each string node appended to it; the caller owns just the returned array.
plist_t stringArray(std::initializer_list<const char*> values) {
    plist_t array = plist_new_array();
    for (const char* value : values) {
        plist_array_append_item(array, plist_new_string(value));
    }
    return array;
}

// Takes ownership of the value: it must not be freed or put into a second container afterwards.
plist_t dictionaryWith(const char* key, plist_t value) {
    plist_t dictionary = plist_new_dict();
    plist_dict_set_item(dictionary, key, value);
    return dictionary;
}

plist_t arrayOf(plist_t item) {
    plist_t array = plist_new_array();
    plist_array_append_item(array, item);
    return array;
}

[[noreturn]] void fail(const QString& description) {
    throw CheckFailure{description};
}

// A short write counts as a failure in both modes. In the atomic mode the bytes go to a temporary
// file that replaces the target at commit(); leaving early discards it, so the target never holds
// partial content.
void writeFile(const QString& path, const QByteArray& bytes, bool atomically) {
    const QString name = QFileInfo(path).fileName();
    if (atomically) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            fail(QString("The file “%1” could not be saved: %2").arg(name, file.errorString()));
        }
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        fail(QString("The file “%1” could not be saved: %2").arg(name, file.errorString()));
    }
}

}  // namespace

QString makeBrowser(const QString& folder, const QString& name, const QString& id, bool opensHTML,
                    const std::optional<QString>& definition) {
    const QString bundle = QDir(folder).filePath(name + ".app");
    const QString contents = QDir(bundle).filePath("Contents");
    const QString resources = QDir(contents).filePath("Resources");
    if (!QDir().mkpath(resources)) {
        fail(QString("The folder “%1” could not be created.").arg(resources));
    }

    Plist info(plist_new_dict());
    plist_dict_set_item(info.get(), "CFBundleIdentifier", plist_new_string(id.toUtf8().constData()));
    plist_dict_set_item(info.get(), "CFBundleDisplayName", plist_new_string(name.toUtf8().constData()));
    plist_dict_set_item(info.get(), "CFBundlePackageType", plist_new_string("APPL"));
    plist_dict_set_item(info.get(), "CFBundleURLTypes",
                        arrayOf(dictionaryWith("CFBundleURLSchemes", stringArray({"http", "https"}))));
    if (opensHTML) {
        plist_dict_set_item(info.get(), "CFBundleDocumentTypes",
                            arrayOf(dictionaryWith("LSItemContentTypes", stringArray({"public.html"}))));
    }
    if (definition) {
        plist_dict_set_item(info.get(), "OSAScriptingDefinition", plist_new_string("scripting.sdef"));
        writeFile(QDir(resources).filePath("scripting.sdef"), definition->toUtf8(), true);
    }

    // The null start value matters: it is how a failed serialisation is recognised below.
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(info.get(), &xml, &length);
    if (xml == nullptr) {
        fail(QString("The property list of “%1” could not be serialised.").arg(name));
    }
    // QByteArray copies the text, so the library's buffer can be released before writeFile(),
    // which may throw.
    const QByteArray bytes(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    writeFile(QDir(contents).filePath("Info.plist"), bytes, false);
    return bundle;
}

}  // namespace pim
