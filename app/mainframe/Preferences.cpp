// "General Preferences".
#include "app/mainframe/Preferences.h"

#include "app/mainframe/MainFrameHost.h"
#include "automation/server/PellamObjectFactory.h"
#include "automation/server/PellamTypeLib.h"
#include "documents/FileFormat.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/docview/WinApp.h"
#include "ui/InputHelpers.h"
#include "ui/MacroMap.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cstring>

using namespace fw;

namespace app {

using ui::CQVDialog;
// Builds the dialog that shows the default data-file type and passes a new choice straight to the
// main frame host. The combo box's item data carries the type number, and the change handler, the
// recorder callbacks and the initial selection work from that number, not from the list position.
// An automation call reaches the same host through InvokeMember and SetDefaultDataFileType,
// without going through the combo box. The static tables below use one method name for both the
// recorded line and the dispatched member.
IMPLEMENT_DYNAMIC(CPreferences, CQVDialog)

namespace {

// The filter name of the data-document template of a file type; empty when none has it.
QString FilterNameOf(int type)
{
    IMainFrameHost* host = MainFrameHost();
    if (!host) return {};
    for (const IMainFrameHost::DataFileType& t : host->DataFileTypes())
        if (t.type == type) return t.filterName;
    return {};
}

// The comment of the recorded line (the help text points here; percent signs doubled).
char g_comment[164];

// True means the entry is skipped. The map entry is keyed on the control alone, so this test
// narrows it to a selection change with an item actually selected; a recorder that is not this
// dialog is skipped too.
bool NoSelection(ui::MacroRecorder& owner, const ui::MacroMapEntry&, std::uint32_t, int)
{
    auto* dlg = dynamic_cast<CPreferences*>(&owner);
    return !dlg || dlg->RoutedCode() != CBN_SELCHANGE ||
           dlg->ComboBox(CPreferences::IDC_FILE_TYPE).GetCurSel() < 0;
}

// Returns false when a value was delivered and true when there is none, the reverse of the usual
// success flag. Besides the value it fills g_comment with the type's filter name.
bool FetchType(ui::MacroRecorder& owner, ui::MacroFetch&, ui::MacroValue& out)
{
    auto* dlg = dynamic_cast<CPreferences*>(&owner);
    if (!dlg) return true;
    CComboBox combo = dlg->ComboBox(CPreferences::IDC_FILE_TYPE);
    const int selected = combo.GetCurSel();
    if (selected < 0) return true;
    const int type = int(combo.GetItemData(selected));
    QString comment = FilterNameOf(type);
    if (comment.isEmpty()) comment = QStringLiteral("Unknown File Type");
    // The cut to 80 characters comes before the doubling, so the worst case, 80 percent signs,
    // gives 160 characters and still fits the 164-byte buffer with its terminator.
    const QByteArray text = comment.left(80).replace(QLatin1Char('%'), QStringLiteral("%%")).toLatin1();
    // strncpy may leave out the terminator, but it writes at most 163 bytes and the static buffer
    // starts zeroed, so the last byte stays zero.
    std::strncpy(g_comment, text.constData(), sizeof g_comment - 1);
    out = ui::MacroValue::Int(type);
    return false;
}

struct MapTable
{
    ui::MacroMapEntry entries[2];
    MapTable()
    {
        ui::MacroMapEntry& e = entries[0];
        e.firstId = CPreferences::IDC_FILE_TYPE;
        e.lastId = CPreferences::IDC_FILE_TYPE;
        e.valueType = ui::MMT_COMBO_ENUM;
        e.argCount = 1;
        e.enumName = "docType";
        e.argumentProvider = FetchType;
        e.methodName = "SetDefaultDataFileType";
        // The entry keeps the buffer's address, so FetchType can change the comment for each
        // choice without touching this constant table.
        e.helpText = g_comment;
        e.skipTest = NoSelection;
        // The end entry closes the list; a new recordable control needs a larger array and must go
        // before it.
        entries[1] = ui::MacroMapEnd();
    }
};
const MapTable g_map;
// Points into g_map, so g_map has to stay alive as long as this map. The second member chains to
// the base dialog's map.
const ui::MacroMap g_macroMap{g_map.entries, &ui::CQVDialog::kMacroMap};

constexpr com::ParamInfo kTypeParam[] = {{"fileType", com::VT_I2}};
constexpr com::MemberInfo kMembers[] = {
    {"SetDefaultDataFileType", 1, com::INVOKE_FUNC, com::VT_EMPTY, kTypeParam,
     "method SetDefaultDataFileType"},
};
const com::InterfaceInfo g_interface{
    "IPreferencesUI", automation::UiClassGuid(4), "General preferences dialog",
    kMembers,         &ui::QVDialogInterface(),   false};

} // namespace

CPreferences::CPreferences(CWnd* parent) : CQVDialog(IDD, parent, &g_interface) {}

// Create runs inside the constructor, so virtual calls it makes reach this class's overrides but
// not those of a class derived from it.
CPreferences::CPreferences() : CQVDialog(IDD, AfxGetMainWnd(), &g_interface)
{
    CWnd* main = AfxGetMainWnd();
    const bool visible = main && main->GetSafeHwnd() && main->GetSafeHwnd()->isVisible();
    Create(main, visible);
}

const com::InterfaceInfo& CPreferences::Interface()
{
    return g_interface;
}

const ui::MacroMap* CPreferences::GetMacroMap() const
{
    return &g_macroMap;
}

void CPreferences::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* grid = new QGridLayout(area);
    grid->addWidget(new QLabel(QStringLiteral("Default Data File Type :"), area), 0, 0);
    auto* combo = new QComboBox(area);
    combo->setMinimumWidth(220);
    grid->addWidget(AddControl(IDC_FILE_TYPE, combo), 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), area);
    ok->setDefault(true);
    buttons->addWidget(AddControl(IDOK, ok));
    buttons->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), area)));
    grid->addLayout(buttons, 1, 0, 1, 2);
    // The handler captures this dialog, so the mapping must not outlive it.
    MapNotify(IDC_FILE_TYPE, CBN_SELCHANGE, [this] { OnSelChange(); });
}

