#include "platform/HtmlText.h"

#include "platform/Cp1252.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_set>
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

// Appends html to out as the parser is given it (see dropUnfinishedTag and dropExcess), in
// UTF-8: the page is converted once and then only shortened.
void appendSource(QByteArray& out, QStringView html) {
    const qsizetype from = out.size();
    out += html.toUtf8();
    dropUnfinishedTag(out, from);
    dropExcess(out, from);
}

bool isNameChar(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == ':' || c == '-' || c == '_' || c == '.';
}

// libxml2 reads a tag's name to its first 100 characters, in lower case.
constexpr qsizetype kMaxNameRead = 100;

// The name of a tag whose first letter is at s[k] as libxml2 reads it, its first kMaxNameRead
// characters in lower case; k goes past every character of the name.
std::string nameAt(const char* s, qsizetype n, qsizetype& k) {
    const qsizetype from = k;
    while (k < n && isNameChar(s[k]))
        ++k;
    std::string name(s + from, size_t(std::min(k - from, kMaxNameRead)));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c + 0x20);
    return name;
}

bool isTagBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(char c) {
    return isAsciiLetter(c) || c == '_' || c == ':' || c == '.';
}

qsizetype pastTagBlanks(const char* s, qsizetype n, qsizetype k) {
    while (k < n && isTagBlank(s[k]))
        ++k;
    return k;
}

// Past the attributes of a start tag from s[k] on, as libxml2 reads them: a name, then "=" and
// a value (quoted to its closing quote, else to a blank or ">"); what is no name runs to a blank
// or the tag's end.
qsizetype pastStartTag(const char* s, qsizetype n, qsizetype k, bool& empty) {
    empty = false;
    k = pastTagBlanks(s, n, k);
    while (k < n && s[k] != '>' && !(s[k] == '/' && k + 1 < n && s[k + 1] == '>')) {
        if (isNameStart(s[k])) {
            const qsizetype from = k;
            while (k < n && k - from < kMaxNameRead && isNameChar(s[k]))
                ++k;
            k = pastTagBlanks(s, n, k);
            if (k < n && s[k] == '=') {
                k = pastTagBlanks(s, n, k + 1);
                if (k < n && (s[k] == '"' || s[k] == '\'')) {
                    const void* close = std::memchr(s + k + 1, s[k], size_t(n - k - 1));
                    k = close ? static_cast<const char*>(close) - s + 1 : n;
                } else {
                    while (k < n && s[k] != '>' && !isTagBlank(s[k]))
                        ++k;
                }
            }
        } else {
            while (k < n && !isTagBlank(s[k]) && s[k] != '>' &&
                   !(s[k] == '/' && k + 1 < n && s[k + 1] == '>'))
                ++k;
        }
        k = pastTagBlanks(s, n, k);
    }
    if (k >= n) return n;
    empty = s[k] == '/';
    return empty ? k + 2 : k + 1;
}

// Past a comment, a declaration or a processing instruction that starts at s[lt], as libxml2
// 2.9.14 reads them; -1 when this reading may not be libxml2's (a declaration whose quotes hide
// a ">", an instruction without a name), and where s[lt] starts none of them ("<!" and anything
// else is text to libxml2), lt.
qsizetype pastMarkup(const char* s, qsizetype n, qsizetype lt) {
    auto pastGt = [&](qsizetype from) -> qsizetype {
        const void* gt = from < n ? std::memchr(s + from, '>', size_t(n - from)) : nullptr;
        return gt ? static_cast<const char*>(gt) - s + 1 : -1;
    };
    if (lt + 3 < n && s[lt + 1] == '!' && s[lt + 2] == '-' && s[lt + 3] == '-') {
        // Ended by "-->" or "--!>"; "<!-->" and "<!--->" end at once.
        const qsizetype c = lt + 4;
        if (c < n && s[c] == '>') return c + 1;
        if (c + 1 < n && s[c] == '-' && s[c + 1] == '>') return c + 2;
        for (qsizetype k = c; k < n; ++k) {
            if (s[k] != '>') continue;
            if (k - 2 >= c && s[k - 1] == '-' && s[k - 2] == '-') return k + 1;
            if (k - 3 >= c && s[k - 1] == '!' && s[k - 2] == '-' && s[k - 3] == '-') return k + 1;
        }
        return -1;
    }
    if (s[lt + 1] == '?') return lt + 2 < n && isNameStart(s[lt + 2]) ? pastGt(lt + 2) : -1;
    static constexpr char kDoctype[] = "doctype";
    if (n - lt < 9) return lt;
    for (int j = 0; j < 7; ++j)
        if ((s[lt + 2 + j] | 0x20) != kDoctype[j]) return lt;
    const qsizetype past = pastGt(lt + 9);
    if (past < 0) return -1;
    for (qsizetype k = lt + 9; k < past; ++k)
        if (s[k] == '"' || s[k] == '\'') return -1;
    return past;
}

