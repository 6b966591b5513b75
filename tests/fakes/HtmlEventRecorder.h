#pragma once

#include "platform/HtmlText.h"

#include <QString>
#include <memory>
#include <string_view>
#include <vector>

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

// What a reader of the elements with attributes takes: each such element with its attributes and
// the text it holds, one a line in the order they end.
class HtmlAttributedRecorder : public HtmlText::Reader {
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
