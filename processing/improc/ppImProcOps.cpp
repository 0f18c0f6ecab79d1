// The image-processing sheet's operation pages: their controls, settings, the parameters
// they give the processing object and the lines they record.
#include "processing/improc/ppImProcOps.h"

#include "experiment/ExpReport.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "libs/qvip/Qvip.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/CLocale.h"
#include "processing/CustomFilterFiles.h"
#include "processing/ProcBufferTarget.h"
#include "processing/improc/ImProcHost.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"
#include "ui/ProcessOperations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>

using namespace fw;
using namespace ui;

// Builds the operation pages, whose members sit between the stored settings, the controls, the
// processing object and the macro recorder. ReadSettings loads and limits the members, Show copies
// them into the controls, and the notification handlers bring edits back. Before a run
// ConfigureObject passes the members to the object with SetParam and then calls the base class; a
// false return refuses the run. The macro tables read the same members by parameter id, so a
// recorded line follows what the page holds. MakeImProcPage creates the page for a command, and a
// compile-time check keeps its table in step with the operation registry.
IMPLEMENT_DYNAMIC(CppImProcBinning, CppImProcBase)
IMPLEMENT_DYNAMIC(CppImProcCross, CppImProcBase)
IMPLEMENT_DYNAMIC(CppImProcHist, CppImProcBase)
IMPLEMENT_DYNAMIC(CppImProcThresh, CppImProcBase)
IMPLEMENT_DYNAMIC(CppImProcKernelChoice, CppImProcKernelBase)
IMPLEMENT_DYNAMIC(CppImProcEE, CppImProcKernelChoice)
IMPLEMENT_DYNAMIC(CppImProcSharp, CppImProcKernelChoice)
IMPLEMENT_DYNAMIC(CppImProcSmooth, CppImProcKernelChoice)
IMPLEMENT_DYNAMIC(CppImProcMorph, CppImProcKernelChoice)
IMPLEMENT_DYNAMIC(CppLookUpTable, CppImProcBase)
IMPLEMENT_DYNAMIC(CppPEFilterMatrix, CppImProcKernelBase)

namespace {

// The pages that use ReadInt and WriteInt share this one profile section, so their keys must
// differ from page to page. The threshold and filter matrix pages store their values through the
// IImProcHost instead.
const QString kSection = QStringLiteral("Image Processing");

// A page's tab shows its sheet's caption.
QString SheetCaption(UINT command)
{
    // The result of FindOperation is used unchecked, so the command must be in the registry and
    // have a sheet. The static_assert near the end of the file ties the commands in kPages to such
    // operations.
    return QString::fromLatin1(procops::FindOperation(command)->sheet);
}

// One edit to check before a run: the control id, the name put into the message and the accepted
// range, both ends included.
struct NumberEdit
{
    UINT id;
    const char* name;
    int minimum, maximum;
};

// A run takes no edit that holds no number (a stray letter would read as 0): the first
// such edit is named in the message and gets the focus.
bool EditsHoldNumbers(CppImProcBase& page, std::initializer_list<NumberEdit> edits)
{
    // A page without a window has no text to check, so the values already in its members stand.
    if (!page.IsWindow()) return true;
    for (const NumberEdit& e : edits) {
        bool ok = false;
        const int v = page.GetDlgItemInt(e.id, &ok);
        // Both conditions count: "12x" can fail as a number, and 0 fails where the minimum is 1.
        // The loop stops at the first bad edit, so the user sees one message at a time even if
        // several edits are wrong.
        if (ok && v >= e.minimum && v <= e.maximum) continue;
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Invalid %1 Value").arg(QLatin1String(e.name)));
        if (QWidget* edit = page.GetControl(e.id)) edit->setFocus();
        return false;
    }
    return true;
}

// Gives the default when there is no application object as well as when the profile has no such
// value. The result is not limited here; each page's ReadSettings does that, since a stored number
// can be out of range.
int32_t ReadInt(const char* key, int32_t def)
{
    CWinApp* app = AfxGetApp();
    return app ? app->GetProfileInt(kSection, QString::fromLatin1(key), def) : def;
}

// Without an application object the value is dropped silently.
void WriteInt(const char* key, int32_t value)
{
    if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kSection, QString::fromLatin1(key), value);
}

// Gives at most six significant digits and drops trailing zeros: 0.5 becomes "0.5" and 1500000
// becomes "1.5e+06".
QString FormatG(double v)
{
    return QString::fromStdString(win32::FormatC("%g", v));
}

// The value a SetParam line records for the entry's parameter id, asked of the page.
template <class Page> using ValueOf = double (*)(const Page&, int32_t id);

// Bridges the recorder and a page's value function. The recorder hands over a MacroRecorder, so
// the cast finds out whether it is the expected page; entry.index holds the parameter id that
// SetParamEntry stored there. True means no value was supplied, false that out has been filled.
// Entries of type MMT_F64 record a real, the others the value cut to a whole number.
template <class Page, ValueOf<Page> Get>
bool PageValue(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    auto* page = dynamic_cast<Page*>(&owner);
    if (!page) return true;
    const double v = Get(*page, fetch.entry.index);
    out = (fetch.entry.valueType & MMT_CODE_MASK) == MMT_F64 ? MacroValue::Real(v)
                                                             : MacroValue::Int(static_cast<int64_t>(v));
    return false;
}

// Makes one table line for a SetParam call. Every such entry hangs on CppImProcBase::kApply, and
// the parameter id travels in .index, where PageValue and the skip tests pick it up. The skip test
// is optional; without one this table puts no condition on the line.
template <class Page, ValueOf<Page> Get>
constexpr MacroMapEntry SetParamEntry(int32_t id, const char* help, MacroSkipTest skip = nullptr,
                                      uint32_t type = MMT_I32)
{
    return MacroMapEntry{.firstId = CppImProcBase::kApply,
                         .valueType = type,
                         .argCount = 1,
                         .argumentProvider = PageValue<Page, Get>,
                         .helpText = help,
                         .index = id,
                         .flags = MMF_SETPARAM,
                         .skipTest = skip,
                         .paramEnumName = "QVIP_SetGetParam"};
}

// Skip tests that keep an entry for one value of a member only.
template <class Page, ValueOf<Page> Get, int Value>
bool UnlessValue(MacroRecorder& owner, const MacroMapEntry& entry, uint32_t, int)
{
    auto* page = dynamic_cast<Page*>(&owner);
    return !page || int(Get(*page, entry.index)) != Value;
}

// ---- binning ----

double BinningValue(const CppImProcBinning& p, int32_t id)
{
    // An id without a case of its own gives skipY, so a new binning parameter needs a case here as
    // well as an entry in the table.
    switch (id) {
    case BINSKIP_AVGFLAG:
        return p.average;
    case BINSKIP_BINX:
        return p.binX;
    case BINSKIP_BINY:
        return p.binY;
    case BINSKIP_SKIPX:
        return p.skipX;
    default:
        return p.skipY;
    }
}

constexpr MacroMapEntry kBinningEntries[] = {
    SetParamEntry<CppImProcBinning, BinningValue>(BINSKIP_AVGFLAG, "use average"),
    SetParamEntry<CppImProcBinning, BinningValue>(BINSKIP_BINX, "set X bin size"),
    SetParamEntry<CppImProcBinning, BinningValue>(BINSKIP_BINY, "set Y bin size"),
    SetParamEntry<CppImProcBinning, BinningValue>(BINSKIP_SKIPX, "set X skip size"),
    SetParamEntry<CppImProcBinning, BinningValue>(BINSKIP_SKIPY, "set Y skip size"),
    MacroMapEnd()};

// ---- cross section ----

double CrossValue(const CppImProcCross& p, int32_t id)
{
    return id == CROSS_MATHTYPE ? p.mathType : p.direction;
}

// Of the two math entries and the three direction entries one each survives the skip tests,
// because mathType is kept at 0 or 1 and direction at 0 to 2. A page set to average and Y
// therefore records "use average" and "do Y cross section".
constexpr MacroMapEntry kCrossEntries[] = {
    SetParamEntry<CppImProcCross, CrossValue>(CROSS_MATHTYPE, "use sum",
                                              UnlessValue<CppImProcCross, CrossValue, 1>),
    SetParamEntry<CppImProcCross, CrossValue>(CROSS_MATHTYPE, "use average",
                                              UnlessValue<CppImProcCross, CrossValue, 0>),
    SetParamEntry<CppImProcCross, CrossValue>(CROSS_SECTION_TYPE, "do X cross section",
                                              UnlessValue<CppImProcCross, CrossValue, 0>),
    SetParamEntry<CppImProcCross, CrossValue>(CROSS_SECTION_TYPE, "do Y cross section",
                                              UnlessValue<CppImProcCross, CrossValue, 1>),
    SetParamEntry<CppImProcCross, CrossValue>(CROSS_SECTION_TYPE, "do Z cross section",
                                              UnlessValue<CppImProcCross, CrossValue, 2>),
    MacroMapEnd()};

