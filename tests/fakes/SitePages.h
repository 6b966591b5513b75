#pragma once

#include "MockPages.h"

#include <QString>

// The page with the site's sign-in form (its user ID and password fields) put in before its
// body's end, as a page may carry it beside what it says.
inline QString withSignInForm(const QString& page) {
    const QString signIn = MockPages::signInPage(QString(), QString());
    const qsizetype from = signIn.indexOf(QLatin1String("<form"));
    const qsizetype to = signIn.indexOf(QLatin1String("</form>")) + 7;
    QString out = page;
    const qsizetype end = out.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    out.insert(end < 0 ? out.size() : end, signIn.mid(from, to - from));
    return out;
}
