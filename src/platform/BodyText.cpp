/*
 * Picks one of two decoders for a reply body from its Content-Type. Other charsets, or none, fall
 * back to Windows-1252.
 */
#include "platform/BodyText.h"

#include "platform/Cp1252.h"

#include <QByteArrayList>

namespace BodyText {

QString decode(const QByteArray& body, const QByteArray& contentType) {
    // "text/html; charset=UTF-8", the value possibly quoted.
    const QByteArrayList parts = contentType.split(';');
    // Part 0 is the media type itself, so parameters start at 1.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset") continue;
        QByteArray name = param.mid(eq + 1).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2).trimmed();
        name = name.toLower();
        // An unknown charset does not end the search; a later parameter may still match.
        if (name == "utf-8" || name == "utf8") return QString::fromUtf8(body);
    }
    return Cp1252::decode(body);
}

} // namespace BodyText
