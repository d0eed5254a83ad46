#include "model/Domain.h"

#include <QUrl>

#include "platform/core/WebScheme.h"

namespace pim::Domain {

std::optional<QString> host(const QString& address) {
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    if (!isWebScheme(url.scheme())) {
        return std::nullopt;
    }
    // The ASCII (ACE) form: the parser shows some internationalised hosts in
    // Unicode, while browsers report them and the blocked list keeps them in ASCII.
    QString result = url.host(QUrl::EncodeUnicode);
    if (result.isEmpty()) {
        return std::nullopt;
    }
    result = result.toLower();
    if (result.endsWith(u'.')) {
        result.chop(1);
    }
    return result;
}

namespace {

bool allowedCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
           u == u'-';
}

}  // namespace

std::optional<QString> normalize(const QString& text) {
    QString typed = text.trimmed().toLower();
    if (!typed.contains(QStringLiteral("://"))) {
        typed.prepend(QStringLiteral("https://"));
    }
    std::optional<QString> found = host(typed);
    if (!found || !found->contains(u'.')) {
        return std::nullopt;
    }
    QString h = *found;
    for (QChar c : h) {
        if (!allowedCharacter(c)) {
            return std::nullopt;
        }
    }
    // Labels are checked before "www." comes off, so "www.example" passes the
    // dot check and gives "example".
    for (const QString& label : h.split(u'.', Qt::KeepEmptyParts)) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-')) {
            return std::nullopt;
        }
    }
    if (h.startsWith(QStringLiteral("www."))) {
        h.remove(0, 4);
    }
    return h;
}

std::optional<QString> match(const QString& address, const QStringList& list) {
    const std::optional<QString> h = host(address);
    if (!h) {
        return std::nullopt;
    }
    for (const QString& entry : list) {
        if (*h == entry) {
            return entry;
        }
        if (h->size() > entry.size() && h->endsWith(entry) && h->at(h->size() - entry.size() - 1) == u'.') {
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace pim::Domain
