// What is taken out of a page before libxml2 reads it changes nothing: the body text, the two
// fragments' texts, the walk's events and what a reader of the elements with attributes takes read
// exactly as with the whole page given to libxml2.
#include "FuzzSupport.h"
#include "HtmlEventRecorder.h"

#include "platform/HtmlText.h"

#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Input input(Fuzz::bytes(data, size));
    // The first byte says where the page is cut into the two fragments of one page.
    const quint8 cut = input.byte();
    const QString page = Fuzz::text(input.rest());

    const QString text = HtmlText::bodyText(page), whole = HtmlText::Unfiltered::bodyText(page);
    FUZZ_CHECK(text == whole, QStringLiteral("the body text differs:\n[%1]\n[%2]").arg(text, whole));

    HtmlEventRecorder events, wholeEvents;
    HtmlText::read(page, events);
    HtmlText::Unfiltered::read(page, wholeEvents);
    FUZZ_CHECK(events.out == wholeEvents.out,
               QStringLiteral("the events differ:\n%1\n----\n%2").arg(events.out, wholeEvents.out));

    HtmlAttributedRecorder attributed, wholeAttributed;
    HtmlText::read(page, attributed, HtmlText::Reads::Attributed);
    HtmlText::Unfiltered::read(page, wholeAttributed);
    FUZZ_CHECK(attributed.out == wholeAttributed.out,
               QStringLiteral("the elements with attributes differ:\n%1\n----\n%2")
                   .arg(attributed.out, wholeAttributed.out));

    const qsizetype at = page.size() * cut / 255;
    const QString first = page.left(at), second = page.mid(at);
    const auto [a, b] = HtmlText::bodyTexts(first, second);
    const auto [wholeA, wholeB] = HtmlText::Unfiltered::bodyTexts(first, second);
    FUZZ_CHECK(a == wholeA, QStringLiteral("the first fragment differs:\n[%1]\n[%2]").arg(a, wholeA));
    FUZZ_CHECK(b == wholeB, QStringLiteral("the second fragment differs:\n[%1]\n[%2]").arg(b, wholeB));
    return 0;
}
