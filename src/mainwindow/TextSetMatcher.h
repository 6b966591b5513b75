#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <vector>

// Many texts looked for at once in another, letter case ignored (Aho-Corasick): built in time
// linear in the texts' length (but for a sort of the characters where texts part), and a text is
// read through it in time linear in its length, whatever the texts look like.
class TextSetMatcher {
public:
    // The texts, each known by its place in the list.
    explicit TextSetMatcher(const QList<QStringView>& texts);

    // The state after one more character; start from 0.
    int next(int state, QChar c) const;
    // Of the texts that end where the state stands: the one of the smallest place, and the
    // longest; -1 for none.
    int first(int state) const { return first_[size_t(state)]; }
    int longest(int state) const { return longest_[size_t(state)]; }

    // A character as a comparison that ignores case sees it.
    static QChar fold(QChar c);

private:
    // The state reached from state by the character, -1 for none.
    int child(int state, char16_t c) const;

    // The states are numbered depth first, so a run of a text's characters reads neighbouring
    // entries; each state's edges stand together in edgeChar_/edgeTo_, sorted by character, from
    // edgeBegin_[state] to edgeBegin_[state + 1].
    std::vector<int> edgeBegin_;
    std::vector<char16_t> edgeChar_;
    std::vector<int> edgeTo_;
    std::vector<int> fail_, first_, longest_;
    // The first state's edges for the characters below 128, which most texts begin with.
    std::array<int, 128> fromStartAscii_{};
};
