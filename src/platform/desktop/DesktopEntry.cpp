/*
 * Parses desktop files and turns their Exec lines into command lines. Parsing stores raw values by
 * group and key, and escapes are resolved when a value is read, so list splitting can still tell
 * an escaped semicolon from a separator. An Exec value is first unescaped, then split into
 * arguments, and only then are its field codes expanded, so an address or name with blanks or
 * quotes is not split again. No method changes an entry once parse has filled it.
 */
#include "platform/desktop/DesktopEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace pim {

namespace {

// Resolves the escapes of a string value; an unknown escape keeps its character.
QString unescape(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == raw.size()) {
            out.append(c);
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
            case 's':
                out.append(u' ');
                break;
            case 'n':
                out.append(u'\n');
                break;
            case 't':
                out.append(u'\t');
                break;
            case 'r':
                out.append(u'\r');
                break;
            case '\\':
                out.append(u'\\');
                break;
            default:
                // The backslash stays too, because an Exec value has a second layer of quoting: \"
                // must reach splitCommand unchanged, while \\$ in the file becomes \$ here and a
                // plain $ there.
                out.append(u'\\').append(next);
                break;
        }
    }
    return out;
}

// Splits an Exec value into arguments: double-quoted arguments take \" \` \$ \\ as
// escapes; single quotes and backslashes outside quotes work as in a shell word.
std::optional<QStringList> splitCommand(const QString& command) {
    QStringList arguments;
    QString current;
    // Kept apart from whether current is empty, so that a quoted empty argument survives: app "" x
    // gives three arguments, the second one empty.
    bool inWord = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord) {
                arguments.append(current);
                current.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == u'"') {
            bool closed = false;
            for (++i; i < command.size(); ++i) {
                const QChar q = command[i];
                if (q == u'"') {
                    closed = true;
                    break;
                }
                // A backslash before another character stays in the text: "a\"b" gives a"b, but
                // "a\b" keeps its backslash. An escaped quote is consumed here and so cannot close
                // the argument.
                if (q == u'\\' && i + 1 < command.size()) {
                    const QChar e = command[i + 1];
                    if (e == u'"' || e == u'`' || e == u'$' || e == u'\\') {
                        current.append(e);
                        ++i;
                        continue;
                    }
                }
                current.append(q);
            }
            if (!closed) {
                return std::nullopt;
            }
        } else if (c == u'\'') {
            const qsizetype end = command.indexOf(u'\'', i + 1);
            if (end < 0) {
                return std::nullopt;
            }
            // Quoted text joins the word around it: in a'b c'd the quotes stand at 1 and 5, so
            // three characters from position 2 are added and the argument becomes "ab cd".
            current.append(command.mid(i + 1, end - i - 1));
            // This leaves i on the closing quote, and the loop's own step moves past it.
            i = end;
        } else if (c == u'\\') {
            if (i + 1 == command.size()) {
                return std::nullopt;
            }
            current.append(command[++i]);
        } else {
            current.append(c);
        }
    }
    // The last word usually has no blank after it to end it. A blank command gives an empty list,
    // not a failure; execArguments rejects that case.
    if (inWord) {
        arguments.append(current);
    }
    return arguments;
}

bool isSingleFileCode(QChar code) {
    return code == u'u' || code == u'f';
}

bool isListFileCode(QChar code) {
    return code == u'U' || code == u'F';
}

// Which file codes an Exec line holds: one address (%u %f) or a list (%U %F).
struct FileCodes {
    bool single = false;
    bool list = false;
};

FileCodes fileCodesIn(const QStringList& arguments) {
    FileCodes codes;
    for (const QString& argument : arguments) {
        for (qsizetype i = 0; i + 1 < argument.size(); ++i) {
            if (argument[i] != u'%') {
                continue;
            }
            // Stepping over the code as well makes "%%u" a literal percent sign followed by u, and
            // not the code %u.
            const QChar code = argument[++i];
            codes.single = codes.single || isSingleFileCode(code);
            codes.list = codes.list || isListFileCode(code);
        }
    }
    return codes;
}