// ---- histogram ----

double HistValue(const CppImProcHist& p, int32_t id)
{
    switch (id) {
    case HISTOGRAM_OPERATIONS:
        return p.type;
    case HISTOGRAM_LOWVAL:
        return p.low;
    case HISTOGRAM_HIGHVAL:
        return p.high;
    default:
        return p.group;
    }
}

// The first two entries exclude each other through type, which is 0 or 1. Low, high and group
// carry no skip test and are recorded for both kinds of histogram.
constexpr MacroMapEntry kHistEntries[] = {
    SetParamEntry<CppImProcHist, HistValue>(HISTOGRAM_OPERATIONS, "use normal histogram",
                                            UnlessValue<CppImProcHist, HistValue, 0>),
    SetParamEntry<CppImProcHist, HistValue>(HISTOGRAM_OPERATIONS, "use cumulative histogram",
                                            UnlessValue<CppImProcHist, HistValue, 1>),
    SetParamEntry<CppImProcHist, HistValue>(HISTOGRAM_LOWVAL, "set min intensity range"),
    SetParamEntry<CppImProcHist, HistValue>(HISTOGRAM_HIGHVAL, "set max intensity range"),
    SetParamEntry<CppImProcHist, HistValue>(HISTOGRAM_GROUP, "set group size"),
    MacroMapEnd()};

// ---- clip and threshold ----

double ThreshValue(const CppImProcThresh& p, int32_t id)
{
    switch (id) {
    case CLIPFLAGS:
        return p.flags;
    case LOWCLIPVAL:
        return p.lowClip;
    case HIGHCLIPVAL:
        return p.highClip;
    default:
        return p.threshold;
    }
}

// Shared body of the three tests below: true, meaning skip, unless the page's flags value is in
// the wanted list. The flags are 1 for the high clip, 2 for the low clip, 3 for both and 4 for the
// threshold.
bool SkipUnlessFlags(const MacroRecorder& owner, std::initializer_list<int> wanted)
{
    auto* page = dynamic_cast<const CppImProcThresh*>(&owner);
    return !page || std::find(wanted.begin(), wanted.end(), page->flags) == wanted.end();
}
bool UnlessLowClip(MacroRecorder& o, const MacroMapEntry&, uint32_t, int)
{
    return SkipUnlessFlags(o, {2, 3});
}
bool UnlessHighClip(MacroRecorder& o, const MacroMapEntry&, uint32_t, int)
{
    return SkipUnlessFlags(o, {1, 3});
}
bool UnlessThreshold(MacroRecorder& o, const MacroMapEntry&, uint32_t, int)
{
    return SkipUnlessFlags(o, {4});
}

// Records the mode and then just the values that the mode uses. With flags 3 the lines are "use
// both clips", the low clip and the high clip, while the threshold is skipped; with flags 4 they
// are "use threshold" and the threshold alone.
constexpr MacroMapEntry kThreshEntries[] = {
    SetParamEntry<CppImProcThresh, ThreshValue>(CLIPFLAGS, "use high clip",
                                                UnlessValue<CppImProcThresh, ThreshValue, 1>),
    SetParamEntry<CppImProcThresh, ThreshValue>(CLIPFLAGS, "use low clip",
                                                UnlessValue<CppImProcThresh, ThreshValue, 2>),
    SetParamEntry<CppImProcThresh, ThreshValue>(CLIPFLAGS, "use both clips",
                                                UnlessValue<CppImProcThresh, ThreshValue, 3>),
    SetParamEntry<CppImProcThresh, ThreshValue>(CLIPFLAGS, "use threshold",
                                                UnlessValue<CppImProcThresh, ThreshValue, 4>),
    SetParamEntry<CppImProcThresh, ThreshValue>(LOWCLIPVAL, "set the low clip", UnlessLowClip, MMT_F64),
    SetParamEntry<CppImProcThresh, ThreshValue>(HIGHCLIPVAL, "set the high clip", UnlessHighClip, MMT_F64),
    SetParamEntry<CppImProcThresh, ThreshValue>(THRESHVAL, "set the threshold", UnlessThreshold, MMT_F64),
    MacroMapEnd()};

// ---- morphological: the kernel entries, then the operation and its iterations ----

double MorphValue(const CppImProcMorph& p, int32_t id)
{
    return id == MORPH_OPERATION ? p.operation : p.iterations;
}

constexpr MacroMapEntry kMorphEntries[] = {
    SetParamEntry<CppImProcMorph, MorphValue>(MORPH_OPERATION, "0 erode, 1 dilate, 2 open, 3 close"),
    SetParamEntry<CppImProcMorph, MorphValue>(MORPH_ITERATIONS, "iterations of each step"), MacroMapEnd()};

QRadioButton* Radio(const char* text)
{
    return new QRadioButton(QString::fromLatin1(text));
}

QLineEdit* Edit()
{
    return new QLineEdit;
}

// The pages' steppers, in the order of the edits they step.
constexpr UINT kBinningSpins[] = {CppImProcBinning::IDC_BINX_SPIN, CppImProcBinning::IDC_BINY_SPIN,
                                  CppImProcBinning::IDC_SKIPX_SPIN, CppImProcBinning::IDC_SKIPY_SPIN};
// The order must match the rows in CreateControls and the value and edit arrays in OnWndMsg,
// because the index found by StepperStep is used in all of them. The same holds for the binning
// steppers.
constexpr UINT kHistogramSpins[] = {CppImProcHist::IDC_LOW_SPIN, CppImProcHist::IDC_HIGH_SPIN,
                                    CppImProcHist::IDC_GROUP_SPIN};

// An edit with a relative stepper beside it: each step reports the step (1, 10 after 3 s
// held, 100 after 6 s) and the stepper starts from 0 again.
QWidget* EditWithStepper(CDialog& page, UINT editId, UINT spinId)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(page.AddControl(editId, Edit()));
    auto* spin = new CSpinStepper;
    spin->SetAccel({{0, 1}, {3, 10}, {6, 100}});
    spin->SetRange32(-32767, 32767);
    spin->SetPos32(0);
    layout->addWidget(page.AddControl(spinId, spin));
    return row;
}

// The step of one of the page's steppers (a WM_VSCROLL it sent): its index in spinIds and
// the step; false for any other message.
template <std::size_t N>
bool StepperStep(const CDialog& page, UINT message, LPARAM lParam, const UINT (&spinIds)[N], int& which,
                 int& step)
{
    if (message != WM_VSCROLL) return false;
    for (std::size_t i = 0; i < N; ++i) {
        CSpinStepper* spin = page.Stepper(spinIds[i]);
        if (spin && reinterpret_cast<LPARAM>(static_cast<QWidget*>(spin)) == lParam) {
            which = int(i);
            step = spin->GetPos32();
            return true;
        }
    }
    return false;
}

// Adds in 64 bits and holds the sum at the ends of the 32-bit range, so a step of 10 from
// INT32_MAX stays at INT32_MAX instead of wrapping to a negative number.
int32_t AddStep(int32_t value, int step)
{
    return int32_t(std::clamp<int64_t>(int64_t(value) + step, INT32_MIN, INT32_MAX));
}

} // namespace

const MacroMap CppImProcBinning::kMacroMap{kBinningEntries, &CppImProcBase::kMacroMap};
const MacroMap CppImProcCross::kMacroMap{kCrossEntries, &CppImProcBase::kMacroMap};
const MacroMap CppImProcHist::kMacroMap{kHistEntries, &CppImProcBase::kMacroMap};
const MacroMap CppImProcThresh::kMacroMap{kThreshEntries, &CppImProcBase::kMacroMap};
// Chains to the kernel page's map where the four maps above chain to CppImProcBase, so the entries
// for the kernel are found along with the operation and the iterations.
const MacroMap CppImProcMorph::kMacroMap{kMorphEntries, &CppImProcKernelBase::kMacroMap};
namespace {
// The mode is a constant, so both parameters go unused; they are there because the ValueOf
// signature asks for them.
double LookUpTableValue(const CppLookUpTable&, int32_t)
{
    return LUT_PROCESS_BINARY;
}
// The mode names where the replayed object takes its table from: "LUT.bin", as the page runs.
constexpr MacroMapEntry kLookUpTableEntries[] = {
    SetParamEntry<CppLookUpTable, LookUpTableValue>(LUT_PROCESS_MODE, "use the binary table LUT.bin"),
    MacroMapEnd()};
} // namespace
const MacroMap CppLookUpTable::kMacroMap{kLookUpTableEntries, &CppImProcBase::kMacroMap};

