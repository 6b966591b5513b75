#pragma once

#include "platform/HtmlText.h"

#include <QString>
#include <string_view>

// The walk's events, one a line with their attributes.
class HtmlEventRecorder : public HtmlText::Reader {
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
