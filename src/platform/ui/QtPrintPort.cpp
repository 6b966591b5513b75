/*
 * Runs one print job at a time, on the default printer or into a PDF file, by painting on a
 * QPrinter. begin() creates the printer, sets the margins and starts the painter; the drawing
 * calls then take twips, and end() or abort() closes the painter before the printer is dropped.
 * Outside a job the drawing calls do nothing and the page and line measurements return 0. The
 * painter keeps font and pen between calls, so text is measured and drawn with the font last set.
 */
#include "platform/ui/QtPrintPort.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

namespace {
constexpr double kTwipsPerInch = 1440.0;
constexpr double kTwipsPerPoint = 20.0;
// The margin the page was laid out for: a quarter inch from the paper's edges, where a printer's
// printable area usually begins (a PDF has none of its own).
constexpr double kPageMarginPoints = 18.0;
} // namespace

QtPrintPort::QtPrintPort(bool useInstalledPrinter) : useInstalledPrinter_(useInstalledPrinter) {}

QtPrintPort::~QtPrintPort() {
    // A job still open here is discarded, not printed: only end() completes one.
    abort();
}

bool QtPrintPort::hasPrinter() const {
    return useInstalledPrinter_ && !QPrinterInfo::defaultPrinter().isNull();
}

bool QtPrintPort::begin(const QString& pdfPath, QString* error) {
    // A job left open is dropped first, so that the painter is free to start on the new printer.
    abort();
    pdfPath_ = pdfPath;
    if (pdfPath.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (!useInstalledPrinter_ || info.isNull()) {
            if (error) *error = QStringLiteral("No printer is installed.");
            return false;
        }
        printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(pdfPath);
    }
    printer_->setDocName(QStringLiteral("Tessaly Quillon II"));
    {
        QPageLayout layout = printer_->pageLayout();
        // The units are switched before the margins are read, so that they compare with the 18
        // points. This layout is a copy and only serves for reading.
        layout.setUnits(QPageLayout::Point);
        const QMarginsF least = layout.minimumMargins();
        // The larger margin wins on each side: a printer that needs 12 points gets 18, one that
        // needs 25 keeps 25.
        const auto side = [](qreal printerLeast) { return qMax(printerLeast, kPageMarginPoints); };
        printer_->setPageMargins(
            QMarginsF(side(least.left()), side(least.top()), side(least.right()), side(least.bottom())),
            QPageLayout::Point);
    }
    if (!painter_.begin(printer_.get())) {
        // Dropped on failure, so that outside begin() a printer_ that is set means a job was
        // started.
        printer_.reset();
        if (error)
            *error = pdfPath.isEmpty()
                         ? QStringLiteral("The printer could not be started.")
                         : QStringLiteral("The file ") + pdfPath + QStringLiteral(" could not be written.");
        return false;
    }
    painter_.setPen(QPen(Qt::black, 1));
    return true;
}

// Changes a copy of the current font, so the family stays as it was. The size must be above 0, as
// QFont requires.
void QtPrintPort::setFont(bool bold, int sizePoints) {
    if (!painter_.isActive()) return;
    QFont f = painter_.font();
    f.setBold(bold);
    f.setPointSize(sizePoints);
    painter_.setFont(f);
}

void QtPrintPort::setLineWidth(int width) {
    if (!painter_.isActive()) return;
    // The width is handed over unconverted, so it counts device pixels and not twips.
    painter_.setPen(QPen(Qt::black, width));
}

// At 600 dpi, 720 twips become 720 * 600 / 1440 = 300 pixels. Without a printer the number passes
// through unscaled.
double QtPrintPort::toDevice(int twips) const {
    return printer_ ? twips * printer_->resolution() / kTwipsPerInch : twips;
}

// The reverse of toDevice(), rounded to the nearest twip: 301 pixels at 600 dpi are 722.4, so 722.
int QtPrintPort::toTwips(double device) const {
    return printer_ ? int(std::lround(device * kTwipsPerInch / printer_->resolution())) : int(device);
}

int QtPrintPort::paperWidth() const {
    if (!printer_) return 0;
    // The whole sheet with its margins, unlike printableWidth(): 595 points give 11900 twips.
    return int(std::lround(printer_->pageLayout().fullRect(QPageLayout::Point).width() * kTwipsPerPoint));
}

int QtPrintPort::printableWidth() const {
    if (!printer_) return 0;
    return toTwips(printer_->pageRect(QPrinter::DevicePixel).width());
}

int QtPrintPort::printableHeight() const {
    if (!printer_) return 0;
    return toTwips(printer_->pageRect(QPrinter::DevicePixel).height());
}

int QtPrintPort::lineHeight() const {
    if (!painter_.isActive()) return 0;
    // The metrics are given the printer as their device; without it they would be measured for the
    // screen.
    return toTwips(QFontMetricsF(painter_.font(), printer_.get()).height());
}

void QtPrintPort::drawText(int x, int y, const QString& text, int maxWidth) {
    if (!painter_.isActive()) return;
    const QFontMetricsF m(painter_.font(), printer_.get());
    // y is the top of the text, while QPainter wants the baseline, hence the added ascent.
    const QPointF at(toDevice(x), toDevice(y) + m.ascent());
    const double width = m.horizontalAdvance(text);
    const double room = toDevice(maxWidth);
    // A maxWidth of 0 or less means no limit.
    if (maxWidth <= 0 || width <= room || width <= 0) {
        painter_.drawText(at, text);
        return;
    }
    painter_.save();
    painter_.translate(at);
    // Too wide a text is squeezed sideways only: 500 pixels in a room of 400 are scaled by 0.8 at
    // full height. The origin was moved to the text's start first, so the left edge stays put, and
    // restore() keeps the scale from later drawing.
    painter_.scale(room / width, 1.0);
    painter_.drawText(QPointF(0, 0), text);
    painter_.restore();
}

void QtPrintPort::drawLine(int x1, int y1, int x2, int y2) {
    if (!painter_.isActive()) return;
    painter_.drawLine(QPointF(toDevice(x1), toDevice(y1)), QPointF(toDevice(x2), toDevice(y2)));
}

void QtPrintPort::newPage() {
    if (printer_ && painter_.isActive()) printer_->newPage();
}

bool QtPrintPort::end(QString* error) {
    if (!printer_) {
        if (error) *error = QStringLiteral("No print job was started.");
        return false;
    }
    // Ending the painter finishes the output, so the printer's state and the PDF's existence are
    // checked only after it, and before the printer is released.
    const bool ended = painter_.end();
    const bool failed = !ended || printer_->printerState() == QPrinter::Error ||
                        (!pdfPath_.isEmpty() && !QFileInfo::exists(pdfPath_));
    printer_.reset();
    if (failed && error)
        *error = pdfPath_.isEmpty()
                     ? QStringLiteral("The printer did not take the job.")
                     : QStringLiteral("The file ") + pdfPath_ + QStringLiteral(" could not be written.");
    return !failed;
}

void QtPrintPort::abort() {
    if (!printer_) return;
    if (painter_.isActive()) {
        // Cancelled while the painter is still active, because ending the painter first would
        // complete the job.
        printer_->abort();
        painter_.end();
    }
    printer_.reset();
}
