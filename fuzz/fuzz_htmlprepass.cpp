// The HTML text reader's pass before libxml2: what it takes out of a page changes none of the
// page's text, read alone or as one of two fragments.
#include "FuzzSupport.h"

#include "platform/HtmlText.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Input input(Fuzz::bytes(data, size));
    // The first byte says where the page is cut into the two fragments of one page.
    const quint8 cut = input.byte();
    const QString page = Fuzz::text(input.rest());

    const QString text = HtmlText::bodyText(page), every = HtmlText::bodyTextOfEveryTag(page);
    FUZZ_CHECK(text == every,
               QStringLiteral("the text differs with every tag:\n[%1]\n[%2]").arg(text, every));

    const qsizetype at = page.size() * cut / 255;
    const QString first = page.left(at), second = page.mid(at);
    const auto [a, b] = HtmlText::bodyTexts(first, second);
    FUZZ_CHECK(a == HtmlText::bodyTextOfEveryTag(first), QStringLiteral("the first fragment differs"));
    FUZZ_CHECK(b == HtmlText::bodyTextOfEveryTag(second), QStringLiteral("the second fragment differs"));
    return 0;
}