// One launch per address when the program takes only one; one launch otherwise.
std::vector<std::vector<QString>> launchesFor(const FileCodes& codes, const std::vector<QString>& addresses) {
    std::vector<std::vector<QString>> launches;
    // With three addresses, %u gives three launches, while %U or no code at all gives one launch
    // with all three.
    if (codes.single && !codes.list && addresses.size() > 1) {
        for (const QString& address : addresses) {
            launches.push_back({address});
        }
    } else {
        // An empty address list also ends here and gives one launch without addresses, so the
        // program can still be started on its own.
        launches.push_back(addresses);
    }
    return launches;
}

// What the codes other than the file codes stand for: %i, %c and %k.
struct ExecFields {
    QString icon;
    QString name;
    QString location;
};

// A code standing alone as an argument may become several arguments, or none:
// appends them and answers true when `argument` is such a code.
bool expandStandaloneCode(const QString& argument, const std::vector<QString>& given,
                          const ExecFields& fields, bool& handedOver, QStringList& command) {
    if (argument.size() != 2 || argument[0] != u'%') {
        return false;
    }
    const QChar code = argument[1];
    if (isListFileCode(code) || isSingleFileCode(code)) {
        // The flag is shared by all arguments of one command line, so the addresses go in once:
        // "app %u %f" opening x gives "app x", and the second code disappears.
        if (!handedOver) {
            // Without addresses the count is 0 and the code leaves no argument behind, where an
            // empty string would look like a file name to the program.
            const qsizetype count =
                isListFileCode(code) ? qsizetype(given.size()) : std::min<qsizetype>(1, given.size());
            for (qsizetype i = 0; i < count; ++i) {
                command.append(given[i]);
            }
            handedOver = true;
        }
        return true;
    }
    if (code == u'i') {
        if (!fields.icon.isEmpty()) {
            // The icon takes two arguments, which is why %i is expanded only when it stands alone;
            // inside a longer argument it is dropped.
            command << QStringLiteral("--icon") << fields.icon;
        }
        return true;
    }
    // Other codes, such as %c, %k and %%, stand for text within one argument and are left to
    // expandInlineCodes.
    return false;
}

// The codes inside an argument replaced by their text; a file code there takes the
// first address only.
QString expandInlineCodes(const QString& argument, const std::vector<QString>& given,
                          const ExecFields& fields, bool& handedOver) {
    QString expanded;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        // A percent sign at the very end has no code after it and is kept.
        if (argument[i] != u'%' || i + 1 == argument.size()) {
            expanded.append(argument[i]);
            continue;
        }
        const QChar code = argument[++i];
        if (code == u'%') {
            expanded.append(u'%');
        } else if (code == u'c') {
            expanded.append(fields.name);
        } else if (code == u'k') {
            expanded.append(fields.location);
        } else if ((isSingleFileCode(code) || isListFileCode(code)) && !handedOver && !given.empty()) {
            // The address stays within its argument even if it has blanks: "--file=%u" with "a b"
            // gives the single argument "--file=a b".
            expanded.append(given.front());
            handedOver = true;
        }
        // Deprecated and unknown codes are dropped.
    }
    return expanded;
}

// One command line opening `given`; without file codes the addresses go at the end.
QStringList expandCommand(const QStringList& arguments, const std::vector<QString>& given,
                          const FileCodes& codes, const ExecFields& fields) {
    QStringList command;
    bool handedOver = false;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        // The first argument is never expanded as a standalone code, which could remove it or turn
        // it into several, and the program must stay in first place.
        if (index > 0 && expandStandaloneCode(argument, given, fields, handedOver, command)) {
            continue;
        }
        const QString expanded = expandInlineCodes(argument, given, fields, handedOver);
        // An argument that became empty through its codes is dropped, such as %c without a name,
        // but one written as "" in the Exec line is kept.
        if (index == 0 || !expanded.isEmpty() || argument.isEmpty()) {
            command.append(expanded);
        }
    }
    if (!codes.single && !codes.list) {
        for (const QString& address : given) {
            command.append(address);
        }
    }
    return command;
}

}  // namespace

