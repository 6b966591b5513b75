/*
 * Judges a page of the site by reading it once with a small reader class: one reader decides
 * whether it is the sign-in page, the other gathers the text of its error element. HtmlText::read
 * calls start, end and text on the reader, which keeps flags and text; the verdict is asked for
 * after the read. Each call makes its own reader, so nothing carries over from one page to the
 * next.
 */
#include "site/SiteReplies.h"

#include "platform/HtmlText.h"
#include "platform/IgnoringCase.h"

#include <QStringView>

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Whether a class attribute's value names "error" as a word of its own.
bool namesError(const QString& value) {
    const QLatin1String word("error");
    // A rejected hit does not end the search: in "errors error" the hit at 0 fails on the "s"
    // after it, and the one at 7 passes.
    for (qsizetype at = value.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = value.indexOf(word, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + word.size();
        // A letter, digit or underscore next to the hit makes it part of a longer word.
        // "error-box" and "my error" pass, "errors" and "form_error" do not.
        if ((at == 0 || !isWordChar(value[at - 1])) && (after == value.size() || !isWordChar(value[after])))
            return true;
    }
    return false;
}

class SignInPageReader : public HtmlText::Reader {
public:
    void start(std::string_view name, const char* const* attributes) override {
        // Only the first title is gathered; a later one would lengthen title_ and spoil the
        // comparison in signInPage.
        if (name == "title" && !titleSeen_) {
            titleSeen_ = true;
            inTitle_ = true;
        } else if (name == "form") {
            formSeen_ = true;
        } else if (name == "key") {
            bidPage = true;
        } else if (name == "input") {
            const QString field = HtmlText::attribute(attributes, "name");
            // A field counts once a form has been opened earlier in the page; the two need not
            // stand in the same form.
            if (formSeen_ && field.compare(QLatin1String("userid"), Qt::CaseInsensitive) == 0)
                userField_ = true;
            if (formSeen_ && field.compare(QLatin1String("pass"), Qt::CaseInsensitive) == 0)
                passField_ = true;
            if (HtmlText::attribute(attributes, "value")
                    .compare(QLatin1String("MakeBid"), Qt::CaseInsensitive) == 0)
                bidPage = true;
        }
        text_.start(name);
    }
    void end(std::string_view name) override {
        if (name == "title") inTitle_ = false;
        text_.end(name);
    }
    void text(QStringView t) override {
        // Only so much of a title is worth keeping.
        if (inTitle_ && title_.size() < 200) title_ += t.left(200);
        text_.text(t);
    }

    bool signInPage() {
        // The flags and the title are tested first, so the gathered text is taken only for a page
        // that already looks right.
        if (bidPage || !userField_ || !passField_) return false;
        if (title_.simplified().compare(QLatin1String("eBay Sign In"), Qt::CaseInsensitive) != 0)
            return false;
        return !IgnoringCase::contains(text_.take(), QLatin1String("Your bid must be at least"));
    }

    bool bidPage = false;

private:
    HtmlText::Writer text_;
    QString title_;
    bool titleSeen_ = false;
    bool inTitle_ = false;
    bool formSeen_ = false;
    bool userField_ = false;
    bool passField_ = false;
};

// depth_ counts the open elements from the error element inward. An error element holding one bold
// word takes it through 1, 2, 1 and 0; done_ then shuts out the rest of the page. The count relies
// on start and end calls coming in pairs.
class ErrorTextReader : public HtmlText::Reader {
public:
    void start(std::string_view name, const char* const* attributes) override {
        if (done_) return;
        if (depth_ == 0) {
            if (namesError(HtmlText::attribute(attributes, "class"))) depth_ = 1;
            return;
        }
        ++depth_;
        text_.start(name);
    }
    void end(std::string_view name) override {
        if (done_ || depth_ == 0) return;
        // The error element's own start was not passed to text_, so its end is not passed either.
        if (--depth_ == 0)
            done_ = true;
        else
            text_.end(name);
    }
    void text(QStringView t) override {
        if (!done_ && depth_ > 0) text_.text(t);
    }
    QString take() { return text_.take(); }

private:
    HtmlText::Writer text_;
    int depth_ = 0;
    bool done_ = false;
};

} // namespace

namespace SiteReplies {

bool isSignInPage(const QString& page) {
    // Most replies lack the form's fields: those need no reading.
    if (!IgnoringCase::contains(page, QLatin1String("userid")) ||
        !IgnoringCase::contains(page, QLatin1String("pass")) ||
        !IgnoringCase::contains(page, QLatin1String("<title")))
        return false;
    SignInPageReader reader;
    HtmlText::read(page, reader);
    return reader.signInPage();
}

// The longest reason shown and logged, in UTF-16 units.
constexpr qsizetype kMaxReason = 200;

QString refusalReason(const QString& page) {
    // The reader takes an element by its class and then only the text it holds.
    ErrorTextReader reader;
    HtmlText::read(page, reader, HtmlText::Reads::Attributed);
    // Each run of white space becomes one blank here, so at most one can stand before the cut and
    // chop(1) is enough.
    QString text = reader.take().simplified();
    if (text.size() > kMaxReason) {
        // Cut between characters, never inside a surrogate pair, and never after a blank.
        qsizetype cut = kMaxReason;
        // When units 199 and 200 are the halves of one pair, the cut falls to 199 and the whole
        // pair goes.
        if (text.at(cut - 1).isHighSurrogate()) --cut;
        text.truncate(cut);
        if (text.endsWith(QLatin1Char(' '))) text.chop(1);
    }
    return text.isEmpty() ? QStringLiteral("Sign In Refused") : text;
}

} // namespace SiteReplies