// Past the content of a script or style element from s[k] on: libxml2 reads it as text up to
// "</" and the element's name.
qsizetype pastRawText(const char* s, qsizetype n, qsizetype k, std::string_view name) {
    for (;;) {
        const void* lt = k < n ? std::memchr(s + k, '<', size_t(n - k)) : nullptr;
        if (!lt) return n;
        k = static_cast<const char*>(lt) - s;
        if (k + 1 < n && s[k + 1] == '/' && n - k - 2 >= qsizetype(name.size())) {
            bool same = true;
            for (size_t j = 0; j < name.size() && same; ++j)
                same = char(s[k + 2 + qsizetype(j)] | 0x20) == name[j];
            if (same) return k;
        }
        ++k;
    }
}

// Whether an element of this name that starts inside one of its own stays open in libxml2 and
// holds the one after it: not one libxml2 ends at a start of its own name, keeps empty, reads
// as raw text or leaves out where it stands (html, head, body).
bool nestsInItself(const std::string& name) {
    static constexpr std::string_view kNot[] = {"a",     "body", "col",    "colgroup", "form",   "head",
                                                "html",  "li",   "option", "p",        "script", "style",
                                                "tbody", "td",   "th",     "tr"};
    for (const std::string_view no : kNot)
        if (name == no) return false;
    const htmlElemDesc* info = htmlTagLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
    return !info || !info->empty;
}

// Whether libxml2 does not know the name and does nothing with it but report it: not one of
// the old names its rules of which tag closes which still hold.
bool isInert(const std::string& name) {
    static constexpr std::string_view kRuled[] = {"listing", "nobr", "plaintext", "xmp"};
    for (const std::string_view ruled : kRuled)
        if (name == ruled) return false;
    return kindOf(name) == Kind::Other && !htmlTagLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
}

// Whether the text has a line end or a blank where an element of this name starts or ends.
bool breaksText(const std::string& name) {
    const Kind kind = kindOf(name);
    return kind == Kind::Block || kind == Kind::Cell;
}

