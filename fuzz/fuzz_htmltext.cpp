// The HTML text reader: the body text keeps its rules whatever the page, the walk is balanced
// and bounded, and one parse of two fragments reads as two parses.
#include "FuzzSupport.h"

#include "items/PageParser.h"
#include "platform/HtmlText.h"

#include <QList>
#include <string>

namespace {

// The rules every body text keeps (HtmlText.h).
void checkText(const QString& text, const char* what) {
    const QString name = QString::fromLatin1(what);
    // An empty text has no ends or neighbours to test, so it passes at once.
    if (text.isEmpty()) return;
    FUZZ_CHECK(!text.startsWith(u' ') && !text.endsWith(u' '), name + QStringLiteral(": a blank at an end"));
    FUZZ_CHECK(!text.startsWith(u'\r') && !text.endsWith(u'\n'),
               name + QStringLiteral(": a line break at an end"));
    // A character is judged with its neighbours. "a\r\nb" passes; "a \r\nb" fails at the CR for
    // the blank before it, and "a\r\n\r\nb" fails at the first CR, because text[i + 2] is another
    // CR.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QString at = name + QStringLiteral(" at %1: ").arg(i);
        FUZZ_CHECK(c != u'\f' && c != u'\t' && c != QChar(0xA0),
                   at + QStringLiteral("white space not folded"));
        if (c == u'\r') {
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == u'\n', at + QStringLiteral("CR without LF"));
            FUZZ_CHECK(i == 0 || text[i - 1] != u' ', at + QStringLiteral("a blank before a line break"));
            FUZZ_CHECK(i + 2 >= text.size() || (text[i + 2] != u' ' && text[i + 2] != u'\r'),
                       at + QStringLiteral("a blank or a second line break after a line break"));
        } else if (c == u'\n') {
            FUZZ_CHECK(i > 0 && text[i - 1] == u'\r', at + QStringLiteral("LF without CR"));
        } else if (c == u' ') {
            FUZZ_CHECK(i + 1 >= text.size() || text[i + 1] != u' ', at + QStringLiteral("two blanks"));
        }
    }
}

// Checks the walk as a reader sees it and writes its text as bodyText() does.
class Checker : public HtmlText::Reader {
public:
    void start(std::string_view name, const char* const* attributes) override {
        // The name is copied, since a string_view does not own its characters, and it is added
        // before the size check so that the bound counts this element too.
        open_.append(std::string(name));
        FUZZ_CHECK(open_.size() <= HtmlText::kMaxOpen, QStringLiteral("more elements open than the bound"));
        for (char c : name)
            FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), QStringLiteral("a name not in lower case"));
        int n = 0;
        // The list alternates names and values and ends at a null name, hence the step of 2. A
        // null list counts as no attributes.
        for (const char* const* a = attributes; a && a[0]; a += 2)
            ++n;
        FUZZ_CHECK(n <= HtmlText::kMaxAttributes, QStringLiteral("more attributes than the bound"));
        writer.start(name);
    }
    void end(std::string_view name) override {
        // The emptiness test comes first because last() needs an element. Ends must mirror the
        // starts: after p and then b, an end of p fails while b is still last.
        FUZZ_CHECK(!open_.isEmpty() && open_.last() == name, QStringLiteral("an end without its start: ") +
                                                                 QString::fromUtf8(name.data(), name.size()));
        open_.removeLast();
        writer.end(name);
    }
    void text(QStringView text) override { writer.text(text); }
    // False after the walk if some element was started but not ended.
    bool balanced() const { return open_.isEmpty(); }

    // Gets the same events in the same order as the checks, so its text can be compared with
    // bodyText() once the walk is over.
    HtmlText::Writer writer;

private:
    // Names of the elements now open, the innermost last.
    QList<std::string> open_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Input input(Fuzz::bytes(data, size));
    // The first byte says where the page is cut into the two fragments of one page.
    const quint8 cut = input.byte();
    const QString page = Fuzz::text(input.rest());

    const QString text = HtmlText::bodyText(page);
    checkText(text, "bodyText");
    FUZZ_CHECK(HtmlDoc::render(page) == text, QStringLiteral("render reads as bodyText"));

    Checker checker;
    HtmlText::read(page, checker);
    FUZZ_CHECK(checker.balanced(), QStringLiteral("every start has its end"));
    FUZZ_CHECK(checker.writer.take() == text, QStringLiteral("the walk's text is bodyText's"));

    // A cut of 0 puts the whole page in the second fragment and 255 puts it in the first; 510
    // characters with a cut of 128 split at 256. Multiplying first matters, as cut / 255 alone
    // would be 0 for any cut below 255.
    const qsizetype at = page.size() * cut / 255;
    const QString first = page.left(at), second = page.mid(at);
    bool one = false;
    const auto [a, b] = HtmlText::bodyTexts(first, second, &one);
    // Each fragment read by itself is the reference, so markup left open in the first must not
    // change how the second reads. The flag one serves just the wording of the messages.
    const QString wantA = HtmlText::bodyText(first), wantB = HtmlText::bodyText(second);
    FUZZ_CHECK(a == wantA,
               QStringLiteral("the first fragment read %1 differs:\n[%2]\n[%3]")
                   .arg(one ? QStringLiteral("in one document") : QStringLiteral("alone"), a, wantA));
    FUZZ_CHECK(b == wantB,
               QStringLiteral("the second fragment read %1 differs:\n[%2]\n[%3]")
                   .arg(one ? QStringLiteral("in one document") : QStringLiteral("alone"), b, wantB));
    return 0;
}
