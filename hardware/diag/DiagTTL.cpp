// The "TTL Diagnostics" dialog and its automation object.
#include "hardware/diag/DiagTTL.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "ui/MacroMap.h"
#include "ui/TypeLibIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace fw;

namespace {

// Shows eight output check boxes and eight input texts as two bit masks, m_outputs and m_inputs,
// with line n in bit n-1. The dialog is reached from the menu through Open and from scripts
// through InvokeMember; only the menu's dialog is kept in g_programDialog and holds its command
// disabled. A click on a box changes only the mask. Write then passes the mask to WriteTtlOutputs
// and OK passes it to SetTtlOutputs, while TTLWrite calls both.
const QString kPlacement = QStringLiteral("TTL");
CDiagTTL* g_programDialog = nullptr;

// The recorded Write carries the mask the user wrote.
bool OutputMaskArg(ui::MacroRecorder& owner, ui::MacroFetch&, ui::MacroValue& out)
{
    // The downcast holds because this provider is named only in CDiagTTL's own map entries.
    out = ui::MacroValue::Int(static_cast<CDiagTTL&>(static_cast<ui::CQVDialog&>(owner)).OutputMask());
    return false;
}

constexpr ui::MacroMapEntry kEntries[] = {
    ui::MacroMapEntry{.firstId = CDiagTTL::IDC_READ, .methodName = "TTLRead", .helpText = "Read TTL Lines"},
    ui::MacroMapEntry{.firstId = CDiagTTL::IDC_WRITE, .valueType = ui::MMT_I32, .argCount = 1,
                      .argumentProvider = &OutputMaskArg, .methodName = "TTLWrite", .helpText = "Write TTL Lines"},
    ui::MacroMapEnd()};

constexpr com::ParamInfo kMaskParam[] = {{"mask", com::VT_I4}};
// The ids 101 and 102 are tested by number in InvokeMember, so both places must change together.
constexpr com::MemberInfo kMembers[] = {
    {"TTLRead", 101, com::INVOKE_FUNC, com::VT_I4, {}, "Read TTL Lines"},
    {"TTLWrite", 102, com::INVOKE_FUNC, com::VT_BOOL, kMaskParam, "Write TTL Lines"},
};
const com::InterfaceInfo kInterface{"ITTLUI", automation::LumetraGuid(0x0040, 6), "TTL diagnostics", kMembers,
                                    &ui::QVDialogInterface(), false};

} // namespace

const ui::MacroMap CDiagTTL::kMacroMap{kEntries, &ui::CQVDialog::kMacroMap};

CDiagTTL::CDiagTTL() : CQVDialog(&kInterface) {}

CDiagTTL::CDiagTTL(CWnd* parent) : CQVDialog(IDD, parent, &kInterface) {}

CDiagTTL::~CDiagTTL()
{
    if (g_programDialog == this) g_programDialog = nullptr;
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
}

CDiagTTL* CDiagTTL::ProgramDialog() { return g_programDialog; }

void CDiagTTL::Open(CWnd* parent)
{
    if (g_programDialog) return;
    auto* dialog = new CDiagTTL(parent);
    // Set before Create, because OnInitDialog compares it with this to decide whether to disable
    // the command.
    g_programDialog = dialog;
    // The pointer comparison comes before IsDestroyed: if the dialog was deleted during Create,
    // its destructor has cleared g_programDialog and the freed object is not touched.
    if (!dialog->Create(parent, true) && g_programDialog == dialog && !dialog->IsDestroyed()) {
        g_programDialog = nullptr;
        delete dialog;
    }
}

void CDiagTTL::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("TTL Diagnostics"));
    auto* layout = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    for (int line = 1; line <= 8; ++line) {
        grid->addWidget(AddControl(OutputId(line), new QCheckBox(QStringLiteral("Output Line %1").arg(line), w)),
                        line - 1, 0);
        grid->addWidget(new QLabel(QStringLiteral("Input Line %1").arg(line), w), line - 1, 1);
        grid->addWidget(AddControl(InputId(line), new QLabel(QStringLiteral("OFF"), w)), line - 1, 2);
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_WRITE, new QPushButton(QStringLiteral("Write"), w)));
    buttons->addWidget(AddControl(IDC_READ, new QPushButton(QStringLiteral("Read"), w)));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    AddOkCancelRow(layout);
}

