#include "mainwindow/ItemExport.h"

#include "BusyText.h"
#include "Context.h"
#include "FlagHold.h"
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
#include <array>
#include <limits>
#include <memory>
#include <optional>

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

// The found addresses as a trie of their characters (letter case folded), each looked for by a
// walk from a place. A walk costs what it matches, which on a real page is little more than the
// page's length; a page made so that walks overlap (an address of schemes over and over) would
// cost its length squared, so the walks stop once they cost a few times the text they read, and
// the automata, linear whatever the page, take over.
class AddressWalk {
public:
    // Steps allowed from now on: a character matched past the first, a sibling looked at.
    void allow(qsizetype steps) { left_ = steps; }
    bool spent() const { return left_ < 0; }
    // Room for addresses of so many characters in all, made at once.
    void reserve(qsizetype characters) { nodes_.reserve(size_t(characters) + 1); }

    // Adds an address, known by its place in the list of found ones, unless one found before
    // begins it; whether it was added.
    bool addUnlessHeld(QStringView address, int index) {
        int v = 0;
        qsizetype k = 0;
        for (; k < address.size(); ++k) {
            const int u = child(v, fold(address[k]).unicode());
            if (u < 0) break;
            v = u;
            if (nodes_[size_t(v)].found >= 0) return false;
        }
        for (; k < address.size(); ++k) {
            const char16_t c = fold(address[k]).unicode();
            const int u = int(nodes_.size());
            nodes_.push_back({-1, nodes_[size_t(v)].child, -1, c});
            nodes_[size_t(v)].child = u;
            if (v == 0 && c < 0x80) fromRootAscii_[c] = u;
            v = u;
        }
        nodes_[size_t(v)].found = index;
        return true;
    }

    // The longest address that stands at text[at] (-1 for none); with firstOnly, the first one
    // met on the walk, enough to know whether any does.
    int at(QStringView text, qsizetype at, bool firstOnly) {
        int v = 0, longest = nodes_[0].found;
        for (qsizetype k = at; k < text.size() && (longest < 0 || !firstOnly); ++k) {
            v = child(v, fold(text[k]).unicode());
            if (v < 0) break;
            if (nodes_[size_t(v)].found >= 0) longest = nodes_[size_t(v)].found;
        }
        return longest;
    }

private:
    struct Node {
        int child, sibling, found;
        char16_t ch;
    };
    // The first look, from the root at a character below 128, is one for each place and is free.
    int child(int v, char16_t c) {
        if (v == 0 && c < 0x80) return fromRootAscii_[c];
        for (int u = nodes_[size_t(v)].child; u >= 0; u = nodes_[size_t(u)].sibling) {
            --left_;
            if (nodes_[size_t(u)].ch == c) return u;
        }
        --left_;
        return -1;
    }

    std::vector<Node> nodes_{{-1, -1, -1, 0}};
    std::array<int, 128> fromRootAscii_ = filledArray();
    qsizetype left_ = 0;
    static std::array<int, 128> filledArray() {
        std::array<int, 128> a;
        a.fill(-1);
        return a;
    }
};

// What walks may cost for each character they read: on a real page some one or two.
constexpr qsizetype kStepsPerCharacter = 4;

// A found address looked for in a text by its borders (Knuth-Morris-Pratt), letter case folded:
// a search reads the text once, at most two steps a character over the whole, whatever either
// holds (an address is never empty: it starts with its scheme). For a few addresses a search
// each costs less than walks that overlap (a long address of schemes) and than an automaton.
class FoldedSearch {
public:
    explicit FoldedSearch(QStringView address)
        : m_(address.size()), text_(new char16_t[size_t(m_)]), border_(new qsizetype[size_t(m_)]) {
        for (qsizetype i = 0; i < m_; ++i)
            text_[i] = fold(address[i]).unicode();
        border_[0] = 0;
        for (qsizetype i = 1, k = 0; i < m_; ++i) {
            while (k > 0 && text_[i] != text_[k])
                k = border_[k - 1];
            if (text_[i] == text_[k]) ++k;
            border_[i] = k;
        }
    }

    // Calls found(place) for every place the text holds the address at, in order, while it
    // gives true.
    template <typename Found> void each(QStringView text, Found&& found) const {
        qsizetype k = 0;
        for (qsizetype q = 0; q < text.size(); ++q) {
            const char16_t c = fold(text[q]).unicode();
            while (k > 0 && text_[k] != c)
                k = border_[k - 1];
            if (text_[k] == c && ++k == m_) {
                if (!found(q + 1 - m_)) return;
                k = border_[k - 1];
            }
        }
    }
    bool within(QStringView text) const {
        bool held = false;
        each(text, [&](qsizetype) { return !(held = true); });
        return held;
    }

private:
    qsizetype m_;
    std::unique_ptr<char16_t[]> text_;
    std::unique_ptr<qsizetype[]> border_;
};

// Up to so many addresses are looked for by a search each.
constexpr qsizetype kFewAddresses = 4;

