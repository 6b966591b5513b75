#pragma once

#include <QString>

// A print job on the default printer, drawn in twips (1/1440 inch) from the top left corner of
// the printable area. The real port is QPrinter/QPainter (a PDF file when there is no printer);
// tests record the calls.
class PrintPort {
public:
    virtual ~PrintPort() = default;

    // Whether a default printer is installed; without one the job goes to a PDF file.
    virtual bool hasPrinter() const = 0;
    // Starts a job on the default printer, or into pdfPath when one is given. False (error says
    // why) when no job could be started.
    virtual bool begin(const QString& pdfPath, QString* error) = 0;
    virtual void setFont(bool bold, int sizePoints) = 0;
    // In printer pixels.
    virtual void setLineWidth(int width) = 0;

    // Of the started job, in twips. The printable area is the printer's, less the margins the
    // page was laid out for (a quarter inch from each edge of the paper, or more where the
    // printer cannot print so near the edge).
    virtual int paperWidth() const = 0;
    virtual int printableWidth() const = 0;
    virtual int printableHeight() const = 0;
    // The height of one text line in the current font.
    virtual int lineHeight() const = 0;

    // Text whose top edge stands at y. With maxWidth above 0, a text wider than that is
    // narrowed sideways to end there (its height stays).
    virtual void drawText(int x, int y, const QString& text, int maxWidth) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
    virtual void newPage() = 0;
    // Ends the job and sends it; false (error says why) when it failed.
    virtual bool end(QString* error) = 0;
    // Drops a started job without sending anything.
    virtual void abort() = 0;
};
