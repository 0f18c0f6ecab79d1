// Recordable property page base.
#include "ui/QVPropPage.h"

#include "ui/QVDialog.h"
#include "ui/QVPropSheet.h"

#include <QWidget>

using namespace fw;

namespace ui {

// Records what a user does on a property page and answers script calls on it, leaving the page's
// lifetime to others. RecordDeclaration names the page in the macro by its sheet and index, and
// OnCmdMsg passes each command to RouteRecorded with a verdict fixed before routing. OnCmdMsg
// clears m_lastCommandId once routing is over, which lets OnDestroy tell whether a command is
// taking the page down. The last script reference and the destructor both report to the owning
// sheet, which keeps a list of its pages.
IMPLEMENT_DYNAMIC(CQVPropPage, CPropertyPage)

namespace {
constexpr com::MemberInfo kMembers[] = {
    {"Visible", 1, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}},
    {"Visible", 1, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, RecordableWindow::kVisibleParams},
    {"HideControl", 2, com::INVOKE_FUNC, com::VT_BOOL, RecordableWindow::kHideControlParams},
};
constexpr com::InterfaceInfo kInterface{"IQVPropPage", automation::LumetraGuid(0x0040, 2), "Recordable page",
                                        kMembers, nullptr, false};
constexpr MacroMapEntry kEntries[] = {MacroMapEnd()};
} // namespace

const com::InterfaceInfo& QVPropPageInterface() { return kInterface; }

const MacroMap CQVPropPage::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

bool IsRecordablePageCode(int nCode, const AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!IsRecordableCode(nCode, pHandlerInfo) || nCode == 3)
        return false;
    const auto low = static_cast<std::uint32_t>(nCode) & 0xFFFF;
    // The range is refused with both its ends: 7 and 10 are turned away, 6 and 11 pass.
    return low != EN_SETFOCUS && low != EN_KILLFOCUS && (low < 7 || low > 10);
}

CQVPropPage::CQVPropPage(UINT templateId, const QString& caption, const com::InterfaceInfo* typeInfo)
    : CPropertyPage(templateId, caption), com::Dispatch(typeInfo),
      RecordableWindow(static_cast<fw::CWnd&>(*this))
{
}

CQVPropPage::~CQVPropPage()
{
    // Takes the page out of the sheet's list, which would otherwise keep a dangling pointer; a
    // sheet that dies first has already set m_ownerSheet to null.
    if (m_ownerSheet) m_ownerSheet->ForgetPage(this);
}

const MacroMap* CQVPropPage::GetMacroMap() const { return &kMacroMap; }

void CQVPropPage::OnFinalRelease()
{
    if (m_ownerSheet) m_ownerSheet->PageReleased();
}

BOOL CQVPropPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_initialised = true;
    return TRUE;
}

void CQVPropPage::RecordDeclaration(const com::Guid*)
{
    if (!IsMacroRecording())
        return;
    // The name is set first, because the line below is built from GetObjectName.
    SetObjectName(GetObjectVarName(this));
    CQVPropSheet* sheet = dynamic_cast<CQVPropSheet*>(GetSheet());
    if (!sheet)
        sheet = m_ownerSheet;
    const QString sheetName = sheet ? sheet->GetObjectName() : QString();
    const int index = m_ownerSheet ? m_ownerSheet->GetPageIndex(this) : -1;
    RecordMacroLine(QStringLiteral("Dim %1: Set %1 = %2.GetPageObj(%3)").arg(GetObjectName(), sheetName).arg(index));
    SetDeclared(true);
}

BOOL CQVPropPage::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    const bool query = pHandlerInfo || nCode == CN_UPDATE_COMMAND_UI;
    if (!query)
        m_lastCommandId = nID;
    const bool recorded =
        m_initialised && IsRecordablePageCode(nCode, pHandlerInfo) && IsChoiceOf(GetControl(nID), nCode);
    bool outlived = true;
    const BOOL result = RouteRecorded(
        nID, recorded, [&] { return CPropertyPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo); },
        [&] { return recorded; }, outlived);
    // The page may be gone, so the write to m_lastCommandId below must not run.
    if (!outlived) return result;
    if (!query)
        m_lastCommandId = 0;
    return result;
}

void CQVPropPage::OnDestroy()
{
    // A zero id means no command is under way, so nothing is recorded; OK and Cancel are left to
    // the sheet's own handlers.
    if (IsMacroRecording() && m_lastCommandId != IDOK && m_lastCommandId != IDCANCEL && m_lastCommandId != 0)
        MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), m_lastCommandId, 0, true);
    m_initialised = false;
    m_destroyed = true;
    CPropertyPage::OnDestroy();
}

com::HRESULT CQVPropPage::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    switch (member.memid) {
    case 1:
        return InvokeVisible(kind, args);
    case 2:
        return InvokeHideControl(args);
    default:
        return com::Dispatch::InvokeMember(member, kind, args);
    }
}

} // namespace ui
