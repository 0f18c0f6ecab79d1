// The "Peak Find" dialog and its automation object.
#include "calibration/DlgPeakFind.h"

#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/DrawObjects.h"
#include "display/dialogs/LayoutHost.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/PeakFind.h"
#include "documents/PellamDoc.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/CLocale.h"
#include "platform/win32/Kernel.h"
#include "ui/MacroMap.h"
#include "ui/TypeLibIds.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace fw;

namespace {

// Runs the peak search on the active data window and offers the same search to the user, to the
// macro recorder and to scripts. All three work on the dialog's public members: the edits are read
// into them on OK, the macro table writes them out as assignments, and InvokeMember gets and sets
// them. PeakFind then converts the range from axis units to points, reads the strip under the
// document's mutex, searches it, stores the results and marks them in the window. Scripts must set
// the inputs before PeakFind and read the results after it.
const QString kSection = QStringLiteral("Peak Find");
const QString kNumberPeaks = QStringLiteral("Number Peaks");
// Despite its name the entry holds the sensitivity in percent; the threshold used in the search is
// computed anew in PeakFind and not saved.
const QString kThreshold = QStringLiteral("Threshold");
const QString kPlacement = QStringLiteral("PeakFind");

QString G(double v) { return QString::fromStdString(win32::FormatC("%g", v)); }

// The active data window (through the layout host the application installs) when it
// has a display state and a document.
QWidget* ActiveGraphWindow()
{
    ILayoutHost* host = GetLayoutHost();
    QWidget* window = host ? host->ActiveDataWindow() : nullptr;
    // Callers rely on this test: once a window comes back, they use the host, the display state
    // and the document without checking for null. The picture type is not tested here; PeakFind
    // does that itself.
    return window && host->WindowDispInfo(window) && host->WindowDocument(window) ? window : nullptr;
}

// The member is a template parameter, so each field gets its own plain function for the table.
// False means the value was delivered; an owner of another type gets true and leaves the output
// untouched.
template <int CDlgPeakFind::*Member>
bool IntArgument(ui::MacroRecorder& owner, ui::MacroFetch&, ui::MacroValue& out)
{
    auto* dialog = dynamic_cast<CDlgPeakFind*>(&owner);
    if (!dialog) return true;
    out = ui::MacroValue::Int(dialog->*Member);
    return false;
}

template <double CDlgPeakFind::*Member>
bool RealArgument(ui::MacroRecorder& owner, ui::MacroFetch&, ui::MacroValue& out)
{
    auto* dialog = dynamic_cast<CDlgPeakFind*>(&owner);
    if (!dialog) return true;
    out = ui::MacroValue::Real(dialog->*Member);
    return false;
}

constexpr std::uint32_t kAssign = ui::MMF_ASSIGN | ui::MMF_PROPERTY | ui::MMF_REPLACE_SAME_HEAD;

// Builds the table entry for one recorded property assignment. It hangs on IDOK, so the values
// belong to the OK command and not to edits made in the controls.
constexpr ui::MacroMapEntry Assign(const char* name, ui::MacroArgProvider provider, const char* help,
                                   std::uint32_t type = ui::MMT_U16)
{
    ui::MacroMapEntry e;
    e.firstId = IDOK;
    e.valueType = type;
    e.argCount = 1;
    e.argumentProvider = provider;
    e.methodName = name;
    e.helpText = help;
    e.flags = kAssign;
    return e;
}

// The names here must match those in kMembers, since a recorded macro is played back through the
// automation object. PeakFind reads the six values from the members, so it stands after their
// assignments.
constexpr ui::MacroMapEntry kEntries[] = {
    Assign("MaxNumPeaks", &IntArgument<&CDlgPeakFind::m_maxPeaks>, "Max # Peaks"),
    Assign("Sensitivity", &IntArgument<&CDlgPeakFind::m_sensitivity>, "Sensitivity"),
    Assign("FrameNum", &IntArgument<&CDlgPeakFind::m_frame>, "FrameNumber"),
    Assign("StripNum", &IntArgument<&CDlgPeakFind::m_strip>, "StripNumber"),
    Assign("StartXVal", &RealArgument<&CDlgPeakFind::m_start>, "AxisValLo", ui::MMT_F64),
    Assign("EndXVal", &RealArgument<&CDlgPeakFind::m_end>, "AxisValHi", ui::MMT_F64),
    ui::MacroMapEntry{.firstId = IDOK, .methodName = "PeakFind", .helpText = "Find the Peaks",
                      .flags = ui::MMF_REPLACE_SAME_HEAD},
    ui::MacroMapEnd()};

constexpr com::ParamInfo kShortParam[] = {{"newVal", com::VT_I2}};
constexpr com::ParamInfo kDoubleParam[] = {{"newVal", com::VT_R8}};
constexpr com::ParamInfo kIndexParam[] = {{"index", com::VT_I2}};
// The ids 101 to 110 are the case labels of InvokeMember, so both must change together. A property
// has one id for get and put, told apart by the invoke kind.
constexpr com::MemberInfo kMembers[] = {
    {"Sensitivity", 101, com::INVOKE_PROPERTYGET, com::VT_I2, {}, "Sensitivity (%)"},
    {"Sensitivity", 101, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kShortParam, "Sensitivity (%)"},
    {"MaxNumPeaks", 102, com::INVOKE_PROPERTYGET, com::VT_I2, {}, "Maximum number of peaks"},
    {"MaxNumPeaks", 102, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kShortParam, "Maximum number of peaks"},
    {"FrameNum", 103, com::INVOKE_PROPERTYGET, com::VT_I2, {}, "Frame searched"},
    {"FrameNum", 103, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kShortParam, "Frame searched"},
    {"StripNum", 104, com::INVOKE_PROPERTYGET, com::VT_I2, {}, "Strip searched"},
    {"StripNum", 104, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kShortParam, "Strip searched"},
    {"StartXVal", 105, com::INVOKE_PROPERTYGET, com::VT_R8, {}, "Start of the x range"},
    {"StartXVal", 105, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kDoubleParam, "Start of the x range"},
    {"EndXVal", 106, com::INVOKE_PROPERTYGET, com::VT_R8, {}, "End of the x range"},
    {"EndXVal", 106, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kDoubleParam, "End of the x range"},
    {"PeakFind", 107, com::INVOKE_FUNC, com::VT_EMPTY, {}, "Find the peaks"},
    {"GetPeakXValue", 108, com::INVOKE_FUNC, com::VT_R8, kIndexParam, "X value of a peak"},
    {"GetPeakYValue", 109, com::INVOKE_FUNC, com::VT_R8, kIndexParam, "Height of a peak"},
    {"NumberPeaks", 110, com::INVOKE_FUNC, com::VT_I2, {}, "Number of peaks found"},
};
const com::InterfaceInfo kInterface{"IPeakFindUI", automation::LumetraGuid(0x0040, 11), "Peak find", kMembers,
                                    &ui::QVDialogInterface(), false};

} // namespace

