// The views' printing: the page-range dialog, the printer or a PDF file, the hooks in
// their order, and the preview of the same pages.
#include "platform/framework/docview/View.h"

#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/dialogs/PrintDialog.h"
#include "platform/framework/dialogs/PrintPreviewDlg.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/PrintJob.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace fw {

namespace {

// The page every job and preview lays out on without a printer's own.
void UsePdfPage(QPrinter& printer)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

// A 1 x 1 image at the printer's resolution: what the begin and end hooks measure with.
QImage Probe(int dpi)
{
    QImage probe(1, 1, QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(dpi / 0.0254 + 0.5);
    probe.setDotsPerMeterX(dotsPerMeter);
    probe.setDotsPerMeterY(dotsPerMeter);
    return probe;
}

} // namespace

// The dialogs of printing belong to the program's main window (a view's own frame may
// be an MDI child inside it).
CWnd* CView::PrintOwner() const
{
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd)
        return app->m_pMainWnd;
    return GetTopLevelParent();
}

void CView::MapPrintCommands()
{
    MapCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
    MapCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
    MapUpdate(ID_FILE_PRINT, [](CCmdUI* ui) { ui->Enable(TRUE); });
    MapUpdate(ID_FILE_PRINT_PREVIEW, [](CCmdUI* ui) { ui->Enable(TRUE); });
}

QString CView::DefaultPdfPath() const
{
    CDocument* doc = GetDocument();
    const QString path = doc ? doc->GetPathName() : QString();
    const QString title = doc ? doc->GetTitle() : QString();
    const QString folder = path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
    QString name = QFileInfo(path.isEmpty() ? title : path).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("Print");
    return QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

int CView::DoPrintJob(QPrinter& printer, gdi::CPrintInfo& info)
{
    QImage probe = Probe(printer.resolution());
    gdi::CDC probeDc(&probe);
    probeDc.SetPrinting(true);
    info.rectDraw = QRect(QPoint(0, 0), printer.pageRect(QPrinter::DevicePixel).size().toSize());
    OnBeginPrinting(&probeDc, &info);
    const int printed = gdi::PrintJob::Print(
        printer, info, [this](gdi::CDC& dc, gdi::CPrintInfo& page) { OnPrint(&dc, &page); },
        [this](gdi::CDC& dc, gdi::CPrintInfo& page) { OnPrepareDC(&dc, &page); });
    OnEndPrinting(&probeDc, &info);
    return printed;
}

std::vector<QImage> CView::RenderPrintPages(QSize pageSize, int dpi, gdi::CPrintInfo& info)
{
    QImage probe = Probe(dpi);
    gdi::CDC probeDc(&probe);
    probeDc.SetPrinting(true);
    info.rectDraw = QRect(QPoint(0, 0), pageSize);
    info.preview = true;
    OnBeginPrinting(&probeDc, &info);
    std::vector<QImage> pages = gdi::PrintJob::RenderPreview(
        pageSize, info, [this](gdi::CDC& dc, gdi::CPrintInfo& page) { OnPrint(&dc, &page); },
        [this](gdi::CDC& dc, gdi::CPrintInfo& page) { OnPrepareDC(&dc, &page); });
    OnEndPrinting(&probeDc, &info);
    return pages;
}

void CView::OnFilePrint()
{
    gdi::CPrintInfo info;
    if (CDocument* doc = GetDocument())
        info.docName = doc->GetTitle();
    if (!OnPreparePrinting(&info))
        return;
    const QPrinterInfo printerInfo = QPrinterInfo::defaultPrinter();
    const bool hasPrinter = !printerInfo.isNull() && !QPrinterInfo::availablePrinterNames().isEmpty();
    CWnd* owner = PrintOwner();
    CPrintDialog range(info, hasPrinter ? printerInfo.printerName()
                                        : QStringLiteral("No printer installed: the pages go into a PDF file"),
                       owner);
    if (range.DoModal() != IDOK)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (hasPrinter) {
        printer.setPrinterName(printerInfo.printerName());
    } else {
        CFileDialog save(false, QStringLiteral("pdf"), DefaultPdfPath(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         QStringLiteral("PDF Files (*.pdf)|*.pdf||"), owner);
        if (save.DoModal() != IDOK)
            return;
        UsePdfPage(printer);
        printer.setOutputFileName(save.GetPathName());
    }
    if (DoPrintJob(printer, info) < 0)
        MessageBox(QStringLiteral("The print job could not start on %1.")
                       .arg(hasPrinter ? printer.printerName() : printer.outputFileName()),
                   QStringLiteral("Print"), MB_OK | MB_ICONEXCLAMATION);
}

void CView::OnFilePrintPreview()
{
    gdi::CPrintInfo info;
    if (CDocument* doc = GetDocument())
        info.docName = doc->GetTitle();
    if (!OnPreparePrinting(&info))
        return;
    // The printable part of the page a print without printer uses, at screen resolution.
    QPrinter layout(QPrinter::ScreenResolution);
    UsePdfPage(layout);
    const QSize page = layout.pageRect(QPrinter::DevicePixel).size().toSize();
    CWnd* owner = PrintOwner();
    const int dpi = layout.resolution();
    // A document that knows its pages is previewed whole, opening at the page the view
    // named current, and each page is drawn when it is turned to: a long series of frames
    // costs nothing until it is looked at. One whose end shows only in drawing is drawn
    // through at once.
    if (info.maxPage != gdi::kUnknownLastPage && info.maxPage >= info.minPage) {
        const int open = info.currentPage > 0 ? info.currentPage : info.fromPage > 0 ? info.fromPage : info.minPage;
        const gdi::CPrintInfo prepared = info;
        CPrintPreviewDlg preview(info.minPage, info.maxPage, open, [this, page, dpi, prepared](int number) {
            gdi::CPrintInfo one = prepared;
            one.fromPage = one.toPage = number;
            std::vector<QImage> drawn = RenderPrintPages(page, dpi, one);
            return drawn.empty() ? QImage() : drawn.front();
        }, owner);
        if (preview.DoModal() == CPrintPreviewDlg::kPrintChosen)
            OnFilePrint();
        return;
    }
    const int first = info.fromPage > 0 ? info.fromPage : info.minPage;
    std::vector<QImage> pages = RenderPrintPages(page, dpi, info);
    CPrintPreviewDlg preview(std::move(pages), first, owner);
    if (preview.DoModal() == CPrintPreviewDlg::kPrintChosen)
        OnFilePrint();
}

} // namespace fw
