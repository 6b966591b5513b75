#pragma once

#include <QString>
#include <QStringView>
#include <string_view>
#include <utility>

// Plain text of an HTML page or fragment, the way a browser's body text reads.
//
// Rules, fixed so the page scanners can rely on them:
// - Tags are dropped; character entities are decoded; "&nbsp;" is a plain blank. Numeric
//   references to 128..159 are read as Windows-1252, as browsers do ("&#128;" is the euro sign).
// - Every run of white space (blank, tab, CR, LF, form feed, no-break space) is one blank.
// - Block elements (p, div, table, tr, li, ul, ol, dl, dt, dd, h1..h6, blockquote, pre,
//   center, form, fieldset, legend, caption, hr, address and the sectioning elements) and
//   br end a line with exactly one CR LF: several ends in a row give one line break, never
//   an empty line. No blank stands next to a line break.
// - Cells (td, th) of a row are joined by one blank.
// - The contents of head, title, script, style, noscript and template are dropped, as are
//   comments.
// - The text starts and ends with neither blank nor line break.
// - A fragment cut inside a tag is accepted: the unfinished tag at its end is dropped.
// - Whatever the page's shape, it is read in time linear in its length: at most kMaxOpen
//   elements are open at once (a deeper element takes its parent's place, so the text stays
//   and only the nesting goes), and a tag keeps its first kMaxAttributes attributes. libxml2
//   formats an error report for every unknown tag and stray end tag and works for every element,
//   so what cannot change the text (for read(), the events) is taken out before it reads.
namespace HtmlText {

inline constexpr int kMaxOpen = 96;
inline constexpr int kMaxAttributes = 64;

QString bodyText(const QString& html);
// The body texts of two fragments of one page, each exactly as bodyText() gives it, read from
// one parsed document whenever the first fragment cannot reach into the second (oneDocument, when
// given, says whether it could).
std::pair<QString, QString> bodyTexts(const QString& first, const QString& second,
                                      bool* oneDocument = nullptr);

// The elements and texts of a page in document order, as bodyText() reads them: every start is
// followed by its end, at most kMaxOpen elements are open at once, texts come with their
// entities decoded and may come in several pieces. Names are in lower case.
class Reader {
public:
    virtual ~Reader() = default;
    // attributes: name and value pairs, ended by a null name (null when the tag has none).
    virtual void start(std::string_view name, const char* const* attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(QStringView text) = 0;
};
// What a Reader takes from the events. Attributed: only the elements with attributes and what
// they hold, as text (the names of the elements between only for what bodyText() makes of them).
// Past the depth bound such a reader may then miss the end and start an element without
// attributes makes when it takes the place of an open one of its name and of none, where they
// change no text; libxml2 then works for the open elements only, not for each start.
enum class Reads { Everything, Attributed };
// Reads the page or fragment as bodyText() does, telling reader what it finds.
void read(const QString& html, Reader& reader, Reads reads = Reads::Everything);

// For comparison only (the differential tests of what is taken out before libxml2 reads a page):
// the same readings with the whole page given to libxml2. bodyText() and read() drop beforehand
// what changes neither their text nor their events (end tags that close nothing; for the text
// alone also the attributes and starts past the depth bound that only take an open element's
// place, for Reads::Attributed those of them without attributes), and must read exactly as these
// do.
namespace Unfiltered {
QString bodyText(const QString& html);
std::pair<QString, QString> bodyTexts(const QString& first, const QString& second,
                                      bool* oneDocument = nullptr);
void read(const QString& html, Reader& reader);
} // namespace Unfiltered

// The value of an attribute of a start (names compared without regard to case); empty when the
// tag has none of that name.
QString attribute(const char* const* attributes, std::string_view name);

// Writes text by the rules above from what a Reader is told.
class Writer {
public:
    void start(std::string_view name);
    void end(std::string_view name);
    void text(QStringView text);
    QString take();

private:
    void flush();
    void put(const char16_t* s, qsizetype n);

    // The text so far is out_'s first length_ characters; out_ grows ahead of it.
    QString out_;
    qsizetype length_ = 0;
    int dropped_ = 0;
    bool break_ = false;
    bool space_ = false;
};

} // namespace HtmlText
