// The "Easy Bin" dialog and its script object.
#include "experiment/setup/EasyBinDlg.h"

#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/DrawObjects.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpReport.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/ExpSetupHost.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/Color.h"
#include "ui/PrivateMessages.h"
#include "ui/TypeLibIds.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

using namespace fw;

namespace {

// Turns a choice of chip rows into one full-width ROI whose rows are binned into a single strip,
// and previews that band as a red rectangle on the active image. The two row edits hold the band:
// radio choices, spin steps, script calls and an ROI box on the image all write there, and Band
// reads it back for drawing and storing. OnInitDialog must run first, since it loads the chip size
// and saves the controller's ROI flags. LoadROI commits the band, whether from OK or from a
// script, while Cancel puts the saved flags back.
CdlgEasyBin* g_openDialog = nullptr;

// The index in this table is the bin type number that scripts, BinType and the macro recorder use,
// so the order is part of the script interface. For example, type 1 is IDC_CENTER10 and type 4 is
// IDC_USER.
constexpr UINT kTypeButtons[] = {CdlgEasyBin::IDC_CENTER1, CdlgEasyBin::IDC_CENTER10, CdlgEasyBin::IDC_CENTER100,
                                 CdlgEasyBin::IDC_ALL, CdlgEasyBin::IDC_USER};

// The ids count up from 101, so SetBinRange is 102 and LoadROI is 103. Inserting a name in the
// middle would renumber the members after it.
enum Member : com::DISPID { kSetBinType = 101, kSetBinRange, kLoadROI };
constexpr com::ParamInfo kTypeParam[] = {{"binType", com::VT_I2}};
constexpr com::ParamInfo kRangeParams[] = {{"start", com::VT_I2}, {"end", com::VT_I2}};
constexpr com::MemberInfo kMembers[] = {
    {"SetBinType", kSetBinType, com::INVOKE_FUNC, com::VT_EMPTY, kTypeParam, "Select the strips binned"},
    {"SetBinRange", kSetBinRange, com::INVOKE_FUNC, com::VT_EMPTY, kRangeParams, "Set the user-defined rows"},
    {"LoadROI", kLoadROI, com::INVOKE_FUNC, com::VT_EMPTY, {}, "Store the band as the ROI"},
};
const com::InterfaceInfo kInterface{"IEasyBinUI", automation::LumetraGuid(0x0040, 9), "Easy Bin", kMembers,
                                    &ui::QVDialogInterface(), false};

// Supplies the recorded argument of SetBinType. It returns false once out is filled, and true with
// out untouched when the owner is not this dialog.
bool BinTypeArgument(ui::MacroRecorder& owner, ui::MacroFetch&, ui::MacroValue& out)
{
    auto* dialog = dynamic_cast<CdlgEasyBin*>(&owner);
    if (!dialog) return true;
    out = ui::MacroValue::Int(dialog->BinType());
    return false;
}

// Records the edits as they stand, without the sorting Band does, so a range typed as 20 and 10 is
// recorded in that order. Text that is not a number is recorded as 0.
bool RangeArgument(ui::MacroRecorder& owner, ui::MacroFetch& fetch, ui::MacroValue& out)
{
    auto* dialog = dynamic_cast<CdlgEasyBin*>(&owner);
    if (!dialog) return true;
    const UINT edit = fetch.argNumber == 0 ? CdlgEasyBin::IDC_START : CdlgEasyBin::IDC_END;
    out = ui::MacroValue::Int(dialog->GetDlgItemText(edit).trimmed().toInt());
    return false;
}

// SetBinRange is recorded only for type 4, because the other types compute their rows from the
// chip height when SetBinType is replayed.
bool SkipUnlessUser(ui::MacroRecorder& owner, const ui::MacroMapEntry&, std::uint32_t, int)
{
    auto* dialog = dynamic_cast<CdlgEasyBin*>(&owner);
    return !dialog || dialog->BinType() != 4;
}

// The three IDOK entries stand in the order a replay needs. SetBinType rewrites the edits for
// types 0 to 3, so the range has to follow it, and LoadROI comes last because it stores whatever
// band the edits then hold.
const ui::MacroMapEntry kEntries[] = {
    ui::MacroMapEntry{.firstId = IDOK, .valueType = ui::MMT_I32, .argCount = 1, .argumentProvider = &BinTypeArgument,
                      .methodName = "SetBinType",
                      .helpText = "0 = center 1/1 = center 10/2 = center 100/3 = all/4 = user"},
    ui::MacroMapEntry{.firstId = IDOK, .valueType = ui::MMT_I32, .argCount = 2, .argumentProvider = &RangeArgument,
                      .methodName = "SetBinRange", .helpText = "start pixel, end pixel", .skipTest = &SkipUnlessUser},
    ui::MacroMapEntry{.firstId = IDOK, .methodName = "LoadROI"},
    ui::MacroMapEnd()};

// The plain text box that tells the active image does not fit the chip.
class CSizeWarning : public CDialog
{
public:
    // The box is created modeless and deletes itself when its window is destroyed, so its owner
    // must not keep a pointer to the object.
    explicit CSizeWarning(CWnd* parent) : CDialog(1092, parent) { SetDeleteOnDestroy(true); }

protected:
    void CreateControls() override
    {
        QWidget* w = GetClientArea();
        w->setWindowTitle(QStringLiteral("Easy Bin"));
        auto* layout = new QVBoxLayout(w);
        auto* text = new QLineEdit(
            QStringLiteral("Size of Image in Active Window is Incompatible with Current Chip Size"), w);
        text->setReadOnly(true);
        text->setMinimumWidth(420);
        layout->addWidget(AddControl(1093, text));
        auto* ok = new QPushButton(QStringLiteral("OK"), w);
        layout->addWidget(AddControl(IDOK, ok), 0, Qt::AlignRight);
    }
    // Both closing paths destroy the window directly, because the box does not run as a modal
    // dialog that could simply be ended.
    void OnOK() override { DestroyWindow(); }
    void OnCancel() override { DestroyWindow(); }
};

// The program's experiment settings, as registered with the hardware layer.
CExpSettings* Settings() { return dynamic_cast<CExpSettings*>(hw::Services().settings); }

} // namespace

