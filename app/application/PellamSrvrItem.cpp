// The server item of a data document.
#include "app/application/PellamSrvrItem.h"

#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/gdi/DC.h"

namespace app {

// Ties drawing, extent and storage to one document pointer that the document can clear through its
// watcher list, so each use tests it first. OnGetExtent and OnDraw share DataSize, and Serialize
// hands the device to the document.
CPellamSrvrItem::CPellamSrvrItem(CPellamDoc* doc, bool linked) : m_doc(doc), m_linked(linked)
{
    // Watched: a document closed under the item leaves it without one.
    if (m_doc)
        m_doc->AddWatcher(&m_doc);
}

CPellamSrvrItem::~CPellamSrvrItem()
{
    // What was registered is the address of this member, so it must leave the list before the
    // item's memory does.
    if (m_doc)
        m_doc->RemoveWatcher(&m_doc);
}

QSize CPellamSrvrItem::DataSize() const
{
    std::int32_t x = 0, y = 0;
    if (m_doc) {
        // Each side falls back alone: width 512 with an unreadable height gives 512 by 0.
        if (m_doc->GetParam(DM_XDIM, x, 0) != 1)
            x = 0;
        if (m_doc->GetParam(DM_YDIM, y, 0) != 1)
            y = 0;
    }
    return {x, y};
}

fw::BOOL CPellamSrvrItem::OnGetExtent(int aspect, QSize& size) const
{
    if (aspect != DVASPECT_CONTENT)
        return FALSE;
    size = DataSize();
    return TRUE;
}

fw::BOOL CPellamSrvrItem::OnDraw(gdi::CDC* dc, QSize& size) const
{
    // Set before the test of dc, so the caller gets the size even when FALSE is returned.
    size = DataSize();
    if (!dc)
        return FALSE;
    dc->SetMapMode(gdi::MM_ANISOTROPIC);
    dc->SetWindowOrg(0, 0);
    dc->SetWindowExt(size.width(), size.height());
    dc->SetBkColor(gdi::RGB(255, 255, 255));
    dc->SetBkMode(gdi::TRANSPARENT);
    dc->SetTextColor(gdi::RGB(0, 0, 0));
    dc->SetROP2(gdi::R2_COPYPEN);
    dc->SetTextAlign(gdi::TA_CENTER);
    dc->TextOut(size.width() / 2, size.height() / 2, QString::fromLatin1(kPresentation));
    return TRUE;
}

fw::BOOL CPellamSrvrItem::Serialize(QIODevice& device, bool storing)
{
    // Having nothing to store counts as success.
    if (m_linked || !m_doc)
        return TRUE;
    return m_doc->Serialize(device, storing ? TRUE : FALSE);
}

} // namespace app