BOOL CDiagTTL::OnInitDialog()
{
    PlaceByName(kPlacement);
    CQVDialog::OnInitDialog();
    // A dialog made by a script fails this test and leaves the menu command alone.
    if (IsModeless() && g_programDialog == this) {
        m_ownsCommand = true;
        SetCommandEnable(kCommand, FALSE);
    }
    if (ui::IsMacroRecording() && !IsDeclared()) {
        const com::Guid clsid = automation::UiClassGuid(6);
        RecordDeclaration(&clsid);
    }
    if (ControllerFunctionTable* c = GetCurrentController()) m_outputs = c->GetTtlOutputs(c);
    for (int line = 1; line <= 8; ++line) CheckDlgButton(OutputId(line), (m_outputs >> (line - 1)) & 1);
    return TRUE;
}

void CDiagTTL::EnableOutputs(bool enable)
{
    for (int line = 1; line <= 8; ++line) EnableControl(OutputId(line), enable);
}

void CDiagTTL::ShowInputs()
{
    for (int line = 1; line <= 8; ++line)
        SetDlgItemText(InputId(line), (m_inputs >> (line - 1)) & 1 ? QStringLiteral("ON ") : QStringLiteral("OFF"));
}

void CDiagTTL::OnWrite()
{
    EnableOutputs(false);
    if (ControllerFunctionTable* c = GetCurrentController()) c->WriteTtlOutputs(c, m_outputs);
    EnableOutputs(true);
}

void CDiagTTL::OnRead()
{
    EnableOutputs(false);
    ControllerFunctionTable* c = GetCurrentController();
    m_inputs = c ? c->ReadTtlInputs(c) : 0;
    ShowInputs();
    EnableOutputs(true);
}

int32_t CDiagTTL::TTLRead()
{
    ControllerFunctionTable* c = GetCurrentController();
    m_inputs = c ? c->ReadTtlInputs(c) : 0;
    // A scripted dialog may have no window; the mask is still read and returned.
    if (IsWindow()) ShowInputs();
    return m_inputs;
}

BOOL CDiagTTL::TTLWrite(int32_t mask)
{
    ControllerFunctionTable* c = GetCurrentController();
    // Leaves before m_outputs and the boxes change, so they keep the earlier mask.
    if (!c) return FALSE;
    m_outputs = mask;
    if (IsWindow())
        for (int line = 1; line <= 8; ++line) CheckDlgButton(OutputId(line), (mask >> (line - 1)) & 1);
    // Driven and kept: a replayed Write writes the lines as the recorded one did.
    const bool driven = c->WriteTtlOutputs(c, mask) != 0;
    // Both calls are made before their results are combined; joined directly with &&, a failed
    // drive would skip this one.
    const bool kept = c->SetTtlOutputs(c, mask) != 0;
    return driven && kept ? TRUE : FALSE;
}

BOOL CDiagTTL::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow() && nCode == BN_CLICKED) {
        if (nID >= OutputId(1) && nID <= OutputId(8) && (nID - OutputId(1)) % 2 == 0) {
            const int32_t bit = 1 << ((nID - OutputId(1)) / 2);
            m_outputs = IsDlgButtonChecked(nID) ? (m_outputs | bit) : (m_outputs & ~bit);
        } else if (nID == IDC_WRITE) {
            OnWrite();
        } else if (nID == IDC_READ) {
            OnRead();
        }
    }
    // Runs after handled clicks too, so the base class sees them with m_outputs already up to
    // date.
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDiagTTL::OnOK()
{
    if (ControllerFunctionTable* c = GetCurrentController()) c->SetTtlOutputs(c, m_outputs);
    CQVDialog::OnOK();
}

void CDiagTTL::OnCancel() { CQVDialog::OnCancel(); }

com::HRESULT CDiagTTL::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    if (member.memid == 101) {
        args.Result() = com::Variant(TTLRead());
        return com::S_OK;
    }
    if (member.memid == 102) {
        args.Result() = com::Variant::Bool(TTLWrite(args.I4(0)) != 0);
        return com::S_OK;
    }
    return CQVDialog::InvokeMember(member, kind, args);
}