const ui::MacroMap CdlgEasyBin::kMacroMap{kEntries, &ui::CQVDialog::kMacroMap};

CdlgEasyBin::CdlgEasyBin() : CQVDialog(&kInterface) {}

// Clears the global only if it still refers to this dialog, so that a dialog opened later stays
// registered.
CdlgEasyBin::~CdlgEasyBin()
{
    if (g_openDialog == this) g_openDialog = nullptr;
}

CdlgEasyBin* CdlgEasyBin::OpenDialog() { return g_openDialog; }

void CdlgEasyBin::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Easy Bin"));
    auto* layout = new QVBoxLayout(w);
    auto* strips = new QGroupBox(QStringLiteral("Strips Binned"), w);
    AddControl(22, strips);
    auto* stripRow = new QHBoxLayout(strips);
    // The captions are matched to kTypeButtons by index, so both lists must change together.
    const char* const captions[] = {"Center 1", "Center 10", "Center 100", "ALL", "User Defined"};
    for (int i = 0; i < 5; ++i)
        stripRow->addWidget(AddControl(kTypeButtons[i], new QRadioButton(QString::fromLatin1(captions[i]))));
    layout->addWidget(strips);
    auto* user = new QGroupBox(QStringLiteral("User Defined Binning"), w);
    AddControl(53, user);
    auto* grid = new QGridLayout(user);
    grid->addWidget(AddControl(63, new QLabel(QStringLiteral("Start Pixel"))), 0, 0);
    auto* start = new QLineEdit;
    grid->addWidget(AddControl(IDC_START, start), 1, 0);
    auto* startSpin = new CSpinStepper;
    startSpin->SetBuddy(start);
    grid->addWidget(AddControl(IDC_START_SPIN, startSpin), 1, 1);
    grid->addWidget(AddControl(86, new QLabel(QStringLiteral("to"))), 1, 2);
    grid->addWidget(AddControl(90, new QLabel(QStringLiteral("End Pixel"))), 0, 3);
    auto* end = new QLineEdit;
    grid->addWidget(AddControl(IDC_END, end), 1, 3);
    auto* endSpin = new CSpinStepper;
    endSpin->SetBuddy(end);
    grid->addWidget(AddControl(IDC_END_SPIN, endSpin), 1, 4);
    auto* heightRow = new QHBoxLayout;
    heightRow->addWidget(AddControl(127, new QLabel(QStringLiteral("Strip Height:"))));
    heightRow->addWidget(AddControl(IDC_HEIGHT, new QLabel));
    heightRow->addWidget(AddControl(139, new QLabel(QStringLiteral("Pixels"))));
    heightRow->addStretch(1);
    grid->addLayout(heightRow, 2, 0, 1, 5);
    layout->addWidget(user);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_ACQUIRE_FULL, new QPushButton(QStringLiteral("Acquire Full Image"))));
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->addWidget(AddControl(IDOK, ok));
    buttons->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"))));
    buttons->addWidget(AddControl(fw::ID_HELP, new QPushButton(QStringLiteral("Help"))));
    layout->addLayout(buttons);
}

