// Recordable property sheet base.
#include "ui/QVPropSheet.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "ui/QVDialog.h"
#include "ui/QVPropPage.h"

#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

using namespace fw;

namespace ui {

// Records a property sheet's session as macro lines that count only once the user confirms,
// answers script calls, and keeps the sheet object alive while a script holds it or a page.
// RecordDeclaration starts holding lines; OnSheetOK writes them, while cancelling, closing or
// destroying the sheet drops what is still held. Deletion has two triggers, the window going in
// PostNcDestroy and the last reference in OnFinalRelease. Either one sets m_endPending when a page
// is still held, and PageReleased then finishes the job through End. Sheet and pages point at each
// other, so each clears the other's pointer when destroyed.
IMPLEMENT_DYNAMIC(CQVPropSheet, CPropertySheet)

bool CQVPropSheet::SheetClosedFlag = false;

namespace {
constexpr com::ParamInfo kGetPageObjParams[] = {{"Index", com::VT_I2}};
constexpr com::ParamInfo kSetNotifyParams[] = {{"pUnk", com::VT_UNKNOWN}};
// The sheet has its own numbering: GoModal is 2 and HideControl 4 here, but 4 and 2 in the
// dialog's table, so InvokeMember must follow this one.
constexpr com::MemberInfo kMembers[] = {
    {"Visible", 1, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}},
    {"Visible", 1, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, RecordableWindow::kVisibleParams},
    {"GoModal", 2, com::INVOKE_FUNC, com::VT_I4, {}},
    {"GetPageObj", 3, com::INVOKE_FUNC, com::VT_DISPATCH, kGetPageObjParams},
    {"HideControl", 4, com::INVOKE_FUNC, com::VT_BOOL, RecordableWindow::kHideControlParams},
    {"SetNotify", 5, com::INVOKE_FUNC, com::VT_I4, kSetNotifyParams},
};
constexpr com::InterfaceInfo kInterface{"IQVPropSheet", automation::LumetraGuid(0x0040, 3), "Recordable sheet",
                                        kMembers, nullptr, false};
constexpr MacroMapEntry kEntries[] = {MacroMapEnd()};
} // namespace

const com::InterfaceInfo& QVPropSheetInterface() { return kInterface; }

const MacroMap CQVPropSheet::kMacroMap{kEntries, &CQVPropSheet::kMacroMap};

CQVPropSheet::CQVPropSheet(const QString& caption, CWnd* parent, UINT firstPage,
                           const com::InterfaceInfo* typeInfo)
    : CPropertySheet(caption, parent, firstPage), com::Dispatch(typeInfo),
      RecordableWindow(static_cast<fw::CWnd&>(*this))
{
    SetDeleteOnDestroy(false); // this class decides when the object goes
}

CQVPropSheet::~CQVPropSheet()
{
    EndRecordedSession(false);
    // Pages may outlive the sheet; with a null owner their destructors no longer call ForgetPage
    // on it.
    for (CQVPropPage* page : m_ownedPages)
        page->SetOwnerSheet(nullptr);
    m_notifySinks.Clear();
}

const MacroMap* CQVPropSheet::GetMacroMap() const { return &kMacroMap; }

void CQVPropSheet::AddPage(CQVPropPage* page)
{
    page->m_psp.dwFlags |= PSP_HASHELP;
    CPropertySheet::AddPage(page);
    page->SetOwnerSheet(this);
    // A page taken out and added again is already listed; one entry is enough for PagesHeld and
    // for the walks over the list.
    if (std::find(m_ownedPages.begin(), m_ownedPages.end(), page) == m_ownedPages.end())
        m_ownedPages.push_back(page);
}

void CQVPropSheet::ForgetPage(CQVPropPage* page)
{
    std::erase(m_ownedPages, page);
}

bool CQVPropSheet::PagesHeld() const
{
    return std::any_of(m_ownedPages.begin(), m_ownedPages.end(),
                       [](const CQVPropPage* p) { return p->RefCount() > 0; });
}

void CQVPropSheet::PageReleased()
{
    if (!m_endPending || RefCount() > 0 || PagesHeld()) return;
    m_endPending = false;
    End();
}

int CQVPropSheet::DoModal()
{
    m_deleteOnDestroy = false;
    return CPropertySheet::DoModal();
}

std::int32_t CQVPropSheet::GoModal()
{
    // Tells OnClose to end the loop with EndDialog instead of taking the base class's way.
    m_inGoModal = true;
    const int result = CPropertySheet::GoModal();
    m_inGoModal = false;
    return result;
}

com::ComPtr<com::Dispatch> CQVPropSheet::GetPageObj(std::int16_t index)
{
    // With three pages, 0 to 2 pass while -1 and 3 give null. A valid index also switches the
    // active page.
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    SetActivePage(index);
    return com::ComPtr<com::Dispatch>(dynamic_cast<CQVPropPage*>(GetPage(index)));
}

