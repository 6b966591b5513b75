// What is taken out of a page before libxml2 reads it changes nothing: the body text, the two
// fragments' texts, the walk's events and what a reader of the elements with attributes takes read
// exactly as with the whole page given to libxml2.
#include "FuzzSupport.h"

#include "platform/HtmlText.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The walk's events, written out one a line with their attributes.
class Recorder : public HtmlText::Reader {
public:
    void start(std::string_view name, const char* const* attributes) override {
        inText_ = false;
        out += QStringLiteral("\n<") + QString::fromUtf8(name.data(), qsizetype(name.size()));
        for (const char* const* a = attributes; a && a[0]; a += 2)
            out += u' ' + QString::fromUtf8(a[0]) + u'=' + (a[1] ? QString::fromUtf8(a[1]) : QString());
    }
    void end(std::string_view name) override {
        inText_ = false;
        out += QStringLiteral("\n</") + QString::fromUtf8(name.data(), qsizetype(name.size()));
    }
    // A text may come in several pieces: joined, they read as one.
    void text(QStringView text) override {
        if (text.isEmpty()) return;
        if (!inText_) out += QStringLiteral("\n\"");
        inText_ = true;
        out += text;
    }

    QString out;

private:
    bool inText_ = false;
};

// What a reader of the elements with attributes takes: each such element with its attributes and
// the text it holds, one a line in the order they end.
class AttributedRecorder : public HtmlText::Reader {
public:
    void start(std::string_view name, const char* const* attributes) override {
        for (Open& o : open_)
            if (o.text) o.text->start(name);
        Open o;
        if (attributes && attributes[0]) {
            o.text = std::make_unique<HtmlText::Writer>();
            o.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
            for (const char* const* a = attributes; a[0]; a += 2)
                o.name +=
                    u' ' + QString::fromUtf8(a[0]) + u'=' + (a[1] ? QString::fromUtf8(a[1]) : QString());
        }
        open_.push_back(std::move(o));
    }
    void end(std::string_view name) override {
        if (open_.empty()) return;
        Open o = std::move(open_.back());
        open_.pop_back();
        if (o.text) out += QStringLiteral("\n<") + o.name + QStringLiteral(">") + o.text->take();
        for (Open& outer : open_)
            if (outer.text) outer.text->end(name);
    }
    void text(QStringView text) override {
        for (Open& o : open_)
            if (o.text) o.text->text(text);
    }

    QString out;

private:
    struct Open {
        std::unique_ptr<HtmlText::Writer> text;
        QString name;
    };
    std::vector<Open> open_;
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

    const QString text = HtmlText::bodyText(page), whole = HtmlText::Unfiltered::bodyText(page);
    FUZZ_CHECK(text == whole, QStringLiteral("the body text differs:\n[%1]\n[%2]").arg(text, whole));

    Recorder events, wholeEvents;
    HtmlText::read(page, events);
    HtmlText::Unfiltered::read(page, wholeEvents);
    FUZZ_CHECK(events.out == wholeEvents.out,
               QStringLiteral("the events differ:\n%1\n----\n%2").arg(events.out, wholeEvents.out));

    AttributedRecorder attributed, wholeAttributed;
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