// ---- binning ----

CppImProcBinning::CppImProcBinning()
    : CppImProcBase(IDD, SheetCaption(cmd::BinningSkipping), BINSKIP, cmd::BinningSkipping, "IPBinning")
{
    // One handler serves all four edits and reads all of them, whichever changed. Code that fills
    // the edits must allow for that, as Show does by working from a copy.
    for (UINT id : {UINT(IDC_BINX), UINT(IDC_BINY), UINT(IDC_SKIPX), UINT(IDC_SKIPY)})
        MapNotify(id, EN_CHANGE, [this] { ReadEdits(); });
    MapNotify(IDC_AVERAGE, BN_CLICKED, [this] { average = IsDlgButtonChecked(IDC_AVERAGE) ? 1 : 0; });
}

void CppImProcBinning::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    const std::pair<UINT, const char*> rows[] = {{IDC_BINX, "X Bin Size"},
                                                 {IDC_BINY, "Y Bin Size"},
                                                 {IDC_SKIPX, "X Skip Size"},
                                                 {IDC_SKIPY, "Y Skip Size"}};
    // r is both the grid row and the index into kBinningSpins, so the rows must stay in the order
    // of that array.
    int r = 0;
    for (auto [id, text] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(text)), r, 0);
        grid->addWidget(EditWithStepper(*this, id, kBinningSpins[r]), r, 1);
        ++r;
    }
    grid->addWidget(AddControl(IDC_AVERAGE, new QCheckBox(QStringLiteral("Average"))), r, 0, 1, 2);
}

// Handles the messages of this page's steppers and leaves the rest to the base class. The end of a
// scroll carries no step and is only marked as handled.
BOOL CppImProcBinning::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    int which = 0, step = 0;
    if (!StepperStep(*this, message, lParam, kBinningSpins, which, step))
        return CppImProcBase::OnWndMsg(message, wParam, lParam, pResult);
    if (LOWORD(wParam) != SB_ENDSCROLL) {
        ReadEdits();
        // The first two values are bin sizes and stop at 1, the other two are skips and stop at 0.
        // A step of -10 from a bin size of 4 gives -6, which is raised to 1. Writing the result
        // into the edit fires its change handler, which reads the same number back.
        int32_t* values[] = {&binX, &binY, &skipX, &skipY};
        *values[which] = std::max(AddStep(*values[which], step), which < 2 ? 1 : 0);
        const UINT edits[] = {IDC_BINX, IDC_BINY, IDC_SKIPX, IDC_SKIPY};
        SetDlgItemInt(edits[which], *values[which], false);
    }
    if (pResult) *pResult = 0;
    return TRUE;
}

BOOL CppImProcBinning::OnInitDialog()
{
    CppImProcBase::OnInitDialog();
    Show();
    return TRUE;
}

void CppImProcBinning::Show()
{
    // Each filled edit reads all four, the ones not yet filled too: fill from a copy.
    const int32_t values[] = {binX, binY, skipX, skipY};
    const UINT edits[] = {IDC_BINX, IDC_BINY, IDC_SKIPX, IDC_SKIPY};
    for (int i = 0; i < 4; ++i)
        SetDlgItemInt(edits[i], values[i], false);
    CheckDlgButton(IDC_AVERAGE, average ? 1 : 0);
}

// Takes the edits into the members and raises values that are too small: bin sizes to 1, skips to
// 0. The text itself is left alone, so a user who is halfway through typing is not disturbed.
// Without a window the members keep their values.
void CppImProcBinning::ReadEdits()
{
    if (!IsWindow()) return;
    binX = std::max(GetDlgItemInt(IDC_BINX, nullptr, false), 1);
    binY = std::max(GetDlgItemInt(IDC_BINY, nullptr, false), 1);
    skipX = std::max(GetDlgItemInt(IDC_SKIPX, nullptr, false), 0);
    skipY = std::max(GetDlgItemInt(IDC_SKIPY, nullptr, false), 0);
}

// Applies the same lower limits as ReadEdits, so a damaged profile cannot bring in a bin size of
// 0. The controls are filled only if the page has its window; otherwise OnInitDialog shows the
// values later.
void CppImProcBinning::ReadSettings()
{
    binX = std::max(ReadInt("BinandSkipBinX", 1), 1);
    binY = std::max(ReadInt("BinandSkipBinY", 1), 1);
    skipX = std::max(ReadInt("BinandSkipSkipX", 0), 0);
    skipY = std::max(ReadInt("BinandSkipSkipY", 0), 0);
    average = ReadInt("BinandSkipAverage", 0) ? 1 : 0;
    if (IsWindow()) Show();
}

void CppImProcBinning::WriteSettings()
{
    WriteInt("BinandSkipBinX", binX);
    WriteInt("BinandSkipBinY", binY);
    WriteInt("BinandSkipSkipX", skipX);
    WriteInt("BinandSkipSkipY", skipY);
    WriteInt("BinandSkipAverage", average);
}

// The text is checked before ReadEdits, which would turn unreadable input into its lower limit
// without a word. A bin size of 0 passes the check and reaches the object as 1.
bool CppImProcBinning::ConfigureObject(com::Dispatch* object)
{
    if (!EditsHoldNumbers(*this, {{IDC_BINX, "X Bin Size", 0, INT32_MAX},
                                  {IDC_BINY, "Y Bin Size", 0, INT32_MAX},
                                  {IDC_SKIPX, "X Skip Size", 0, INT32_MAX},
                                  {IDC_SKIPY, "Y Skip Size", 0, INT32_MAX}}))
        return false;
    ReadEdits();
    SetParam(object, BINSKIP_AVGFLAG, average);
    SetParam(object, BINSKIP_BINX, binX);
    SetParam(object, BINSKIP_BINY, binY);
    SetParam(object, BINSKIP_SKIPX, skipX);
    SetParam(object, BINSKIP_SKIPY, skipY);
    return CppImProcBase::ConfigureObject(object);
}

// ---- cross section ----

CppImProcCross::CppImProcCross()
    : CppImProcBase(IDD, SheetCaption(cmd::CrossSection), CROSSSECTIONS, cmd::CrossSection, "IPCrossSection")
{
    // Each button sets its member and then has Show set the whole group from it, so the buttons
    // follow the member rather than the other way round.
    MapNotify(IDC_AVERAGE, BN_CLICKED, [this] { mathType = 0, Show(); });
    MapNotify(IDC_SUM, BN_CLICKED, [this] { mathType = 1, Show(); });
    MapNotify(IDC_X, BN_CLICKED, [this] { direction = 0, Show(); });
    MapNotify(IDC_Y, BN_CLICKED, [this] { direction = 1, Show(); });
    MapNotify(IDC_Z, BN_CLICKED, [this] { direction = 2, Show(); });
}

void CppImProcCross::CreateControls()
{
    auto* layout = new QHBoxLayout(GetClientArea());
    auto* math = new QGroupBox(QStringLiteral("Math"));
    auto* mathRows = new QVBoxLayout(math);
    mathRows->addWidget(AddControl(IDC_AVERAGE, Radio("Average")));
    mathRows->addWidget(AddControl(IDC_SUM, Radio("Sum")));
    auto* dir = new QGroupBox(QStringLiteral("Direction"));
    auto* dirRows = new QVBoxLayout(dir);
    dirRows->addWidget(AddControl(IDC_X, Radio("X-Cross Section")));
    dirRows->addWidget(AddControl(IDC_Y, Radio("Y-Cross Section")));
    dirRows->addWidget(AddControl(IDC_Z, Radio("Z-Cross Section")));
    layout->addWidget(math);
    layout->addWidget(dir);
}

BOOL CppImProcCross::OnInitDialog()
{
    CppImProcBase::OnInitDialog();
    Show();
    return TRUE;
}

void CppImProcCross::Show()
{
    if (!IsWindow()) return;
    CheckDlgButton(IDC_AVERAGE, mathType == 0);
    CheckDlgButton(IDC_SUM, mathType == 1);
    CheckDlgButton(IDC_X, direction == 0);
    CheckDlgButton(IDC_Y, direction == 1);
    CheckDlgButton(IDC_Z, direction == 2);
}

