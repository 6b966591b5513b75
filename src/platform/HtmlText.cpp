#include "platform/HtmlText.h"

#include "platform/Cp1252.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 38> kBlocks = {
    "address", "article", "aside", "blockquote", "body",       "br",     "caption", "center", "dd",   "dir",
    "div",     "dl",      "dt",    "fieldset",   "figcaption", "figure", "footer",  "form",   "h1",   "h2",
    "h3",      "h4",      "h5",    "h6",         "header",     "hr",     "legend",  "li",     "main", "menu",
    "nav",     "ol",      "p",     "pre",        "section",    "table",  "tr",      "ul"};
constexpr std::array<std::string_view, 6> kDropped = {"head",  "title",    "script",
                                                      "style", "noscript", "template"};
constexpr std::array<std::string_view, 2> kCells = {"td", "th"};

template <size_t N> bool isIn(const std::array<std::string_view, N>& names, const xmlChar* name) {
    if (!name) return false;
    const std::string_view n(reinterpret_cast<const char*>(name));
    return std::find(names.begin(), names.end(), n) != names.end();
}

bool isBlock(const xmlChar* name) {
    return isIn(kBlocks, name);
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

// Collects text with the separators owed before the next visible character.
class TextSink {
public:
    void text(const QString& s) {
        for (QChar c : s) {
            const char16_t u = c.unicode();
            if (u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == 0xA0) {
                space_ = true;
                continue;
            }
            flush();
            if (u >= 0x80 && u < 0xA0)
                out_ += Cp1252::decode(QByteArray(1, static_cast<char>(u)));
            else
                out_ += c;
        }
    }
    void lineEnd() { break_ = true; }
    void blank() { space_ = true; }
    QString take() { return std::move(out_); }

private:
    void flush() {
        if (!out_.isEmpty()) {
            if (break_)
                out_ += QLatin1String("\r\n");
            else if (space_)
                out_ += QLatin1Char(' ');
        }
        break_ = space_ = false;
    }

    QString out_;
    bool break_ = false;
    bool space_ = false;
};

void enter(TextSink& sink, const xmlNode* n) {
    if (isBlock(n->name))
        sink.lineEnd();
    else if (isIn(kCells, n->name))
        sink.blank();
}

void leave(TextSink& sink, const xmlNode* n) {
    enter(sink, n);
}

// Walks the document into sink; from the element split on (when given), into *after instead.
void walk(TextSink& first, xmlDoc* doc, const xmlNode* split = nullptr, TextSink* after = nullptr) {
    TextSink* out = &first;
    // Iterative, so a deeply nested page cannot exhaust the stack.
    xmlNode* n = doc->children;
    while (n) {
        if (n == split && after) out = after;
        TextSink& sink = *out;
        if (n->type == XML_ELEMENT_NODE) {
            if (!isIn(kDropped, n->name)) {
                enter(sink, n);
                if (n->children) {
                    n = n->children;
                    continue;
                }
                leave(sink, n);
            }
        } else if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content) sink.text(QString::fromUtf8(reinterpret_cast<const char*>(n->content)));
        }
        while (n && !n->next) {
            n = n->parent;
            if (!n || n->type != XML_ELEMENT_NODE) {
                n = nullptr;
                break;
            }
            leave(*out, n);
        }
        if (n) n = n->next;
    }
}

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

constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                         HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE;

// A fragment as the parser is given it: like a browser given it as its body's HTML, everything
// lands inside the body (misplaced html, head and body tags are ignored), and leading text is not
// wrapped in an implied paragraph.
QString bodySource(const QString& html) {
    QString source = QStringLiteral("<body>") + withoutUnfinishedTag(html);
    source.remove(QChar(0));
    return source;
}

QString parsedText(const QString& source) {
    QByteArray utf8 = source.toUtf8();
    if (utf8.size() > INT_MAX) utf8.truncate(INT_MAX);
    xmlInitParser();
    QuietLibxml quiet;
    xmlDoc* doc = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kOptions);
    if (!doc) return {};
    TextSink sink;
    walk(sink, doc);
    xmlFreeDoc(doc);
    return sink.take();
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

// Two fragments in one parse: the first, then "</body>" (repeated, see bodyTexts) and a body of
// our own holding the second. That body starts the second fragment exactly as the parser starts a fragment of
// its own (the html element alone open, no misplaced tag pending) only when the first fragment left nothing
// open that its end tag could not close; the parser's own start of that body says so.
struct JoinedParse {
    QByteArray mark;
    const xmlNode* second = nullptr;
    bool clean = false;

    static void onStart(void* data, const xmlChar* name, const xmlChar** atts) {
        xmlSAX2StartElement(data, name, atts);
        auto* ctxt = static_cast<htmlParserCtxtPtr>(data);
        auto* self = static_cast<JoinedParse*>(ctxt->_private);
        if (!self || self->second || !atts || !xmlStrEqual(name, BAD_CAST "body")) return;
        for (const xmlChar** a = atts; a[0]; a += 2) {
            if (!xmlStrEqual(a[0], BAD_CAST "data-tq-part") || !a[1] ||
                !xmlStrEqual(a[1], reinterpret_cast<const xmlChar*>(self->mark.constData())))
                continue;
            self->second = ctxt->node;
            self->clean =
                ctxt->depth == 0 && ctxt->nameNr == 2 && xmlStrEqual(ctxt->nameTab[0], BAD_CAST "html");
            return;
        }
    }
};

} // namespace

namespace HtmlText {

QString bodyText(const QString& html) {
    return parsedText(bodySource(html));
}

std::pair<QString, QString> bodyTexts(const QString& first, const QString& second, bool* oneDocument) {
    if (oneDocument) *oneDocument = false;
    JoinedParse join;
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
    const QByteArray utf8 = source.toUtf8();
    if (utf8.size() <= INT_MAX) {
        xmlInitParser();
        QuietLibxml quiet;
        htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
        if (ctxt && ctxt->sax) {
            ctxt->sax->startElement = &JoinedParse::onStart;
            ctxt->_private = &join;
            xmlDoc* doc = htmlCtxtReadMemory(ctxt, utf8.constData(), static_cast<int>(utf8.size()), nullptr,
                                             "UTF-8", kOptions);
            std::optional<std::pair<QString, QString>> texts;
            if (doc && join.second && join.clean) {
                TextSink a, b;
                walk(a, doc, join.second, &b);
                texts.emplace(a.take(), b.take());
            }
            if (doc) xmlFreeDoc(doc);
            htmlFreeParserCtxt(ctxt);
            if (texts) {
                if (oneDocument) *oneDocument = true;
                return *texts;
            }
        } else if (ctxt) {
            htmlFreeParserCtxt(ctxt);
        }
    }
    // The first fragment reaches into the second (an open comment or script, a misplaced tag):
    // each on its own.
    return {bodyText(first), bodyText(second)};
}

} // namespace HtmlText
