// Printing a data window on one page: the panes in their window arrangement,
// scaled to the page with the window's aspect, each framed, with a caption of
// title, cursor readout and zoom.
#include "app/datawindow/SplitFrame.h"

#include "display/DispInfo.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/PrintJob.h"
#include "platform/win32/CLocale.h"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>

using namespace fw;

namespace {

// The mapping of a device context, put back when the scope ends.
class MappingGuard
{
public:
    // Prints a data window on a single page. PrintWindow adds the pane sizes up to one picture,
    // maps that picture onto a centred rectangle of the page, has the panes print themselves at
    // their places and ends with the caption. PrintWindow and SplitPane::Print both change the
    // mapping of the context, so each opens a MappingGuard, and the guards nest: a pane's guard
    // gives the page mapping back before the next pane is placed. PrintToPdf feeds the same path
    // from a PDF print job.
    explicit MappingGuard(gdi::CDC* dc) : m_dc(dc)
    {
        m_mode = dc->SetMapMode(dc->GetMapMode());
        // The setters return the value they replace, so each value is read by setting a dummy and
        // is put straight back.
        m_windowOrg = dc->SetWindowOrg(0, 0);
        dc->SetWindowOrg(m_windowOrg.x(), m_windowOrg.y());
        m_windowExt = dc->SetWindowExt(1, 1);
        dc->SetWindowExt(m_windowExt.width(), m_windowExt.height());
        m_viewportOrg = dc->SetViewportOrg(0, 0);
        dc->SetViewportOrg(m_viewportOrg.x(), m_viewportOrg.y());
        m_viewportExt = dc->SetViewportExt(1, 1);
        dc->SetViewportExt(m_viewportExt.width(), m_viewportExt.height());
        if (QPainter* p = dc->Painter()) p->save();
    }
    ~MappingGuard()
    {
        if (QPainter* p = m_dc->Painter()) p->restore();
        // The mode goes back before the origins and extents, so that these are set under the mode
        // they were read in.
        m_dc->SetMapMode(m_mode);
        m_dc->SetWindowOrg(m_windowOrg.x(), m_windowOrg.y());
        m_dc->SetWindowExt(m_windowExt.width(), m_windowExt.height());
        m_dc->SetViewportOrg(m_viewportOrg.x(), m_viewportOrg.y());
        m_dc->SetViewportExt(m_viewportExt.width(), m_viewportExt.height());
    }
    MappingGuard(const MappingGuard&) = delete;
    MappingGuard& operator=(const MappingGuard&) = delete;

private:
    gdi::CDC* m_dc;
    int m_mode = gdi::MM_TEXT;
    QPoint m_windowOrg;
    QSize m_windowExt;
    QPoint m_viewportOrg;
    QSize m_viewportExt;
};

// A length in device pixels as logical units of the context's current extents.
QSize DeviceToLogicalLength(gdi::CDC* dc, QSize device)
{
    // Subtracting two mapped points cancels the origins and leaves the scale alone. With a
    // viewport 600 wide over a window 1200 wide, 100 pixels become 200 units.
    const QPoint a = dc->DPtoLP(QPoint(0, 0));
    const QPoint b = dc->DPtoLP(QPoint(device.width(), device.height()));
    return {b.x() - a.x(), b.y() - a.y()};
}

} // namespace