com::HRESULT CQVPropSheet::SetNotify(com::Unknown* sink) { return m_notifySinks.Add(sink); }

void CQVPropSheet::RecordDeclaration(const com::Guid* clsid)
{
    if (!IsMacroRecording()) return;
    // Holding starts before the declaration, so the sheet's own Dim line is held with the rest and
    // a cancelled session leaves none.
    HoldLines(this);
    RecordableWindow::RecordDeclaration(clsid);
}

void CQVPropSheet::KeepRecordedSession()
{
    if (EndHeldLines(this, true)) HoldLines(this);
}

void CQVPropSheet::EndRecordedSession(bool keep)
{
    // Only a session that was open and is dropped goes on to the resets; when OnSheetOK has
    // already written the lines, the later call from OnDestroy finds none open.
    if (!EndHeldLines(this, keep) || keep) return;
    Reset();
    for (CQVPropPage* page : m_ownedPages)
        page->Reset();
}

BOOL CQVPropSheet::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The sheet filters neither notifications nor initialisation, only update passes,
    // handler queries and the program's own commands.
    const bool recordable = IsRecordableCode(nCode, pHandlerInfo) || ((static_cast<std::uint32_t>(nCode) >> 16) == 0x4E);
    if (recordable) m_lastCommandId = nID;
    bool outlived = true;
    const BOOL result = RouteRecorded(
        nID, recordable, [&] { return CPropertySheet::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo); },
        [&] { return recordable; }, outlived);
    if (!outlived) SheetClosedFlag = false;
    return result;
}

void CQVPropSheet::OnSheetOK()
{
    // A page that refuses the values keeps the sheet open and tells nobody.
    if (!Apply())
        return;
    // The lines are written before CloseSheet, because destroying the window drops whatever is
    // still held.
    EndRecordedSession(true);
    NotifyDone(IDOK);
    CloseSheet(IDOK);
}

void CQVPropSheet::OnSheetCancel()
{
    EndRecordedSession(false);
    NotifyDone(IDCANCEL);
    CPropertySheet::OnSheetCancel();
}

void CQVPropSheet::OnClose()
{
    EndRecordedSession(false);
    if (m_inGoModal) {
        EndDialog(IDCANCEL);
        return;
    }
    CPropertySheet::OnClose();
    SheetClosedFlag = false;
}

void CQVPropSheet::OnDestroy()
{
    // A sheet that goes without its OK made no edit count.
    EndRecordedSession(false);
    m_destroyed = true;
    CPropertySheet::OnDestroy();
}

void CQVPropSheet::PostNcDestroy()
{
    CPropertySheet::PostNcDestroy();
    if (m_destroyed && m_deleteOnDestroy) {
        SheetClosedFlag = true;
        // If a modeless sheet closes while a script holds one page, the object stays without a
        // window; when that page is let go, PageReleased calls End, which finds no window and
        // deletes it.
        if (RefCount() > 0 || PagesHeld())
            m_endPending = true; // the last reference ends it
        else
            delete this;
    }
}

void CQVPropSheet::OnFinalRelease()
{
    m_deleteOnDestroy = true;
    if (PagesHeld()) {
        m_endPending = true;
        return;
    }
    End();
}

void CQVPropSheet::End()
{
    // DestroyWindow leads to deletion only with m_deleteOnDestroy set; OnFinalRelease sets it, and
    // m_endPending is raised only where it is already true.
    if (IsWindow())
        DestroyWindow(); // deletes the object through PostNcDestroy
    else
        delete this;
    SheetClosedFlag = false;
}

com::HRESULT CQVPropSheet::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    switch (member.memid) {
    case 1:
        return InvokeVisible(kind, args);
    case 2:
        // Nobody could see or answer the dialog of a hidden program: the call would never end.
        if (fw::MessageBoxService::IsHiddenMode()) return args.Fail(com::E_FAIL, HiddenGoModalRefusal());
        args.Result() = com::Variant(GoModal());
        return com::S_OK;
    case 3: {
        const com::ComPtr<com::Dispatch> page = GetPageObj(args.I2(0));
        // Null stands for an index out of range or a page that is not a CQVPropPage; the script
        // gets an error in both cases.
        if (!page)
            return com::DISP_E_BADINDEX;
        args.Result() = com::Variant(page.Get());
        return com::S_OK;
    }
    case 4:
        return InvokeHideControl(args);
    case 5:
        args.Result() = com::Variant(static_cast<std::int32_t>(SetNotify(args[0].UnknownVal())));
        return com::S_OK;
    default:
        return com::Dispatch::InvokeMember(member, kind, args);
    }
}

} // namespace ui
