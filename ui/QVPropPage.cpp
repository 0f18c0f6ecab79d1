// Recordable property page base.
#include "ui/QVPropPage.h"

#include "ui/QVDialog.h"
#include "ui/QVPropSheet.h"

#include <QWidget>

using namespace fw;

namespace ui {

IMPLEMENT_DYNAMIC(CQVPropPage, CPropertyPage)

namespace {
constexpr com::ParamInfo kVisibleParams[] = {{"value", com::VT_BOOL}};
constexpr com::ParamInfo kHideControlParams[] = {{"ControlID", com::VT_I4}, {"bHide", com::VT_BOOL}};
constexpr com::MemberInfo kMembers[] = {
    {"Visible", 1, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}},
    {"Visible", 1, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kVisibleParams},
    {"HideControl", 2, com::INVOKE_FUNC, com::VT_BOOL, kHideControlParams},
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
    return low != EN_SETFOCUS && low != EN_KILLFOCUS && (low < 7 || low > 10);
}

CQVPropPage::CQVPropPage(UINT templateId, const QString& caption, const com::InterfaceInfo* typeInfo)
    : CPropertyPage(templateId, caption), com::Dispatch(typeInfo)
{
}

CQVPropPage::~CQVPropPage()
{
    *m_alive = false;
    if (m_ownerSheet) m_ownerSheet->ForgetPage(this);
    if (IsMacroRecording() && !GetObjectName().isEmpty())
        RecordMacroLine(QStringLiteral("Set %1 = Nothing").arg(GetObjectName()));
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

BOOL CQVPropPage::GetVisible() const { return IsWindow() && GetSafeHwnd()->isVisible(); }

void CQVPropPage::SetVisible(BOOL visible)
{
    if (visible && IsWindow() && !GetSafeHwnd()->isVisible())
        ShowWindow(SW_SHOWNORMAL);
    else if (!visible && IsWindow() && GetSafeHwnd()->isVisible())
        ShowWindow(SW_HIDE);
}

BOOL CQVPropPage::HideControl(std::int32_t controlId, BOOL hide)
{
    if (!HasControl(static_cast<UINT>(controlId)))
        return FALSE;
    ShowControl(static_cast<UINT>(controlId), !hide);
    return TRUE;
}

void CQVPropPage::RecordDeclaration(const com::Guid*)
{
    if (!IsMacroRecording())
        return;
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
    bool recordedBefore = false;
    if (m_initialised && IsRecordablePageCode(nCode, pHandlerInfo)) {
        MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), nID, 1, true);
        recordedBefore = true;
    }
    const std::shared_ptr<bool> alive = m_alive;
    const BOOL result = CPropertyPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    if (!*alive)
        return result;
    if (!m_destroyed && recordedBefore)
        MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), nID, 0, true);
    if (!query)
        m_lastCommandId = 0;
    return result;
}

void CQVPropPage::OnDestroy()
{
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
        if (kind == com::INVOKE_PROPERTYGET)
            args.Result() = com::Variant::Bool(GetVisible());
        else
            SetVisible(args.Bool(0));
        return com::S_OK;
    case 2:
        args.Result() = com::Variant::Bool(HideControl(args.I4(0), args.Bool(1)));
        return com::S_OK;
    default:
        return com::Dispatch::InvokeMember(member, kind, args);
    }
}

} // namespace ui