BOOL CdlgEasyBin::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    g_openDialog = this;
    PlaceByName(QStringLiteral("EasyBin"));
    if (ui::IsMacroRecording() && !IsDeclared()) {
        const com::Guid clsid = automation::UiClassGuid(9);
        RecordDeclaration(&clsid);
    }
    ControllerFunctionTable* c = GetCurrentController();
    // The chip size has to be known before the spin ranges are set and the first band is computed,
    // as both depend on m_height.
    if (CExpSettings* s = Settings()) {
        s->GetParam(EXP_XDIMDET, &m_width);
        s->GetParam(EXP_YDIMDET, &m_height);
    }
    for (UINT id : {IDC_START_SPIN, IDC_END_SPIN})
        if (CSpinStepper* spin = Stepper(id)) {
            spin->SetRelative(false);
            spin->SetAccel({{0, 1}, {5, 10}, {10, 100}});
            // The lower bound of 1 on the height keeps the range valid when no chip size was
            // obtained.
            spin->SetRange32(1, std::max(1, m_height));
        }
    // The flags are saved before they are cleared, since OnCancel restores them from these two
    // fields.
    if (c) {
        m_savedUseRoiX = c->GetUseRoiX(c);
        m_savedUseRoiY = c->GetUseRoiY(c);
        c->SetUseRoiX(c, 0);
        c->SetUseRoiY(c, 0);
    }
    CheckRadioButton(IDC_CENTER1, IDC_USER, IDC_ALL);
    // Called explicitly so that the edits and the strip match the radio button just checked.
    OnBinChoice(IDC_ALL);
    return TRUE;
}

// Finds the checked button's index in kTypeButtons. With none checked it answers 3, the whole
// chip, which is also the dialog's initial choice.
int CdlgEasyBin::BinType() const
{
    for (int i = 0; i < 5; ++i)
        if (IsDlgButtonChecked(kTypeButtons[i])) return i;
    return 3;
}

// Reads both edits and returns them in ascending order, so 20 and 10 give 10 and 20. The result is
// false if either text is not a number; that value is then 0, but start and end are still set, and
// the drawing code uses them without checking the result.
bool CdlgEasyBin::Band(int& start, int& end) const
{
    bool okStart = false, okEnd = false;
    start = GetDlgItemText(IDC_START).trimmed().toInt(&okStart);
    end = GetDlgItemText(IDC_END).trimmed().toInt(&okEnd);
    if (start > end) std::swap(start, end);
    return okStart && okEnd;
}

// Fills the edits, spin positions and height label together. While m_filling is set OnEditChanged
// does nothing, so no strip is drawn from a new start paired with an old end. The height takes the
// absolute difference because the rows may arrive in either order: 20 and 10 give 11.
void CdlgEasyBin::SetBand(int start, int end)
{
    m_filling = true;
    SetDlgItemInt(IDC_START, start);
    SetDlgItemInt(IDC_END, end);
    m_filling = false;
    if (CSpinStepper* spin = Stepper(IDC_START_SPIN)) spin->SetPos32(start);
    if (CSpinStepper* spin = Stepper(IDC_END_SPIN)) spin->SetPos32(end);
    SetDlgItemInt(IDC_HEIGHT, std::abs(end - start) + 1);
}

