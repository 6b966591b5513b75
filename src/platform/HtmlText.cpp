#include "platform/HtmlText.h"

#include "platform/Cp1252.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

enum class Kind { Other, Block, Cell, Dropped };

struct Named {
    std::string_view name;
    Kind kind;
};

// By length, then by name: the block elements, the cells and the elements whose content is dropped.
constexpr Named kNamed[] = {
    {"p", Kind::Block},          {"br", Kind::Block},         {"dd", Kind::Block},
    {"dl", Kind::Block},         {"dt", Kind::Block},         {"h1", Kind::Block},
    {"h2", Kind::Block},         {"h3", Kind::Block},         {"h4", Kind::Block},
    {"h5", Kind::Block},         {"h6", Kind::Block},         {"hr", Kind::Block},
    {"li", Kind::Block},         {"ol", Kind::Block},         {"td", Kind::Cell},
    {"th", Kind::Cell},          {"tr", Kind::Block},         {"ul", Kind::Block},
    {"dir", Kind::Block},        {"div", Kind::Block},        {"nav", Kind::Block},
    {"pre", Kind::Block},        {"body", Kind::Block},       {"form", Kind::Block},
    {"head", Kind::Dropped},     {"main", Kind::Block},       {"menu", Kind::Block},
    {"aside", Kind::Block},      {"style", Kind::Dropped},    {"table", Kind::Block},
    {"title", Kind::Dropped},    {"center", Kind::Block},     {"figure", Kind::Block},
    {"footer", Kind::Block},     {"header", Kind::Block},     {"legend", Kind::Block},
    {"script", Kind::Dropped},   {"address", Kind::Block},    {"article", Kind::Block},
    {"caption", Kind::Block},    {"section", Kind::Block},    {"fieldset", Kind::Block},
    {"noscript", Kind::Dropped}, {"template", Kind::Dropped}, {"blockquote", Kind::Block},
    {"figcaption", Kind::Block},
};

constexpr std::size_t kLongestNamed = 10;
static_assert(std::is_sorted(std::begin(kNamed), std::end(kNamed),
                             [](const Named& a, const Named& b) { return a.name.size() < b.name.size(); }));

// Where the names of each length start in kNamed (and, one further on, end).
constexpr std::array<std::size_t, kLongestNamed + 2> kByLength = [] {
    std::array<std::size_t, kLongestNamed + 2> at{};
    std::size_t i = 0;
    for (std::size_t length = 0; length <= kLongestNamed + 1; ++length) {
        while (i < std::size(kNamed) && kNamed[i].name.size() < length)
            ++i;
        at[length] = i;
    }
    return at;
}();

// What an element is to the text; looked up for every start and end, so among the names of its
// length only.
Kind kindOf(std::string_view name) {
    if (name.empty() || name.size() > kLongestNamed) return Kind::Other;
    for (std::size_t i = kByLength[name.size()]; i < kByLength[name.size() + 1]; ++i)
        if (std::equal(name.begin(), name.end(), kNamed[i].name.begin())) return kNamed[i].kind;
    return Kind::Other;
}