// The result has n elements even on failure, when they are all zero; a negative n gives an empty
// vector. PeakFind passes frame, strip and first counted from 1, while y is indexed from 0, so
// y[0] is point first.
bool ReadStripValues(CPellamDoc& doc, int frame, int strip, int first, int n, std::vector<double>& y)
{
    y.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    const win32::HANDLE mutex = doc.GetFileMutex();
    const win32::DWORD wait = win32::WaitForSingleObject(mutex, 1000);
    // An abandoned mutex also belongs to the waiting thread, so that case goes on to read and must
    // reach the release below like a normal wait.
    if (wait != win32::WAIT_OBJECT_0 && wait != win32::WAIT_ABANDONED) return false;
    CDataBlock* block = doc.GetFramePointer(uint32_t(frame), FALSE);
    for (int i = 0; i < n; ++i) y[std::size_t(i)] = GetPixel(block, first + i, strip);
    win32::ReleaseMutex(mutex);
    return true;
}

// The position is in data coordinates, with x in pixels and not in calibrated units; only the text
// carries the calibrated value. Without a display state the label keeps its default colour.
void MarkPeak(QWidget* window, const CDPoint3& at, const QString& text)
{
    ILayoutHost* host = GetLayoutHost();
    if (!host) return;
    CDispInfo* info = host->WindowDispInfo(window);
    if (CDrawObject* arrow = host->AddDrawObject(window, CDrawObject::KIND_ARROW, 5)) {
        arrow->SetPosition(at);
        // The low byte is the red component, so this is pure red.
        arrow->SetColor(0x0000FF);
        arrow->SetStyle(180);
        arrow->SetLineWidth(2);
    }
    if (CDrawObject* label = host->AddDrawObject(window, CDrawObject::KIND_STRING, 5)) {
        label->SetPosition(at);
        label->SetPoint2(CDPoint3{0.0, -0.8, 0.0});
        label->SetText(text);
        label->SetTextAlign(24);
        if (info) label->SetColor(info->GetColor(false, 0));
    }
}

