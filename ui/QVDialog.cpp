// Recordable dialog base.
#include "ui/QVDialog.h"

#include "platform/framework/dialogs/MessageBox.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QPushButton>
#include <QWidget>

using namespace fw;

namespace ui {

// Records what a user does in a dialog as macro lines, answers script calls on that dialog, and
// settles when the object is deleted. Commands enter through OnCmdMsg, which decides whether a
// code is a user's choice and gives that verdict to RouteRecorded along with the routing itself.
// When a modeless dialog closes, OnDestroy records the last command before it clears
// m_initialised. PostNcDestroy then deletes the object only if m_deleteOnDestroy is set, a flag
// the constructors, DoModal and OnFinalRelease control. The static DialogClosedFlag carries the
// news of a deletion past the object's end.
IMPLEMENT_DYNAMIC(CQVDialog, CDialog)

bool CQVDialog::DialogClosedFlag = false;

namespace {
constexpr com::ParamInfo kSetNotifyParams[] = {{"pUnk", com::VT_UNKNOWN}};
// These ids are the cases of InvokeMember; the call kind tells the two Visible entries apart.
constexpr com::MemberInfo kMembers[] = {
    {"Visible", 1, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}},
    {"Visible", 1, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, RecordableWindow::kVisibleParams},
    {"HideControl", 2, com::INVOKE_FUNC, com::VT_BOOL, RecordableWindow::kHideControlParams},
    {"SetNotify", 3, com::INVOKE_FUNC, com::VT_I4, kSetNotifyParams},
    {"GoModal", 4, com::INVOKE_FUNC, com::VT_I4, {}},
};
constexpr com::InterfaceInfo kInterface{"IQVDialog", automation::LumetraGuid(0x0040, 1), "Recordable dialog", kMembers,
                                        nullptr, false};
constexpr MacroMapEntry kEntries[] = {MacroMapEnd()};
constexpr WORD kNotifyMessage = 0x4E;
} // namespace

const com::InterfaceInfo& QVDialogInterface() { return kInterface; }

const MacroMap CQVDialog::kMacroMap{kEntries, &CQVDialog::kMacroMap};

bool IsRecordableCode(int nCode, const AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (pHandlerInfo || nCode == CN_UPDATE_COMMAND_UI)
        return false;
    // Unsigned, so the shift brings in no sign bits: a code of 0x004E0005 gives 0x4E above and is
    // refused, while a plain 1 gives 0 above and goes on to the CN_PROGRAM test.
    const auto code = static_cast<std::uint32_t>(nCode);
    return (code >> 16) != kNotifyMessage && (code & 0xFFFF) != CN_PROGRAM;
}

bool IsChoiceOf(QWidget* control, int nCode)
{
    if (!qobject_cast<QComboBox*>(control)) return true;
    const auto code = static_cast<std::uint32_t>(nCode) & 0xFFFF;
    return code == CBN_SELCHANGE || code == CBN_DBLCLK || code == CBN_EDITCHANGE;
}

CQVDialog::CQVDialog(const com::InterfaceInfo* typeInfo)
    : CDialog(0, nullptr), com::Dispatch(typeInfo), RecordableWindow(static_cast<fw::CWnd&>(*this)),
      m_deleteOnDestroy(false)
{
    SetDeleteOnDestroy(false); // this class decides when the object goes
}

CQVDialog::CQVDialog(UINT templateId, CWnd* parent, const com::InterfaceInfo* typeInfo)
    : CDialog(templateId, parent), com::Dispatch(typeInfo), RecordableWindow(static_cast<fw::CWnd&>(*this)),
      m_deleteOnDestroy(true)
{
    SetDeleteOnDestroy(false);
}

CQVDialog::~CQVDialog()
{
    m_notifySinks.Clear();
}

const MacroMap* CQVDialog::GetMacroMap() const { return &kMacroMap; }

// Leaves m_modeless false and switches off self-deletion, so OnDestroy writes no closing line and
// PostNcDestroy leaves the object to the caller.
int CQVDialog::DoModal()
{
    m_modeless = false;
    m_deleteOnDestroy = false;
    return CDialog::DoModal();
}

