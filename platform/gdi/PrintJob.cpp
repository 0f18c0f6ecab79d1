// The page loop over QPrinter, PDF output and the preview.
#include "platform/gdi/PrintJob.h"

#include "platform/gdi/DC.h"

#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>

namespace gdi {
namespace {

// Pages first..last of the info and the printer's chosen range.
std::pair<int, int> pageRange(const CPrintInfo& info, const QPrinter* printer)
{
    int first = info.fromPage > 0 ? info.fromPage : info.minPage;
    int last = info.toPage > 0 ? info.toPage : info.maxPage;
    // The printer's range counts only when the info names neither end, and each end replaces the
    // default only when it is above 0.
    if (printer && printer->printRange() == QPrinter::PageRange && info.fromPage == 0 && info.toPage == 0) {
        if (printer->fromPage() > 0)
            first = printer->fromPage();
        if (printer->toPage() > 0)
            last = printer->toPage();
    }
    // Cutting to the info's limits may leave nothing: pages 12 to 20 with maxPage 10 give {12,
    // 10}, which callers see as first > last.
    first = std::max(first, info.minPage);
    last = std::min(last, info.maxPage);
    return {first, last};
}

} // namespace

int PrintJob::Print(QPrinter& printer, CPrintInfo& info, const PrintPage& print, const PreparePage& prepare)
{
    const auto [first, last] = pageRange(info, &printer);
    // An empty range returns before the painter begins, so no print job is started.
    if (first > last)
        return 0;
    printer.setDocName(info.docName);
    QPainter painter;
    if (!painter.begin(&printer))
        return -1;
    // A PDF would store pictures as JPEG: the blocks around a single bright pixel are not
    // in the data, and a printed picture must show what was measured.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    int printed = 0;
    // Set again because an info used for an earlier job may still hold false.
    info.continuePrinting = true;
    for (int page = first; page <= last; ++page) {
        info.currentPage = page;
        info.rectDraw = QRect(QPoint(0, 0), printer.pageRect(QPrinter::DevicePixel).size().toSize());
        {
            // The inner scope ends the CDC before painter.end(), as it works on that painter.
            CDC dc(&painter);
            dc.SetPrinting(true);
            if (prepare)
                prepare(dc, info);
            // Tested before newPage, so a job ended by prepare leaves no blank last page. When
            // print clears the flag, its page still counts and the loop stops here on the next
            // turn, after prepare has run once more unless it sets the flag again.
            if (!info.continuePrinting)
                break;
            // The painter's begin has already opened the first page.
            if (printed > 0)
                printer.newPage();
            print(dc, info);
        }
        ++printed;
    }
    painter.end();
    return printed;
}

int PrintJob::PrintToPdf(const QString& path, CPrintInfo& info, const PrintPage& print, const PreparePage& prepare)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    return Print(printer, info, print, prepare);
}

std::vector<QImage> PrintJob::RenderPreview(QSize pageSize, CPrintInfo& info, const PrintPage& print,
                                            const PreparePage& prepare)
{
    std::vector<QImage> pages;
    // Without a printer only the info's own range counts.
    const auto [first, last] = pageRange(info, nullptr);
    // The info is the caller's, so preview stays true after the return.
    info.preview = true;
    info.continuePrinting = true;
    for (int page = first; page <= last; ++page) {
        info.currentPage = page;
        info.rectDraw = QRect(QPoint(0, 0), pageSize);
        QImage image(pageSize, QImage::Format_RGB32);
        // A new QImage has undefined pixels until it is filled.
        image.fill(Qt::white);
        {
            CDC dc(&image);
            dc.SetPrinting(true);
            if (prepare)
                prepare(dc, info);
            // Leaves before push_back, so the page just prepared is not among the results.
            if (!info.continuePrinting)
                break;
            print(dc, info);
        }
        pages.push_back(std::move(image));
    }
    return pages;
}

void PrintJob::ShowPreview(QPrinter& printer, CPrintInfo info, const PrintPage& print, QWidget* parent,
                           const PreparePage& prepare)
{
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        // The dialog may ask for the pages again, for example after a change of page setup; a
        // fresh copy keeps one run's changes out of the next.
        CPrintInfo copy = info;
        copy.preview = true;
        Print(*target, copy, print, prepare);
    });
    // Blocks until the window closes, which keeps the locals and arguments captured by reference
    // alive for the handler.
    dialog.exec();
}

} // namespace gdi
