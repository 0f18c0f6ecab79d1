// The "Load Factory Defaults From NVRAM" dialog.
#include "experiment/setup/NvramDefaultsDlg.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ProgramHost.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "ui/MessageReporter.h"
#include "ui/SingleDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace fw;

namespace {

// Runs a one-at-a-time dialog that makes the controller reload its settings from its own memory.
// Open hands this pointer to OpenSingleProgramDialog, and the destructor clears it. While the
// dialog lives, its menu command is disabled. A click on the load button goes through OnCmdMsg to
// OnLoadNvramDefaults, which asks first, calls LoadNvramDefaults, then tells the opener and the
// program host so they can match the hardware now reported.
CNvramDefaultsDlg* g_programDialog = nullptr;

// The application's method with an empty file name: the NVRAM load when replayed.
bool EmptyIniName(ui::MacroRecorder&, ui::MacroFetch&, ui::MacroValue& out)
{
    out = ui::MacroValue::Text(QString());
    return false;
}

const ui::MacroMapEntry kEntries[] = {
    ui::MacroMapEntry{.firstId = CNvramDefaultsDlg::IDC_LOAD, .valueType = ui::MMT_PTEXT, .argCount = 1,
                      .argumentProvider = &EmptyIniName, .methodName = "LoadFactoryDefaults",
                      .helpText = "load from NVRAM"},
    ui::MacroMapEnd()};

} // namespace

const ui::MacroMap CNvramDefaultsDlg::kMacroMap{kEntries, &ui::CQVDialog::kMacroMap};

CNvramDefaultsDlg::CNvramDefaultsDlg(CWnd* opener)
    : CQVDialog(IDD, opener), m_opener(opener ? opener->GetSafeHwnd() : nullptr)
{
}

CNvramDefaultsDlg::~CNvramDefaultsDlg()
{
    // The pointer is cleared only if it still refers to this object, so destroying another
    // instance leaves the open dialog registered.
    if (g_programDialog == this) g_programDialog = nullptr;
    // m_ownsCommand is set in OnInitDialog, so a dialog destroyed before that point does not
    // enable a command it never disabled.
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
}

CNvramDefaultsDlg* CNvramDefaultsDlg::ProgramDialog() { return g_programDialog; }

void CNvramDefaultsDlg::Open(CWnd* opener) { OpenSingleProgramDialog(g_programDialog, opener); }

bool CNvramDefaultsDlg::LoadNvramDefaults()
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return false;
    c->SetParam(c, OSTREL_PARAM_NVRAM_LOAD, 1);
    int32_t scratch[64] = {};
    // Only a return of exactly 1 counts as success. The scratch array is passed because the call
    // takes a buffer; its contents are not read afterwards.
    const bool ok = (c->*ostrel::alias::LoadNvramDefaults)(c, scratch) == 1;
    // Reset to 0 after a failed load too, so the load parameter does not stay set.
    c->SetParam(c, OSTREL_PARAM_NVRAM_LOAD, 0);
    return ok;
}

void CNvramDefaultsDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Load Factory Defaults From NVRAM"));
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(AddControl(IDC_LOAD, new QPushButton(QStringLiteral("Load NVRAM Defaults"), w)));
    auto* status = new QLabel(w);
    status->setMinimumWidth(260);
    layout->addWidget(AddControl(IDC_STATUS, status));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Close"), w)));
    row->addWidget(AddControl(fw::ID_HELP, new QPushButton(QStringLiteral("Help"), w)));
    layout->addLayout(row);
}

BOOL CNvramDefaultsDlg::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    m_ownsCommand = true;
    SetCommandEnable(kCommand, FALSE);
    PlaceByName(QStringLiteral("Load From NVRAM"));
    // Its lines call the application's method.
    SetObjectName(QStringLiteral("Pellam"));
    SetDeclared(true);
    return TRUE;
}

void CNvramDefaultsDlg::OnLoadNvramDefaults()
{
    // No is the default button, so pressing Enter does not overwrite the settings. The controller
    // is checked after the answer, and its absence ends quietly with an empty status.
    if (AfxMessageBox(QStringLiteral("Overwrite Controller Settings With Defaults. Are You Sure?"),
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES ||
        !GetCurrentController()) {
        SetDlgItemText(IDC_STATUS, QString());
        return;
    }
    if (!LoadNvramDefaults()) {
        AfxMessageBox(QStringLiteral("Error Loading NVRAM From Controller"), MB_ICONEXCLAMATION);
        SetDlgItemText(IDC_STATUS, QString());
        return;
    }
    SetDlgItemText(IDC_STATUS, QStringLiteral("Loading of Defaults from NVRAM Complete"));
    // m_opener is a QPointer and turns null if the opener's widget is destroyed first. SendMessage
    // returns only after the opener has handled the message, before the host adds buttons.
    if (m_opener)
        if (CWnd* opener = CWnd::FromHandlePermanent(m_opener)) opener->SendMessage(kNvramLoaded, 0, 0);
    ControllerFunctionTable* c = GetCurrentController();
    int32_t v = 0;
    if (hw::IProgramHost* host = hw::ProgramHost(); host && c) {
        // v is trusted only when GetParam returns 1, so a failed query adds no buttons.
        if (c->GetParam(c, ostrel::EXP_STROBIX_PRESENT, &v) == 1 && v) host->AddPulserButtons();
        if (c->GetParam(c, ostrel::EXP_HD_TYPE, &v) == 1 && v == 1) host->AddGateModeButtons();
    }
}

BOOL CNvramDefaultsDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo only asks who handles the command, so the load must not start then.
    // For a real click the base class runs first, and its result is returned whatever the load
    // does.
    if (!pHandlerInfo && IsWindow() && nID == IDC_LOAD && nCode == BN_CLICKED) {
        const BOOL result = CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
        OnLoadNvramDefaults();
        return result;
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CNvramDefaultsDlg::OnCancel()
{
    SetObjectName(QString());
    CQVDialog::OnCancel();
}

void CNvramDefaultsDlg::OnDestroy()
{
    SetObjectName(QString());
    CQVDialog::OnDestroy();
}