std::optional<QString> findExecutable(const QString& name) {
    if (name.isEmpty()) {
        return std::nullopt;
    }
    if (name.contains(u'/')) {
        const QFileInfo info(name);
        // A relative path with a slash is refused, since its meaning would depend on the current
        // folder.
        if (!info.isAbsolute() || !info.isFile() || !info.isExecutable()) {
            return std::nullopt;
        }
        return info.absoluteFilePath();
    }
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
}

std::optional<DesktopEntry> DesktopEntry::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Desktop files are small; a huge one is not a desktop file.
    if (file.size() > 1024 * 1024) {
        return std::nullopt;
    }
    return parse(file.readAll(), path);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& text, const QString& path) {
    DesktopEntry entry;
    entry.path_ = path;
    QString group;
    bool inGroup = false;
    // Splitting the bytes before decoding is sound because the newline byte never occurs inside a
    // multi-byte UTF-8 character.
    for (const QByteArray& rawLine : text.split('\n')) {
        QString line = QString::fromUtf8(rawLine);
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            continue;
        }
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            group = trimmed.mid(1, trimmed.size() - 2);
            // The first occurrence of a group counts; keys of a repeated group still merge in.
            entry.groups_[group];
            inGroup = true;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Lines before the first group header, without an equals sign or starting with one are
        // skipped, and the rest of the file is still read.
        if (!inGroup || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        // Only the first equals sign separates, so "Exec=env A=1 app" keeps "env A=1 app" as its
        // value. Blanks are trimmed while escapes are still raw, so a leading space written as \s
        // survives.
        const QString value = line.mid(equals + 1).trimmed();
        Group& keys = entry.groups_[group];
        // The first value of a repeated key wins, also when its group is opened again later.
        if (!keys.contains(key)) {
            keys.insert(key, value);
        }
    }
    if (!entry.groups_.contains(QString::fromLatin1(kMainGroup))) {
        return std::nullopt;
    }
    return entry;
}

std::optional<QString> DesktopEntry::value(const QString& key, const QString& group) const {
    const auto found = groups_.constFind(group);
    if (found == groups_.constEnd() || !found->contains(key)) {
        return std::nullopt;
    }
    return unescape(found->value(key));
}

std::optional<QString> DesktopEntry::localizedValue(const QString& key, const QStringList& locales,
                                                    const QString& group) const {
    for (const QString& locale : locales) {
        // For the locales es_ES and es this tries Name[es_ES], then Name[es]; the plain key
        // follows only when both are absent. A localised key with an empty value still counts as
        // found.
        if (std::optional<QString> localized = value(key + u'[' + locale + u']', group)) {
            return localized;
        }
    }
    return value(key, group);
}

QStringList DesktopEntry::listValue(const QString& key, const QString& group) const {
    const auto found = groups_.constFind(group);
    if (found == groups_.constEnd() || !found->contains(key)) {
        return {};
    }
    // Split on unescaped semicolons first, so that "\;" stays inside an item.
    const QString raw = found->value(key);
    QStringList items;
    QString current;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\' && i + 1 < raw.size() && raw[i + 1] == u';') {
            current.append(u';');
            ++i;
        } else if (raw[i] == u'\\' && i + 1 < raw.size()) {
            // Other escapes are copied as a pair for unescape to resolve. In "a\\;b" the two
            // backslashes are taken together, so the semicolon after them separates, and the items
            // are "a\" and "b".
            current.append(raw[i]).append(raw[i + 1]);
            ++i;
        } else if (raw[i] == u';') {
            items.append(unescape(current));
            current.clear();
        } else {
            current.append(raw[i]);
        }
    }
    // The closing semicolon is optional: "a;b" and "a;b;" give the same two items.
    if (!current.isEmpty()) {
        items.append(unescape(current));
    }
    // A null QString compares equal to an empty one, so this removes the empty items of a value
    // like "a;;b".
    items.removeAll(QString());
    return items;
}