const ui::MacroMap CDlgPeakFind::kMacroMap{kEntries, &ui::CQVDialog::kMacroMap};

// A script's object keeps mode 1, so it does not search until PeakFind is called.
CDlgPeakFind::CDlgPeakFind() : CQVDialog(&kInterface) {}

CDlgPeakFind::CDlgPeakFind(CWnd* parent, int mode) : CQVDialog(IDD, parent, &kInterface), m_mode(mode) {}

void CDlgPeakFind::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Peak Find"));
    auto* layout = new QVBoxLayout(w);
    auto* form = new QFormLayout;
    auto edit = [&](UINT id) { return AddControl(id, new QLineEdit(w)); };
    form->addRow(QStringLiteral("Frame"), edit(IDC_FRAME));
    form->addRow(QStringLiteral("Strip"), edit(IDC_STRIP));
    form->addRow(QStringLiteral("Sensitivity: %"), edit(IDC_SENSITIVITY));
    form->addRow(QStringLiteral("Max # of Peaks"), edit(IDC_MAX_PEAKS));
    auto* range = new QHBoxLayout;
    // The stepper rests at 0 and can only move to -1 or 1, so its position tells OnWndMsg the
    // direction of a click and carries no value of its own.
    auto stepper = [&](UINT id) {
        auto* spin = new CSpinStepper(w);
        spin->SetRange32(-1, 1);
        spin->SetPos32(0);
        return AddControl(id, spin);
    };
    // Wide enough for "%g" of any axis: a pixel number, a wavenumber below -1000, an exponent.
    auto rangeEdit = [&](UINT id) {
        QWidget* box = edit(id);
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-0.00000e+00")) + 16);
        return box;
    };
    range->addWidget(rangeEdit(IDC_START));
    range->addWidget(stepper(IDC_START_STEP));
    range->addWidget(new QLabel(QStringLiteral("to"), w));
    range->addWidget(rangeEdit(IDC_END));
    range->addWidget(stepper(IDC_END_STEP));
    form->addRow(QStringLiteral("X Axis range"), range);
    auto* units = new QLabel(w);
    form->addRow(QStringLiteral("Units:"), AddControl(IDC_UNITS, units));
    layout->addLayout(form);
    AddOkCancelRow(layout);
}