// The matching radio button must already be checked for the user-defined case, because
// OnUserDefined returns at once unless BinType is 4. The edits keep the previous band as a
// starting point there; the other choices lock the edits and compute their rows.
void CdlgEasyBin::OnBinChoice(UINT id)
{
    if (id == IDC_USER) {
        EnableControl(IDC_START, true);
        EnableControl(IDC_END, true);
        OnUserDefined();
        return;
    }
    EnableControl(IDC_START, false);
    EnableControl(IDC_END, false);
    // A height of at least 1 also keeps the clamps below valid, since std::clamp needs its lower
    // bound not to exceed its upper one.
    const int h = std::max(1, m_height);
    // The middle row, counted from 1 and rounded up: a height of 1024 gives 512 and 255 gives 128.
    const int c = h / 2 + (h % 2);
    int start = 1, end = h;
    switch (id) {
    case IDC_CENTER1: start = end = c; break;
    // An even count has no single middle row, so the band reaches one row further after c than
    // before it. With c at 512 this is 508 to 517, ten rows; the next case gives 463 to 562, a
    // hundred.
    case IDC_CENTER10: start = c - 4; end = c + 5; break;
    case IDC_CENTER100: start = c - 49; end = c + 50; break;
    default: break;
    }
    // A band wider than the chip keeps to its rows.
    start = std::clamp(start, 1, h);
    // On a chip of 64 rows, Center 100 computes -17 to 82 and ends up as 1 to 64.
    end = std::clamp(end, 1, h);
    SetBand(start, end);
    ShowBinStrip();
}

// Returns the active data window only if its picture has the chip's exact size and is an image or
// a movie. Otherwise it returns null, and it shows the warning box when a described window fails
// either test. A passing window also closes a warning left from an earlier one.
QWidget* CdlgEasyBin::CheckedWindow()
{
    IExpSetupHost* host = GetExpSetupHost();
    QWidget* window = host ? host->ActiveDataWindow() : nullptr;
    IExpSetupHost::DataWindowInfo info;
    if (!window || !host->DescribeDataWindow(window, &info)) return nullptr;
    if (info.width != m_width || info.height != m_height) {
        ShowSizeWarning(true);
        return nullptr;
    }
    ShowSizeWarning(false);
    if (info.pictureType != PELLAM_IMAGE && info.pictureType != PELLAM_MOVIE) {
        ShowSizeWarning(true);
        return nullptr;
    }
    return window;
}

void CdlgEasyBin::ShowSizeWarning(bool show)
{
    if (!show) {
        if (m_warning)
            if (CWnd* w = CWnd::FromHandlePermanent(m_warning)) w->DestroyWindow();
        return;
    }
    // A dialog a script keeps hidden shows no box of its own either.
    if (m_warning || !GetSafeHwnd() || !GetSafeHwnd()->isVisible()) return;
    auto* warning = new CSizeWarning(this);
    if (warning->Create(this, true)) m_warning = warning->GetSafeHwnd();
}

// True only while a strip is held and the host still knows the window it was drawn in, as that
// window can be closed independently of the dialog.
bool CdlgEasyBin::HasStripDrawing() const
{
    IExpSetupHost* host = GetExpSetupHost();
    return m_strip && host && host->IsDataWindow(m_stripWindow);
}

void CdlgEasyBin::RemoveStrip()
{
    // The strip is removed from the window it was drawn in, which need not be the active one any
    // more. Without a host the pointers are simply forgotten.
    if (IExpSetupHost* host = GetExpSetupHost(); host && m_strip)
        host->RemoveImageObject(m_stripWindow, m_strip);
    m_strip = nullptr;
    m_stripWindow = nullptr;
}

