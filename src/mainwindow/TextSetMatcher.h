#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <vector>

// Many texts looked for at once in another, letter case ignored (Aho-Corasick): built in time
// linear in the texts' length, and a text is read through it in time linear in its length,
// whatever the texts look like.
class TextSetMatcher {
public:
    // The texts, each known by its place in the list.
    explicit TextSetMatcher(const QList<QStringView>& texts);

    // The state after one more character; start from 0.
    int next(int state, QChar c) const;
    // Of the texts that end where the state stands: the one of the smallest place, and the
    // longest; -1 for none.
    int first(int state) const { return first_[state]; }
    int longest(int state) const { return longest_[state]; }

    // A character as a comparison that ignores case sees it.
    static QChar fold(QChar c);

private:
    int child(int state, char16_t c) const;
    void addChild(int state, char16_t c, int to);

    std::vector<int> fail_, first_, longest_;
    // The first state's edges by character: most characters of a text lead from it.
    std::vector<int> fromStart_;
    // The edges, open addressing: key (state + 1) << 16 | character, 0 for a free slot.
    std::vector<quint64> keys_;
    std::vector<int> values_;
    quint64 mask_ = 0;
    size_t edges_ = 0;
};