// Fills the members first from the profile, then from the active window, and only then shows them.
// Without a usable window the range, frame and strip keep their initial values of 1.
BOOL CDlgPeakFind::OnInitDialog()
{
    PlaceByName(kPlacement);
    CQVDialog::OnInitDialog();
    if (CWinApp* app = AfxGetApp()) {
        m_maxPeaks = app->GetProfileInt(kSection, kNumberPeaks, 10);
        m_sensitivity = app->GetProfileInt(kSection, kThreshold, 50);
    }
    if (QWidget* window = ActiveGraphWindow()) {
        ILayoutHost* host = GetLayoutHost();
        CDispInfo* info = host->WindowDispInfo(window);
        const CalibRecord& calib = info->Calibration();
        GetSafeHwnd()->setWindowTitle(GetSafeHwnd()->windowTitle() + QStringLiteral(" :") + host->WindowTitle(window));
        const bool calibrated = calib.valid != 0 && calib.usage != CALIB_OFF;
        // The label is a fixed array that may be filled without a terminating zero, so its length
        // is bounded by the array size.
        SetDlgItemText(IDC_UNITS, calibrated ? QString::fromLatin1(calib.unitLabel.data(),
                                                                   int(::strnlen(calib.unitLabel.data(), calib.unitLabel.size())))
                                             : QString::fromStdString(info->m_labelX));
        const int xHigh = static_cast<int>(info->m_visibleHigh.x);
        // Allows at most one peak for four pixels up to the visible upper edge: with an edge at
        // 1024 a saved 300 becomes 256. An edge below 4 would give 0, so 1 is the floor.
        m_maxPeaks = std::max(1, std::min(m_maxPeaks, xHigh / 4));
        m_strip = std::max(1, info->GetCursorStrip());
        m_frame = std::max(1, info->m_plotFrame);
        // The range is kept in the units of the axis; PeakFind turns it back into pixels with the
        // same calibration.
        m_start = calib.PixelToUnit(info->m_visibleLow.x);
        m_end = calib.PixelToUnit(info->m_visibleHigh.x);
    }
    // Must follow the range set-up above, as the step is derived from the final start and end.
    m_rangeStep = RangeStep(m_start, m_end);
    // The profile value is taken as stored, so it is brought into the percent range before it is
    // shown.
    m_sensitivity = std::clamp(m_sensitivity, 0, 100);
    SetDlgItemInt(IDC_FRAME, m_frame);
    SetDlgItemInt(IDC_STRIP, m_strip);
    SetDlgItemInt(IDC_SENSITIVITY, m_sensitivity);
    SetDlgItemInt(IDC_MAX_PEAKS, m_maxPeaks);
    ShowRange();
    if (ui::IsMacroRecording() && !IsDeclared()) {
        const com::Guid clsid = automation::UiClassGuid(11);
        RecordDeclaration(&clsid);
    }
    // Mode 0 searches with the values just set up, without going through OnOK, so nothing is
    // written to the profile. The close is posted and not done here, so that initialization
    // finishes before the window goes.
    if (m_mode == 0) {
        GetSafeHwnd()->hide();
        PeakFind();
        PostMessage(WM_CLOSE);
    }
    return TRUE;
}

// Turns stepper clicks into changes of the range. The lParam carries the sending widget, which is
// compared with both steppers; any other vertical scroll message is also consumed here, except the
// end of a scroll.
BOOL CDlgPeakFind::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL && LOWORD(wParam) != SB_ENDSCROLL) {
        auto* spin = reinterpret_cast<QWidget*>(lParam);
        for (UINT id : {IDC_START_STEP, IDC_END_STEP}) {
            CSpinStepper* stepper = Stepper(id);
            if (!stepper || static_cast<QWidget*>(stepper) != spin) continue;
            const int p = stepper->GetPos32();
            // Back to the middle, so the next click in the same direction again yields a full
            // step.
            stepper->SetPos32(0);
            double start = m_start, end = m_end;
            // Typed text not yet taken over counts as the base of the step, but only if both edits
            // hold numbers. Otherwise the step applies to the last good values, and ShowRange
            // replaces the text. With a typed start of 400 and a step of 5, one click up gives
            // 405.
            if (GetDlgItemDouble(IDC_START, start) && GetDlgItemDouble(IDC_END, end)) {
                m_start = start;
                m_end = end;
            }
            (id == IDC_START_STEP ? m_start : m_end) += p * m_rangeStep;
            ShowRange();
        }
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CQVDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// The edits show six significant digits, 1234.567 as 1234.57, and ReadControls takes its values
// from that text.
void CDlgPeakFind::ShowRange()
{
    SetDlgItemText(IDC_START, G(m_start));
    SetDlgItemText(IDC_END, G(m_end));
}

// All six edits are parsed into locals first, so one that fails leaves every member as it was.
// Numbers out of range are corrected and not refused: a sensitivity of 150 becomes 100 and a frame
// of 0 becomes 1. Upper limits of frame and strip are left to PeakFind, which knows the document.
bool CDlgPeakFind::ReadControls()
{
    long frame = 0, strip = 0, sensitivity = 0, peaks = 0;
    double start = 0.0, end = 0.0;
    if (!GetDlgItemLong(IDC_FRAME, frame, false) || !GetDlgItemLong(IDC_STRIP, strip, false) ||
        !GetDlgItemLong(IDC_SENSITIVITY, sensitivity, false) || !GetDlgItemLong(IDC_MAX_PEAKS, peaks, false) ||
        !GetDlgItemDouble(IDC_START, start) || !GetDlgItemDouble(IDC_END, end))
        return false;
    m_frame = static_cast<int>(std::max(1L, frame));
    m_strip = static_cast<int>(std::max(1L, strip));
    m_sensitivity = static_cast<int>(std::clamp(sensitivity, 0L, 100L));
    m_maxPeaks = static_cast<int>(std::max(1L, peaks));
    m_start = start;
    m_end = end;
    return true;
}

BOOL CDlgPeakFind::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The values are read before OK records them.
    if (nID == IDOK && nCode == CN_COMMAND && !pHandlerInfo && IsWindow() && !ReadControls()) return TRUE;
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The peak limit is saved as entered; the reduction PeakFind makes for a short range stays local
// to it.
void CDlgPeakFind::OnOK()
{
    PeakFind();
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileInt(kSection, kNumberPeaks, m_maxPeaks);
        app->WriteProfileInt(kSection, kThreshold, m_sensitivity);
    }
    CQVDialog::OnOK();
}

