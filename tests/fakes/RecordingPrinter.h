#pragma once

#include "platform/PrintPort.h"

#include <QStringList>

// Records a print job as text: "begin <pdf>", "font <bold> <pt>", "width <n>",
// "text <x> <y> <text>", "line <x1> <y1> <x2> <y2>", "page", "end", "abort".
class RecordingPrinter : public PrintPort {
public:
    bool hasPrinter() const override { return printerInstalled; }
    bool begin(const QString& pdfPath, QString* error) override {
        ops << QStringLiteral("begin ") + pdfPath;
        if (!beginError.isEmpty() && error) *error = beginError;
        return beginError.isEmpty();
    }
    void setFont(bool bold, int size) override {
        ops << QStringLiteral("font %1 %2").arg(bold ? 1 : 0).arg(size);
    }
    void setLineWidth(int width) override { ops << QStringLiteral("width %1").arg(width); }
    int paperWidth() const override { return paper; }
    int printableWidth() const override { return width; }
    int printableHeight() const override { return height; }
    int lineHeight() const override { return line; }
    void drawText(int x, int y, const QString& text, int maxWidth) override {
        ops << QStringLiteral("text %1 %2 %3").arg(x).arg(y).arg(text);
        if (maxWidth > 0) fits << QStringLiteral("%1 %2").arg(text).arg(maxWidth);
    }
    void drawLine(int x1, int y1, int x2, int y2) override {
        ops << QStringLiteral("line %1 %2 %3 %4").arg(x1).arg(y1).arg(x2).arg(y2);
    }
    void newPage() override { ops << QStringLiteral("page"); }
    bool end(QString*) override {
        ops << QStringLiteral("end");
        return true;
    }
    void abort() override { ops << QStringLiteral("abort"); }

    // Only the drawing: texts, lines and pages.
    QStringList drawing() const {
        QStringList out;
        for (const QString& op : ops)
            if (op.startsWith(QLatin1String("text")) || op.startsWith(QLatin1String("line")) ||
                op == QLatin1String("page"))
                out << op;
        return out;
    }

    bool printerInstalled = true;
    QString beginError;
    int paper = 12240;  // Letter, 8.5 inches
    int width = 11520;  // less a quarter inch on each side
    int height = 15120; // 10.5 inches printable
    int line = 276;
    QStringList ops;
    // The texts drawn with a width to keep to: "<text> <maxWidth>".
    QStringList fits;
};