void CppImProcCross::ReadSettings()
{
    // A stored value other than 1 means average. The direction is limited instead of reset: a
    // stored 7 becomes 2, the Z section, and -1 becomes 0, the X section.
    mathType = ReadInt("CrossMathType", 0) == 1 ? 1 : 0;
    direction = std::clamp(ReadInt("CrossSectionType", 0), 0, 2);
    Show();
}

void CppImProcCross::WriteSettings()
{
    WriteInt("CrossMathType", mathType);
    WriteInt("CrossSectionType", direction);
}

bool CppImProcCross::ConfigureObject(com::Dispatch* object)
{
    SetParam(object, CROSS_MATHTYPE, mathType);
    SetParam(object, CROSS_SECTION_TYPE, direction);
    return CppImProcBase::ConfigureObject(object);
}

// ---- histogram ----

CppImProcHist::CppImProcHist()
    : CppImProcBase(IDD, SheetCaption(cmd::Histogram), HISTOGRAM, cmd::Histogram, "IPHistogram")
{
    MapNotify(IDC_NORMAL, BN_CLICKED, [this] { type = 0; });
    MapNotify(IDC_CUMULATIVE, BN_CLICKED, [this] { type = 1; });
    // These handlers store what is typed as it is, even a low above the high or a group of 0. The
    // rules between the three values are enforced in CheckBeforeRun, because applying them at each
    // keystroke would change numbers the user is still typing.
    MapNotify(IDC_LOW, EN_CHANGE, [this] { low = GetDlgItemInt(IDC_LOW); });
    MapNotify(IDC_HIGH, EN_CHANGE, [this] { high = GetDlgItemInt(IDC_HIGH); });
    MapNotify(IDC_GROUP, EN_CHANGE, [this] { group = GetDlgItemInt(IDC_GROUP); });
}

void CppImProcHist::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    grid->addWidget(AddControl(IDC_NORMAL, Radio("Histogram")), 0, 0, 1, 2);
    grid->addWidget(AddControl(IDC_CUMULATIVE, Radio("Cumulative Histogram")), 1, 0, 1, 2);
    const std::pair<UINT, const char*> rows[] = {{IDC_LOW, "Low"}, {IDC_HIGH, "High"}, {IDC_GROUP, "Group"}};
    // The two radio buttons take rows 0 and 1, so the edits start at row 2 and r - 2 gives the
    // index of their stepper.
    int r = 2;
    for (auto [id, text] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(text)), r, 0);
        grid->addWidget(EditWithStepper(*this, id, kHistogramSpins[r - 2]), r, 1);
        ++r;
    }
}

// Works as on the binning page, except that low and high may go below 0 and only the group has a
// lower limit. The new value is written to the edit alone, and the edit's handler puts it into the
// member.
BOOL CppImProcHist::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    int which = 0, step = 0;
    if (!StepperStep(*this, message, lParam, kHistogramSpins, which, step))
        return CppImProcBase::OnWndMsg(message, wParam, lParam, pResult);
    if (LOWORD(wParam) != SB_ENDSCROLL) {
        int32_t* values[] = {&low, &high, &group};
        int32_t v = AddStep(*values[which], step);
        if (which == 2 && v < 1) v = 1; // stepping never leaves a group of 0
        const UINT edits[] = {IDC_LOW, IDC_HIGH, IDC_GROUP};
        SetDlgItemInt(edits[which], v); // the edit's change handler stores it
    }
    if (pResult) *pResult = 0;
    return TRUE;
}

BOOL CppImProcHist::OnInitDialog()
{
    CppImProcBase::OnInitDialog();
    Show();
    return TRUE;
}

void CppImProcHist::Show()
{
    if (!IsWindow()) return;
    const int32_t l = low, h = high, g = group; // the edits' change handlers read them back
    CheckDlgButton(IDC_NORMAL, type == 0);
    CheckDlgButton(IDC_CUMULATIVE, type == 1);
    SetDlgItemInt(IDC_LOW, l);
    SetDlgItemInt(IDC_HIGH, h);
    SetDlgItemInt(IDC_GROUP, g);
    low = l, high = h, group = g;
}

void CppImProcHist::ReadSettings()
{
    type = ReadInt("HistogramFlag", 0) == 1 ? 1 : 0;
    low = ReadInt("HistogramLow", 0);
    high = ReadInt("HistogramHigh", 0);
    // The group is settled first because the next line may need it to make a range: stored low 0,
    // high 0 and group 1 give high 1. A group wider than the range falls back to 1 here, so 0 to
    // 10 with group 100 loads as group 1, whereas CheckBeforeRun would cut it to 11. The width is
    // worked out in 64 bits because high - low can exceed 32.
    group = std::min(ReadInt("HistogramGroup", 1), 32767);
    if (group <= 0) group = 1;
    if (high <= low) high = low + group;
    if (int64_t(group) > int64_t(high) - low + 1) group = 1;
    Show();
}

void CppImProcHist::WriteSettings()
{
    WriteInt("HistogramFlag", type);
    WriteInt("HistogramLow", low);
    WriteInt("HistogramHigh", high);
    WriteInt("HistogramGroup", group);
}

// Brings low, high and group into a usable state before a run and refuses one with too many output
// points. It changes the members and the edits as well as testing them, so it must come before
// anything that uses the values.
bool CppImProcHist::CheckBeforeRun()
{
    if (!EditsHoldNumbers(*this, {{IDC_LOW, "Low", INT32_MIN, INT32_MAX},
                                  {IDC_HIGH, "High", INT32_MIN, INT32_MAX},
                                  {IDC_GROUP, "Group", INT32_MIN, INT32_MAX}}))
        return false;
    if (IsWindow()) {
        low = GetDlgItemInt(IDC_LOW);
        high = GetDlgItemInt(IDC_HIGH);
        group = GetDlgItemInt(IDC_GROUP);
    }
    // Swapped limits are put in order rather than refused: low 500 and high 100 become 100 to 500,
    // a span of 401, and a group of 1000 is then cut to 401. After the swap the span is at least
    // 1, and the group is raised to at least 1, so the division below cannot be by zero.
    if (low > high) std::swap(low, high);
    const int64_t span = int64_t(high) - low + 1;
    if (group > span) group = int32_t(std::min<int64_t>(span, INT32_MAX));
    if (group <= 0) group = 1;
    // Shown before the size test, so the user sees the corrected numbers even when the run is
    // refused.
    Show();
    // The limit is 65535 points. A range of 0 to 65535 with group 1 gives 65536 and is refused;
    // group 2 gives 32768 and passes.
    const uint64_t points = uint64_t(span) / uint32_t(group);
    if (points >= 65536) {
        ReportExpMessage(fw::SEV_ERROR,
                         QStringLiteral("The Number of Output Points (%1) Will Exceed the Maximum (%2).")
                                 .arg(points)
                                 .arg(65535) +
                             QStringLiteral("\nTry Modifying Low/High or Increasing the Group."));
        return false;
    }
    return true;
}

bool CppImProcHist::ConfigureObject(com::Dispatch* object)
{
    // Must stay ahead of the SetParam calls, since it may still swap, limit or re-read the values
    // they pass on.
    if (!CheckBeforeRun()) return false;
    SetParam(object, HISTOGRAM_OPERATIONS, type);
    SetParam(object, HISTOGRAM_LOWVAL, low);
    SetParam(object, HISTOGRAM_HIGHVAL, high);
    SetParam(object, HISTOGRAM_GROUP, group);
    return CppImProcBase::ConfigureObject(object);
}

// ---- clip and threshold ----

CppImProcThresh::CppImProcThresh()
    : CppImProcBase(IDD, SheetCaption(cmd::ClipThreshold), CLIPNTHRESH, cmd::ClipThreshold, "IPClipNThresh")
{
    MapNotify(IDC_THRESHOLD, BN_CLICKED, [this] { OnFlags(4); });
    MapNotify(IDC_CLIP_LOW, BN_CLICKED, [this] { OnFlags(2); });
    MapNotify(IDC_CLIP_HIGH, BN_CLICKED, [this] { OnFlags(1); });
    MapNotify(IDC_CLIP_BOTH, BN_CLICKED, [this] { OnFlags(3); });
    // The values are read when an edit loses the focus and not at each change, so Show can fill
    // the edits without setting off a read of half-filled ones.
    for (UINT id : {UINT(IDC_THRESHOLD_VALUE), UINT(IDC_LOW_VALUE), UINT(IDC_HIGH_VALUE)})
        MapNotify(id, EN_KILLFOCUS, [this] { ReadValues(); });
}