// The index counts from 0, and one outside the results answers 0.0 instead of failing, so callers
// should take the bound from PeakCount.
double CDlgPeakFind::PeakX(int index) const
{
    return index >= 0 && index < PeakCount() ? m_peakX[std::size_t(index)] : 0.0;
}

double CDlgPeakFind::PeakY(int index) const
{
    return index >= 0 && index < PeakCount() ? m_peakY[std::size_t(index)] : 0.0;
}

int CDlgPeakFind::PeakFind()
{
    // Cleared before any check, so that a search that ends early reports no peaks and not those of
    // the previous one.
    m_peakX.clear();
    m_peakY.clear();
    QWidget* window = ActiveGraphWindow();
    if (!window) return 0;
    ILayoutHost* host = GetLayoutHost();
    CDispInfo* info = host->WindowDispInfo(window);
    CPellamDoc* doc = host->WindowDocument(window);
    if (info->m_pictureType != PELLAM_GRAPH && info->m_pictureType != PELLAM_3D) return 0;
    int32_t xdim = 0, ydim = 0, frames = 0;
    doc->GetParam(DM_XDIM, xdim);
    doc->GetParam(DM_YDIM, ydim);
    doc->GetParam(DM_NUMFRAMES, frames);
    // A frame or strip the document lacks finds nothing.
    if (m_frame < 1 || m_frame > frames || m_strip < 1 || m_strip > ydim || xdim < 1) return 0;
    info->SetCursorY(m_strip);
    info->SetCursorZ(m_frame);
    const CalibRecord& calib = info->Calibration();
    // Converts an axis value to a point from 1 to xdim. Clamping comes before the cast because
    // converting an oversized double to int is undefined; with xdim 1024, 1500.7 ends as 1024. A
    // result that is not finite becomes 1. The check on xdim above keeps the clamp bounds in
    // order.
    auto toPoint = [&](double v) {
        const double p = std::trunc(calib.UnitToPixel(v));
        return std::isfinite(p) ? static_cast<int>(std::clamp(p, 1.0, double(xdim))) : 1;
    };
    int first = toPoint(m_start);
    int last = toPoint(m_end);
    // On a calibration that falls with the pixel number, or with a range typed backwards, the ends
    // arrive reversed.
    if (first > last) std::swap(first, last);
    const int n = last - first + 1;
    // At most one peak for four points: 100 points allow 25. Below four points this gives 0 and
    // the search ends, with the marks of an earlier search still in place.
    const int maxPeaks = std::min(m_maxPeaks, n / 4);
    const int sensitivity = std::clamp(m_sensitivity, 0, 100);
    if (n < 3 || maxPeaks < 1) return 0;

    std::vector<double> y, d(static_cast<std::size_t>(n));
    if (!ReadStripValues(*doc, m_frame, m_strip, first, n, y)) return 0;
    const double noise = EstimateNoise(y, d);
    // Sensitivity works inversely: with a noise of 8, 50% gives a threshold of 4 and 100% gives 0,
    // while 0% demands the full noise level.
    const double threshold = ((100.0 - sensitivity) / 100.0) * noise;
    std::vector<double> positions(static_cast<std::size_t>(maxPeaks)), heights(static_cast<std::size_t>(maxPeaks));
    const int count = FindPeaks(y, d, threshold, positions, heights, 0);
    for (int i = 0; i < count; ++i) {
        const double p = positions[std::size_t(i)];
        // Limited to n - 2 so that j + 1 is still inside y when a peak lies on the last point.
        const int j = std::clamp(static_cast<int>(p), 0, n - 2);
        // Positions are fractional offsets from first, and the height is interpolated between the
        // two neighbours. With first 101 and p 12.4 the pixel is 113.4; heights of 200 and 210 at
        // offsets 12 and 13 give 204.
        m_peakX.push_back(calib.PixelToUnit(first + p));
        m_peakY.push_back(y[std::size_t(j)] + (p - j) * (y[std::size_t(j + 1)] - y[std::size_t(j)]));
    }

    // Comes before the marking, as it would take the new marks away too. It also runs when nothing
    // was found, so old marks do not outlive a completed search.
    host->RemoveAllDrawObjects(window);
    // Raises the upper intensity limit by a twelfth of the span, so a span of 1200 adds 100 above
    // the data.
    if (count > 0) info->m_intensity.high += info->GetIntensitySpan() / 12.0;
    for (int i = 0; i < count; ++i) {
        MarkPeak(window, CDPoint3{first + positions[std::size_t(i)], m_peakY[std::size_t(i)], 0.0},
                 QString::fromStdString(win32::FormatC("%.3f", m_peakX[std::size_t(i)])));
    }
    host->UpdateAllViews(window, 0);
    return count;
}

