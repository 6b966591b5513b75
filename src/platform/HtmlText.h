#pragma once

#include <QString>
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
namespace HtmlText {
QString bodyText(const QString& html);
// The body texts of two fragments of one page, each exactly as bodyText() gives it, read from
// one parsed document whenever the first fragment cannot reach into the second (oneDocument, when
// given, says whether it could).
std::pair<QString, QString> bodyTexts(const QString& first, const QString& second, bool* oneDocument = nullptr);
} // namespace HtmlText
