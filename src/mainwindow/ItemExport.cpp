#include "mainwindow/ItemExport.h"

#include "Context.h"
#include "Sounds.h"
#include "Waits.h"
#include "mainwindow/TextSetMatcher.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "platform/TransferChannel.h"
#include "platform/WholeFile.h"
#include "site/PageChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>

namespace {

bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

bool endsWithAny(const QString& upper, std::initializer_list<const char*> tails) {
    for (const char* t : tails)
        if (upper.endsWith(QLatin1String(t))) return true;
    return false;
}

// A character case folded, as a comparison that ignores case sees it.
QChar fold(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x80 ? QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u) : c.toCaseFolded();
}

// Where a word of small letters first stands in text from from on, ignoring case; -1 for none.
qsizetype findWord(QStringView text, qsizetype from, QLatin1String word) {
    const qsizetype n = word.size();
    for (qsizetype i = std::max<qsizetype>(from, 0); i + n <= text.size(); ++i) {
        qsizetype k = 0;
        while (k < n && fold(text[i + k]) == QLatin1Char(word[k]))
            ++k;
        if (k == n) return i;
    }
    return -1;
}

// The picture files in the folder, listed once for a whole page.
QSet<QString> picturesIn(const QString& folder) {
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("*.gif"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                               QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return QSet<QString>(files.cbegin(), files.cend());
}

bool isPictureName(const QString& name) {
    return name.endsWith(QLatin1String(".gif")) || name.endsWith(QLatin1String(".jpg")) ||
           name.endsWith(QLatin1String(".jpeg"));
}

} // namespace