// Replaces the strip rather than moving it, because the active window may have changed since the
// last drawing. If no window qualifies it returns before RemoveStrip, so the earlier strip stays.
void CdlgEasyBin::ShowBinStrip()
{
    QWidget* window = CheckedWindow();
    if (!window) return;
    IExpSetupHost* host = GetExpSetupHost();
    host->SetRoiBoxOff(window);
    RemoveStrip();
    CDrawObject* object = host->AddImageRectangle(window);
    if (!object) return;
    int start = 0, end = 0;
    Band(start, end);
    // Rows count from 1 in the edits and from 0 in the drawing, so the band 508 to 517 starts at
    // 507 with an extent of 9.
    object->SetPosition(CDPoint3(0, start - 1, 0));
    object->SetExtent(CDPoint3(m_width - 2, end - start, 0));
    object->SetColor(gdi::RGB(255, 0, 0));
    m_strip = object;
    m_stripWindow = window;
    host->InvalidateImagePane(window);
}

// Takes the rows of an ROI box drawn on the image into the edits, then draws the strip. The box
// must be read before ShowBinStrip, which switches it off. Without a box the band in the edits is
// kept.
void CdlgEasyBin::OnUserDefined()
{
    if (BinType() != 4 || !GetCurrentController()) return;
    IExpSetupHost* host = GetExpSetupHost();
    if (!host || !host->ActiveDataWindow()) return;
    QWidget* window = CheckedWindow();
    if (!window) return;
    IExpSetupHost::DataWindowInfo info;
    if (host->DescribeDataWindow(window, &info) && info.roiBoxOn) {
        const int top = static_cast<int>(info.top), bottom = static_cast<int>(info.bottom);
        int start = 0, end = 0;
        Band(start, end);
        if (top != start || bottom != end) SetBand(top, bottom);
    }
    ShowBinStrip();
}

// Runs while the user is still typing, so an unreadable number is not reported here; LoadROI
// refuses it later.
void CdlgEasyBin::OnEditChanged()
{
    if (m_filling) return;
    int start = 0, end = 0;
    Band(start, end);
    SetDlgItemInt(IDC_HEIGHT, end - start + 1);
    ShowBinStrip();
}

void CdlgEasyBin::OnAcquireFullImage()
{
    if (ControllerFunctionTable* c = GetCurrentController()) {
        // The flags are cleared again because a script may have called LoadROI, which sets them,
        // while the dialog was open. This has to precede SetupExperiment, which comes before the
        // acquisition starts.
        c->SetUseRoiX(c, 0);
        c->SetUseRoiY(c, 0);
        c->SetupExperiment(c);
    }
    if (IExpSetupHost* host = GetExpSetupHost()) host->Acquire();
    ShowBinStrip();
}

// Checks the band completely before touching the controller or the settings, so unreadable or
// out-of-range rows leave the existing ROIs as they were. It returns true only when the new ROI
// has been stored.
bool CdlgEasyBin::LoadROI()
{
    ControllerFunctionTable* c = GetCurrentController();
    CExpSettings* s = Settings();
    if (!c || !s) return false;
    int start = 0, end = 0;
    if (!Band(start, end)) {
        AfxMessageBox(QStringLiteral("INVALID INPUT !"), MB_ICONSTOP);
        return false;
    }
    // A band outside the chip is refused as the ROI page refuses it.
    const int h = std::max(1, m_height);
    // Band has already sorted the rows, so start is the smaller one whichever edit it came from.
    if (start < 1 || start > h) {
        ReportExpMessage(fw::SEV_INFORMATION,
                         QString::asprintf("Y: Start of %d is Out of Range (1 - %d)", start, h));
        return false;
    }
    if (end < 1 || end > h) {
        ReportExpMessage(fw::SEV_INFORMATION,
                         QString::asprintf("Y: End of %d is Out of Range (1 - %d)", end, h));
        return false;
    }
    (c->*ostrel::alias::ResetRois)(c);
    (c->*ostrel::alias::BeginRoiList)(c);
    c->SetUseRoiX(c, 1);
    c->SetUseRoiY(c, 1);
    s->ClearRois();
    s->SetParam(EXP_XBINNED, 1);
    s->SetParam(EXP_YBINNED, end - start + 1);
    // The ROI spans all columns unbinned, and its row group equals its height, so the rows
    // collapse into one strip: 508 to 517 is stored with a group of 10.
    if (!s->StoreRoi(ExpRoi{1, m_width, 1, start, end, end - start + 1}, 1, true, false)) {
        ReportExpMessage(fw::SEV_ERROR,
                         QStringLiteral("One or More ROIs are Invalid Due to a Binning Mismatch."));
        return false;
    }
    return true;
}