// What libxml2 would only report on, taken out of source (NUL-free, as dropExcess leaves it):
// reporting costs libxml2 more than all its other work on a page made of such tags.
// - An end tag whose name no start tag before it has (html, head, body and p may be open
//   without one) closes nothing. Any "<" and letter before it counts as a start, wherever it
//   stands (in a value, a comment), so a name libxml2 may have opened is never taken for one
//   it did not.
// - A start tag of a name libxml2 does not know, without attributes, becomes "<ins>": the
//   renderer ignores both, and to libxml2 they are alike (closing nothing, closed by nothing but
//   an enclosing end tag) as long as the page holds no end tag of either name.
// Tags are only looked at where libxml2 reads text, and one goes only where what stands before
// it (">" or a blank) cannot join what follows it into something else. One pass over the page
// (and one before it for the end tags' names); it is only shortened, in place.
void dropIgnored(QByteArray& source) {
    char* s = source.data();
    const qsizetype n = source.size();
    std::unordered_set<std::string> ended, opened{"html", "head", "body", "p"};
    for (const char* at = s; (at = static_cast<const char*>(std::memchr(at, '<', size_t(s + n - at))));) {
        qsizetype k = at - s + 1;
        if (k + 1 < n && s[k] == '/' && isAsciiLetter(s[k + 1])) {
            ++k;
            ended.insert(nameAt(s, n, k));
        }
        at = s + k;
    }
    const bool standIn = !ended.count("ins");
    // The starts in s[a, b), a region read as anything but text.
    auto noteStarts = [&](qsizetype a, qsizetype b) {
        for (const char* at = s + a;
             (at = static_cast<const char*>(std::memchr(at, '<', size_t(s + b - at))));) {
            qsizetype k = at - s + 1;
            if (k < b && isAsciiLetter(s[k])) opened.insert(nameAt(s, b, k));
            at = s + k;
        }
    };
    qsizetype w = 0, i = 0;
    // Keeps the bytes from a to b.
    auto keep = [&](qsizetype a, qsizetype b) {
        if (w != a) std::memmove(s + w, s + a, size_t(b - a));
        w += b - a;
    };
    auto joinsNothing = [&] { return w > 0 && (s[w - 1] == '>' || isTagBlank(s[w - 1])); };
    // Right after a declaration libxml2 reads a "<" that starts no comment, instruction or
    // start tag as text.
    qsizetype declarationEnd = -1;
    // Start tags of one name with only text between them (none where the element breaks the
    // text; runText: where that text starts) nest in each other; past kMaxOpen of them the walk
    // has libxml2 end the last as the next one starts, so the next ones change nothing and go.
    std::string runName;
    int runCount = 0;
    qsizetype runText = -1;
    while (i < n) {
        const void* found = std::memchr(s + i, '<', size_t(n - i));
        if (!found) {
            keep(i, n);
            break;
        }
        const qsizetype lt = static_cast<const char*>(found) - s;
        // Only text since the run's last tag, with no reference that could reach over a tag.
        const bool inRun = runCount > 0 && runText == i && !std::memchr(s + i, '&', size_t(lt - i)) &&
                           (lt == i || !breaksText(runName));
        runCount = inRun ? runCount : 0;
        keep(i, lt);
        i = lt;
        if (lt == declarationEnd && lt + 1 < n && s[lt + 1] == '/') {
            keep(lt, lt + 1);
            i = lt + 1;
            continue;
        }
        if (lt + 1 < n && isAsciiLetter(s[lt + 1])) {
            qsizetype k = lt + 1;
            const std::string name = nameAt(s, n, k);
            const qsizetype end = pastTagBlanks(s, n, k);
            const bool bare = end < n && s[end] == '>';
            const bool empty = !bare && end + 1 < n && s[end] == '/' && s[end + 1] == '>';
            if (standIn && k - lt - 1 <= kMaxNameRead && name.size() >= 3 && (bare || empty) &&
                !ended.count(name) && isInert(name)) {
                i = end + (empty ? 2 : 1);
                runText = i;
                if (!empty && inRun && std::string_view(runName) == "ins") {
                    if (++runCount > HtmlText::kMaxOpen) continue;
                } else {
                    runName = "ins";
                    runCount = empty ? 0 : 1;
                }
                const std::string_view ins = empty ? "<ins/>" : "<ins>";
                std::memcpy(s + w, ins.data(), ins.size());
                w += qsizetype(ins.size());
                continue;
            }
            opened.insert(name);
            bool closed = false;
            qsizetype past = pastStartTag(s, n, std::min(k, lt + 1 + kMaxNameRead), closed);
            runText = past;
            if (!closed && past < n && inRun && runName == name) {
                // Whether the name nests in itself is asked once a run is long enough to matter.
                if (++runCount == HtmlText::kMaxOpen + 1 && !nestsInItself(name)) runCount = 0;
                if (runCount > HtmlText::kMaxOpen) {
                    i = past;
                    continue;
                }
            } else {
                runName = name;
                runCount = !closed && past < n ? 1 : 0;
            }
            if ((std::string_view(name) == "script" || std::string_view(name) == "style") && !closed &&
                past < n) {
                // Only a "<" at its very start libxml2 reads as a tag: the text's end at once
                // is all that is followed here.
                const qsizetype text = past;
                past = pastRawText(s, n, past, name);
                if (s[text] == '<' && past != text) past = -1;
                // libxml2 stays in the text past an end tag the name only begins ("</scripts>").
                qsizetype e = past + 2;
                if (past < 0 || (past < n && nameAt(s, n, e) != name)) {
                    keep(lt, n);
                    break;
                }
            }
            noteStarts(lt + 1, past);
            keep(lt, past);
            i = past;
            continue;
        }
        if (lt + 1 < n && (s[lt + 1] == '!' || s[lt + 1] == '?')) {
            const qsizetype past = pastMarkup(s, n, lt);
            if (past < 0) {
                // Where libxml2 goes on from is not sure: the rest stays as it is.
                keep(lt, n);
                break;
            }
            if (past > lt) {
                if (s[lt + 1] == '!' && s[lt + 2] != '-') declarationEnd = past;
                noteStarts(lt + 1, past);
                keep(lt, past);
                i = past;
                continue;
            }
        }
        if (lt + 2 < n && s[lt + 1] == '/' && isAsciiLetter(s[lt + 2])) {
            qsizetype k = lt + 2;
            const std::string name = nameAt(s, n, k);
            const qsizetype end = pastTagBlanks(s, n, k);
            // A script or style ends at the first end tag its name begins.
            // One ending in "-" may end a comment libxml2 reads differently.
            const std::string_view named(name);
            const bool raw =
                named.substr(0, 6) == "script" || named.substr(0, 5) == "style" || named.back() == '-';
            if (k - lt - 2 <= kMaxNameRead && end < n && s[end] == '>' && !raw && !opened.count(name) &&
                joinsNothing()) {
                i = end + 1;
                continue;
            }
            // libxml2 reads an end tag to its first ">".
            const void* gt = std::memchr(s + k, '>', size_t(n - k));
            const qsizetype past = gt ? static_cast<const char*>(gt) - s + 1 : n;
            noteStarts(k, past);
            keep(lt, past);
            i = past;
            continue;
        }
        keep(lt, lt + 1);
        i = lt + 1;
    }
    source.truncate(w);
}