BOOL CQVDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_initialised = true;
    return TRUE;
}

void CQVDialog::OnOK()
{
    // Sinks are told first, because DestroyWindow can delete this object and its sink list with
    // it.
    NotifyDone(IDOK);
    if (IsInModalLoop())
        CDialog::OnOK();
    else
        DestroyWindow();
}

void CQVDialog::OnCancel()
{
    NotifyDone(IDCANCEL);
    if (IsInModalLoop())
        CDialog::OnCancel();
    else
        DestroyWindow();
}

com::HRESULT CQVDialog::SetNotify(com::Unknown* sink) { return m_notifySinks.Add(sink); }

std::int32_t CQVDialog::GoModal()
{
    // While the loop runs the dialog counts as modal, which keeps OnDestroy from writing a closing
    // line. The object has to outlive the loop, since the old value is written back into it.
    const bool saved = m_modeless;
    m_modeless = false;
    const int result = CDialog::GoModal();
    m_modeless = saved;
    return result;
}

BOOL CQVDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    const bool recordable = IsRecordableCode(nCode, pHandlerInfo) && IsChoiceOf(GetControl(nID), nCode);
    // Stored before routing, because the command may destroy the window and OnDestroy reads the id
    // then.
    if (recordable)
        m_lastCommandId = nID;
    bool outlived = true;
    // The second test is a lambda so that it reads m_initialised when called: a dialog whose
    // window the command destroyed then answers false.
    const BOOL result = RouteRecorded(
        nID, recordable && m_initialised, [&] { return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo); },
        [&] { return recordable && m_initialised; }, outlived);
    // Only locals and a static are used from here on, as the dialog may be deleted.
    if (!outlived) DialogClosedFlag = false;
    return result;
}

void CQVDialog::OnDestroy()
{
    // The command that closed a modeless dialog records its after-routing lines here.
    if (IsMacroRecording() && m_modeless && m_initialised)
        MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), m_lastCommandId, 0, true);
    m_initialised = false;
    m_destroyed = true;
    CDialog::OnDestroy();
}

void CQVDialog::PostNcDestroy()
{
    CDialog::PostNcDestroy();
    if (m_destroyed && m_deleteOnDestroy) {
        DialogClosedFlag = true;
        delete this;
    }
}

void CQVDialog::OnFinalRelease()
{
    m_deleteOnDestroy = true;
    if (IsWindow())
        DestroyWindow(); // deletes the object through PostNcDestroy
    else
        delete this;
    DialogClosedFlag = false;
}

void AddOkCancelRow(fw::CDialog& dialog, QBoxLayout* layout)
{
    QWidget* w = dialog.GetClientArea();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), w);
    ok->setDefault(true);
    buttons->addWidget(dialog.AddControl(IDOK, ok));
    buttons->addWidget(dialog.AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), w)));
    layout->addLayout(buttons);
}

QString HiddenGoModalRefusal()
{
    return QStringLiteral("GoModal needs a dialog the user can see and answer, and this program runs hidden "
                          "(/Automation): it shows none");
}

void CQVDialog::AddOkCancelRow(QBoxLayout* layout) { ui::AddOkCancelRow(*this, layout); }

com::HRESULT CQVDialog::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    switch (member.memid) {
    case 1:
        return InvokeVisible(kind, args);
    case 2:
        return InvokeHideControl(args);
    case 3:
        // The outcome of SetNotify is the script's return value, not a failure of the call: a null
        // sink yields E_POINTER as a number while the call itself answers S_OK.
        args.Result() = com::Variant(static_cast<std::int32_t>(SetNotify(args[0].UnknownVal())));
        return com::S_OK;
    case 4:
        // Nobody could see or answer the dialog of a hidden program: the call would never end.
        if (fw::MessageBoxService::IsHiddenMode()) return args.Fail(com::E_FAIL, HiddenGoModalRefusal());
        args.Result() = com::Variant(GoModal());
        return com::S_OK;
    default:
        return com::Dispatch::InvokeMember(member, kind, args);
    }
}

} // namespace ui