bool ChkArcImages(const QString& folder, const QString& name) {
    const QDir dir(folder);
    // The patterns match in any case, as the file list did; the name must match exactly.
    const QStringList files =
        dir.entryList({QStringLiteral("*.gif"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                      QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& f : files)
        if (f == name) return true;
    return false;
}

QString Save_WebPage_Images(QString& page, const QString& folder, const ImageDownloader& download) {
    // Every image address after "src=" is fetched once and then stands as its local name wherever
    // it appears in the page. The addresses are found first, then the page is written once.
    struct Address {
        qsizetype start, length, slash;
    };
    std::vector<Address> candidates;
    qsizetype p = 0;
    for (;;) {
        p = findWord(page, p, QLatin1String("src="));
        if (p < 0) break;
        p += 4;

        qsizetype start = -1;
        qsizetype e = -1;
        const QStringView rest = QStringView(page).mid(p);
        if (rest.startsWith(QLatin1String("\"http"))) {
            start = p + 1;
            e = page.indexOf(u'"', start);
            if (e < 0) break;
        } else if (rest.startsWith(QLatin1String("'http"))) {
            start = p + 1;
            e = page.indexOf(u'\'', start);
            if (e < 0) break;
        } else if (rest.startsWith(QLatin1String("http"))) {
            start = p;
            e = page.indexOf(u'>', start);
            if (e < 0) break;
            while (e > start && page.at(e - 1) == u' ')
                --e;
        } else {
            continue;
        }
        p = e;

        const QStringView address = QStringView(page).mid(start, e - start);
        const QString upper = address.right(5).toString().toUpper();
        const bool image = endsWithAny(upper, {"GIF", "JPG", "JPEG", "GIF\\", "JPG\\", "JPEG\\"});
        const qsizetype slash = address.lastIndexOf(u'/');
        if (image && slash >= 0) candidates.push_back({start, e - start, slash});
    }

    // An address met before, or holding one met before, already stands as a local name where it
    // stands: all of them looked for at once, so a page of many or long addresses costs its length.
    QList<QStringView> texts;
    texts.reserve(qsizetype(candidates.size()));
    for (const Address& a : candidates)
        texts.append(QStringView(page).mid(a.start, a.length));
    QList<QString> found;
    QList<QString> localNames;
    {
        const TextSetMatcher earlier(texts);
        QSet<QString> pictures = picturesIn(folder);
        for (qsizetype j = 0; j < texts.size(); ++j) {
            bool held = false;
            int state = 0;
            for (const QChar c : texts[j]) {
                state = earlier.next(state, c);
                const int first = earlier.first(state);
                if (first >= 0 && first < j) {
                    held = true;
                    break;
                }
            }
            if (held) continue;
            const QString address = texts[j].toString();
            const QString localName = address.mid(candidates[size_t(j)].slash + 1);
            if (!pictures.contains(localName)) {
                const QString target = folder + u'/' + localName;
                if (download(address, target) && isPictureName(localName)) pictures.insert(localName);
            }
            found.append(address);
            localNames.append(localName);
        }
    }
    if (found.isEmpty()) return page;

    // Where an address begins, the one that stands there: of two found there the longer, found
    // first. Read from the page's end, each address backwards, so each place is looked at once.
    QList<QString> backwards;
    for (const QString& a : std::as_const(found)) {
        QString b(a.size(), Qt::Uninitialized);
        std::reverse_copy(a.cbegin(), a.cend(), b.begin());
        backwards.append(b);
    }
    QList<QStringView> backwardTexts(backwards.cbegin(), backwards.cend());
    const TextSetMatcher starting(backwardTexts);
    std::vector<int> startsHere(size_t(page.size()), -1);
    int state = 0;
    for (qsizetype h = page.size() - 1; h >= 0; --h) {
        state = starting.next(state, page.at(h));
        startsHere[size_t(h)] = starting.longest(state);
    }

    QString out;
    out.reserve(page.size());
    qsizetype from = 0;
    for (qsizetype h = 0; h < page.size();) {
        const int i = startsHere[size_t(h)];
        if (i < 0) {
            ++h;
            continue;
        }
        out += QStringView(page).mid(from, h - from);
        out += localNames[i];
        h += found[i].size();
        from = h;
    }
    out += QStringView(page).mid(from);
    page = out;
    return page;
}

ImageDownloader channelImageDownloader(Context& ctx) {
    return [&ctx](const QString& url, const QString& target) {
        if (!ctx.ports.network) return false;
        TransferChannel channel(ctx.network());
        if (!channel.get(url)) return false;
        // The channel ends every exchange by its own time-out; the wait is only a backstop.
        if (!ctx.pump().waitUntil([&channel] { return !channel.stillExecuting(); },
                                  PageChannel::waitLimitMs(ctx)))
            channel.cancel();
        if (channel.responseCode() != 0 || channel.httpStatus() < 200 || channel.httpStatus() > 299)
            return false;
        return WholeFile::write(target, channel.replyBytes());
    };
}

void MnuSubExport_Click(Context& ctx, int Index) {
    if (RefuseWhileWaiting(ctx)) return;
    if (PageChannel::refuseWhileBusy(ctx)) return;
    MainState& m = ctx.main;
    if (m.ItemExportBusy) {
        ctx.MsgLab().setText(QStringLiteral("Busy, Download In Progress...."));
        return;
    }
    const QString itemNum = m.ItemNumBox.text();
    if (ctx.items.GridCount == 0 || itemNum.isEmpty()) return;

    // Only a number names a saved page; the page must read before anything is created.
    QByteArray saved;
    {
        QFile file(ctx.paths.savedItemsDir() + u'/' + itemNum + QStringLiteral(".html"));
        if (!allDigits(itemNum) || !file.open(QIODevice::ReadOnly)) {
            ctx.MsgLab().setText(QStringLiteral("No Item Found...."));
            return;
        }
        saved = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            ctx.MsgLab().setText(QStringLiteral("No Item Found...."));
            return;
        }
    }

    ctx.MsgLab().setText(QStringLiteral("Exporting Auction Item ") + itemNum);
    const std::optional<QString> chosen =
        // The name is the folder's: the page inside it gets the ".html".
        ctx.dialogs().saveFolderName(QStringLiteral("Export Auction Item"),
                                     QStringLiteral("All Files (*.*)|*.*|Web Page (*.html)|*.html"), itemNum);
    if (!chosen || chosen->isEmpty()) {
        ctx.MsgLab().setText(QStringLiteral("Export Failed....Cancel was selected."));
        return;
    }

    FlagHold busy(m.ItemExportBusy);
    const QString folder = QDir::cleanPath(*chosen);
    // An existing folder is used as it is; a file in its place is a failure.
    if (!QDir().mkpath(folder)) {
        ctx.MsgLab().setText(QStringLiteral("Export Failed....Cannot create the folder ") + folder);
        return;
    }
    const QString pagePath = folder + u'/' + QFileInfo(folder).fileName() + QStringLiteral(".html");
    QString error;
    if (!WholeFile::write(pagePath, saved, &error)) {
        ctx.MsgLab().setText(QStringLiteral("Export Failed....") + error);
        return;
    }
    General::Pause(ctx, 1);

    if (Index == 1) {
        QString page = Cp1252::decode(saved);
        ctx.MsgLab().setText(QStringLiteral("Downloading Images for Export...."));
        Save_WebPage_Images(page, folder, channelImageDownloader(ctx));
        if (!WholeFile::write(pagePath, Cp1252::encode(page + QStringLiteral("\r\n")), &error)) {
            ctx.MsgLab().setText(QStringLiteral("Export Failed....") + error);
            return;
        }
    }
    ctx.MsgLab().setText(QStringLiteral("Item Export Complete...."));
}
