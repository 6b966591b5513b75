#include "mainwindow/TextSetMatcher.h"

#include <algorithm>

namespace {

quint64 keyOf(int state, char16_t c) {
    return (quint64(state) + 1) << 16 | c;
}

quint64 slotOf(quint64 key) {
    // Fibonacci hashing spreads the states' neighbouring keys.
    return key * 0x9E3779B97F4A7C15ULL >> 20;
}

} // namespace

QChar TextSetMatcher::fold(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x80 ? QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u) : c.toCaseFolded();
}

int TextSetMatcher::child(int state, char16_t c) const {
    const quint64 key = keyOf(state, c);
    for (quint64 i = slotOf(key) & mask_;; i = (i + 1) & mask_) {
        if (keys_[i] == key) return values_[i];
        if (keys_[i] == 0) return -1;
    }
}

void TextSetMatcher::addChild(int state, char16_t c, int to) {
    // Kept at most half full, and no larger: a small table is read faster.
    if ((edges_ + 1) * 2 > keys_.size()) {
        std::vector<quint64> keys(keys_.size() * 2, 0);
        std::vector<int> values(keys.size(), 0);
        keys.swap(keys_);
        values.swap(values_);
        mask_ = keys_.size() - 1;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == 0) continue;
            quint64 j = slotOf(keys[i]) & mask_;
            while (keys_[j] != 0)
                j = (j + 1) & mask_;
            keys_[j] = keys[i];
            values_[j] = values[i];
        }
    }
    ++edges_;
    const quint64 key = keyOf(state, c);
    quint64 i = slotOf(key) & mask_;
    while (keys_[i] != 0)
        i = (i + 1) & mask_;
    keys_[i] = key;
    values_[i] = to;
}

TextSetMatcher::TextSetMatcher(const QList<QStringView>& texts) {
    qsizetype total = 1;
    for (QStringView t : texts)
        total += t.size();
    keys_.assign(1024, 0);
    values_.assign(1024, 0);
    mask_ = 1023;

    std::vector<int> parent{-1}, depth{0}, own{-1};
    std::vector<char16_t> via{0};
    parent.reserve(size_t(total));
    depth.reserve(size_t(total));
    own.reserve(size_t(total));
    via.reserve(size_t(total));
    for (qsizetype k = 0; k < texts.size(); ++k) {
        int s = 0;
        for (QChar ch : texts[k]) {
            const char16_t c = fold(ch).unicode();
            int t = child(s, c);
            if (t < 0) {
                t = int(parent.size());
                parent.push_back(s);
                depth.push_back(depth[s] + 1);
                own.push_back(-1);
                via.push_back(c);
                addChild(s, c, t);
            }
            s = t;
        }
        if (own[s] < 0) own[s] = int(k);
    }

    fromStart_.assign(0x10000, 0);
    for (int v = 1; v < int(parent.size()); ++v)
        if (parent[v] == 0) fromStart_[via[v]] = v;

    // Failure links in order of depth, each from its parent's.
    const int n = int(parent.size());
    int deepest = 0;
    for (const int d : depth)
        deepest = std::max(deepest, d);
    std::vector<int> from(deepest + 2, 0);
    for (const int d : depth)
        ++from[d + 1];
    for (int d = 1; d <= deepest + 1; ++d)
        from[d] += from[d - 1];
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[from[depth[i]]++] = i;
    fail_.assign(n, 0);
    first_.assign(n, -1);
    longest_.assign(n, -1);
    for (const int v : order) {
        if (v != 0 && parent[v] != 0) {
            int f = fail_[parent[v]];
            int t = child(f, via[v]);
            while (t < 0 && f != 0) {
                f = fail_[f];
                t = child(f, via[v]);
            }
            fail_[v] = t < 0 ? 0 : t;
        }
        const int f = fail_[v];
        first_[v] = v == 0          ? own[v]
                    : own[v] < 0    ? first_[f]
                    : first_[f] < 0 ? own[v]
                                    : std::min(own[v], first_[f]);
        longest_[v] = own[v] >= 0 || v == 0 ? own[v] : longest_[f];
    }
}

int TextSetMatcher::next(int state, QChar ch) const {
    const char16_t c = fold(ch).unicode();
    while (state != 0) {
        const int t = child(state, c);
        if (t >= 0) return t;
        state = fail_[state];
    }
    return fromStart_[c];
}
