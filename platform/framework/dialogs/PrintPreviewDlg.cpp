// The print preview dialog.
#include "platform/framework/dialogs/PrintPreviewDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace fw {

// Shows one page image at a time, scaled, in a scroll area. The buttons lead to ShowPage or
// SetZoom; ShowPage settles the index and ends in SetZoom, which fetches the image through Page
// and draws it. Page fills empty entries of m_pages through the render callback and keeps them, so
// page turning and zooming reuse the full-size images.
IMPLEMENT_DYNAMIC(CPrintPreviewDlg, CDialog)

CPrintPreviewDlg::CPrintPreviewDlg(int firstPage, int lastPage, int openPage, RenderPage render, CWnd* parent)
    : CPrintPreviewDlg(std::vector<QImage>(std::size_t(std::max(0, lastPage - firstPage + 1))), firstPage, parent)
{
    // Pages 3 to 7 give five null images for Page to fill, and opening at page 5 gives index 2. An
    // end before the start gives an empty list and index 0.
    m_render = std::move(render);
    m_openIndex = std::clamp(openPage - firstPage, 0, std::max(0, PageCount() - 1));
}

CPrintPreviewDlg::CPrintPreviewDlg(std::vector<QImage> pages, int firstPage, CWnd* parent)
    : CDialog(0, parent), m_pages(std::move(pages)), m_firstPage(firstPage)
{
    MapNotify(IDC_NEXT, BN_CLICKED, [this] { ShowPage(m_index + 1); });
    MapNotify(IDC_PREV, BN_CLICKED, [this] { ShowPage(m_index - 1); });
    // Doubling and halving from 0.25 meets both limits exactly: 2 after three steps in, 0.0625
    // after two steps out.
    MapNotify(IDC_ZOOM_IN, BN_CLICKED, [this] { SetZoom(m_zoom * 2); });
    MapNotify(IDC_ZOOM_OUT, BN_CLICKED, [this] { SetZoom(m_zoom / 2); });
    MapNotify(IDC_PRINT, BN_CLICKED, [this] { EndDialog(kPrintChosen); });
    MapNotify(IDC_CLOSE, BN_CLICKED, [this] { EndDialog(IDCANCEL); });
}

void CPrintPreviewDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QVBoxLayout(area);
    auto* bar = new QHBoxLayout;
    const std::pair<UINT, const char*> buttons[] = {{IDC_PRINT, "&Print..."}, {IDC_NEXT, "&Next Page"},
                                                    {IDC_PREV, "Pre&v Page"}, {IDC_ZOOM_IN, "Zoom &In"},
                                                    {IDC_ZOOM_OUT, "Zoom &Out"}, {IDC_CLOSE, "&Close"}};
    for (auto [id, text] : buttons)
        bar->addWidget(AddControl(id, new QPushButton(QString::fromLatin1(text), area)));
    bar->addWidget(AddControl(IDC_PAGE, new QLabel(area)));
    bar->addStretch(1);
    page->addLayout(bar);
    auto* scroll = new QScrollArea(area);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setBackgroundRole(QPalette::Dark);
    auto* picture = new QLabel;
    // The scroll area takes ownership of the label, which is why the label is made without a
    // parent.
    scroll->setWidget(AddControl(IDC_PICTURE, picture));
    scroll->setMinimumSize(520, 620);
    page->addWidget(scroll, 1);
}

BOOL CPrintPreviewDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(QStringLiteral("Print Preview"));
    ShowPage(m_openIndex);
    return TRUE;
}

void CPrintPreviewDlg::ShowPage(int index)
{
    // Without pages the clamp below would get an upper bound of -1, under its lower bound.
    if (m_pages.empty()) {
        SetDlgItemText(IDC_PAGE, QStringLiteral("No pages"));
        EnableControl(IDC_PRINT, false);
        return;
    }
    m_index = std::clamp(index, 0, PageCount() - 1);
    EnableControl(IDC_PREV, m_index > 0);
    EnableControl(IDC_NEXT, m_index + 1 < PageCount());
    SetDlgItemText(IDC_PAGE, QStringLiteral("Page %1").arg(m_firstPage + m_index));
    // This also draws the page, at the zoom in use.
    SetZoom(m_zoom);
}

void CPrintPreviewDlg::SetZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.0625, 2.0);
    EnableControl(IDC_ZOOM_IN, m_zoom < 2.0);
    EnableControl(IDC_ZOOM_OUT, m_zoom > 0.0625);
    auto* picture = qobject_cast<QLabel*>(GetControl(IDC_PICTURE));
    if (!picture || m_pages.empty())
        return;
    // Scaling starts from the kept full-size image, so zooming out and in again loses no detail.
    const QImage& image = Page(m_index);
    picture->setPixmap(QPixmap::fromImage(image.scaled(image.size() * m_zoom, Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation)));
    picture->adjustSize();
}

// The index is not checked and must lie within m_pages. If render returns a null image, it is
// asked again at the next call.
const QImage& CPrintPreviewDlg::Page(int index)
{
    QImage& page = m_pages[std::size_t(index)];
    if (page.isNull() && m_render)
        page = m_render(m_firstPage + index);
    return page;
}

} // namespace fw
