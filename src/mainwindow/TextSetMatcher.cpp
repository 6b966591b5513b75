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
    const int count = int(texts.size());
    qsizetype total = 0;
    for (const QStringView t : texts)
        total += t.size();
    const auto length = [&](int k) { return texts[k].size(); };
    const auto at = [&](int k, qsizetype d) { return fold(texts[k][d]).unicode(); };

    // The trie, depth first without recursion: a pending state is the texts that share its
    // path (a range of ids), its depth, and the edge that leads to it. A state's own text (of
    // those that end there, the first) stands in first_ and longest_ until the links are made.
    const size_t most = size_t(total) + 1;
    edgeBegin_.reserve(most + 1);
    edgeChar_.reserve(most);
    edgeTo_.reserve(most);
    first_.reserve(most);
    std::vector<int> ids(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        ids[size_t(k)] = k;
    struct Pending {
        qsizetype begin, end, depth;
        qsizetype edge; // -1 for the first state
    };
    std::vector<Pending> pending{{0, qsizetype(count), 0, -1}};
    const auto addState = [&](qsizetype edge) {
        const int v = int(first_.size());
        first_.push_back(-1);
        edgeBegin_.push_back(int(edgeChar_.size()));
        if (edge >= 0) edgeTo_[size_t(edge)] = v;
        return v;
    };
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        int v = addState(p.edge);
        int* b = ids.data() + p.begin;
        int* const e = ids.data() + p.end;
        // Down the states while the texts left share their next character: one edge each.
        for (qsizetype d = p.depth;; ++d) {
            // The texts that end here first; the smallest place is the state's own.
            int* rest = b;
            if (e - b == 1) {
                if (length(*b) == d) ++rest;
            } else {
                rest = std::partition(b, e, [&](int k) { return length(k) == d; });
            }
            for (const int* i = b; i != rest; ++i)
                first_[size_t(v)] = first_[size_t(v)] < 0 ? *i : std::min(first_[size_t(v)], *i);
            b = rest;
            if (b == e) break;
            const char16_t c0 = at(*b, d);
            if (std::all_of(b + 1, e, [&](int k) { return at(k, d) == c0; })) {
                edgeChar_.push_back(c0);
                edgeTo_.push_back(-1);
                v = addState(qsizetype(edgeTo_.size()) - 1);
                continue;
            }
            // The others by their next character, one edge for each character.
            std::sort(b, e, [&](int x, int y) { return at(x, d) < at(y, d); });
            for (int* r = b; r != e;) {
                const char16_t c = at(*r, d);
                int* runEnd = r + 1;
                while (runEnd != e && at(*runEnd, d) == c)
                    ++runEnd;
                edgeChar_.push_back(c);
                edgeTo_.push_back(-1);
                r = runEnd;
            }
            // Pushed last to first, so the first is numbered next.
            qsizetype edge = qsizetype(edgeChar_.size());
            for (int* r = e; r != b;) {
                const char16_t c = at(*(r - 1), d);
                int* runBegin = r - 1;
                while (runBegin != b && at(*(runBegin - 1), d) == c)
                    --runBegin;
                --edge;
                pending.push_back({runBegin - ids.data(), r - ids.data(), d + 1, edge});
                r = runBegin;
            }
            break;
        }
    }
    const int n = int(first_.size());
    edgeBegin_.push_back(int(edgeChar_.size()));
    for (qsizetype i = edgeBegin_[0]; i < edgeBegin_[1]; ++i)
        if (edgeChar_[size_t(i)] < 0x80) fromStartAscii_[edgeChar_[size_t(i)]] = edgeTo_[size_t(i)];
    longest_ = first_;

    // Failure links breadth first, each state's made as it is reached from its parent: every
    // state less deep has its own by then.
    fail_.assign(size_t(n), 0);
    std::vector<int> queue;
    queue.reserve(size_t(n));
    queue.push_back(0);
    for (size_t next = 0; next < queue.size(); ++next) {
        const int v = queue[next];
        for (int i = edgeBegin_[size_t(v)]; i < edgeBegin_[size_t(v) + 1]; ++i) {
            const char16_t c = edgeChar_[size_t(i)];
            const size_t u = size_t(edgeTo_[size_t(i)]);
            if (v != 0) {
                int f = fail_[size_t(v)];
                int t = child(f, c);
                while (t < 0 && f != 0) {
                    f = fail_[size_t(f)];
                    t = child(f, c);
                }
                fail_[u] = t < 0 ? 0 : t;
            }
            const size_t f = size_t(fail_[u]);
            if (first_[u] < 0 || (first_[f] >= 0 && first_[f] < first_[u])) first_[u] = first_[f];
            if (longest_[u] < 0) longest_[u] = longest_[f];
            queue.push_back(int(u));
        }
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