BOOL CPreferences::OnInitDialog()
{
    // The declaration is recorded at most once per dialog, guarded by IsDeclared, and before the
    // base class initialises, so it precedes any line recorded from here on.
    if (ui::IsMacroRecording() && !IsDeclared()) {
        const com::Guid clsid = automation::UiClassGuid(4);
        RecordDeclaration(&clsid);
        SetDeclared(true);
    }
    CQVDialog::OnInitDialog();
    SetWindowText(QStringLiteral("General Preferences"));
    CComboBox combo = ComboBox(IDC_FILE_TYPE);
    IMainFrameHost* host = MainFrameHost();
    // Without a host, or when the host reports no current type, the list stays empty; the
    // selection checks elsewhere then find no item and do nothing.
    if (int current = 0; host && host->DefaultDataFileType(current)) {
        for (const IMainFrameHost::DataFileType& t : host->DataFileTypes())
            combo.SetItemData(combo.AddString(t.filterName), t.type);
        SelectComboItemByData(combo, current);
    }
    PlaceByName(QStringLiteral("Preferences"));
    return TRUE;
}

void CPreferences::OnSelChange()
{
    CComboBox combo = ComboBox(IDC_FILE_TYPE);
    const int selected = combo.GetCurSel();
    if (selected < 0) return;
    if (IMainFrameHost* host = MainFrameHost()) host->SetDefaultDataFileType(int(combo.GetItemData(selected)));
}

BOOL CPreferences::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Not restored afterwards: a modeless OK may have deleted the dialog by then.
    m_routedCode = nCode;
    // The code is stored before routing so that NoSelection judges the notification in hand and
    // not the previous one.
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CPreferences::OnOK()
{
    CQVDialog::OnOK();
}

// A choice was already applied when it was selected, so cancelling closes the dialog without
// restoring the earlier type.
void CPreferences::OnCancel()
{
    CQVDialog::OnCancel();
}

com::HRESULT CPreferences::SetDefaultDataFileType(std::int16_t type)
{
    // Only the data-file types the templates write can be the default.
    if (!FileFormat::IsDataFileType(type)) return com::E_INVALIDARG;
    // E_FAIL covers both a missing host and a host that refuses the type, while a type outside the
    // permitted set has already been answered with E_INVALIDARG.
    IMainFrameHost* host = MainFrameHost();
    return host && host->SetDefaultDataFileType(type) ? com::S_OK : com::E_FAIL;
}

com::HRESULT CPreferences::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                                        com::CallArgs& args)
{
    // Members are matched by address, not by name, so the caller must pass the entry of kMembers
    // itself and not a copy. Anything else goes to the base dialog.
    if (&member == &kMembers[0]) return SetDefaultDataFileType(args.I2(0));
    return CQVDialog::InvokeMember(member, kind, args);
}

void CPreferences::RegisterClass()
{
    automation::PellamObjectFactory::SetProgramCreator(
        QStringLiteral("Pellam32.PreferencesUI"), [](com::ComPtr<com::Dispatch>& out) {
            out = com::ComPtr<com::Dispatch>(new CPreferences());
            return com::S_OK;
        });
}

} // namespace app
