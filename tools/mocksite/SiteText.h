#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Text handling of the site: its pages are Windows-1252, and the program sends every value
// percent-encoded in that code page.
namespace SiteText {
QString decodeCp1252(const QByteArray& bytes);
// Characters outside the code page become "?".
QByteArray encodeCp1252(const QString& text);

using Fields = QList<QPair<QString, QString>>;
// "a=1&b=x+y&flag" -> (a,1) (b,"x y") (flag,""); "+" is a blank, %XX a Windows-1252 byte.
Fields decodeForm(const QByteArray& encoded);
QString field(const Fields& fields, const QString& name);
bool hasField(const Fields& fields, const QString& name);

QString html(const QString& text);
} // namespace SiteText
