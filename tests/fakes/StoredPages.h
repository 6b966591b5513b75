#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

// Every stored page of the fixtures (item pages, site replies, feedback pages) as (path, text),
// read byte for byte as the channel reads a reply. fixtures: the fixtures folder.
inline QList<QPair<QString, QString>> storedHtmlPages(const QString& fixtures) {
    const QDir dir(fixtures);
    QList<QPair<QString, QString>> pages;
    for (const QString& sub :
         {QStringLiteral("pages"), QStringLiteral("pages/site"), QStringLiteral("feedback")})
        for (const QString& f : QDir(dir.filePath(sub)).entryList({QStringLiteral("*.html")}, QDir::Files)) {
            const QString path = dir.filePath(sub + u'/' + f);
            QFile file(path);
            pages.append(
                {path, file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString()});
        }
    return pages;
}
