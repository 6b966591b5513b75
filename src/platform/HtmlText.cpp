#include "platform/HtmlText.h"

#include "platform/Cp1252.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <climits>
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

void walk(TextSink& sink, xmlDoc* doc) {
    // Iterative, so a deeply nested page cannot exhaust the stack.
    xmlNode* n = doc->children;
    while (n) {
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
            leave(sink, n);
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

} // namespace

namespace HtmlText {

QString bodyText(const QString& html) {
    // Like a browser given the page as its body's HTML: everything lands inside the body
    // (misplaced html, head and body tags are ignored), and leading text is not wrapped in an
    // implied paragraph.
    QString source = QStringLiteral("<body>") + withoutUnfinishedTag(html);
    source.remove(QChar(0));
    QByteArray utf8 = source.toUtf8();
    if (utf8.size() > INT_MAX) utf8.truncate(INT_MAX);

    xmlInitParser();
    QuietLibxml quiet;
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                        HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE;
    xmlDoc* doc = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options);
    if (!doc) return {};
    TextSink sink;
    walk(sink, doc);
    xmlFreeDoc(doc);
    return sink.take();
}

} // namespace HtmlText
