// Printing on QPrinter the way the views expect it: a page range, a page loop that the
// printing code may end early, and a preview that renders the same pages to images.
// Runs on the user-interface thread.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QPrinter;
class QWidget;

namespace gdi {

class CDC;

// The last page of a job whose length shows only as its pages are drawn.
constexpr int kUnknownLastPage = 0xFFFF;

struct CPrintInfo {
    int minPage = 1;
    int maxPage = kUnknownLastPage; // unknown: the page code ends the job by clearing continuePrinting
    int fromPage = 0;       // 0: from minPage
    int toPage = 0;         // 0: to maxPage
    int currentPage = 1;
    bool continuePrinting = true;
    bool preview = false;
    QRect rectDraw;         // the printable page in device pixels
    QString docName = QStringLiteral("Lumetra/32");

    void SetMinPage(int page) { minPage = page; }
    void SetMaxPage(int page) { maxPage = page; }
};

// Called before each page (may clear continuePrinting) and to draw it.
using PreparePage = std::function<void(CDC&, CPrintInfo&)>;
using PrintPage = std::function<void(CDC&, CPrintInfo&)>;

class PrintJob {
public:
    // Prints the range (the printer's own from/to pages when the info gives none) and
    // answers the number of pages printed; -1 when the printer could not start.
    static int Print(QPrinter& printer, CPrintInfo& info, const PrintPage& print, const PreparePage& prepare = {});
    // Prints into a PDF file of A4 pages.
    static int PrintToPdf(const QString& path, CPrintInfo& info, const PrintPage& print,
                          const PreparePage& prepare = {});
    // Renders the pages as a preview would show them (white pages of the given size).
    static std::vector<QImage> RenderPreview(QSize pageSize, CPrintInfo& info, const PrintPage& print,
                                             const PreparePage& prepare = {});
    // The interactive preview window (modal; never used where no one can close it).
    static void ShowPreview(QPrinter& printer, CPrintInfo info, const PrintPage& print, QWidget* parent,
                            const PreparePage& prepare = {});
};

} // namespace gdi