// The places of the addresses that hold no address before them (case ignored): an address met
// before, or holding one, already stands as a local name where it stands. An earlier address
// held by another holds that one too, so only the first ones are looked for. Unless the walks
// were spent, walk holds the first ones, known by their order; when they are few, searches holds
// them instead.
std::vector<int> firstAddresses(const QList<QStringView>& texts, AddressWalk& walk,
                                std::vector<FoldedSearch>& searches) {
    std::vector<int> firsts;
    if (texts.size() <= kFewAddresses) {
        // As few are found, so relinking takes these searches and never asks the walk.
        for (qsizetype j = 0; j < texts.size(); ++j) {
            const bool held = std::any_of(searches.cbegin(), searches.cend(),
                                          [&](const FoldedSearch& s) { return s.within(texts[j]); });
            if (!held) {
                firsts.push_back(int(j));
                searches.emplace_back(texts[j]);
            }
        }
        return firsts;
    }
    qsizetype total = 0;
    for (const QStringView t : texts)
        total += t.size();
    walk.reserve(total);
    walk.allow(kStepsPerCharacter * total + 64);
    for (qsizetype j = 0; j < texts.size() && !walk.spent(); ++j) {
        // From every place but the first; from the first, the walk adds it.
        bool held = false;
        for (qsizetype p = 1; p < texts[j].size() && !held && !walk.spent(); ++p)
            held = walk.at(texts[j], p, true) >= 0;
        if (!held && walk.addUnlessHeld(texts[j], int(firsts.size()))) firsts.push_back(int(j));
    }
    if (!walk.spent()) return firsts;

    // All of them looked for at once in each.
    firsts.clear();
    const TextSetMatcher earlier(texts);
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
        if (!held) firsts.push_back(int(j));
    }
    return firsts;
}

// The page with each found address replaced by its local name where it begins, read from the
// first place to the last: of two that begin at one place, the longer. startAt(h) is the one that
// begins at h, -1 for none; nothing gives up.
template <typename StartAt>
std::optional<QString> relinked(const QString& page, const QList<QStringView>& found,
                                const QList<QString>& localNames, StartAt&& startAt) {
    QString out;
    out.reserve(page.size());
    qsizetype from = 0;
    for (qsizetype h = 0; h < page.size();) {
        const std::optional<int> i = startAt(h);
        if (!i) return std::nullopt;
        if (*i < 0) {
            ++h;
            continue;
        }
        out += QStringView(page).mid(from, h - from);
        out += localNames[*i];
        h += found[*i].size();
        from = h;
    }
    out += QStringView(page).mid(from);
    return out;
}

// The page relinked by the searches when they hold the found ones (a few were met); else by walks,
// the walk holding the found ones unless it was spent finding them; by the automaton when the
// walks would cost too much.
QString relinked(const QString& page, const QList<QStringView>& found, const QList<QString>& localNames,
                 AddressWalk& walk, const std::vector<FoldedSearch>& searches) {
    if (!searches.empty()) {
        // Where each stands, in order; at a place, the longest.
        std::vector<std::vector<qsizetype>> places(size_t(found.size()));
        for (qsizetype i = 0; i < found.size(); ++i)
            searches[size_t(i)].each(page, [&](qsizetype at) {
                places[size_t(i)].push_back(at);
                return true;
            });
        std::vector<size_t> next(places.size(), 0);
        return *relinked(page, found, localNames, [&](qsizetype h) -> std::optional<int> {
            int longest = -1;
            for (size_t i = 0; i < places.size(); ++i) {
                const std::vector<qsizetype>& at = places[i];
                while (next[i] < at.size() && at[next[i]] < h)
                    ++next[i];
                if (next[i] < at.size() && at[next[i]] == h &&
                    (longest < 0 || found[qsizetype(i)].size() > found[longest].size()))
                    longest = int(i);
            }
            return longest;
        });
    }
    qsizetype total = 0;
    for (const QStringView a : found)
        total += a.size();
    if (walk.spent()) {
        walk = AddressWalk();
        walk.reserve(total);
        walk.allow(kStepsPerCharacter * total + 64);
        for (qsizetype i = 0; i < found.size(); ++i)
            walk.addUnlessHeld(found[i], int(i));
    }
    if (!walk.spent()) {
        walk.allow(kStepsPerCharacter * page.size() + 64);
        const std::optional<QString> out =
            relinked(page, found, localNames, [&](qsizetype h) -> std::optional<int> {
                const int i = walk.at(page, h, false);
                if (walk.spent()) return std::nullopt;
                return i;
            });
        if (out) return *out;
    }
    // Every place looked at once: read from the page's end, each address backwards.
    QList<QString> backwards;
    for (const QStringView a : found) {
        QString b(a.size(), Qt::Uninitialized);
        std::reverse_copy(a.cbegin(), a.cend(), b.begin());
        backwards.append(b);
    }
    const QList<QStringView> backwardTexts(backwards.cbegin(), backwards.cend());
    const TextSetMatcher starting(backwardTexts);
    std::vector<int> startsHere(size_t(page.size()), -1);
    int state = 0;
    for (qsizetype h = page.size() - 1; h >= 0; --h) {
        state = starting.next(state, page.at(h));
        startsHere[size_t(h)] = starting.longest(state);
    }
    return *relinked(page, found, localNames,
                     [&](qsizetype h) -> std::optional<int> { return startsHere[size_t(h)]; });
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

    QList<QStringView> texts;
    texts.reserve(qsizetype(candidates.size()));
    for (const Address& a : candidates)
        texts.append(QStringView(page).mid(a.start, a.length));
    AddressWalk walk;
    std::vector<FoldedSearch> searches;
    const std::vector<int> firsts = firstAddresses(texts, walk, searches);
    if (firsts.empty()) return page;

    QList<QString> found;
    QList<QString> localNames;
    QSet<QString> pictures = picturesIn(folder);
    for (const int j : firsts) {
        const QString address = texts[j].toString();
        const QString localName = address.mid(candidates[size_t(j)].slash + 1);
        if (!pictures.contains(localName)) {
            const QString target = folder + u'/' + localName;
            if (download(address, target) && isPictureName(localName)) pictures.insert(localName);
        }
        found.append(address);
        localNames.append(localName);
    }

    page = relinked(page, QList<QStringView>(found.cbegin(), found.cend()), localNames, walk, searches);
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
        ctx.MsgLab().setText(BusyText::downloadInProgress());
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
