// The print preview: the pages a print would make, one at a time, with page turning,
// zoom, Print and Close. A document of known length is previewed whole, each page drawn
// when it is first turned to. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <QImage>
#include <functional>
#include <vector>

namespace fw {

class CPrintPreviewDlg : public CDialog {
    DECLARE_DYNAMIC(CPrintPreviewDlg)
public:
    static constexpr UINT IDC_PRINT = 0xE8FF, IDC_NEXT = 0xE900, IDC_PREV = 0xE901, IDC_ZOOM_IN = 0xE904,
                          IDC_ZOOM_OUT = 0xE905, IDC_CLOSE = 0xE8FE, IDC_PAGE = 0xE906, IDC_PICTURE = 0xE907;
    // DoModal's answer when Print was chosen.
    static constexpr int kPrintChosen = 100;

    // The pages drawn already, the first of them numbered firstPage.
    CPrintPreviewDlg(std::vector<QImage> pages, int firstPage, CWnd* parent = nullptr);
    // Pages firstPage..lastPage, drawn by render when shown; the preview opens at openPage.
    using RenderPage = std::function<QImage(int page)>;
    CPrintPreviewDlg(int firstPage, int lastPage, int openPage, RenderPage render, CWnd* parent = nullptr);

    int PageCount() const { return int(m_pages.size()); }
    int CurrentIndex() const { return m_index; }
    // The number of the page shown.
    int CurrentPage() const { return m_firstPage + m_index; }
    double Zoom() const { return m_zoom; }
    void ShowPage(int index);
    void SetZoom(double zoom);

protected:
    void CreateControls() override;
    BOOL OnInitDialog() override;

private:
    const QImage& Page(int index);

    std::vector<QImage> m_pages;
    RenderPage m_render;
    int m_firstPage;
    int m_openIndex = 0;
    int m_index = 0;
    double m_zoom = 0.25;
};

} // namespace fw
