#pragma once

#include "platform/PrintPort.h"

#include <QFont>
#include <QPainter>
#include <memory>

class QPrinter;

// The default printer (CUPS) through QPrinter and QPainter, or a PDF file. Twips are turned
// into the device's pixels at its resolution.
class QtPrintPort : public PrintPort {
public:
    // useInstalledPrinter false: act as if no printer were installed (every job is a PDF).
    explicit QtPrintPort(bool useInstalledPrinter = true);
    ~QtPrintPort() override;

    bool hasPrinter() const override;
    bool begin(const QString& pdfPath, QString* error) override;
    void setFont(bool bold, int sizePoints) override;
    void setLineWidth(int width) override;
    int paperWidth() const override;
    int printableWidth() const override;
    int printableHeight() const override;
    int lineHeight() const override;
    void drawText(int x, int y, const QString& text, int maxWidth) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void newPage() override;
    bool end(QString* error) override;
    void abort() override;

private:
    double toDevice(int twips) const;
    int toTwips(double device) const;

    bool useInstalledPrinter_;
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    QString pdfPath_;
};