void CppImProcThresh::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    grid->addWidget(AddControl(IDC_THRESHOLD, Radio("Threshold")), 0, 0);
    grid->addWidget(AddControl(IDC_THRESHOLD_VALUE, Edit()), 0, 1);
    grid->addWidget(AddControl(IDC_CLIP_LOW, Radio("Clip Low")), 1, 0);
    grid->addWidget(AddControl(IDC_LOW_VALUE, Edit()), 1, 1);
    grid->addWidget(AddControl(IDC_CLIP_HIGH, Radio("Clip High")), 2, 0);
    grid->addWidget(AddControl(IDC_HIGH_VALUE, Edit()), 2, 1);
    grid->addWidget(AddControl(IDC_CLIP_BOTH, Radio("Clip Both")), 3, 0);
}

BOOL CppImProcThresh::OnInitDialog()
{
    CppImProcBase::OnInitDialog();
    Show();
    return TRUE;
}

void CppImProcThresh::Show()
{
    if (!IsWindow()) return;
    CheckDlgButton(IDC_THRESHOLD, flags == 4);
    CheckDlgButton(IDC_CLIP_LOW, flags == 2);
    CheckDlgButton(IDC_CLIP_HIGH, flags == 1);
    CheckDlgButton(IDC_CLIP_BOTH, flags == 3);
    // An edit is enabled only where the chosen mode uses its value; with Clip Both the low and the
    // high edit are open and the threshold edit is greyed. A greyed edit still shows its number,
    // and the member behind it is kept.
    EnableControl(IDC_THRESHOLD_VALUE, flags == 4);
    EnableControl(IDC_LOW_VALUE, flags == 2 || flags == 3);
    EnableControl(IDC_HIGH_VALUE, flags == 1 || flags == 3);
    SetDlgItemText(IDC_THRESHOLD_VALUE, FormatG(threshold));
    SetDlgItemText(IDC_LOW_VALUE, FormatG(lowClip));
    SetDlgItemText(IDC_HIGH_VALUE, FormatG(highClip));
}

void CppImProcThresh::OnFlags(int32_t value)
{
    // The edits are read first because Show writes them again from the members; without this, a
    // number just typed would be replaced by the older one.
    ReadValues();
    flags = value;
    Show();
}

// Reads all three edits, the greyed ones too, so a value entered in one mode survives a change to
// another. Without a window the members stay as they are.
void CppImProcThresh::ReadValues()
{
    if (!IsWindow()) return;
    auto read = [this](UINT id) {
        const QByteArray text = GetDlgItemText(id).toLatin1();
        return win32::AtofC(std::string_view(text.constData(), size_t(text.size())));
    };
    threshold = read(IDC_THRESHOLD_VALUE);
    lowClip = read(IDC_LOW_VALUE);
    highClip = read(IDC_HIGH_VALUE);
}

void CppImProcThresh::ReadSettings()
{
    IImProcHost* host = GetImProcHost();
    int32_t f = 4;
    double t = 0.0, lo = 0.0, hi = 0.0;
    if (host) {
        // Each failed read puts the default back, so the result does not depend on what the call
        // may have left in the variable. Without a host the defaults apply: threshold mode with
        // all three values at 0.
        if (!host->ReadRegistryValue("ClipThresholdType", sizeof f, &f)) f = 4;
        if (!host->ReadRegistryValue("ThresholdValue", sizeof t, &t)) t = 0.0;
        if (!host->ReadRegistryValue("LowClipValue", sizeof lo, &lo)) lo = 0.0;
        if (!host->ReadRegistryValue("HighClipValue", sizeof hi, &hi)) hi = 0.0;
    }
    // The values come in as raw bytes, so a stored mode can be out of range and a stored double
    // can be infinite or not a number. Such a mode becomes 4, the threshold, and such a double
    // becomes 0.
    flags = f >= 1 && f <= 4 ? f : 4;
    threshold = std::isfinite(t) ? t : 0.0;
    lowClip = std::isfinite(lo) ? lo : 0.0;
    highClip = std::isfinite(hi) ? hi : 0.0;
    Show();
}

void CppImProcThresh::WriteSettings()
{
    if (IImProcHost* host = GetImProcHost()) {
        host->WriteRegistryValue("ClipThresholdType", sizeof flags, &flags);
        host->WriteRegistryValue("ThresholdValue", sizeof threshold, &threshold);
        host->WriteRegistryValue("LowClipValue", sizeof lowClip, &lowClip);
        host->WriteRegistryValue("HighClipValue", sizeof highClip, &highClip);
    }
}

bool CppImProcThresh::ConfigureObject(com::Dispatch* object)
{
    // Picks up an edit that may not have lost the focus yet. The truncation below applies only to
    // what is passed on: with a low clip of 2.7 the object gets 2, while the member and the stored
    // setting keep 2.7.
    ReadValues();
    // The object takes whole numbers: each value truncated toward zero.
    SetParam(object, LOWCLIPVAL, std::trunc(lowClip), true);
    SetParam(object, HIGHCLIPVAL, std::trunc(highClip), true);
    SetParam(object, THRESHVAL, std::trunc(threshold), true);
    SetParam(object, CLIPFLAGS, flags);
    return CppImProcBase::ConfigureObject(object);
}

// ---- kernel choice pages ----

CppImProcKernelChoice::CppImProcKernelChoice(UINT templateId, const QString& caption, int32_t processType,
                                             UINT commandId, const char* placementKey, UINT firstButton,
                                             std::span<const Choice> choices, const char* profileKey,
                                             int32_t defaultChoice, int32_t fallback)
    : CppImProcKernelBase(templateId, caption, processType, commandId, placementKey),
      m_firstButton(firstButton), m_choices(choices), m_count(int(choices.size())), m_profileKey(profileKey),
      m_defaultChoice(defaultChoice), m_fallback(fallback)
{
    // Button ids must run on without a gap from firstButton, in the order of the choices, because
    // the choice number is added to the first id. m_choices is a span and holds no copy, so the
    // array behind it must outlive the page, as the constant tables below do.
    for (int i = 0; i < m_count; ++i)
        MapNotify(firstButton + UINT(i), BN_CLICKED, [this, i] { Choose(i); });
}

QWidget* CppImProcKernelChoice::MakeChoiceBox(const QString& title)
{
    auto* box = new QGroupBox(title);
    auto* rows = new QVBoxLayout(box);
    for (int i = 0; i < m_count; ++i)
        rows->addWidget(AddControl(m_firstButton + UINT(i), Radio(m_choices[i].text)));
    return box;
}

void CppImProcKernelChoice::CreateControls()
{
    auto* layout = new QHBoxLayout(GetClientArea());
    layout->addWidget(MakeChoiceBox(QStringLiteral("Kernel")));
    layout->addWidget(MakeKernelGrid());
}

BOOL CppImProcKernelChoice::OnInitDialog()
{
    CppImProcKernelBase::OnInitDialog();
    // The buttons and the kernel grid exist only from here on, so the current choice is applied
    // again to bring them into line with m_choice.
    Choose(m_choice);
    return TRUE;
}

// The single place where a choice takes effect: it limits the number, sets the buttons, shows the
// kernel and lastly tells the derived page through OnChoice. Choice 0 is the user's own kernel and
// passes no numbers; the others pass their nine fixed ones. It also works without a window, so
// ReadSettings can call it before the page is shown.
void CppImProcKernelChoice::Choose(int32_t choice)
{
    m_choice = choice >= 0 && choice < m_count ? choice : m_fallback;
    if (IsWindow())
        for (int i = 0; i < m_count; ++i)
            CheckDlgButton(m_firstButton + UINT(i), i == m_choice);
    if (m_choice == 0)
        ShowKernel(0);
    else
        ShowKernel(1, m_choices[m_choice].kernel.data());
    OnChoice(m_choice);
}

void CppImProcKernelChoice::ReadSettings()
{
    // The profile holds the position in the choice table. Reordering a table would therefore
    // change the meaning of settings already stored, while adding an entry at its end would not.
    const int32_t stored = ReadInt(m_profileKey, m_defaultChoice);
    Choose(stored >= 0 && stored < m_count ? stored : m_fallback);
}

void CppImProcKernelChoice::WriteSettings()
{
    WriteInt(m_profileKey, m_choice);
}