constexpr int kOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC;

// A fragment as the parser is given it: like a browser given it as its body's HTML, everything
// lands inside the body (misplaced html, head and body tags are ignored), and leading text is not
// wrapped in an implied paragraph.
QByteArray bodySource(const QString& html) {
    QByteArray source("<body>");
    appendSource(source, html);
    return source;
}

// Where the parse of two fragments (see bodyTexts) starts the second.
struct Join {
    QByteArray mark;
    bool found = false;
    bool clean = false;
};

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
        xmlDoc* doc = htmlCtxtReadMemory(ctxt, utf8.constData(), static_cast<int>(utf8.size()), nullptr,
                                         "UTF-8", kOptions);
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
        // Text outside every element has no place in the document.
        if (w.open_.empty() || len <= 0) return;
        w.reader_.text(w.decoded(reinterpret_cast<const char*>(s), len));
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

void read(const QString& html, Reader& reader) {
    Walk(reader, nullptr).parse(bodySource(html));
}

QString attribute(const char* const* attributes, std::string_view name) {
    if (!attributes) return {};
    for (const char* const* a = attributes; a[0]; a += 2)
        if (QLatin1String(a[0], qsizetype(std::strlen(a[0])))
                .compare(QLatin1String(name.data(), qsizetype(name.size())), Qt::CaseInsensitive) == 0)
            return a[1] ? QString::fromUtf8(a[1]) : QString();
    return {};
}

QByteArray parserSource(const QString& html) {
    QByteArray source = bodySource(html);
    dropIgnored(source);
    return source;
}

QString bodyText(const QString& html) {
    return parsedText(parserSource(html));
}

QString bodyTextOfEveryTag(const QString& html) {
    return parsedText(bodySource(html));
}

std::pair<QString, QString> bodyTexts(const QString& first, const QString& second, bool* oneDocument) {
    if (oneDocument) *oneDocument = false;
    Join join;
    // Nothing in a page can name this body beforehand.
    join.mark = QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    // The parser counts the html, head and body tags it ignored and lets as many of their end
    // tags pass before one closes the body: one end tag for each such tag the first may hold.
    QByteArray source = bodySource(first);
    const int ignored = possibleFrameTags(source);
    if (ignored > kMaxFrameTags) return {bodyText(first), bodyText(second)};
    source += QByteArray("</body>").repeated(ignored + 1) + "<body data-tq-part=\"" + join.mark + "\">";
    appendSource(source, second);
    dropIgnored(source);
    JoinReader reader(join);
    if (Walk(reader, &join).parse(source) && join.found && join.clean) {
        if (oneDocument) *oneDocument = true;
        return {reader.first.take(), reader.second.take()};
    }
    // The first fragment reaches into the second (an open comment or script, a misplaced tag):
    // each on its own.
    return {bodyText(first), bodyText(second)};
}

} // namespace HtmlText
