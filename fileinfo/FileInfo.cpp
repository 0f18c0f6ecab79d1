// The file-information sheet: page set, refresh and print-window export.
#include "fileinfo/FileInfo.h"

#include "display/dialogs/LayoutHost.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "documents/RunHeader.h"
#include "fileinfo/FInfoPages.h"
#include "hardware/CommandEnable.h"
#include "platform/com/ClassRegistry.h"
#include "ui/AppStrings.h"
#include "ui/PrivateMessages.h"
#include "ui/RegistryHelpers.h"
#include "ui/WindowPlacement.h"

#include <QBoxLayout>
#include <QPushButton>

using namespace fw;

namespace app {

// Runs the sheet that shows the header of the active data window's document. Open creates it, the
// constructor builds the pages and the window, and OnInitDialog takes up the document and visits
// each page once. After that WM_FILEINFO_REFRESH makes it look for the active document again, mark
// the pages for refresh and adjust which ones are present. Exports go to m_printWindow, which
// OpenPrintWindow finds or creates by title and PrintTarget turns into a window to write to. The
// page objects belong to m_pages throughout, whether or not they are in the sheet.
IMPLEMENT_DYNAMIC(CFileInfo, CQVPropSheet)

namespace {

// The layout holding a widget, searched from the top layout down.
QBoxLayout* LayoutHolding(QLayout* layout, QWidget* widget)
{
    // Layout items that are widgets or spacers have no layout, so the recursion passes null for
    // them and ends here.
    if (!layout)
        return nullptr;
    // indexOf sees only direct items, so the box returned is the one in which the widget can be
    // moved.
    if (auto* box = qobject_cast<QBoxLayout*>(layout); box && box->indexOf(widget) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout* found = LayoutHolding(layout->itemAt(i)->layout(), widget))
            return found;
    return nullptr;
}

} // namespace

CFileInfo::CFileInfo(CWnd** owner, const QString& caption, CWnd* parent, UINT firstPage)
    : CQVPropSheet(caption, parent, firstPage), m_owner(owner), m_caption(caption)
{
    // A nonzero WPARAM refreshes the pages even when the document is still the same. The page set
    // comes second because it reads the m_document that the first call sets.
    MapMessage(WM_FILEINFO_REFRESH, [this](WPARAM force, LPARAM) {
        UpdateFromActiveDocument(force != 0);
        UpdatePageSet();
        return LRESULT(1);
    });
    MapCommand(IDCANCEL, [this] { OnCloseButton(); });
    MapCommand(IDC_SEND_ALL, [this] { OnSendAllData(); });
    // Has to come before Create: OnInitDialog walks through these pages, and InitPages resets
    // m_document and m_headerVersion, which OnInitDialog then sets.
    InitPages();
    // Placed once shown: only then does the window know its frame, which the stored
    // rectangle includes.
    if (Create(parent, true))
        CWindowPlacement().Restore(QString::fromLatin1(kPlacementName), this, true, false, false);
}

CFileInfo::~CFileInfo()
{
    // The pages are ours: the sheet must forget them before they go.
    while (GetPageCount() > 0)
        RemovePage(0);
    // The document holds the address of m_document, which is about to become invalid.
    if (m_document)
        m_document->RemoveWatcher(&m_document);
    m_printWindow = nullptr;
}

void CFileInfo::Open(CWnd** owner, CWnd* parent)
{
    // A set *owner means a sheet is already open, so the command does nothing.
    if (!owner || *owner)
        return;
    auto* sheet = new CFileInfo(owner, QStringLiteral("File Information"), parent);
    // The owner's pointer is set only for a sheet that has a window. One whose creation failed is
    // deleted here and *owner stays null.
    if (!sheet->IsWindow()) {
        delete sheet;
        return;
    }
    *owner = sheet;
}

void CFileInfo::InitPages()
{
    m_pages[General].page = std::make_unique<CFInfoGen>();
    m_pages[Hardware].page = std::make_unique<CFInfoHW>();
    m_pages[Experiment].page = std::make_unique<CFInfoExp>();
    m_pages[Rois].page = std::make_unique<CFInfoROI>();
    m_pages[Calibration].page = std::make_unique<CFInfoCal>();
    m_pages[Processes].page = std::make_unique<CFInfoProc>();
    m_pages[Spectrograph].page = std::make_unique<CFInfoSpec>();
    m_pages[Pulser].page = std::make_unique<CFInfoPulser>();
    for (int i = 0; i < EntryCount; ++i) {
        m_pages[std::size_t(i)].inSheet = false;
        m_pages[std::size_t(i)].refresh = true;
    }
    // Relies on the order of Entry: General to Processes are in every sheet, while Spectrograph
    // and Pulser are left to UpdatePageSet.
    for (int i = General; i <= Processes; ++i) {
        AddPage(m_pages[std::size_t(i)].page.get());
        m_pages[std::size_t(i)].inSheet = true;
    }
    RemoveApplyButton();
    m_document = nullptr;
    m_headerVersion = 0.0;
}

BOOL CFileInfo::OnInitDialog()
{
    CQVPropSheet::OnInitDialog();
    // Stays disabled until PostNcDestroy, as long as this sheet exists.
    SetCommandEnable(kCommand, FALSE);
    if (QPushButton* ok = GetButton(IDOK)) {
        ok->hide();
        ok->setEnabled(false);
    }
    SetCancelText(QStringLiteral("Close"));
    PlaceSendAllButton();
    // No force is needed: m_document is still null, so an active document counts as a change.
    UpdateFromActiveDocument(false);
    UpdatePageSet();
    // Every page once, so each has made and filled itself.
    for (int i = 0; i < GetPageCount(); ++i)
        SetActivePage(i);
    const int last = LoadLastActivePage(QString::fromLatin1(kPlacementName));
    // The saved index may come from a file with more pages. Index 7 is valid with all eight, but
    // falls back to the first page when only six are present.
    SetActivePage(last >= 0 && last < GetPageCount() ? last : 0);
    return TRUE;
}

void CFileInfo::PlaceSendAllButton()
{
    QPushButton* send = AddButton(IDC_SEND_ALL, QStringLiteral("Send All Data To Print Window"));
    QPushButton* close = GetButton(IDCANCEL);
    if (!send || !close || !GetSafeHwnd())
        return;
    // Between Close and Help.
    if (QBoxLayout* row = LayoutHolding(GetSafeHwnd()->layout(), close)) {
        // The button is taken out before the index of Close is read, because removing it from a
        // place before Close would shift Close down by one.
        row->removeWidget(send);
        row->insertWidget(row->indexOf(close) + 1, send);
    }
}

QString CFileInfo::PrintTitleFor(const QString& fileName)
{
    QString drive, directory, name, extension;
    SplitPathToStrings(fileName, drive, directory, name, extension);
    // The extension is the fifth line of the print template string, as section counts from 0. With
    // ".PRN" there, run.dat becomes run.PRN in the same folder.
    const QString printExtension = LoadAppString(IDS_TEMPLATE_PRINT).section(QLatin1Char('\n'), 4, 4);
    return drive + directory + name + printExtension;
}

void CFileInfo::UpdateFromActiveDocument(bool force)
{
    bool changed = true;
    CPellamDoc* doc = nullptr;
    // The active data window, through the layout host the application installs.
    if (ILayoutHost* host = GetLayoutHost())
        if (QWidget* window = host->ActiveDataWindow())
            doc = host->WindowDocument(window);
    // Also true when both are null, so a sheet without a document is not refreshed again and
    // again.
    if (doc == m_document) {
        changed = false;
    } else {
        // Watched, so a document closed before its refresh arrives leaves null here.
        if (m_document)
            m_document->RemoveWatcher(&m_document);
        m_document = doc;
        if (doc) {
            doc->AddWatcher(&m_document);
            m_fileName = doc->GetPathName();
            // A document that has no path yet is named by its title.
            if (m_fileName.isEmpty())
                m_fileName = doc->GetTitle();
            m_printTitle = PrintTitleFor(m_fileName);
        }
    }
    if (!m_document) {
        m_fileName.clear();
        m_printTitle.clear();
    }
    if (QPushButton* send = GetButton(IDC_SEND_ALL))
        send->setEnabled(m_document != nullptr);
    SetTitle(m_caption + QLatin1Char(':') + m_fileName);
    // Title and send button are up to date by now; only the pages are spared when nothing changed.
    if (!changed && !force)
        return;
    // Read before any page is filled, since the ROIs page asks for HeaderVersion.
    if (m_document)
        m_document->GetParamDouble(DM_FILEVERSION, m_headerVersion);
    // Pages outside the sheet are marked too, so they are not left with old values if they are
    // added later. Below, IsWindow is tested before TakeRefresh because the latter clears the
    // mark, and a page without a window would lose its refresh.
    for (PageEntry& entry : m_pages)
        entry.refresh = true;
    // The page on show refreshes at once, the others when next shown.
    if (CPropertyPage* active = GetActivePage())
        if (auto* page = dynamic_cast<CFInfoPage*>(active); page && page->IsWindow() && TakeRefresh(page))
            page->Fill(nullptr);
}

void CFileInfo::UpdatePageSet()
{
    if (!m_document)
        return;
    // Each optional page depends on one header value: 0 removes it, anything else adds it.
    const std::pair<Entry, std::int32_t> optional[] = {{Spectrograph, DM_SPECAUTOSPECTROMODE}, {Pulser, DM_PULSERTYPE}};
    for (auto [entry, id] : optional) {
        std::int32_t value = 0;
        m_document->GetParam(id, value);
        PageEntry& e = m_pages[entry];
        if (value == 0 && e.inSheet) {
            // Only the sheet's entry goes. The object stays in m_pages and can be added again for
            // another file.
            RemovePage(e.page.get());
            e.inSheet = false;
        } else if (value != 0 && !e.inSheet) {
            AddPage(e.page.get());
            e.inSheet = true;
            // The new page is shown once so that it makes and fills itself, as OnInitDialog does
            // for the others. It was added at the end, so the saved index still means the same
            // page.
            const int active = GetActiveIndex();
            SetActivePage(GetPageCount() - 1);
            SetActivePage(active);
        }
    }
}

// Tests and clears in one step: a second call returns false until the pages are marked again. A
// page that is not in m_pages also gives false.
bool CFileInfo::TakeRefresh(const CFInfoPage* page)
{
    for (PageEntry& entry : m_pages)
        if (entry.page.get() == page) {
            const bool was = entry.refresh;
            entry.refresh = false;
            return was;
        }
    return false;
}

bool CFileInfo::OpenPrintWindow()
{
    com::ComPtr<com::Dispatch> windows;
    bool found = false;
    // If the collection cannot be had, the search is skipped and a new window is opened.
    if (com::SUCCEEDED(com::ClassRegistry::CreateObject(QStringLiteral("Pellam32.PrintWindows"), windows)) && windows) {
        com::Variant count;
        windows->Get(QStringLiteral("Count"), count);
        std::int32_t n = 0;
        count.ToI4(n);
        for (std::int32_t i = 0; i < n && !found; ++i) {
            com::Variant item;
            if (com::FAILED(windows->Call(QStringLiteral("GetAt"), {com::Variant(std::int16_t(i))}, &item)))
                continue;
            com::Dispatch* window = item.DispatchVal();
            com::Variant title;
            // The type is checked before the text is used, and the title has to match exactly,
            // including case.
            if (window && com::SUCCEEDED(window->Get(QStringLiteral("Title"), title)) && title.Type() == com::VT_BSTR &&
                title.StrVal() == m_printTitle) {
                // Kept in the member because item ends with this pass of the loop.
                m_printWindow = com::ComPtr<com::Dispatch>(window);
                found = true;
            }
        }
    }
    if (found)
        return true;
    // Cleared first, so that a failed creation leaves null and PrintTarget then returns null
    // instead of an earlier window.
    m_printWindow = nullptr;
    com::ComPtr<com::Dispatch> window;
    if (com::FAILED(com::ClassRegistry::CreateObject(QStringLiteral("Pellam32.PrintWindow"), window)) || !window)
        return false;
    window->Call(QStringLiteral("Open"));
    window->Put(QStringLiteral("Title"), com::Variant(m_printTitle));
    m_printWindow = window;
    // The heading is written only to a new window; further exports into one that was found do not
    // repeat it.
    if (CWnd* target = PrintTarget())
        CFInfoPage::WriteText(target, QStringLiteral("\nFile Information For %1\n").arg(m_fileName));
    return true;
}

CWnd* CFileInfo::PrintTarget()
{
    if (!m_printWindow)
        return nullptr;
    com::Variant number;
    // Asked for on each call and not cached, so a print window that no longer answers gives null.
    if (com::FAILED(m_printWindow->Call(QStringLiteral("GetRichEditWnd"), {}, &number)))
        return nullptr;
    std::int32_t n = 0;
    number.ToI4(n);
    return CWnd::FromWindowNumber(n);
}

void CFileInfo::OnSendAllData()
{
    // Sends in the order of Entry and skips pages outside the sheet, so a file without pulser data
    // gets no Pulser section.
    for (const PageEntry& entry : m_pages)
        if (entry.inSheet)
            entry.page->SendToPrintWindow();
}

void CFileInfo::OnCloseButton()
{
    // Placement and page index are saved while the window and its pages still exist, before the
    // sheet is cancelled.
    CWindowPlacement().Save(QString::fromLatin1(kPlacementName), this);
    SaveLastActivePage(QString::fromLatin1(kPlacementName), std::int16_t(GetActiveIndex()));
    CQVPropSheet::OnSheetCancel();
}

void CFileInfo::PostNcDestroy()
{
    // Clearing the owner's pointer is what lets Open create the next sheet.
    if (m_owner)
        *m_owner = nullptr;
    m_owner = nullptr;
    SetCommandEnable(kCommand, TRUE);
    CQVPropSheet::PostNcDestroy();
}

} // namespace app