bool DesktopEntry::booleanValue(const QString& key, const QString& group) const {
    // An absent value compares unequal to the text, and the comparison is case-sensitive, so
    // "True" and "1" are false.
    return value(key, group) == u"true";
}

bool DesktopEntry::isApplication() const {
    if (type() != u"Application" || booleanValue(QStringLiteral("Hidden"))) {
        return false;
    }
    // A TryExec key that is present but empty also hides the entry, because findExecutable finds
    // nothing for an empty name.
    if (const std::optional<QString> tryExec = value(QStringLiteral("TryExec"))) {
        return findExecutable(*tryExec).has_value();
    }
    return true;
}

std::optional<QStringList> DesktopEntry::execArguments() const {
    const std::optional<QString> exec = value(QStringLiteral("Exec"));
    if (!exec) {
        return std::nullopt;
    }
    std::optional<QStringList> arguments = splitCommand(*exec);
    // Callers use front() without a check and rely on this test. A value of "" splits into one
    // empty argument, so testing the list alone would not be enough.
    if (!arguments || arguments->isEmpty() || arguments->front().isEmpty()) {
        return std::nullopt;
    }
    return arguments;
}

std::optional<QString> DesktopEntry::program() const {
    const std::optional<QStringList> arguments = execArguments();
    if (!arguments) {
        return std::nullopt;
    }
    // This is the first word as written: for "env A=1 app" it is the path of env, unlike
    // execProgram in DesktopApplication.cpp, which looks past that prefix.
    return findExecutable(arguments->front());
}

std::optional<std::vector<QStringList>> DesktopEntry::commandLines(
    const std::vector<QString>& addresses) const {
    const std::optional<QStringList> arguments = execArguments();
    if (!arguments) {
        return std::nullopt;
    }
    // The codes are read from the unexpanded arguments, so a "%u" inside an address or a name is
    // not taken for one.
    const FileCodes codes = fileCodesIn(*arguments);
    const ExecFields fields{value(QStringLiteral("Icon")).value_or(QString()),
                            localizedValue(QStringLiteral("Name")).value_or(QString()), path_};
    std::vector<QStringList> result;
    for (const std::vector<QString>& given : launchesFor(codes, addresses)) {
        result.push_back(expandCommand(*arguments, given, codes, fields));
    }
    return result;
}

QStringList DesktopEntry::messageLocales() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) {
            // The first variable that is not empty decides, even when it yields no locales:
            // LC_ALL=C gives an empty list although LANG may name a language.
            return localesFor(value);
        }
    }
    return {};
}

QStringList DesktopEntry::localesFor(const QString& localeName) {
    // lang_COUNTRY.ENCODING@MODIFIER; the encoding plays no part in matching.
    QString name = localeName;
    QString modifier;
    // The modifier is cut off before the encoding, since cutting at the dot first would lose it:
    // "es_ES.UTF-8@euro" gives the modifier "euro", then the name "es_ES".
    if (const qsizetype at = name.indexOf(u'@'); at >= 0) {
        modifier = name.mid(at + 1);
        name.truncate(at);
    }
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) {
        name.truncate(dot);
    }
    // The encoding is already gone here, so "C.UTF-8" is recognised as well.
    if (name.isEmpty() || name == u"C" || name == u"POSIX") {
        return {};
    }
    QString language = name;
    QString country;
    if (const qsizetype underscore = name.indexOf(u'_'); underscore >= 0) {
        language = name.left(underscore);
        country = name.mid(underscore + 1);
    }
    QStringList result;
    // The order matters because localizedValue takes the first match. "es_ES" with "euro" gives
    // all four forms, while "de_DE" alone gives "de_DE" and "de".
    if (!country.isEmpty() && !modifier.isEmpty()) {
        result << language + u'_' + country + u'@' + modifier;
    }
    if (!country.isEmpty()) {
        result << language + u'_' + country;
    }
    if (!modifier.isEmpty()) {
        result << language + u'@' + modifier;
    }
    result << language;
    return result;
}

}  // namespace pim