com::HRESULT CDlgPeakFind::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    const bool get = kind == com::INVOKE_PROPERTYGET;
    // Values set by a script are clamped and not refused, so a sensitivity of 250 is stored as
    // 100. The upper bound of 32767 is the largest value the 16-bit result can return.
    auto shortProperty = [&](int& value, int low, int high) {
        if (get)
            args.Result() = com::Variant(static_cast<std::int16_t>(value));
        else
            value = std::clamp(static_cast<int>(args.I2(0)), low, high);
        return com::S_OK;
    };
    auto realProperty = [&](double& value) {
        if (get) {
            args.Result() = com::Variant(value);
        } else {
            value = args.R8(0);
            // With a window open, OK reads the range back from the edits, so a value set by a
            // script must be shown there or it would be overwritten.
            if (IsWindow()) ShowRange();
        }
        return com::S_OK;
    };
    switch (member.memid) {
    case 101:
        return shortProperty(m_sensitivity, 0, 100);
    case 102:
        return shortProperty(m_maxPeaks, 1, 32767);
    case 103:
        return shortProperty(m_frame, 1, 32767);
    case 104:
        return shortProperty(m_strip, 1, 32767);
    case 105:
        return realProperty(m_start);
    case 106:
        return realProperty(m_end);
    case 107:
        // The count is not returned to the script, which asks for it through NumberPeaks.
        PeakFind();
        return com::S_OK;
    case 108:
        args.Result() = com::Variant(PeakX(args.I2(0)));
        return com::S_OK;
    case 109:
        args.Result() = com::Variant(PeakY(args.I2(0)));
        return com::S_OK;
    case 110:
        args.Result() = com::Variant(static_cast<std::int16_t>(PeakCount()));
        return com::S_OK;
    default:
        // Ids not handled above belong to the base interface named in kInterface.
        return CQVDialog::InvokeMember(member, kind, args);
    }
}
