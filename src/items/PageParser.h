#pragma once

#include "items/PageLocale.h"

#include <QString>
#include <optional>

struct Context;

// The main window's HTML document: a page or fragment given to it as its body's HTML and read
// back as the body's text (see HtmlText for the rules). Cut fragments are taken as they come.
namespace HtmlDoc {
QString render(const QString& html);
} // namespace HtmlDoc

// What GetItemDateTitle gives for a title it cannot read.
inline const QString kDateTitleError = QStringLiteral("Error! Failed To Retrieve Ending Date or Title");

// The item page's plain text: the head (up to its ">Description<", else its ">Location:<"
// marker), then, when the page has a bid box, CR LF and the page from its last
// ">Your maximum bid:<" on. Nothing when the page has neither head marker.
std::optional<QString> ItemPlainText(const QString& page);

// What the page title tells of the item.
struct ItemDateTitle {
    QString Result; // "OK", or kDateTitleError
    // The end in the local zone, in the stored end-time picture, and its instant; read (EndRead)
    // before the name, so also when only the name fails.
    bool EndRead = false;
    QString ParsedEndTime;
    qint64 ParsedEndUtcMs = 0;
    QString ParsedTitle; // on "OK"
};
// Reads the item's end and name from the page's title.
ItemDateTitle ReadItemDateTitle(const QString& page, const PageLocale& locale);

// ItemPlainText of page, into PagePlainText; false, with PagePlainText left alone, when there
// is none. Without a page: the page the channel brought last.
bool ParseHTML(Context& ctx, const QString& page);
bool ParseHTML(Context& ctx);

// ReadItemDateTitle of page, into ParsedEndTime, ParsedEndUtcMs and ParsedTitle as far as it
// read; re-reads the local zone as every conversion of a site time does. "OK", or
// kDateTitleError. Without a page: the page the channel brought last.
QString GetItemDateTitle(Context& ctx, const QString& page);
QString GetItemDateTitle(Context& ctx);

// The item number an item page shows in its title ("eBay item 3012345678 (Ends ..."): the digits
// after the first "item" before the end stamp. Empty when the title shows none.
QString PageItemNumber(const QString& page);

// True when two item numbers are the same number (leading zeros aside).
bool SameItemNumber(const QString& shown, const QString& wanted);

// Decodes "&amp;", "&quot;", "&lt;" and "&gt;", pass after pass until nothing changes (so a doubly
// encoded "&amp;amp;" ends as "&"); text is changed in place and also returned.
QString CheckSpecChar(QString& text);

namespace General {
// The first position (1-based) at or after start where pattern matches text, 0 when none. In the
// pattern "*" is any one character (also past the end of the text), "#" one digit 0-9, anything
// else itself with its case. start ends at the match, or one past the end of the text.
qint32 FindPattern(qint32& start, const QString& text, const QString& pattern);
} // namespace General