void SplitPane::Print(gdi::CDC* dc, gdi::CPrintInfo* info, QPoint origin, QSize size)
{
    if (visible == 0 || !view || !dc) return;
    MappingGuard guard(dc);
    view->OnPrepareDC(dc, info);
    // With the viewport origin at zero LPtoDP gives the scaled origin without the page margin, so
    // the caller must have added the margin to it. The result becomes the pane's own viewport
    // origin.
    dc->SetViewportOrg(0, 0);
    const QPoint device = dc->LPtoDP(origin);
    dc->SetViewportOrg(device.x(), device.y());
    QPoint scroll;
    if (auto* scrollView = dynamic_cast<CScrollView*>(view)) scroll = scrollView->GetScrollPosition();
    // The logical point at the scroll position now falls on the pane's corner, so the part on the
    // screen is the part printed.
    dc->SetWindowOrg(scroll.x(), scroll.y());
    if (QPainter* p = dc->Painter())
        p->setClipRect(QRect(scroll - QPoint(1, 1), size + QSize(2, 2)), Qt::ReplaceClip);
    if (auto* pane = dynamic_cast<CPaneView*>(view)) {
        pane->SetSizesValid(0);
        pane->DrawContents(dc);
    } else {
        view->OnDraw(dc);
    }
    // The frame is drawn after the contents, and with a hollow brush, so that it does not cover
    // them.
    const gdi::LOGPEN oldPen = dc->SelectPen(gdi::LOGPEN{gdi::PS_SOLID, 0, 0});
    gdi::LOGBRUSH hollow;
    hollow.hollow = true;
    const gdi::LOGBRUSH oldBrush = dc->SelectBrush(hollow);
    dc->Rectangle(scroll.x(), scroll.y(), scroll.x() + size.width(), scroll.y() + size.height());
    dc->SelectPen(oldPen);
    dc->SelectBrush(oldBrush);
}

QSize CSplitFrame::GetPrintPaneSize(int pane) const
{
    const SplitPane* p = GetPane(pane);
    // A hidden pane counts as 0 by 0 and drops out of the sums in PrintWindow. A width or height
    // that is not positive stands for the client extent of the data view.
    if (!p || p->visible == 0) return {0, 0};
    const QSize client = m_dataView ? m_dataView->GetClientRect().size() : QSize();
    return {p->width > 0 ? p->width : client.width(), p->height > 0 ? p->height : client.height()};
}

void CSplitFrame::PrintWindow(gdi::CDC* dc, gdi::CPrintInfo* info)
{
    if (!dc || !info) return;
    const int W = dc->GetDeviceCaps(gdi::HORZRES);
    const int H = dc->GetDeviceCaps(gdi::VERTRES);
    const QSize s2 = GetPrintPaneSize(2), s3 = GetPrintPaneSize(3), s11 = GetPrintPaneSize(11);
    const QSize s4 = GetPrintPaneSize(4), s8 = GetPrintPaneSize(8), s5 = GetPrintPaneSize(5);
    const QSize T(s3.width() + s4.width() + s5.width(), s2.height() + s11.height() + s8.height() + s5.height());
    // A window whose picture has no extent has nothing to scale onto the page.
    if (T.width() <= 0 || T.height() <= 0 || W <= 0 || H <= 0) return;
    const double a = double(T.width()) / T.height();
    const QSize E = W > H ? QSize(W - H, 0) : QSize(0, H - W);
    // The picture is fitted into a square of the page's shorter side. On a page of 2000 by 3000 a
    // picture of aspect 2 becomes 2000 by 1000 with margins of 0 and 1000, and E is 0 by 1000.
    int width = 0, height = 0;
    if (a > 1.0) {
        width = std::min(W, H);
        height = static_cast<int>(width / a);
    } else {
        height = std::min(H, W);
        width = static_cast<int>(height * a);
    }
    const int mx = (W - width) / 2, my = (H - height) / 2;
    info->rectDraw = QRect(mx, my, width, height);
    if (width <= 0 || height <= 0) return;

    MappingGuard guard(dc);
    dc->SetMapMode(gdi::MM_ANISOTROPIC);
    dc->SetViewportOrg(mx, my);
    dc->SetViewportExt(width, height);
    dc->SetWindowOrg(0, 0);
    dc->SetWindowExt(T.width(), T.height());
    dc->Rectangle(0, 0, T.width(), T.height());

    // SplitPane::Print drops the viewport origin set above, so the margin is turned into logical
    // units here and added to the pane origins below.
    const QSize m = DeviceToLogicalLength(dc, QSize(mx, my));
    struct Placement
    {
        int pane;
        QPoint origin;
        QSize size;
    };
    // Where panes touch, the later one draws over the earlier. Panes 6 and 10 take their sizes
    // from their neighbours: 6 is as high as 8, and 10 is as wide as 4 and as high as 11.
    const Placement order[] = {
        {5, {m.width() + s3.width() + s4.width(), m.height() + s2.height() + 1}, s5},
        {3, {m.width() + 1, m.height() + s2.height() + 1}, s3},
        {4, {m.width() + s3.width() + 1, m.height() + s2.height() + 1}, s4},
        {8, {m.width() + s3.width() + s4.width(), m.height() + s2.height() + s5.height()}, s8},
        {11, {m.width() + s3.width() + s4.width(), m.height() + s2.height() + s5.height() + s8.height()}, s11},
        {6, {m.width() + 1, m.height() + s2.height() + s5.height() + 1}, {s3.width() + 1, s8.height()}},
        {10, {m.width() + s3.width() + 1, m.height() + s2.height() + s5.height() + s8.height()}, {s4.width(), s11.height()}},
        {2, {m.width() + s3.width() + s4.width(), m.height()}, s2},
    };
    for (const Placement& p : order)
        if (SplitPane* pane = GetPane(p.pane)) pane->Print(dc, info, p.origin, p.size);

    DrawCursorReadout(dc, T, E);
}