namespace {

// Entry 0 must remain the user's kernel in this and the next three tables, because Choose handles
// that number separately and never reads its empty kernel. The other kernels are nine numbers, row
// by row. Each Laplacian adds up to 0, the third as 4 x 1 - 4 x 2 + 4, so an even area gives 0.
// OnChoice tests for Sobel by its position, 4.
constexpr CppImProcKernelChoice::Choice kEdgeChoices[] = {
    {"User defined", {}},
    {"Laplacian 1", {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    {"Laplacian 2", {0, -1, 0, -1, 4, -1, 0, -1, 0}},
    {"Laplacian 3", {1, -2, 1, -2, 4, -2, 1, -2, 1}},
    {"Sobel", {1, 1, 1, 1, 0, 1, 1, 1, 1}},
};
// These are the Laplacian kernels with 1 added to the center, so each adds up to 1, as in 9 - 8 or
// 5 - 4, and an even area keeps its level.
constexpr CppImProcKernelChoice::Choice kSharpChoices[] = {
    {"User defined", {}},
    {"High Pass 1", {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
    {"High Pass 2", {0, -1, 0, -1, 5, -1, 0, -1, 0}},
    {"High Pass 3", {1, -2, 1, -2, 5, -2, 1, -2, 1}},
};
constexpr double kNinth = 1.0 / 9.0;
// The weights of each kernel add up to 1, so smoothing keeps the overall level: 8 x 0.1 + 0.2 for
// the second, and 4 x 0.0625 + 4 x 0.125 + 0.25 for the third.
constexpr CppImProcKernelChoice::Choice kSmoothChoices[] = {
    {"User defined", {}},
    {"Low Pass 1", {kNinth, kNinth, kNinth, kNinth, kNinth, kNinth, kNinth, kNinth, kNinth}},
    {"Low Pass 2", {0.1, 0.1, 0.1, 0.1, 0.2, 0.1, 0.1, 0.1, 0.1}},
    {"Low Pass 3", {0.0625, 0.125, 0.0625, 0.125, 0.25, 0.125, 0.0625, 0.125, 0.0625}},
};
// The masks hold only 0 and 1, and the ones draw the shape that the button names; "-- Horz", for
// example, fills the middle row.
constexpr CppImProcKernelChoice::Choice kMaskChoices[] = {
    {"User defined", {}},
    {"Block", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"-- Horz", {0, 0, 0, 1, 1, 1, 0, 0, 0}},
    {"| Vert", {0, 1, 0, 0, 1, 0, 0, 1, 0}},
    {"\\ diagonal", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {"/ diagonal", {0, 0, 1, 0, 1, 0, 1, 0, 0}},
};

} // namespace

// The last two arguments are the choice used when the profile holds none and the one used when it
// holds an invalid number; here both are 4, Sobel. The sharpening and smoothing pages use 2 for
// both, and the morphological page 1, the block.
CppImProcEE::CppImProcEE()
    : CppImProcKernelChoice(IDD, SheetCaption(cmd::EdgeEnhancement), SOBEL, cmd::EdgeEnhancement,
                            "IPEdgeEnhance", IDC_USER, kEdgeChoices, "EdgeEnhancementType", 4, 4)
{
}

void CppImProcEE::OnChoice(int32_t choice)
{
    // Choose calls this after every change, so the process type always belongs to the choice just
    // made. Sobel takes 4; the other choices, the user's kernel included, take 3.
    m_processType = choice == 4 ? 4 : 3;
}

CppImProcSharp::CppImProcSharp()
    : CppImProcKernelChoice(IDD, SheetCaption(cmd::Sharpening), FILTERING, cmd::Sharpening, "IPSharpening",
                            IDC_USER, kSharpChoices, "SharpeningType", 2, 2)
{
}

CppImProcSmooth::CppImProcSmooth()
    : CppImProcKernelChoice(IDD, SheetCaption(cmd::Smoothing), FILTERING, cmd::Smoothing, "IPSmoothing",
                            IDC_USER, kSmoothChoices, "SmoothingType", 2, 2)
{
}

// ---- morphological ----

CppImProcMorph::CppImProcMorph()
    : CppImProcKernelChoice(IDD, SheetCaption(cmd::Morphological), MORPHOLOGICAL_ERODE, cmd::Morphological,
                            "IPMorphological", IDC_USER, kMaskChoices, "MorphologicalMask", 1, 1)
{
    MapNotify(IDC_ERODE, BN_CLICKED, [this] { SetOperation(0); });
    MapNotify(IDC_DILATE, BN_CLICKED, [this] { SetOperation(1); });
    MapNotify(IDC_OPEN, BN_CLICKED, [this] { SetOperation(2); });
    MapNotify(IDC_CLOSE, BN_CLICKED, [this] { SetOperation(3); });
    MapNotify(IDC_ITERATIONS, EN_CHANGE, [this] { ReadIterations(); });
}

void CppImProcMorph::CreateControls()
{
    auto* layout = new QHBoxLayout(GetClientArea());
    layout->addWidget(MakeChoiceBox(QStringLiteral("Mask")));
    layout->addWidget(MakeKernelGrid());
    auto* ops = new QGroupBox(QStringLiteral("Operation"));
    auto* rows = new QVBoxLayout(ops);
    rows->addWidget(AddControl(IDC_ERODE, Radio("Erode")));
    rows->addWidget(AddControl(IDC_DILATE, Radio("Dilate")));
    rows->addWidget(AddControl(IDC_OPEN, Radio("Open")));
    rows->addWidget(AddControl(IDC_CLOSE, Radio("Close")));
    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("Iterations")));
    count->addWidget(AddControl(IDC_ITERATIONS, Edit()));
    rows->addLayout(count);
    layout->addWidget(ops);
}

BOOL CppImProcMorph::OnInitDialog()
{
    CppImProcKernelChoice::OnInitDialog();
    // The count must be in its edit before SetOperation runs, because that reads the edit back and
    // would set iterations to 1 from an empty one.
    SetDlgItemInt(IDC_ITERATIONS, iterations);
    SetOperation(operation);
    return TRUE;
}

void CppImProcMorph::SetOperation(int32_t value)
{
    // A number outside 0 to 3 counts as erode. Open and close, 2 and 3, match neither test below
    // and leave m_processType alone: dilate followed by open keeps 1, erode followed by open keeps
    // 2.
    operation = value >= 0 && value <= 3 ? value : 0;
    // The object's class follows the last of erode or dilate.
    if (operation == 0) m_processType = 2;
    if (operation == 1) m_processType = 1;
    // The loop relies on the four button ids being consecutive in the order erode, dilate, open,
    // close, so that the distance from IDC_ERODE is the operation number.
    if (IsWindow())
        for (UINT id = IDC_ERODE; id <= IDC_CLOSE; ++id)
            CheckDlgButton(id, id - IDC_ERODE == UINT(operation));
    ReadIterations();
}

// An empty edit, a stray letter, 0 or a negative number all give 1, so the member is never below
// one iteration. The upper limit is checked only in ConfigureObject.
void CppImProcMorph::ReadIterations()
{
    if (!IsWindow()) return;
    bool ok = false;
    const int v = GetDlgItemInt(IDC_ITERATIONS, &ok);
    iterations = ok && v >= 1 ? v : 1;
}

void CppImProcMorph::ReadSettings()
{
    CppImProcKernelChoice::ReadSettings();
    const int32_t stored = ReadInt("MorphologicalType", 0);
    SetOperation(stored >= 1 && stored <= 3 ? stored : 0);
}

// Stores the mask through the base class and the operation here. The iteration count is not
// stored, so it lasts only as long as the page object.
void CppImProcMorph::WriteSettings()
{
    CppImProcKernelChoice::WriteSettings();
    WriteInt("MorphologicalType", operation);
}

bool CppImProcMorph::ConfigureObject(com::Dispatch* object)
{
    // Refuses a count outside 1 to 1000 with a message. This has to come before ReadIterations,
    // which would quietly turn bad text into 1 and let the run go ahead.
    if (!EditsHoldNumbers(*this, {{IDC_ITERATIONS, "Iterations", 1, 1000}})) return false;
    ReadIterations();
    SetParam(object, MORPH_OPERATION, operation);
    SetParam(object, MORPH_ITERATIONS, iterations);
    return CppImProcKernelChoice::ConfigureObject(object);
}

// ---- look-up table ----

CppLookUpTable::CppLookUpTable()
    : CppImProcBase(IDD, SheetCaption(cmd::LookUpTable), LOOKUPTABLE, cmd::LookUpTable, "IPLookUpTable")
{
    MapNotify(IDC_BROWSE, BN_CLICKED, [this] {
        IImProcHost* host = GetImProcHost();
        // An empty name, whether from a cancelled dialog or because there is no host, leaves the
        // file chosen earlier in place.
        const QString chosen =
            host ? host->BrowseFile(true, QStringLiteral("TXT Files"), m_textFile) : QString();
        if (!chosen.isEmpty()) SetTextFile(chosen);
    });
    MapNotify(IDC_CREATE, BN_CLICKED, [this] { CreateBinaryTable(); });
}

void CppLookUpTable::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    grid->addWidget(new QLabel(QStringLiteral("Text LUT File")), 0, 0);
    grid->addWidget(AddControl(IDC_NAME, Edit()), 0, 1);
    grid->addWidget(AddControl(IDC_BROWSE, new QPushButton(QStringLiteral("..."))), 0, 2);
    grid->addWidget(AddControl(IDC_PATH, new QLabel), 1, 0, 1, 3);
    grid->addWidget(AddControl(IDC_CREATE, new QPushButton(QStringLiteral("Create Binary LUT"))), 2, 0, 1, 3);
}

BOOL CppLookUpTable::OnInitDialog()
{
    CppImProcBase::OnInitDialog();
    // There is nothing to convert until a text file has been chosen; SetTextFile enables the
    // button.
    EnableControl(IDC_CREATE, false);
    return TRUE;
}

// Keeps the full path, so the file is still found if the working directory changes later. Choosing
// a file also enables the create button again after a failed conversion had greyed it.
void CppLookUpTable::SetTextFile(const QString& path)
{
    m_textFile = QFileInfo(path).absoluteFilePath();
    if (!IsWindow()) return;
    SetDlgItemText(IDC_NAME, QFileInfo(path).fileName());
    SetDlgItemText(IDC_PATH, m_textFile);
    EnableControl(IDC_CREATE, true);
}

// Turns the chosen text file into the binary table: a look-up object gets the file name and the
// input mode, processes into the local table, and the result is saved for ConfigureObject to load.
// Returns true only if both the building and the saving succeeded.
bool CppLookUpTable::CreateBinaryTable()
{
    std::vector<uint8_t> table(custfilt::kLookUpTableBytes);
    // Kept in a variable because only a pointer to its bytes goes to the object; a temporary would
    // be gone before QVIP_Process runs.
    const QByteArray name = m_textFile.toUtf8();
    QVIP_HANDLE process = QVIP_Create(LOOKUPTABLE);
    // Each step runs only if those before it succeeded, so nothing is set on a handle that was not
    // created, and an empty file name stops the work before the library sees it.
    bool ok = process && !m_textFile.isEmpty() &&
              QVIP_SetLongParam(process, LUT_INPUT_FILENAME, reinterpret_cast<QVDP_LONG>(name.constData())) &&
              QVIP_SetLongParam(process, LUT_PROCESS_MODE, LUT_PROCESS_INPUT);
    void* cell = table.data();
    ok = ok && QVIP_Process(process, &cell) == 1;
    if (process) QVIP_Destroy(process);
    // Remembers whether the table was built before the saving changes ok, so that the message can
    // tell a bad text file from a file that could not be written.
    const bool built = ok;
    ok = ok && SaveLookUpTableFile(table.data());
    if (!ok) {
        if (IsWindow()) EnableControl(IDC_CREATE, false);
        // A greyed button alone would not say what went wrong.
        ReportExpMessage(fw::SEV_ERROR,
                         built ? QStringLiteral("Cannot Write The Binary LUT File LUT.bin")
                               : QStringLiteral("Cannot Build A Binary LUT From %1: Each Line Must Hold An "
                                                "Input And An Output, Inputs Increasing, Values 0..65535")
                                     .arg(m_textFile));
    }
    return ok;
}

bool CppLookUpTable::ConfigureObject(com::Dispatch* object)
{
    SetParam(object, LUT_PROCESS_MODE, LUT_PROCESS_BINARY);
    // Without "LUT.bin" the run does not start.
    std::unique_ptr<uint8_t[]> table = LoadLookUpTableFile();
    if (!table) {
        // A table of the wrong length has had its message.
        const std::string path = custfilt::ReadPathOf(custfilt::kLookUpTableNameId);
        if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
            ReportExpMessage(
                fw::SEV_ERROR,
                QStringLiteral("Cannot Read The Binary LUT File LUT.bin: Use Create Binary LUT First"));
        return false;
    }
    // The table is passed as a block of bytes and not as a number, which takes an object that also
    // implements IProcBufferTarget. One that does not, or that refuses the buffer, stops the run.
    // The bytes are copied into a vector, so the loaded table may be released on return.
    auto* target = dynamic_cast<IProcBufferTarget*>(object);
    if (!target) return false;
    if (!target->SetBuffer(LUT_BINARY_PTR,
                           std::vector<uint8_t>(table.get(), table.get() + custfilt::kLookUpTableBytes)))
        return false;
    return CppImProcBase::ConfigureObject(object);
}

// ---- filter matrix ----

namespace {

// Byte offset of each side's kernel inside the 2280-byte slot (the file's offset less 40).
size_t SlotIndex(int32_t side)
{
    const size_t offset = custfilt::CustomKernelOffset(side);
    return offset ? (offset - 40) / sizeof(double) : 0;
}

// 285 doubles: the kernels of all sizes lie one after another in this single block.
constexpr size_t kSlotDoubles = 2280 / sizeof(double);

} // namespace

CppPEFilterMatrix::CppPEFilterMatrix()
    : CppImProcKernelBase(IDD, SheetCaption(cmd::CustomFilter), FILTERING, cmd::CustomFilter,
                          "IPCustomFilter"),
      m_block(kSlotDoubles, 0.0)
{
    MapNotify(IDC_SIZE, CBN_SELCHANGE, [this] {
        // Each combo entry carries its side as item data, so the text and the order of the list do
        // not matter. GetCurSel is negative when nothing is selected.
        CComboBox combo = ComboBox(IDC_SIZE);
        if (combo.GetCurSel() >= 0) SetSide(int32_t(combo.GetItemData(combo.GetCurSel())));
    });
    MapNotify(IDC_DEFAULTS, BN_CLICKED, [this] {
        if (ReportExpMessage(fw::SEV_WARNING,
                             QStringLiteral("Will erase Data for ALL Filter Sizes; Continue?"))) {
            // Changes only the block in memory and the grid; the kernels are written when OnApply
            // calls StoreKernel.
            LoadDefaults();
            SetModified(true);
        }
    });
}

void CppPEFilterMatrix::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    auto* table = new QTableWidget;
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // Narrow cells, so a 5 x 5 kernel shows whole and larger ones scroll.
    table->horizontalHeader()->setDefaultSectionSize(56);
    table->verticalHeader()->setDefaultSectionSize(22);
    // Five rows of 22 pixels and 4 to spare, 114 in all.
    table->setMinimumHeight(5 * 22 + 4);
    grid->addWidget(AddControl(IDC_GRID, table), 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Filter Size")), 1, 0);
    grid->addWidget(AddControl(IDC_SIZE, new QComboBox), 1, 1);
    grid->addWidget(AddControl(IDC_SUM, Edit()), 1, 2, 1, 2);
    grid->addWidget(AddControl(IDC_ROW, Edit()), 2, 0);
    grid->addWidget(AddControl(IDC_COLUMN, Edit()), 2, 1);
    grid->addWidget(AddControl(IDC_VALUE, Edit()), 2, 2);
    grid->addWidget(AddControl(IDC_DEFAULTS, new QPushButton(QStringLiteral("Load Defaults"))), 2, 3);
    // Leaving a cell stores it and shows the sum; entering one shows where it is.
    QObject::connect(table, &QTableWidget::cellChanged, table, [this](int, int) {
        // Filling the table from code raises this signal too. Without the flag, the first cell set
        // would start ReadGrid while the others were still missing, and their places in the kernel
        // would be overwritten with 0.
        if (m_filling) return;
        ReadGrid();
        SetModified(true);
    });
    QObject::connect(table, &QTableWidget::currentCellChanged, table,
                     [this](int row, int column, int, int) { OnCell(row, column); });
}

BOOL CppPEFilterMatrix::OnInitDialog()
{
    CppImProcBase::OnInitDialog();
    CComboBox combo = ComboBox(IDC_SIZE);
    for (int side : kSides)
        combo.SetItemData(combo.AddString(QString::number(side)), side);
    combo.SelectItemData(m_side);
    // These four edits only report the current cell and the sum; the kernel is edited in the grid.
    for (UINT id : {UINT(IDC_ROW), UINT(IDC_COLUMN), UINT(IDC_VALUE), UINT(IDC_SUM)})
        if (auto* edit = Control<QLineEdit>(id)) edit->setReadOnly(true);
    FillGrid();
    return TRUE;
}

void CppPEFilterMatrix::ReadSettings()
{
    int32_t side = 5;
    IImProcHost* host = GetImProcHost();
    if (host) host->ReadPhotonRegistryValue("Filter Matrix Size", sizeof side, &side);
    // The test for 3 is needed because its index is 0, like that of an unknown side. A stored size
    // with no kernel falls back to 5.
    m_side = SlotIndex(side) || side == 3 ? side : 5;
    std::vector<uint8_t> slot(2280);
    // The slot and m_block are both 2280 bytes, so all sizes are loaded at once. If the slot
    // cannot be read, the user is asked before the defaults replace the block; on refusal the
    // block keeps what it had, which for a new page is zeros.
    if (ReadKernelSlot(slot.data(), m_commandId))
        std::memcpy(m_block.data(), slot.data(), slot.size());
    else if (ReportExpMessage(fw::SEV_WARNING,
                              QStringLiteral("Will erase Data for ALL Filter Sizes; Continue?")))
        LoadDefaults();
    if (IsWindow()) {
        ComboBox(IDC_SIZE).SelectItemData(m_side);
        FillGrid();
    }
}

double* CppPEFilterMatrix::Kernel(int32_t side)
{
    return m_block.data() + SlotIndex(side);
}

// Copies the kernel of the current size, row by row, m_side x m_side numbers. It reads m_block and
// not the grid, so cells changed since the last ReadGrid are not in it.
std::vector<double> CppPEFilterMatrix::KernelValues() const
{
    const double* k = m_block.data() + SlotIndex(m_side);
    return std::vector<double>(k, k + size_t(m_side) * size_t(m_side));
}

// Gives every size an averaging kernel whose weights add up to 1: 1/9 in each cell for side 3,
// 1/25 or 0.04 for side 5. The kernels of the sizes not on show are replaced as well.
void CppPEFilterMatrix::LoadDefaults()
{
    for (int side : kSides) {
        double* k = Kernel(side);
        std::fill(k, k + side * side, 1.0 / double(side * side));
    }
    if (IsWindow()) FillGrid();
}

// Resizes the table to the current side and writes the kernel into it as text with 15 significant
// digits. ReadGrid later parses that text, so this is the precision a kernel keeps after passing
// through the grid. The table owns the new items and deletes those they replace.
void CppPEFilterMatrix::FillGrid()
{
    auto* table = Control<QTableWidget>(IDC_GRID);
    if (!table) return;
    m_filling = true;
    table->setRowCount(m_side);
    table->setColumnCount(m_side);
    const double* k = Kernel(m_side);
    for (int r = 0; r < m_side; ++r)
        for (int c = 0; c < m_side; ++c)
            table->setItem(
                r, c,
                new QTableWidgetItem(QString::fromStdString(win32::FormatC("%.15g", k[r * m_side + c]))));
    m_filling = false;
    ShowSum();
}

// Takes the cells into the kernel of the current side. A table that has not been filled has no
// rows, so the loops do nothing and the block is not wiped.
void CppPEFilterMatrix::ReadGrid()
{
    auto* table = Control<QTableWidget>(IDC_GRID);
    if (!table) return;
    double* k = Kernel(m_side);
    m_filling = true;
    for (int r = 0; r < std::min(table->rowCount(), int(m_side)); ++r)
        for (int c = 0; c < std::min(table->columnCount(), int(m_side)); ++c) {
            QTableWidgetItem* item = table->item(r, c);
            QString text = item ? item->text().trimmed() : QString();
            if (text.isEmpty()) {
                // An empty cell counts as 0 and is given that text, so the grid shows the number
                // in use. m_filling is set above so that this change does not call ReadGrid again
                // from within.
                text = QStringLiteral("0.");
                if (item) item->setText(text);
            }
            const QByteArray bytes = text.toLatin1();
            k[r * m_side + c] = win32::AtofC(std::string_view(bytes.constData(), size_t(bytes.size())));
        }
    m_filling = false;
    ShowSum();
}

void CppPEFilterMatrix::ShowSum()
{
    double sum = 0.0;
    for (double v : KernelValues())
        sum += v;
    // Weights such as 0.1 have no exact binary form, so a kernel meant to cancel out can leave a
    // tiny remainder; below 1e-10 it is shown as 0.
    if (std::abs(sum) < 1e-10) sum = 0.0;
    if (IsWindow()) SetDlgItemText(IDC_SUM, QString::fromStdString(win32::FormatC("Filter Sum = %g", sum)));
}

// Shows the position counted from 1, while the table counts from 0. Row and column are negative
// when there is no current cell, for instance while the table is being resized, and the edits then
// keep their text.
void CppPEFilterMatrix::OnCell(int row, int column)
{
    auto* table = Control<QTableWidget>(IDC_GRID);
    if (!table || row < 0 || column < 0) return;
    SetDlgItemInt(IDC_ROW, row + 1);
    SetDlgItemInt(IDC_COLUMN, column + 1);
    QTableWidgetItem* item = table->item(row, column);
    SetDlgItemText(IDC_VALUE, item ? item->text() : QString());
}

void CppPEFilterMatrix::SetSide(int32_t side)
{
    // An unknown side is ignored and the current one stays. Side 3 is let through by name because
    // its index is 0.
    if (!SlotIndex(side) && side != 3) return;
    // The grid still holds the old size, so it must be read before m_side changes; afterwards its
    // cells would land in the kernel of the new size.
    ReadGrid();
    m_side = side;
    FillGrid();
    if (auto* table = Control<QTableWidget>(IDC_GRID)) table->setFocus();
}

// Takes the grid into the block as the page is left, so that KernelValues gives the current cells
// while another page is in front.
BOOL CppPEFilterMatrix::OnKillActive()
{
    ReadGrid();
    return CppImProcBase::OnKillActive();
}

// Stores the kernels of all sizes, then the chosen side, both under the registry name that
// ReadSettings reads and in the experiment settings. The second is skipped when the settings
// service is absent or not a CExpSettings.
BOOL CppPEFilterMatrix::OnApply()
{
    StoreKernel();
    if (IImProcHost* host = GetImProcHost()) host->WritePhotonRegistryValue("Filter Matrix Size", sizeof m_side, &m_side);
    if (auto* s = dynamic_cast<CExpSettings*>(hw::Services().settings)) s->SetParam(EXP_CUSTOMFILTER_SIZE, m_side);
    return CppImProcKernelBase::OnApply();
}

// Reads the grid first so that the last edits are included, then writes the whole block of 2280
// bytes, the other sizes too, under this page's command.
void CppPEFilterMatrix::StoreKernel()
{
    ReadGrid();
    std::vector<uint8_t> slot(2280);
    std::memcpy(slot.data(), m_block.data(), slot.size());
    WriteKernelSlot(slot.data(), m_commandId);
}

// ---- the pages of the registry's sheet operations ----

namespace {

// Gives each table entry a plain function with the same signature, whatever the page class. Every
// call makes a new page; nothing here keeps or deletes it.
template <class Page> CppImProcBase* MakePage()
{
    return new Page;
}

struct PageOfCommand
{
    UINT command;
    CppImProcBase* (*make)();
};

constexpr PageOfCommand kPages[] = {
    {cmd::EdgeEnhancement, MakePage<CppImProcEE>},      {cmd::Sharpening, MakePage<CppImProcSharp>},
    {cmd::Smoothing, MakePage<CppImProcSmooth>},        {cmd::Morphological, MakePage<CppImProcMorph>},
    {cmd::CustomFilter, MakePage<CppPEFilterMatrix>},   {cmd::LookUpTable, MakePage<CppLookUpTable>},
    {cmd::ClipThreshold, MakePage<CppImProcThresh>},    {cmd::CrossSection, MakePage<CppImProcCross>},
    {cmd::BinningSkipping, MakePage<CppImProcBinning>}, {cmd::Histogram, MakePage<CppImProcHist>},
};

// Checks both directions at compile time. The loop makes sure that each operation with a sheet
// occurs once in kPages; the final comparison of the counts then rules out entries left over for
// other commands. Operations without a sheet are passed over.
constexpr bool EverySheetHasOnePage()
{
    std::size_t sheets = 0;
    for (const procops::Operation& op : procops::Operations()) {
        if (!op.sheet) continue;
        ++sheets;
        if (std::ranges::count(kPages, op.command, &PageOfCommand::command) != 1) return false;
    }
    return sheets == std::size(kPages);
}
// Adding a sheet operation to the registry without a page here, or a page without its operation,
// stops the build instead of showing up when the user opens the sheet.
static_assert(EverySheetHasOnePage(),
              "every sheet operation of the registry has one page, and no other has one");

} // namespace

// Gives null for a command that has no page, so a caller that may pass other commands has to test
// the result.
CppImProcBase* MakeImProcPage(UINT command)
{
    for (const PageOfCommand& p : kPages)
        if (p.command == command) return p.make();
    return nullptr;
}