// Types outside 0 to 4 are ignored, which also guards the table index. The button is checked first
// because OnBinChoice relies on it for type 4.
void CdlgEasyBin::SetBinType(int16_t type)
{
    if (type < 0 || type > 4) return;
    CheckRadioButton(IDC_CENTER1, IDC_USER, kTypeButtons[type]);
    OnBinChoice(kTypeButtons[type]);
}

// Writes the edits without setting m_filling, so change notifications are handled as if the user
// had typed. The rows are not checked here but in LoadROI.
void CdlgEasyBin::SetBinRange(int16_t start, int16_t end)
{
    SetDlgItemInt(IDC_START, start);
    SetDlgItemInt(IDC_END, end);
}

BOOL CdlgEasyBin::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo means the framework is only asking whether a handler exists, so
    // nothing may be carried out then.
    if (!pHandlerInfo && IsWindow()) {
        if (nCode == BN_CLICKED && std::find(std::begin(kTypeButtons), std::end(kTypeButtons), nID) !=
                                       std::end(kTypeButtons))
            OnBinChoice(nID);
        if (nCode == EN_CHANGE && (nID == IDC_START || nID == IDC_END)) OnEditChanged();
        if (nCode == BN_CLICKED && nID == IDC_ACQUIRE_FULL) OnAcquireFullImage();
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CdlgEasyBin::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL && LOWORD(wParam) != SB_ENDSCROLL) {
        for (auto [spinId, editId] : {std::pair{IDC_START_SPIN, IDC_START}, std::pair{IDC_END_SPIN, IDC_END}}) {
            CSpinStepper* spin = Stepper(spinId);
            // The message carries the sender as a QWidget address, so the spin is converted to
            // that base before the pointers are compared.
            if (spin && static_cast<QWidget*>(spin) == reinterpret_cast<QWidget*>(lParam)) {
                SetDlgItemInt(editId, spin->GetPos32());
                if (pResult) *pResult = 0;
                return TRUE;
            }
        }
    }
    if (message == WM_ROI_CHANGED || message == WM_CURSOR_MOVED) {
        // Does nothing unless User Defined is chosen, so moving an ROI box leaves the fixed bands
        // alone.
        OnUserDefined();
        if (pResult) *pResult = 0;
        return TRUE;
    }
    if (message == kCloseWarning) {
        ShowSizeWarning(false);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CQVDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CdlgEasyBin::OnOK()
{
    // Without a controller LoadROI also returns false, but the dialog then closes, since
    // correcting the band could not help.
    if (!LoadROI() && GetCurrentController()) {
        // Refused: the dialog stays so the band can be mended.
        return;
    }
    CQVDialog::OnOK();
}

void CdlgEasyBin::OnCancel()
{
    if (ControllerFunctionTable* c = GetCurrentController()) {
        c->SetUseRoiX(c, m_savedUseRoiX);
        c->SetUseRoiY(c, m_savedUseRoiY);
    }
    CQVDialog::OnCancel();
}

void CdlgEasyBin::OnDestroy()
{
    // The warning box and the strip live outside this dialog's own controls, so they are taken
    // down here before the base class finishes the destruction.
    ShowSizeWarning(false);
    RemoveStrip();
    if (g_openDialog == this) g_openDialog = nullptr;
    CQVDialog::OnDestroy();
}

com::HRESULT CdlgEasyBin::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    switch (member.memid) {
    case kSetBinType: SetBinType(args.I2(0)); return com::S_OK;
    case kSetBinRange: SetBinRange(args.I2(0), args.I2(1)); return com::S_OK;
    // The members return no value to the script, so the outcome of LoadROI is not passed on; a
    // refused band is reported by its message box.
    case kLoadROI: LoadROI(); return com::S_OK;
    default: return CQVDialog::InvokeMember(member, kind, args);
    }
}