void CSplitFrame::DrawCursorReadout(gdi::CDC* dc, QSize picture, QSize excess)
{
    // The caption goes into the spare room along the page's longer direction: side by side on a
    // landscape page, line under line otherwise.
    const bool vertical = excess.width() != 0;
    const gdi::LOGFONT previous = CreateAxisFont(dc, vertical);
    const QString title = GetWindowText();
    // At least 1, so that the lines still advance when the title has no height.
    const int step = std::max(dc->GetTextExtent(title).height(), 1);
    dc->SetBkColor(gdi::RGB(255, 255, 255));
    dc->SetTextColor(gdi::RGB(0, 0, 0));
    dc->SetBkMode(gdi::TRANSPARENT);
    dc->SetROP2(gdi::R2_COPYPEN);
    dc->SetTextAlign(gdi::TA_CENTER);

    const QSize e = DeviceToLogicalLength(dc, excess);
    // Positions count from the picture's corner, so subtracting half the excess moves the text out
    // of the picture into the margin.
    QPoint at = vertical ? QPoint(step - e.width() / 2, picture.height() / 2)
                         : QPoint(picture.width() / 2, step - e.height() / 2);
    const QPoint advance = vertical ? QPoint(step, 0) : QPoint(0, step);

    dc->TextOut(at.x(), at.y(), title);
    at += advance;

    const CDispInfo& di = *m_dispInfo;
    const CDataCursor& c = di.Cursor();
    // X is shown in calibrated units, while Y and Z are the cursor's plain indexes.
    const double x = di.Calibration().PixelToUnit(static_cast<double>(c.indexX));
    dc->TextOut(at.x(), at.y(),
                QString::fromStdString(win32::FormatC("X= %.4g  Y= %.4g,  Z= %.4g,  I= %.4g", x, double(c.indexY),
                                                      double(c.indexZ), c.intensity)));
    if (IsImageWindow()) {
        at += advance;
        dc->TextOut(at.x(), at.y(),
                    QString::fromStdString(win32::FormatC("Zoom = %.3g X %.3g", di.m_zoomX, di.m_zoomY)));
    }
    dc->SelectFont(previous);
}

int CSplitFrame::PrintToPdf(const QString& path)
{
    gdi::CPrintInfo info;
    info.SetMinPage(1);
    info.SetMaxPage(1);
    info.docName = GetWindowText();
    return gdi::PrintJob::PrintToPdf(path, info, [this](gdi::CDC& dc, gdi::CPrintInfo& page) {
        dc.SetPrinting(true);
        PrintWindow(&dc, &page);
    });
}