std::string_view view(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// libxml2 reports through handlers of the calling thread; quiet them for one parse and put
// back whatever was there before.
class QuietLibxml {
public:
    QuietLibxml()
        : generic_(xmlGenericError), genericCtx_(xmlGenericErrorContext), structured_(xmlStructuredError),
          structuredCtx_(xmlStructuredErrorContext) {
        xmlSetGenericErrorFunc(nullptr, &QuietLibxml::ignoreGeneric);
        xmlSetStructuredErrorFunc(nullptr, &QuietLibxml::ignoreStructured);
    }
    ~QuietLibxml() {
        xmlSetGenericErrorFunc(genericCtx_, generic_);
        xmlSetStructuredErrorFunc(structuredCtx_, structured_);
    }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    static void ignoreGeneric(void*, const char*, ...) {}
    static void ignoreStructured(void*, xmlErrorPtr) {}

    xmlGenericErrorFunc generic_;
    void* genericCtx_;
    xmlStructuredErrorFunc structured_;
    void* structuredCtx_;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A fragment may end inside a tag ("<a hr"); the browser drops such a tail, and so do we. The
// fragment is UTF-8 from its byte from on.
void dropUnfinishedTag(QByteArray& out, qsizetype from) {
    const char* s = out.constData();
    const qsizetype n = out.size();
    qsizetype lt = n - 1;
    while (lt >= from && s[lt] != '<')
        --lt;
    if (lt < from || std::memchr(s + lt, '>', size_t(n - lt))) return;
    bool drop = lt + 1 == n;
    if (!drop) {
        const char next = s[lt + 1];
        if (isAsciiLetter(next) || next == '/' || next == '!' || next == '?') {
            drop = true;
        } else if (static_cast<unsigned char>(next) >= 0xC0) {
            // One character of the basic plane, as a letter test on UTF-16 sees it: a surrogate
            // (the first half of any other) is no letter.
            const qsizetype length = static_cast<unsigned char>(next) >= 0xE0 ? 3 : 2;
            const QString c = QString::fromUtf8(s + lt + 1, std::min(length, n - lt - 1));
            drop = c.size() == 1 && c[0].isLetter();
        }
    }
    if (drop) out.truncate(lt);
}

// Drops from out, from its byte from on, the NULs and every attribute of a start tag past the
// first kMaxAttributes. libxml2 checks each attribute against all before it in its tag, so a tag
// of a million attributes would take hours; no page needs more than a few dozen. The tags are
// found the way libxml2 reads them (an attribute's value runs to its closing quote, a tag ends
// at ">"); text elsewhere is kept as it stands. Only ASCII bytes are looked at, and no byte of a
// UTF-8 sequence is one, so the bytes are read as they stand. Whatever is kept moves back over
// what was dropped, in place.
void dropExcess(QByteArray& out, qsizetype from) {
    char* s = out.data();
    const qsizetype n = out.size();
    qsizetype w = from;
    // Few pages hold a NUL: those need no looking for one in every piece.
    const bool nuls = std::memchr(s + from, 0, size_t(n - from)) != nullptr;
    // Keeps the bytes from a to b but the NULs.
    auto keep = [&](qsizetype a, qsizetype b) {
        if (!nuls) {
            if (w != a) std::memmove(s + w, s + a, size_t(b - a));
            w += b - a;
            return;
        }
        while (a < b) {
            const void* nul = std::memchr(s + a, 0, size_t(b - a));
            const qsizetype stop = nul ? static_cast<const char*>(nul) - s : b;
            if (w != a) std::memmove(s + w, s + a, size_t(stop - a));
            w += stop - a;
            a = nul ? stop + 1 : stop;
        }
    };
    qsizetype i = from;
    while (i < n) {
        const void* found = std::memchr(s + i, '<', size_t(n - i));
        const qsizetype lt = found ? static_cast<const char*>(found) - s : -1;
        if (lt < 0 || lt + 1 >= n || !isAsciiLetter(s[lt + 1])) {
            const qsizetype to = lt < 0 ? n : lt + 1;
            keep(i, to);
            i = to;
            continue;
        }
        qsizetype k = lt + 1;
        while (k < n && !isBlank(s[k]) && s[k] != '>' && s[k] != '/')
            ++k;
        keep(i, k);
        int attributes = 0;
        for (;;) {
            const qsizetype blanks = k;
            while (k < n && (isBlank(s[k]) || s[k] == 0))
                ++k;
            if (k >= n || s[k] == '>' || (s[k] == '/' && k + 1 < n && s[k + 1] == '>')) {
                keep(blanks, k);
                break;
            }
            const qsizetype name = k;
            while (k < n && !isBlank(s[k]) && s[k] != '=' && s[k] != '>')
                ++k;
            qsizetype v = k;
            while (v < n && isBlank(s[v]))
                ++v;
            if (v < n && s[v] == '=') {
                k = v + 1;
                while (k < n && isBlank(s[k]))
                    ++k;
                if (k < n && (s[k] == '"' || s[k] == '\'')) {
                    const void* close = std::memchr(s + k + 1, s[k], size_t(n - k - 1));
                    // An unclosed value runs to the end, for libxml2 too.
                    k = close ? static_cast<const char*>(close) - s + 1 : n;
                } else {
                    while (k < n && !isBlank(s[k]) && s[k] != '>')
                        ++k;
                }
            }
            if (k == name) ++k; // a lone "/" or "=": one character, so the scan moves on
            if (++attributes <= HtmlText::kMaxAttributes) keep(blanks, k);
        }
        i = k;
    }
    out.truncate(w);
}

// What the pre-pass may take out of the source libxml2 is given.
enum class Prepass {
    None,   // nothing: the comparison path
    Events, // only what gives no event at all (end tags that close nothing): for any Reader
    // Besides, the starts past the depth bound of Render, where neither the start nor the one whose
    // place it takes has attributes: for a Reader of the elements with attributes (see Reads)
    Attributed,
    Render, // besides, what changes neither libxml2's open elements nor the text: for bodyText
};

// libxml2's blank (IS_BLANK_CH): no form feed.
bool isXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A character of a tag or attribute name as libxml2's HTML parser reads names.
bool isNameChar(char c) {
    return isAsciiLetter(c) || isDigit(c) || c == ':' || c == '-' || c == '_' || c == '.';
}

bool isNameStart(char c) {
    return isAsciiLetter(c) || c == '_' || c == ':' || c == '.';
}

// libxml2 lets an end tag close an element above the one it names only when that element's
// priority is no higher than its own.
int endPriority(std::string_view name) {
    static constexpr std::pair<std::string_view, int> kPriorities[] = {
        {"div", 150},   {"td", 160},    {"th", 160},   {"tr", 170},   {"thead", 180}, {"tbody", 180},
        {"tfoot", 180}, {"table", 190}, {"head", 200}, {"body", 200}, {"html", 220}};
    for (const auto& [n, p] : kPriorities)
        if (n == name) return p;
    return 100;
}

// Whether libxml2 closes the open element old when the start tag of name comes.
bool startCloses(const std::string& name, const std::string& old) {
    if (name == old) {
        // The elements that a start of their own closes.
        static constexpr std::string_view kSelf[] = {"a", "col",   "colgroup", "form", "li", "option",
                                                     "p", "tbody", "td",       "th",   "tr"};
        return std::find(std::begin(kSelf), std::end(kSelf), name) != std::end(kSelf);
    }
    // libxml2 answers for an element of no children exactly as it closes old on a start of its name.
    xmlNode probe{};
    probe.type = XML_ELEMENT_NODE;
    probe.name = reinterpret_cast<const xmlChar*>(name.c_str());
    return htmlAutoCloseTag(nullptr, reinterpret_cast<const xmlChar*>(old.c_str()), &probe) == 1;
}

// A name as the pre-pass keeps it: a name of up to seven bytes is also packed with its length into
// one word, so that the names of the open elements compare at once; what libxml2 and the text make
// of the name is looked up once.
struct Name {
    std::string text;
    std::uint64_t key = 0; // none for longer names
    int priority = 100;
    Kind kind = Kind::Other;
    bool empty = false;
    bool plain = false; // an element's: its start tag held no attributes

    bool operator==(const Name& other) const {
        return key ? key == other.key : other.key == 0 && text == other.text;
    }
};

constexpr std::uint64_t packed(std::string_view text) {
    if (text.size() > 7) return 0;
    std::uint64_t key = text.size();
    for (char c : text)
        key = (key << 8) | static_cast<unsigned char>(c);
    return key | (std::uint64_t(1) << 63);
}

constexpr std::uint64_t kHtmlName = packed("html"), kHead = packed("head"), kBody = packed("body"),
                        kScript = packed("script"), kStyle = packed("style");

void describe(Name& name) {
    name.priority = endPriority(name.text);
    name.kind = kindOf(name.text);
    const htmlElemDesc* info = htmlTagLookup(reinterpret_cast<const xmlChar*>(name.text.c_str()));
    name.empty = info && info->empty;
}

Name named(std::string text) {
    Name name;
    name.text = std::move(text);
    name.key = packed(name.text);
    describe(name);
    return name;
}

// The pre-pass: the source from its byte from on is read the way libxml2's HTML parser reads it,
// keeping the names of its open elements as libxml2 and the walk keep them, and what mode allows is
// taken out: end tags that close nothing (libxml2 formats an error report for each), the
// attributes (the text needs none), and start tags past the walk's depth bound that would only take
// the place of an open element of their own name (the walk would end that one and start the new one,
// which changes no text when the text is already at a line break or the element is not a block).
// Only tags are taken out, and only where the bytes on either side cannot join into something else.
// Whatever it cannot follow exactly (comments, declarations, processing instructions, the html, head
// or body element ending) leaves the rest as it stands.
class Prepasser {
public:
    Prepasser(QByteArray& out, qsizetype from, Prepass mode)
        : s_(out.data()), n_(out.size()), i_(from), w_(from), mode_(mode) {
        open_.reserve(HtmlText::kMaxOpen + 2);
        open_.push_back(named("html"));
        open_.push_back(named("body"));
    }

    qsizetype run() {
        while (i_ < n_ && following_) {
            if (s_[i_] != '<') {
                text();
                continue;
            }
            const char next = i_ + 1 < n_ ? s_[i_ + 1] : '\0';
            if (next == '/')
                endTag();
            else if (isAsciiLetter(next))
                startTag();
            else if (next == '!' || next == '?')
                following_ = false;
            else
                loneLess();
        }
        keep(i_, n_);
        return w_;
    }

private:
    enum class Pending { None, Space, Break };

    void keep(qsizetype a, qsizetype b) {
        if (w_ != a && b > a) std::memmove(s_ + w_, s_ + a, size_t(b - a));
        w_ += b - a;
    }

    // Text up to the next "<": libxml2 reads it as text whatever follows it, unless it holds a
    // reference, which a dropped tag's neighbour might finish.
    void text() {
        const void* lt = std::memchr(s_ + i_, '<', size_t(n_ - i_));
        const qsizetype to = lt ? static_cast<const char*>(lt) - s_ : n_;
        bool blank = true, amp = false;
        for (qsizetype k = i_; k < to; ++k) {
            const char c = s_[k];
            if (c == '&') amp = true;
            // libxml2 drops control characters (a form feed too): only its blanks are sure to be read.
            if (!isXmlBlank(c)) blank = false;
        }
        if (!blank)
            pending_ = Pending::None;
        else if (pending_ == Pending::None)
            pending_ = Pending::Space;
        clean_ = !amp;
        keep(i_, to);
        i_ = to;
    }

    // A "<" that starts no tag is text; what follows it may join it.
    void loneLess() {
        pending_ = Pending::None;
        clean_ = false;
        keep(i_, i_ + 1);
        ++i_;
    }

    // The name at k as libxml2 reads it (lower case); false when it is one whose reading the pass
    // does not follow: over libxml2's length limit, or holding a dot (read one way when libxml2 looks
    // ahead and another when it reads the tag).
    bool name(qsizetype& k, Name& into) {
        const qsizetype start = k;
        while (k < n_ && isNameChar(s_[k])) {
            if (s_[k] == '.' || k - start >= 99) return false;
            ++k;
        }
        into.text.assign(s_ + start, size_t(k - start));
        for (char& c : into.text)
            if (c >= 'A' && c <= 'Z') c = char(c + 0x20);
        into.key = packed(into.text);
        if (!into.key) {
            describe(into);
            return true;
        }
        // Pages use few names: each is looked up once.
        Cached& cached = described_[(into.key * 0x9E3779B97F4A7C15u) >> 57];
        if (cached.key != into.key) {
            describe(into);
            cached = {into.key, into.priority, into.kind, into.empty};
        } else {
            into.priority = cached.priority;
            into.kind = cached.kind;
            into.empty = cached.empty;
        }
        return true;
    }

    // Whether the start of name closes the open element old, asked of libxml2 once for each pair.
    bool closes(const Name& name, const Name& old) {
        if (!name.key || !old.key) return startCloses(name.text, old.text);
        Pair& pair = closes_[((name.key * 0x9E3779B97F4A7C15u) ^ (old.key * 0xC2B2AE3D27D4EB4Fu)) >> 56];
        if (pair.name != name.key || pair.old != old.key)
            pair = {name.key, old.key, startCloses(name.text, old.text)};
        return pair.closes;
    }

    // html, head and body: libxml2 keeps one of each, ignoring the starts of more.
    static bool isFrame(const Name& name) {
        return name.key == kHtmlName || name.key == kHead || name.key == kBody;
    }

    void skipBlanks(qsizetype& k) const {
        while (k < n_ && isXmlBlank(s_[k]))
            ++k;
    }

    // The text's state after an element of name starts or ends, as far as the pass knows it.
    void event(const Name& n) {
        switch (n.kind) {
        case Kind::Block:
            pending_ = Pending::Break;
            break;
        case Kind::Cell:
            if (pending_ != Pending::Break) pending_ = Pending::Space;
            break;
        case Kind::Dropped:
            pending_ = Pending::None;
            break;
        case Kind::Other:
            break;
        }
    }

    void pop() {
        event(open_.back());
        open_.pop_back();
    }

    void endTag() {
        qsizetype k = i_ + 2;
        if (k >= n_ || !isNameStart(s_[k])) {
            // libxml2 takes "</" and reads on from after it.
            clean_ = false;
            pending_ = Pending::None;
            keep(i_, k);
            i_ = k;
            return;
        }
        if (!name(k, name_)) {
            following_ = false;
            return;
        }
        skipBlanks(k);
        if (k < n_ && s_[k] != '>') {
            const void* gt = std::memchr(s_ + k, '>', size_t(n_ - k));
            k = gt ? static_cast<const char*>(gt) - s_ : n_;
        }
        if (k < n_) ++k;
        const bool frame = isFrame(name_);
        if (frame && ignored_ > 0) {
            --ignored_;
            keepTag(k);
            return;
        }
        qsizetype at = qsizetype(open_.size()) - 1;
        while (at >= 0 && open_[size_t(at)] != name_)
            --at;
        bool closes = at >= 0;
        if (closes) {
            for (qsizetype j = qsizetype(open_.size()) - 1; j > at; --j)
                if (open_[size_t(j)].priority > name_.priority) closes = false;
        }
        if (!closes) {
            if (clean_ && mode_ != Prepass::None) {
                i_ = k; // dropped: nothing changes
                return;
            }
            keepTag(k);
            return;
        }
        if (at < 2) {
            // The body ends: what libxml2 does after it is not followed here.
            following_ = false;
            return;
        }
        while (qsizetype(open_.size()) > at)
            pop();
        keepTag(k);
    }

    void keepTag(qsizetype end) {
        keep(i_, end);
        i_ = end;
        clean_ = true;
    }

    void startTag() {
        qsizetype k = i_ + 1;
        if (!name(k, name_)) {
            following_ = false;
            return;
        }
        const qsizetype nameEnd = k;
        // The attributes, read as libxml2 reads them.
        skipBlanks(k);
        const qsizetype attributesFrom = k;
        while (k < n_ && s_[k] != '>' && !(s_[k] == '/' && k + 1 < n_ && s_[k + 1] == '>')) {
            if (isNameStart(s_[k])) {
                // libxml2 reads a name in pieces of at most 100 characters: a longer one goes on
                // as the next attribute, or as junk when the piece starts with a digit or "-".
                for (int length = 0; k < n_ && isNameChar(s_[k]) && length < 100; ++length)
                    ++k;
                skipBlanks(k);
                if (k < n_ && s_[k] == '=') {
                    ++k;
                    skipBlanks(k);
                    if (k < n_ && (s_[k] == '"' || s_[k] == '\'')) {
                        const void* close = std::memchr(s_ + k + 1, s_[k], size_t(n_ - k - 1));
                        if (!close) {
                            following_ = false;
                            return;
                        }
                        k = static_cast<const char*>(close) - s_ + 1;
                    } else {
                        while (k < n_ && !isXmlBlank(s_[k]) && s_[k] != '>')
                            ++k;
                    }
                }
            } else {
                while (k < n_ && !isXmlBlank(s_[k]) && s_[k] != '>' &&
                       !(s_[k] == '/' && k + 1 < n_ && s_[k + 1] == '>'))
                    ++k;
            }
            skipBlanks(k);
        }
        if (k >= n_) {
            // Unfinished: libxml2 ends the element without telling.
            following_ = false;
            return;
        }
        const bool empty = s_[k] == '/';
        const qsizetype end = k + (empty ? 2 : 1);
        // Anything between the name and the tag's end counts as attributes.
        name_.plain = k == attributesFrom;

        bool closing = false;
        while (open_.size() > 2 && closes(name_, open_.back())) {
            closing = true;
            pop();
        }
        if (open_.size() <= 2 && closes(name_, open_.back())) {
            following_ = false;
            return;
        }
        const bool frame = isFrame(name_);
        if (frame) {
            // Misplaced: libxml2 ignores the start, but "/>" ends the element open.
            ++ignored_;
            if (empty) {
                if (open_.size() <= 2) {
                    following_ = false;
                    return;
                }
                pop();
            }
            keepStart(nameEnd, end, empty);
            return;
        }
        const bool script = name_.key == kScript || name_.key == kStyle;
        const bool mayGo =
            mode_ == Prepass::Render || (mode_ == Prepass::Attributed && name_.plain && open_.back().plain);
        if (mayGo && clean_ && !closing && !empty && !name_.empty && !script &&
            open_.size() == size_t(HtmlText::kMaxOpen) && open_.back() == name_) {
            const Kind kind = name_.kind;
            if (kind == Kind::Other || (kind == Kind::Block && pending_ == Pending::Break) ||
                (kind == Kind::Cell && pending_ != Pending::None)) {
                // The walk would end the open one and start this one in its place.
                i_ = end;
                return;
            }
        }
        // At the walk's bound the new element takes its parent's place: the parent ends first.
        if (open_.size() >= size_t(HtmlText::kMaxOpen)) pop();
        open_.push_back(name_);
        event(name_);
        if (empty || name_.empty) pop();
        keepStart(nameEnd, end, empty);
        if (script && !empty) rawText();
    }

    // A start tag kept: in the renderer's pass without its attributes.
    void keepStart(qsizetype nameEnd, qsizetype end, bool empty) {
        if (mode_ == Prepass::Render) {
            keep(i_, nameEnd);
            s_[w_++] = empty ? '/' : '>';
            if (empty) s_[w_++] = '>';
        } else {
            keep(i_, end);
        }
        i_ = end;
        clean_ = true;
    }

    // A script or style: libxml2 reads it as text up to the first "</" and its name, which the
    // loop then reads as its end tag.
    void rawText() {
        const std::string& n = open_.back().text;
        auto endsAt = [&](qsizetype k) {
            return k + 2 + qsizetype(n.size()) <= n_ && s_[k + 1] == '/' &&
                   QByteArrayView(s_ + k + 2, qsizetype(n.size()))
                           .compare(QByteArrayView(n), Qt::CaseInsensitive) == 0;
        };
        // Its own end tag, with no more to its name: the loop reads it and ends the element.
        auto endTagAt = [&](qsizetype k) {
            const qsizetype after = k + 2 + qsizetype(n.size());
            return endsAt(k) && (after == n_ || !isNameChar(s_[after]));
        };
        if (i_ < n_ && s_[i_] == '<') {
            // At its start libxml2 reads tags as tags.
            if (!endTagAt(i_)) following_ = false;
            return;
        }
        qsizetype k = i_;
        for (;;) {
            const void* lt = std::memchr(s_ + k, '<', size_t(n_ - k));
            if (!lt) {
                keep(i_, n_);
                i_ = n_;
                return;
            }
            k = static_cast<const char*>(lt) - s_;
            if (endsAt(k)) break;
            ++k;
        }
        if (!endTagAt(k)) {
            following_ = false;
            return;
        }
        keep(i_, k);
        i_ = k;
        pending_ = Pending::None;
        clean_ = false;
    }

    char* s_;
    const qsizetype n_;
    qsizetype i_;
    qsizetype w_;
    const Prepass mode_;
    struct Cached {
        std::uint64_t key = 0;
        int priority = 100;
        Kind kind = Kind::Other;
        bool empty = false;
    };
    struct Pair {
        std::uint64_t name = 0, old = 0;
        bool closes = false;
    };
    std::vector<Name> open_;
    Name name_;
    std::array<Cached, 128> described_{};
    std::array<Pair, 256> closes_{};
    int ignored_ = 0;
    Pending pending_ = Pending::None;
    bool clean_ = true;
    bool following_ = true;
};

void prepass(QByteArray& out, qsizetype from, Prepass mode) {
    if (mode == Prepass::None) return;
    out.truncate(Prepasser(out, from, mode).run());
}

// Whether the source from its byte from on holds a name libxml2 may read otherwise when what
// follows is shorter: a reference's, an instruction's or a declaration's name of other than ASCII
// is read where libxml2's buffer may move under it (near the end it grows the buffer, and reads
// such a name again from where it stands), so nothing may go from a page holding one.
bool movableNames(const QByteArray& out, qsizetype from) {
    const char* s = out.constData();
    const qsizetype n = out.size();
    auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    for (const void* amp = std::memchr(s + from, '&', size_t(n - from)); amp;) {
        qsizetype k = static_cast<const char*>(amp) - s + 1;
        while (k < n && isNameChar(s[k]))
            ++k;
        if (k < n && !ascii(s[k])) return true;
        amp = k < n ? std::memchr(s + k, '&', size_t(n - k)) : nullptr;
    }
    for (const void* lt = std::memchr(s + from, '<', size_t(n - from)); lt;) {
        qsizetype k = static_cast<const char*>(lt) - s + 1;
        if (k < n && (s[k] == '?' || s[k] == '!')) {
            const void* gt = std::memchr(s + k, '>', size_t(n - k));
            const qsizetype end = gt ? static_cast<const char*>(gt) - s : n;
            for (; k < end; ++k)
                if (!ascii(s[k])) return true;
        }
        lt = k < n ? std::memchr(s + k, '<', size_t(n - k)) : nullptr;
    }
    return false;
}

// Appends html to out as the parser is given it (see dropUnfinishedTag and dropExcess), in
// UTF-8: the page is converted once and then only shortened.
// Appends html to out as the parser is given it, all but the pre-pass (see dropUnfinishedTag and
// dropExcess); gives where it starts.
qsizetype appendUnpassed(QByteArray& out, QStringView html) {
    const qsizetype from = out.size();
    out += html.toUtf8();
    dropUnfinishedTag(out, from);
    dropExcess(out, from);
    return from;
}

void appendSource(QByteArray& out, QStringView html, Prepass mode) {
    const qsizetype from = appendUnpassed(out, html);
    prepass(out, from, movableNames(out, from) ? Prepass::None : mode);
}

constexpr int kOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC;

// A fragment as the parser is given it: like a browser given it as its body's HTML, everything
// lands inside the body (misplaced html, head and body tags are ignored), and leading text is not
// wrapped in an implied paragraph.
QByteArray bodySource(const QString& html, Prepass mode) {
    QByteArray source("<body>");
    appendSource(source, html, mode);
    return source;
}

// Where the parse of two fragments (see bodyTexts) starts the second.
struct Join {
    QByteArray mark;
    qsizetype tail = 0; // where the first fragment's source ends and the joining tags start
    bool found = false;
    bool clean = false;
    bool tailAsText = false;
};

// As htmlCtxtReadMemory reads, but from the bytes where they stand. libxml2 grows a copied buffer
// near its end, and when the buffer moves during a name (a reference's of other than ASCII) it
// reads the name again from where it stands: the text would hang on where the heap puts it.
xmlDoc* readInPlace(htmlParserCtxtPtr ctxt, const char* data, int size) {
    htmlCtxtReset(ctxt);
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateStatic(data, size, XML_CHAR_ENCODING_NONE);
    if (!buffer) return nullptr;
    xmlParserInputPtr stream = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
    if (!stream) {
        xmlFreeParserInputBuffer(buffer);
        return nullptr;
    }
    inputPush(ctxt, stream);
    htmlCtxtUseOptions(ctxt, kOptions);
    ctxt->html = 1;
    if (xmlCharEncodingHandlerPtr utf8 = xmlFindCharEncodingHandler("UTF-8")) {
        xmlSwitchToEncoding(ctxt, utf8);
        if (ctxt->input->encoding) xmlFree(const_cast<xmlChar*>(ctxt->input->encoding));
        ctxt->input->encoding = xmlStrdup(BAD_CAST "UTF-8");
    }
    htmlParseDocument(ctxt);
    xmlDoc* doc = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    return doc;
}

// libxml2's tokenizer with handlers of our own: no tree is built, and the open elements are
// kept to kMaxOpen. libxml2 looks through its open elements for every end tag and for misplaced
// ones, so with no bound a page of a million unclosed tags followed by stray end tags would take
// hours. Past the bound an element takes its parent's place in libxml2's list (the parent ends
// there; its end tag, when it comes, is a stray one). The element itself stays on top, where
// libxml2 goes on with it.
class Walk {
public:
    Walk(HtmlText::Reader& reader, Join* join) : reader_(reader), join_(join) {
        open_.reserve(HtmlText::kMaxOpen + 1);
    }

    // False when the parser could not be set up.
    bool parse(QByteArray utf8) {
        if (utf8.size() > INT_MAX) utf8.truncate(INT_MAX);
        xmlInitParser();
        QuietLibxml quiet;
        htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
        if (!ctxt) return false;
        if (!ctxt->sax) {
            htmlFreeParserCtxt(ctxt);
            return false;
        }
        htmlSAXHandler handler{};
        handler.startElement = &Walk::onStart;
        handler.endElement = &Walk::onEnd;
        handler.characters = &Walk::onText;
        handler.cdataBlock = &Walk::onText;
        handler.initialized = 1;
        *ctxt->sax = handler;
        ctxt->userData = ctxt;
        ctxt->_private = this;
        ctxt_ = ctxt;
        xmlDoc* doc = readInPlace(ctxt, utf8.constData(), static_cast<int>(utf8.size()));
        if (doc) xmlFreeDoc(doc);
        settle(0);
        ctxt_ = nullptr;
        htmlFreeParserCtxt(ctxt);
        return true;
    }

private:
    static Walk& of(void* data) {
        return *static_cast<Walk*>(static_cast<htmlParserCtxtPtr>(data)->_private);
    }

    // Ends what libxml2 closed without telling (a tag cut short): it keeps depth elements open.
    void settle(int depth) {
        while (int(open_.size()) > std::max(depth, 0)) {
            const xmlChar* name = open_.back();
            open_.pop_back();
            reader_.end(view(name));
        }
    }

    static void onStart(void* data, const xmlChar* name, const xmlChar** atts) {
        Walk& w = of(data);
        htmlParserCtxtPtr ctxt = w.ctxt_;
        int depth = ctxt->nameNr;
        w.settle(depth - 1);
        if (depth > HtmlText::kMaxOpen && depth >= 2) {
            ctxt->nameTab[depth - 2] = ctxt->nameTab[depth - 1];
            ctxt->nameNr = --depth;
            ctxt->name = ctxt->nameTab[depth - 1];
            w.settle(depth - 1);
        }
        if (w.join_ && !w.join_->found && atts && xmlStrEqual(name, BAD_CAST "body")) {
            for (const xmlChar** a = atts; a[0]; a += 2) {
                if (!xmlStrEqual(a[0], BAD_CAST "data-tq-part") || !a[1] ||
                    !xmlStrEqual(a[1], reinterpret_cast<const xmlChar*>(w.join_->mark.constData())))
                    continue;
                w.join_->found = true;
                w.join_->clean =
                    ctxt->depth == 0 && ctxt->nameNr == 2 && xmlStrEqual(ctxt->nameTab[0], BAD_CAST "html");
                break;
            }
        }
        w.open_.push_back(name);
        w.reader_.start(view(name), reinterpret_cast<const char* const*>(atts));
    }

    static void onEnd(void* data, const xmlChar*) {
        Walk& w = of(data);
        // libxml2 tells the end while the element is still its last open one.
        const int depth = w.ctxt_->nameNr;
        w.settle(depth);
        if (depth >= 1) w.settle(depth - 1);
    }

    static void onText(void* data, const xmlChar* s, int len) {
        Walk& w = of(data);
        w.settle(w.ctxt_->nameNr);
        // libxml2 reads "</" right after a declaration as text: the joining end tags may be text
        // (the first fragment's) when it ends in one. Its own text ends where they start.
        if (w.join_ && !w.join_->found && w.at() > w.join_->tail) w.join_->tailAsText = true;
        // Text outside every element has no place in the document.
        if (w.open_.empty() || len <= 0) return;
        w.reader_.text(w.decoded(reinterpret_cast<const char*>(s), len));
    }

    // Where libxml2 reads in the source (UTF-8 throughout, so its own buffer's offsets are the
    // source's); not xmlByteConsumed, which converts all that is left on every call.
    qsizetype at() const {
        const xmlParserInputPtr in = ctxt_->input;
        return qsizetype(in->consumed) + (in->cur - in->base);
    }

    // The text of a piece, in one buffer kept for all pieces: a page of many small pieces
    // allocates nothing per piece.
    QStringView decoded(const char* s, qsizetype len) {
        if (text_.size() < len) text_.resize(std::max(len, 2 * text_.size()));
        QChar* out = text_.data();
        qsizetype ascii = 0;
        while (ascii < len && static_cast<unsigned char>(s[ascii]) < 0x80) {
            out[ascii] = QLatin1Char(s[ascii]);
            ++ascii;
        }
        if (ascii == len) return QStringView(out, len);
        // Decoded whole, as QString::fromUtf8 decodes it (a byte order mark at its start goes).
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        return QStringView(out, utf8.appendToBuffer(out, QByteArrayView(s, len)));
    }

    HtmlText::Reader& reader_;
    Join* join_;
    htmlParserCtxtPtr ctxt_ = nullptr;
    std::vector<const xmlChar*> open_;
    QString text_;
};

class TextReader : public HtmlText::Reader {
public:
    void start(std::string_view name, const char* const*) override { out.start(name); }
    void end(std::string_view name) override { out.end(name); }
    void text(QStringView text) override { out.text(text); }

    HtmlText::Writer out;
};

// The first fragment's text, and from the join on the second's.
class JoinReader : public HtmlText::Reader {
public:
    explicit JoinReader(const Join& join) : join_(join) {}
    void start(std::string_view name, const char* const*) override {
        if (join_.found && join_.clean) sink_ = &second;
        sink_->start(name);
    }
    void end(std::string_view name) override { sink_->end(name); }
    void text(QStringView text) override { sink_->text(text); }

    HtmlText::Writer first, second;

private:
    const Join& join_;
    HtmlText::Writer* sink_ = &first;
};

QString parsedText(const QByteArray& source) {
    TextReader reader;
    Walk(reader, nullptr).parse(source);
    return reader.out.take();
}

// Beyond this many, the two fragments are parsed each on its own.
constexpr int kMaxFrameTags = 64;

// How many html, head and body start tags the source may hold (an upper bound).
int possibleFrameTags(const QByteArray& source) {
    auto is = [](const char* s, const char* name) {
        for (int k = 0; k < 4; ++k)
            if ((s[k] | 0x20) != name[k]) return false;
        return true;
    };
    int count = 0;
    const char* s = source.constData();
    const qsizetype n = source.size();
    for (qsizetype i = source.indexOf('<'); i >= 0 && i + 4 < n; i = source.indexOf('<', i + 1)) {
        const char first = s[i + 1] | 0x20;
        if ((first == 'h' && (is(s + i + 1, "html") || is(s + i + 1, "head"))) ||
            (first == 'b' && is(s + i + 1, "body")))
            if (++count > kMaxFrameTags) break;
    }
    return count;
}

QString textOf(const QString& html, Prepass mode) {
    return parsedText(bodySource(html, mode));
}

std::pair<QString, QString> textsOf(const QString& first, const QString& second, bool* oneDocument,
                                    Prepass mode) {
    if (oneDocument) *oneDocument = false;
    Join join;
    // Nothing in a page can name this body beforehand.
    join.mark = QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    // The parser counts the html, head and body tags it ignored and lets as many of their end
    // tags pass before one closes the body: one end tag for each such tag the first may hold.
    // The two fragments' bytes sit in one buffer: either's names decide for both.
    QByteArray source("<body>"), rest;
    const qsizetype firstFrom = appendUnpassed(source, first), secondFrom = appendUnpassed(rest, second);
    if (movableNames(source, firstFrom) || movableNames(rest, secondFrom)) mode = Prepass::None;
    prepass(source, firstFrom, mode);
    // A "<" after the last ">" may start what reads on to the next ">", the joining tags' (a
    // processing instruction libxml2 reads as text at the end of a page, a declaration, an end
    // tag): each on its own.
    const bool unfinished = source.indexOf('<', source.lastIndexOf('>') + 1) >= 0;
    const int ignored = possibleFrameTags(source);
    if (unfinished || ignored > kMaxFrameTags) return {textOf(first, mode), textOf(second, mode)};
    // Where the joining tags start: text read from there on was not the first fragment's.
    join.tail = source.size();
    source += QByteArray("</body>").repeated(ignored + 1) + "<body data-tq-part=\"" + join.mark + "\">";
    // The second is read as from a document's start, which it is when the join is clean.
    prepass(rest, secondFrom, mode);
    source += rest;
    JoinReader reader(join);
    if (Walk(reader, &join).parse(source) && join.found && join.clean && !join.tailAsText) {
        if (oneDocument) *oneDocument = true;
        return {reader.first.take(), reader.second.take()};
    }
    // The first fragment reaches into the second (an open comment or script, a misplaced tag, a
    // declaration at its end): each on its own.
    return {textOf(first, mode), textOf(second, mode)};
}

} // namespace

namespace HtmlText {

void Writer::start(std::string_view name) {
    const Kind kind = kindOf(name);
    if (kind == Kind::Dropped) {
        ++dropped_;
        return;
    }
    if (dropped_ > 0) return;
    if (kind == Kind::Block)
        break_ = true;
    else if (kind == Kind::Cell)
        space_ = true;
}

void Writer::end(std::string_view name) {
    const Kind kind = kindOf(name);
    if (kind == Kind::Dropped) {
        if (dropped_ > 0) --dropped_;
        return;
    }
    if (dropped_ > 0) return;
    if (kind == Kind::Block)
        break_ = true;
    else if (kind == Kind::Cell)
        space_ = true;
}

void Writer::text(QStringView text) {
    if (dropped_ > 0) return;
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    auto isSpace = [](char16_t u) {
        return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == 0xA0;
    };
    auto isC1 = [](char16_t u) { return u >= 0x80 && u < 0xA0; };
    for (qsizetype i = 0; i < n;) {
        if (isSpace(s[i])) {
            space_ = true;
            ++i;
            continue;
        }
        flush();
        if (isC1(s[i])) {
            const char byte = static_cast<char>(s[i]);
            QChar decoded;
            Cp1252::decodeInto(&byte, 1, &decoded);
            const char16_t u = decoded.unicode();
            put(&u, 1);
            ++i;
            continue;
        }
        // A run of characters that stand as they are goes in at once.
        qsizetype j = i + 1;
        while (j < n && !isSpace(s[j]) && !isC1(s[j]))
            ++j;
        put(s + i, j - i);
        i = j;
    }
}

QString Writer::take() {
    break_ = space_ = false;
    out_.truncate(length_);
    length_ = 0;
    return std::move(out_);
}

void Writer::put(const char16_t* s, qsizetype n) {
    if (length_ + n > out_.size()) out_.resize(std::max(length_ + n, 2 * out_.size() + 64));
    char16_t* to = reinterpret_cast<char16_t*>(out_.data()) + length_;
    // Most pieces are a word or less: a call to copy them would cost more than the copy.
    if (n <= 8) {
        for (qsizetype i = 0; i < n; ++i)
            to[i] = s[i];
    } else {
        std::copy_n(s, n, to);
    }
    length_ += n;
}

void Writer::flush() {
    if (length_ > 0) {
        if (break_)
            put(u"\r\n", 2);
        else if (space_)
            put(u" ", 1);
    }
    break_ = space_ = false;
}

void read(const QString& html, Reader& reader, Reads reads) {
    Walk(reader, nullptr)
        .parse(bodySource(html, reads == Reads::Attributed ? Prepass::Attributed : Prepass::Events));
}

QString attribute(const char* const* attributes, std::string_view name) {
    if (!attributes) return {};
    for (const char* const* a = attributes; a[0]; a += 2)
        if (QLatin1String(a[0], qsizetype(std::strlen(a[0])))
                .compare(QLatin1String(name.data(), qsizetype(name.size())), Qt::CaseInsensitive) == 0)
            return a[1] ? QString::fromUtf8(a[1]) : QString();
    return {};
}

QString bodyText(const QString& html) {
    return textOf(html, Prepass::Render);
}

std::pair<QString, QString> bodyTexts(const QString& first, const QString& second, bool* oneDocument) {
    return textsOf(first, second, oneDocument, Prepass::Render);
}

namespace Unfiltered {

QString bodyText(const QString& html) {
    return textOf(html, Prepass::None);
}

std::pair<QString, QString> bodyTexts(const QString& first, const QString& second, bool* oneDocument) {
    return textsOf(first, second, oneDocument, Prepass::None);
}

void read(const QString& html, Reader& reader) {
    Walk(reader, nullptr).parse(bodySource(html, Prepass::None));
}

} // namespace Unfiltered

} // namespace HtmlText
