#include "platform/HtmlText.h"

#include "platform/Cp1252.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::array<std::string_view, 38> kBlocks = {
    "address", "article", "aside", "blockquote", "body",       "br",     "caption", "center", "dd",   "dir",
    "div",     "dl",      "dt",    "fieldset",   "figcaption", "figure", "footer",  "form",   "h1",   "h2",
    "h3",      "h4",      "h5",    "h6",         "header",     "hr",     "legend",  "li",     "main", "menu",
    "nav",     "ol",      "p",     "pre",        "section",    "table",  "tr",      "ul"};
constexpr std::array<std::string_view, 6> kDropped = {"head",  "title",    "script",
                                                      "style", "noscript", "template"};
constexpr std::array<std::string_view, 2> kCells = {"td", "th"};

enum class Kind { Other, Block, Cell, Dropped };

// What an element is to the text; looked up for every start and end, so by hash.
Kind kindOf(std::string_view name) {
    static const std::unordered_map<std::string_view, Kind> kinds = [] {
        std::unordered_map<std::string_view, Kind> k;
        for (std::string_view n : kBlocks)
            k.emplace(n, Kind::Block);
        for (std::string_view n : kCells)
            k.emplace(n, Kind::Cell);
        for (std::string_view n : kDropped)
            k.emplace(n, Kind::Dropped);
        return k;
    }();
    const auto it = kinds.find(name);
    return it == kinds.end() ? Kind::Other : it->second;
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

// A fragment may end inside a tag ("<a hr"); the browser drops such a tail, and so do we.
QString withoutUnfinishedTag(const QString& html) {
    const qsizetype lt = html.lastIndexOf(QLatin1Char('<'));
    if (lt < 0 || html.indexOf(QLatin1Char('>'), lt) >= 0) return html;
    if (lt + 1 == html.size()) return html.left(lt);
    const QChar next = html[lt + 1];
    if (next.isLetter() || next == QLatin1Char('/') || next == QLatin1Char('!') || next == QLatin1Char('?'))
        return html.left(lt);
    return html;
}

bool isBlank(char16_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isAsciiLetter(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Appends html to out without NULs and with at most kMaxAttributes attributes in each start tag.
// libxml2 checks each attribute against all before it in its tag, so a tag of a million
// attributes would take hours; no page needs more than a few dozen. The tags are found the way
// libxml2 reads them (an attribute's value runs to its closing quote, a tag ends at ">"); text
// elsewhere is copied as it stands.
void appendSource(QString& out, QStringView html) {
    const qsizetype n = html.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(html.data());
    auto copy = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k) {
            if (s[k] != 0) continue;
            out += html.mid(from, k - from);
            from = k + 1;
        }
        out += html.mid(from, to - from);
    };
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0 || lt + 1 >= n || !isAsciiLetter(s[lt + 1])) {
            const qsizetype to = lt < 0 ? n : lt + 1;
            copy(i, to);
            i = to;
            continue;
        }
        copy(i, lt);
        qsizetype k = lt + 1;
        while (k < n && !isBlank(s[k]) && s[k] != u'>' && s[k] != u'/')
            ++k;
        copy(lt, k);
        int attributes = 0;
        for (;;) {
            const qsizetype blanks = k;
            while (k < n && (isBlank(s[k]) || s[k] == 0))
                ++k;
            if (k >= n || s[k] == u'>' || (s[k] == u'/' && k + 1 < n && s[k + 1] == u'>')) {
                copy(blanks, k);
                break;
            }
            const qsizetype from = k;
            while (k < n && !isBlank(s[k]) && s[k] != u'=' && s[k] != u'>')
                ++k;
            qsizetype v = k;
            while (v < n && isBlank(s[v]))
                ++v;
            if (v < n && s[v] == u'=') {
                k = v + 1;
                while (k < n && isBlank(s[k]))
                    ++k;
                if (k < n && (s[k] == u'"' || s[k] == u'\'')) {
                    const qsizetype close = html.indexOf(QChar(s[k]), k + 1);
                    // An unclosed value runs to the end, for libxml2 too.
                    k = close < 0 ? n : close + 1;
                } else {
                    while (k < n && !isBlank(s[k]) && s[k] != u'>')
                        ++k;
                }
            }
            if (k == from) ++k; // a lone "/" or "=": one character, so the scan moves on
            if (++attributes <= HtmlText::kMaxAttributes) copy(blanks, k);
        }
        i = k;
    }
}

constexpr int kOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC;

// A fragment as the parser is given it: like a browser given it as its body's HTML, everything
// lands inside the body (misplaced html, head and body tags are ignored), and leading text is not
// wrapped in an implied paragraph.
QString bodySource(const QString& html) {
    QString source = QStringLiteral("<body>");
    source.reserve(html.size() + 6);
    appendSource(source, withoutUnfinishedTag(html));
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
    bool parse(const QString& source) {
        QByteArray utf8 = source.toUtf8();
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
        w.reader_.text(QString::fromUtf8(reinterpret_cast<const char*>(s), len));
    }

    HtmlText::Reader& reader_;
    Join* join_;
    htmlParserCtxtPtr ctxt_ = nullptr;
    std::vector<const xmlChar*> open_;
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

QString parsedText(const QString& source) {
    TextReader reader;
    Walk(reader, nullptr).parse(source);
    return reader.out.take();
}

// Beyond this many, the two fragments are parsed each on its own.
constexpr int kMaxFrameTags = 64;

// How many html, head and body start tags the source may hold (an upper bound).
int possibleFrameTags(const QString& source) {
    int count = 0;
    const qsizetype n = source.size();
    for (qsizetype i = source.indexOf(QLatin1Char('<')); i >= 0 && i + 4 < n;
         i = source.indexOf(QLatin1Char('<'), i + 1)) {
        const QStringView name = QStringView(source).mid(i + 1, 4);
        if (name.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("head"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("body"), Qt::CaseInsensitive) == 0)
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
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == 0xA0) {
            space_ = true;
            continue;
        }
        flush();
        if (u >= 0x80 && u < 0xA0) {
            const char byte = static_cast<char>(u);
            QChar decoded;
            Cp1252::decodeInto(&byte, 1, &decoded);
            out_ += decoded;
        } else {
            out_ += c;
        }
    }
}

QString Writer::take() {
    break_ = space_ = false;
    return std::move(out_);
}

void Writer::flush() {
    if (!out_.isEmpty()) {
        if (break_)
            out_ += QLatin1String("\r\n");
        else if (space_)
            out_ += QLatin1Char(' ');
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

QString bodyText(const QString& html) {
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
    const QString head = bodySource(first);
    const int ignored = possibleFrameTags(head);
    if (ignored > kMaxFrameTags) return {bodyText(first), bodyText(second)};
    const QString source = head + QStringLiteral("</body>").repeated(ignored + 1) +
                           QStringLiteral("<body data-tq-part=\"") + QString::fromLatin1(join.mark) +
                           QStringLiteral("\">") + bodySource(second).mid(6);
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
