#include "mainwindow/TextSetMatcher.h"

#include <algorithm>

QChar TextSetMatcher::fold(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x80 ? QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u) : c.toCaseFolded();
}

int TextSetMatcher::child(int state, char16_t c) const {
    const char16_t* b = edgeChar_.data() + edgeBegin_[size_t(state)];
    const char16_t* e = edgeChar_.data() + edgeBegin_[size_t(state) + 1];
    // Most states have one edge or a few; a state of many is searched by halves.
    if (e - b > 8) {
        const char16_t* at = std::lower_bound(b, e, c);
        return at != e && *at == c ? edgeTo_[size_t(at - edgeChar_.data())] : -1;
    }
    for (const char16_t* at = b; at != e; ++at)
        if (*at == c) return edgeTo_[size_t(at - edgeChar_.data())];
    return -1;
}

TextSetMatcher::TextSetMatcher(const QList<QStringView>& texts) {
    // The texts folded, one after the other.
    const int count = int(texts.size());
    std::vector<qsizetype> offset(size_t(count) + 1, 0);
    for (int k = 0; k < count; ++k)
        offset[size_t(k) + 1] = offset[size_t(k)] + texts[k].size();
    std::vector<char16_t> folded(static_cast<size_t>(offset[size_t(count)]));
    for (int k = 0; k < count; ++k) {
        char16_t* o = folded.data() + offset[size_t(k)];
        for (const QChar ch : texts[k])
            *o++ = fold(ch).unicode();
    }
    const auto length = [&](int k) { return offset[size_t(k) + 1] - offset[size_t(k)]; };
    const auto at = [&](int k, qsizetype d) { return folded[size_t(offset[size_t(k)] + d)]; };

    // The trie, depth first without recursion: a pending state is the texts that share its
    // path (a range of ids), its depth, and the edge that leads to it.
    const size_t most = size_t(offset[size_t(count)]) + 1;
    std::vector<int> parent, own;
    std::vector<int> depth;
    std::vector<char16_t> via;
    parent.reserve(most);
    own.reserve(most);
    depth.reserve(most);
    via.reserve(most);
    edgeBegin_.reserve(most + 1);
    edgeChar_.reserve(most);
    edgeTo_.reserve(most);
    std::vector<int> ids(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        ids[size_t(k)] = k;
    struct Pending {
        qsizetype begin, end, depth;
        int parent;
        qsizetype edge; // -1 for the first state
        char16_t via;
    };
    std::vector<Pending> pending{{0, qsizetype(count), 0, -1, -1, 0}};
    const auto addState = [&](int up, qsizetype d, char16_t c, qsizetype edge) {
        const int v = int(parent.size());
        parent.push_back(up);
        depth.push_back(int(d));
        via.push_back(c);
        own.push_back(-1);
        edgeBegin_.push_back(int(edgeChar_.size()));
        if (edge >= 0) edgeTo_[size_t(edge)] = v;
        return v;
    };
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        int v = addState(p.parent, p.depth, p.via, p.edge);
        int* b = ids.data() + p.begin;
        int* e = ids.data() + p.end;
        if (e - b == 1) {
            // One text left: the rest of it is a chain of states, one edge each.
            const int k = *b;
            for (qsizetype d = p.depth; d < length(k); ++d) {
                edgeChar_.push_back(at(k, d));
                edgeTo_.push_back(-1);
                v = addState(v, d + 1, at(k, d), qsizetype(edgeTo_.size()) - 1);
            }
            own[size_t(v)] = k;
            continue;
        }
        // The texts that end here first; the smallest place is the state's own.
        int* rest = std::partition(b, e, [&](int k) { return length(k) == p.depth; });
        for (const int* i = b; i != rest; ++i)
            own[size_t(v)] = own[size_t(v)] < 0 ? *i : std::min(own[size_t(v)], *i);
        if (rest == e) continue;
        // The others by their next character, one edge for each character.
        const char16_t c0 = at(*rest, p.depth);
        if (std::any_of(rest, e, [&](int k) { return at(k, p.depth) != c0; }))
            std::sort(rest, e, [&](int x, int y) { return at(x, p.depth) < at(y, p.depth); });
        for (int* r = rest; r != e;) {
            const char16_t c = at(*r, p.depth);
            int* runEnd = r + 1;
            while (runEnd != e && at(*runEnd, p.depth) == c)
                ++runEnd;
            edgeChar_.push_back(c);
            edgeTo_.push_back(-1);
            r = runEnd;
        }
        // Pushed last to first, so the first is numbered next.
        qsizetype edge = qsizetype(edgeChar_.size());
        for (int* r = e; r != rest;) {
            const char16_t c = at(*(r - 1), p.depth);
            int* runBegin = r - 1;
            while (runBegin != rest && at(*(runBegin - 1), p.depth) == c)
                --runBegin;
            --edge;
            pending.push_back({runBegin - ids.data(), r - ids.data(), p.depth + 1, v, edge, c});
            r = runBegin;
        }
    }
    const int n = int(parent.size());
    edgeBegin_.push_back(int(edgeChar_.size()));
    for (qsizetype i = edgeBegin_[0]; i < edgeBegin_[1]; ++i)
        if (edgeChar_[size_t(i)] < 0x80) fromStartAscii_[edgeChar_[size_t(i)]] = edgeTo_[size_t(i)];

    // Failure links in order of depth, each from its parent's.
    int deepest = 0;
    for (const int d : depth)
        deepest = std::max(deepest, d);
    std::vector<int> from(size_t(deepest) + 2, 0);
    for (const int d : depth)
        ++from[size_t(d) + 1];
    for (int d = 1; d <= deepest + 1; ++d)
        from[size_t(d)] += from[size_t(d) - 1];
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(from[size_t(depth[size_t(i)])]++)] = i;
    fail_.assign(size_t(n), 0);
    first_.assign(size_t(n), -1);
    longest_.assign(size_t(n), -1);
    for (const int v : order) {
        const size_t s = size_t(v);
        if (v != 0 && parent[s] != 0) {
            int f = fail_[size_t(parent[s])];
            int t = child(f, via[s]);
            while (t < 0 && f != 0) {
                f = fail_[size_t(f)];
                t = child(f, via[s]);
            }
            fail_[s] = t < 0 ? 0 : t;
        }
        const size_t f = size_t(fail_[s]);
        first_[s] = v == 0          ? own[s]
                    : own[s] < 0    ? first_[f]
                    : first_[f] < 0 ? own[s]
                                    : std::min(own[s], first_[f]);
        longest_[s] = own[s] >= 0 || v == 0 ? own[s] : longest_[f];
    }
}

int TextSetMatcher::next(int state, QChar ch) const {
    const char16_t c = fold(ch).unicode();
    while (state != 0) {
        const int t = child(state, c);
        if (t >= 0) return t;
        state = fail_[size_t(state)];
    }
    if (c < 0x80) return fromStartAscii_[c];
    const int t = child(0, c);
    return t < 0 ? 0 : t;
}
