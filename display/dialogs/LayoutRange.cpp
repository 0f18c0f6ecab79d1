/*
 * Edits the visible X, Y, frame and intensity ranges and the autoscale flags of the sheet's
 * working copy. OnInitDialog loads the X and intensity limits and their spin steps; OnSetActive
 * refreshes the rest on each activation. From then on the edit texts lead: ReadX and ReadIntensity
 * copy them into the members before those are stepped or stored, so typed and scripted values are
 * treated alike. OnKillActive checks the entries and stores the flags and X limits; OnOK stores Y,
 * frame and intensity. X and intensity spins just give steps, while Y and frame spins hold
 * positions.
 */
#include "display/dialogs/LayoutRange.h"

#include "display/DispInfo.h"
#include "display/dialogs/LayoutGuids.h"
#include "documents/CalibUnits.h"
#include "platform/framework/dialogs/Controls.h"
#include "ui/MacroMap.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace fw;
using namespace ui;
using namespace layoutmap;

IMPLEMENT_DYNAMIC(CLayoutRange, CLayoutPage)

namespace {

using R = CLayoutRange;

enum Member : com::DISPID
{
    kSetAlwaysAuto = 101, // clear of the base interface's own numbers
    kSetInitialAuto,
    kSetFullRange,
    kSetInitFullRange,
    kSetMaxX,
    kSetMinX,
    kSetMaxY,
    kSetMinY,
    kSetMaxIntens,
    kSetMinIntens,
    kSetYStep,
    kSetFrameNum,
};
constexpr com::ParamInfo kBool[] = {{"bOn", com::VT_BOOL}};
constexpr com::ParamInfo kDouble[] = {{"dValue", com::VT_R8}};
constexpr com::ParamInfo kLong[] = {{"nValue", com::VT_I4}};
constexpr com::MemberInfo kMembers[] = {
    {"SetAlwaysAuto", kSetAlwaysAuto, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetInitialAuto", kSetInitialAuto, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetFullRange", kSetFullRange, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetInitFullRange", kSetInitFullRange, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetMaxX", kSetMaxX, com::INVOKE_FUNC, com::VT_EMPTY, kDouble},
    {"SetMinX", kSetMinX, com::INVOKE_FUNC, com::VT_EMPTY, kDouble},
    {"SetMaxY", kSetMaxY, com::INVOKE_FUNC, com::VT_EMPTY, kDouble},
    {"SetMinY", kSetMinY, com::INVOKE_FUNC, com::VT_EMPTY, kDouble},
    {"SetMaxIntens", kSetMaxIntens, com::INVOKE_FUNC, com::VT_EMPTY, kDouble},
    {"SetMinIntens", kSetMinIntens, com::INVOKE_FUNC, com::VT_EMPTY, kDouble},
    {"SetYStep", kSetYStep, com::INVOKE_FUNC, com::VT_EMPTY, kLong},
    {"SetFrameNum", kSetFrameNum, com::INVOKE_FUNC, com::VT_EMPTY, kLong},
};
const com::InterfaceInfo kInterface{"ILayoutRange", LayoutInterfaceGuid(3), "Display Layout Range page", kMembers,
                                    &QVPropPageInterface(), false};

// The rows name the edits, not the spins beside them, because the edit text is what the page reads
// back. A From edit pairs with a Min method and a To edit with a Max one.
constexpr MacroMapEntry kEntries[] = {
    Entry(R::IDC_LIVE_AUTO, MMT_CHECK, "SetAlwaysAuto", "Set Always Autoscale = %s"),
    Entry(R::IDC_INIT_AUTOSCALE, MMT_CHECK, "SetInitialAuto", "Set Initial Autoscale = %s"),
    Entry(R::IDC_FULL_RANGE, MMT_CHECK, "SetFullRange", "Set Full Range = %s"),
    Entry(R::IDC_INIT_FULL_RANGE, MMT_CHECK, "SetInitFullRange", "Set Initial Full Range = %s"),
    Entry(R::IDC_X_TO, MMT_EDIT_DOUBLE, "SetMaxX", "X Maximum = %g"),
    Entry(R::IDC_X_FROM, MMT_EDIT_DOUBLE, "SetMinX", "X Minimum = %g"),
    Entry(R::IDC_Y_TO, MMT_EDIT_DOUBLE, "SetMaxY", "Y Maximum = %g"),
    Entry(R::IDC_Y_FROM, MMT_EDIT_DOUBLE, "SetMinY", "Y Minimum = %g"),
    Entry(R::IDC_INTENS_HI, MMT_EDIT_DOUBLE, "SetMaxIntens", "Intensity maximum = %g"),
    Entry(R::IDC_INTENS_LO, MMT_EDIT_DOUBLE, "SetMinIntens", "Intensity minimum = %g"),
    Entry(R::IDC_Y_STEP, MMT_EDIT_UINT, "SetYStep", "Y Step size = %d"),
    Entry(R::IDC_FRAME, MMT_EDIT_UINT, "SetFrameNum", "Frame number = %d"),
    MacroMapEnd()};


} // namespace

const MacroMap CLayoutRange::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

// Picks a spin step of 1, 2 or 5 times a power of ten, two decades below the span. The constants
// 0.30103 and 0.69897 are the logarithms of 2 and 5. A span of 65535 has the logarithm 4.816, so
// base is 100 and the step 500; a span of 300 gives 2.477, base 1 and step 2. Spans of 1 or more
// are thus crossed in about 100 to 250 steps.
double CLayoutRange::CalcSpinStep(double a, double b)
{
    const double span = std::fabs(a - b);
    // Written as a negation so that NaN is caught along with a zero span; both get a step of 1.
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    const double d = std::log10(span);
    const double e = std::trunc(d);
    const double base = e < 2.0 ? 1.0 / std::pow(10.0, 2.0 - e) : std::pow(10.0, e - 2.0);
    // Below a span of 1 the logarithm is negative and trunc rounds toward zero, so f is never
    // positive and the plain power is taken: 0.05 gives 0.001.
    const double f = d - e;
    if (f > 0.69897) return 5.0 * base;
    if (f > 0.30103) return 2.0 * base;
    return base;
}

CLayoutRange::CLayoutRange() : CLayoutPage(IDD, QStringLiteral("Range"), &kInterface)
{
    MapNotify(IDC_FULL_RANGE, BN_CLICKED, [this] {
        m_bFullRange = IsDlgButtonChecked(IDC_FULL_RANGE) ? TRUE : FALSE;
        ApplyEnableRules();
    });
    MapMessage(WM_VSCROLL, [this](WPARAM w, LPARAM l) -> LRESULT {
        OnSpin(w, l);
        return 0;
    });
    // A graph shows one Y strip, so its upper limit follows the lower one, here for typed values
    // and in OnSpin for spin steps.
    MapNotify(IDC_Y_FROM, EN_KILLFOCUS, [this] {
        if (m_pDispInfo && m_pDispInfo->m_pictureType == PELLAM_GRAPH)
            SetSpinPos(IDC_Y_TO_SPIN, SpinPos(IDC_Y_FROM_SPIN, IDC_Y_FROM));
    });
    MapNotify(IDC_INTENS_LO, EN_KILLFOCUS, [this] {
        // The text is then written back in the page's number form: 4.50abc becomes 4.5. The form
        // keeps six significant digits, so 1234.5678 becomes 1234.57, which is what later reads
        // find.
        ReadIntensity();
        SetDlgItemText(IDC_INTENS_LO, FormatG(m_dIntensLo));
    });
    MapNotify(IDC_INTENS_HI, EN_KILLFOCUS, [this] {
        ReadIntensity();
        SetDlgItemText(IDC_INTENS_HI, FormatG(m_dIntensHi));
    });
    MapNotify(IDC_X_FROM, EN_KILLFOCUS, [this] {
        ReadX();
        SetDlgItemText(IDC_X_FROM, FormatG(m_dXFrom));
    });
    MapNotify(IDC_X_TO, EN_KILLFOCUS, [this] {
        ReadX();
        SetDlgItemText(IDC_X_TO, FormatG(m_dXTo));
    });
}

void CLayoutRange::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    auto* options = new QGroupBox(QStringLiteral("Autoscale"), area);
    auto* optionRows = new QVBoxLayout(options);
    optionRows->addWidget(AddControl(IDC_INIT_AUTOSCALE, new QCheckBox(QStringLiteral("Initial Autoscale"), options)));
    optionRows->addWidget(AddControl(IDC_LIVE_AUTO, new QCheckBox(QStringLiteral("Live Auto All Scans"), options)));
    optionRows->addWidget(AddControl(IDC_INIT_FULL_RANGE, new QCheckBox(QStringLiteral("Initial Full Range"), options)));
    optionRows->addWidget(AddControl(IDC_FULL_RANGE, new QCheckBox(QStringLiteral("Set to Full Range"), options)));
    page->addWidget(options, 0, 0);

    auto* range = new QGroupBox(QStringLiteral("Range"), area);
    auto* grid = new QGridLayout(range);
    auto pair = [&](int row, int column, UINT edit, UINT spin) {
        grid->addWidget(AddControl(edit, new QLineEdit(range)), row, column);
        grid->addWidget(AddControl(spin, new CSpinStepper(range)), row, column + 1);
    };
    grid->addWidget(new QLabel(QStringLiteral("X:  from"), range), 0, 0);
    pair(0, 1, IDC_X_FROM, IDC_X_FROM_SPIN);
    grid->addWidget(new QLabel(QStringLiteral("to"), range), 0, 3);
    pair(0, 4, IDC_X_TO, IDC_X_TO_SPIN);
    grid->addWidget(AddControl(IDC_UNITS, new QLabel(QStringLiteral("Rel Wavenumbers cm-1"), range)), 0, 6);
    grid->addWidget(AddControl(IDC_Y_FROM_LABEL, new QLabel(QStringLiteral("Y:  from"), range)), 1, 0);
    pair(1, 1, IDC_Y_FROM, IDC_Y_FROM_SPIN);
    grid->addWidget(new QLabel(QStringLiteral("to"), range), 1, 3);
    pair(1, 4, IDC_Y_TO, IDC_Y_TO_SPIN);
    grid->addWidget(new QLabel(QStringLiteral("step by"), range), 2, 3);
    pair(2, 4, IDC_Y_STEP, IDC_Y_STEP_SPIN);
    page->addWidget(range, 1, 0, 1, 2);

    auto* frame = new QGroupBox(QStringLiteral("Frame"), area);
    AddControl(IDC_FRAME_GROUP, frame);
    auto* frameRow = new QHBoxLayout(frame);
    frameRow->addWidget(AddControl(IDC_FRAME, new QLineEdit(frame)));
    frameRow->addWidget(AddControl(IDC_FRAME_SPIN, new CSpinStepper(frame)));
    page->addWidget(frame, 0, 1);

    auto* intensity = new QGroupBox(QStringLiteral("Intensity"), area);
    auto* intensityRow = new QHBoxLayout(intensity);
    intensityRow->addWidget(new QLabel(QStringLiteral("From"), intensity));
    intensityRow->addWidget(AddControl(IDC_INTENS_LO, new QLineEdit(intensity)));
    intensityRow->addWidget(AddControl(IDC_INTENS_LO_SPIN, new CSpinStepper(intensity)));
    intensityRow->addWidget(new QLabel(QStringLiteral("to"), intensity));
    intensityRow->addWidget(AddControl(IDC_INTENS_HI, new QLineEdit(intensity)));
    intensityRow->addWidget(AddControl(IDC_INTENS_HI_SPIN, new CSpinStepper(intensity)));
    page->addWidget(intensity, 2, 0, 1, 2);
    page->setRowStretch(3, 1);
}

BOOL CLayoutRange::OnInitDialog()
{
    const Filling filling(this);
    CLayoutPage::OnInitDialog();
    CDispInfo* d = m_pDispInfo;
    if (!d) return TRUE;
    m_dIntensLo = d->m_intensity.low;
    m_dIntensHi = d->m_intensity.high;
    // Equal limits span nothing, so the page offers 0 to 65535 instead, with a step of 500; the
    // working copy keeps its own values until OnOK.
    if (m_dIntensLo == m_dIntensHi) {
        m_dIntensLo = 0.0;
        m_dIntensHi = 65535.0;
    }
    m_dIntensStep = CalcSpinStep(m_dIntensLo, m_dIntensHi);
    m_strIntensLo = FormatG(m_dIntensLo);
    m_strIntensHi = FormatG(m_dIntensHi);
    SetDlgItemText(IDC_INTENS_LO, m_strIntensLo);
    SetDlgItemText(IDC_INTENS_HI, m_strIntensHi);
    // The X limits are just loaded here; OnSetActive writes them into the edits. Both steps are
    // worked out once and stay the same when the limits change later.
    d->GetXAxisLimits(&m_dXFrom, &m_dXTo);
    m_dXStep = CalcSpinStep(m_dXFrom, m_dXTo);
    return TRUE;
}

// Runs each time the page comes to the front, so it picks up what other pages changed in the
// working copy, such as the picture type.
BOOL CLayoutRange::OnSetActive()
{
    const Filling filling(this);
    if (CDispInfo* d = m_pDispInfo) {
        CheckDlgButton(IDC_INIT_FULL_RANGE, d->m_initAutoRange ? 1 : 0);
        CheckDlgButton(IDC_INIT_AUTOSCALE, d->m_initAutoscale ? 1 : 0);
        CheckDlgButton(IDC_LIVE_AUTO, d->m_initAutoAuto ? 1 : 0);
        // Full range is not stored but recognised: with data of 512 by 100, the limits must be 1
        // to 512 and 1 to 100, and the Y step 1.
        m_bFullRange = d->m_visibleLow.x == 1.0 && d->m_visibleLow.y == 1.0 && d->m_visibleHigh.x == d->m_dataSize.x &&
                               d->m_visibleHigh.y == d->m_dataSize.y && d->m_dataStep.y == 1.0
                           ? TRUE
                           : FALSE;
        CheckDlgButton(IDC_FULL_RANGE, m_bFullRange ? 1 : 0);
        const bool graph = d->m_pictureType == PELLAM_GRAPH;
        const int countY = std::max(1, TruncIndex(d->m_dataSize.y));
        const int countZ = std::max(1, TruncIndex(d->m_dataSize.z));
        // A graph starts from the cursor's strip instead of the visible lower limit.
        SetupSpin(IDC_Y_FROM_SPIN, IDC_Y_FROM, 1, countY, graph ? d->Cursor().indexY : TruncIndex(d->m_visibleLow.y));
        SetupSpin(IDC_Y_TO_SPIN, IDC_Y_TO, 1, countY, TruncIndex(d->m_visibleHigh.y));
        SetupSpin(IDC_Y_STEP_SPIN, IDC_Y_STEP, 1, countY, std::min(TruncIndex(d->m_dataStep.y), countY));
        SetupSpin(IDC_FRAME_SPIN, IDC_FRAME, 1, countZ, d->Cursor().indexZ);
        if (graph) {
            // Must come after the spins were set up, since SetupSpin has just loaded the stored
            // upper limit and step.
            SetSpinPos(IDC_Y_TO_SPIN, SpinPos(IDC_Y_FROM_SPIN, IDC_Y_FROM));
            SetSpinPos(IDC_Y_STEP_SPIN, 1);
        }
        // The calibration's label is used when calibration is on and is either valid or in the
        // system unit; otherwise the data's own X label is shown. The label's length is bounded by
        // its array, so it needs no terminating zero.
        const CalibRecord& calib = d->Calibration();
        if (calib.usage != CALIB_OFF && (calib.displayUnit == XW_SYSTEM || calib.valid))
            SetDlgItemText(IDC_UNITS, QString::fromLatin1(calib.unitLabel.data(),
                                                          int(qstrnlen(calib.unitLabel.data(), calib.unitLabel.size()))));
        else
            SetDlgItemText(IDC_UNITS, QString::fromStdString(d->m_labelX));
        m_strXFrom = FormatG(m_dXFrom);
        m_strXTo = FormatG(m_dXTo);
        SetDlgItemText(IDC_X_FROM, m_strXFrom);
        SetDlgItemText(IDC_X_TO, m_strXTo);
        SetDlgItemText(IDC_FRAME_GROUP, d->m_plotFrame > 0 ? QStringLiteral("Frame") : QStringLiteral("Strip"));
        SetDlgItemText(IDC_Y_FROM_LABEL, d->m_plotFrame > 0 ? QStringLiteral("Y:  from") : QStringLiteral("Z:  from"));
        SetupStepSpin(IDC_INTENS_LO_SPIN);
        SetupStepSpin(IDC_INTENS_HI_SPIN);
        ApplyEnableRules();
    }
    return CLayoutPage::OnSetActive();
}

void CLayoutRange::ApplyEnableRules()
{
    CDispInfo* d = m_pDispInfo;
    if (!d) return;
    // Full range locks the X and Y entries; a graph locks just the upper Y limit and the step. A
    // graph without full range therefore still lets the user pick its strip. Frame and intensity
    // are left alone here.
    m_bYRangeEnabled = d->m_pictureType != PELLAM_GRAPH && !m_bFullRange ? TRUE : FALSE;
    SetupStepSpin(IDC_X_FROM_SPIN);
    SetupStepSpin(IDC_X_TO_SPIN);
    for (UINT id : {UINT(IDC_X_FROM_SPIN), UINT(IDC_X_TO_SPIN), UINT(IDC_Y_FROM_SPIN), UINT(IDC_X_FROM), UINT(IDC_X_TO),
                    UINT(IDC_Y_FROM)})
        EnableControl(id, !m_bFullRange);
    for (UINT id : {UINT(IDC_Y_TO_SPIN), UINT(IDC_Y_STEP_SPIN), UINT(IDC_Y_TO), UINT(IDC_Y_STEP)})
        EnableControl(id, m_bYRangeEnabled != FALSE);
}

void CLayoutRange::ReadIntensity()
{
    // Both limits are read together, so changing one cannot leave the other member behind its
    // text. Text without a leading number reads as 0.
    m_strIntensLo = GetDlgItemText(IDC_INTENS_LO);
    m_strIntensHi = GetDlgItemText(IDC_INTENS_HI);
    m_dIntensLo = ParseNumber(m_strIntensLo);
    m_dIntensHi = ParseNumber(m_strIntensHi);
}

void CLayoutRange::ReadX()
{
    m_strXFrom = GetDlgItemText(IDC_X_FROM);
    m_strXTo = GetDlgItemText(IDC_X_TO);
    m_dXFrom = ParseNumber(m_strXFrom);
    m_dXTo = ParseNumber(m_strXTo);
}

void CLayoutRange::OnSpin(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == SB_ENDSCROLL) return;
    auto* source = reinterpret_cast<QWidget*>(lParam);
    auto is = [&](UINT id) { return source && source == GetControl(id); };
    if (is(IDC_Y_FROM_SPIN)) {
        if (m_pDispInfo && m_pDispInfo->m_pictureType == PELLAM_GRAPH)
            SetSpinPos(IDC_Y_TO_SPIN, SpinPos(IDC_Y_FROM_SPIN, IDC_Y_FROM));
        return;
    }
    // The step sits in an unsigned half word; the signed cast makes 0xFFFF read as -1, a step
    // down, instead of 65535.
    const int p = static_cast<std::int16_t>(HIWORD(wParam));
    if (is(IDC_X_FROM_SPIN) || is(IDC_X_TO_SPIN)) {
        // Back to 0 at once, or the spin would stand at the end of its -1 to 1 range and could not
        // step the same way again.
        SetSpinPos(is(IDC_X_FROM_SPIN) ? IDC_X_FROM_SPIN : IDC_X_TO_SPIN, 0);
        // Reading first takes in text typed since the last read. With limits loaded as 100 to 400
        // the step is 2, so one step up turns 100 into 102.
        ReadX();
        if (is(IDC_X_FROM_SPIN)) {
            m_dXFrom += p * m_dXStep;
            SetDlgItemText(IDC_X_FROM, FormatG(m_dXFrom));
        } else {
            m_dXTo += p * m_dXStep;
            SetDlgItemText(IDC_X_TO, FormatG(m_dXTo));
        }
    } else if (is(IDC_INTENS_LO_SPIN) || is(IDC_INTENS_HI_SPIN)) {
        SetSpinPos(is(IDC_INTENS_LO_SPIN) ? IDC_INTENS_LO_SPIN : IDC_INTENS_HI_SPIN, 0);
        ReadIntensity();
        if (is(IDC_INTENS_LO_SPIN)) {
            m_dIntensLo += p * m_dIntensStep;
            SetDlgItemText(IDC_INTENS_LO, FormatG(m_dIntensLo));
        } else {
            m_dIntensHi += p * m_dIntensStep;
            SetDlgItemText(IDC_INTENS_HI, FormatG(m_dIntensHi));
        }
    }
}

BOOL CLayoutRange::CheckValues()
{
    if (!IsWindow() || !m_pDispInfo) return TRUE;
    // The chain stops at the first bad entry, so the user gets one message and the focus goes to
    // that edit. Y entries disabled by ApplyEnableRules pass.
    return CheckNumber(IDC_X_FROM, QStringLiteral("X from")) && CheckNumber(IDC_X_TO, QStringLiteral("X to")) &&
           CheckSpinEdit(IDC_Y_FROM_SPIN, IDC_Y_FROM, QStringLiteral("Y from")) &&
           CheckSpinEdit(IDC_Y_TO_SPIN, IDC_Y_TO, QStringLiteral("Y to")) &&
           CheckSpinEdit(IDC_Y_STEP_SPIN, IDC_Y_STEP, QStringLiteral("Y step")) &&
           CheckSpinEdit(IDC_FRAME_SPIN, IDC_FRAME, QStringLiteral("The frame")) &&
           CheckNumber(IDC_INTENS_LO, QStringLiteral("Intensity from")) &&
           CheckNumber(IDC_INTENS_HI, QStringLiteral("Intensity to"));
}

BOOL CLayoutRange::OnKillActive()
{
    if (!CheckValues()) return FALSE;
    if (CDispInfo* d = m_pDispInfo; d && IsWindow()) {
        d->m_initAutoRange = IsDlgButtonChecked(IDC_INIT_FULL_RANGE) ? 1 : 0;
        d->m_initAutoAuto = IsDlgButtonChecked(IDC_LIVE_AUTO) ? 1 : 0;
        d->m_initAutoscale = IsDlgButtonChecked(IDC_INIT_AUTOSCALE) ? 1 : 0;
        // What a script wrote into the edits counts as typed.
        ReadX();
        // The axis must have some width: 500 to 500 is stored as 500 to 501.
        if (m_dXFrom == m_dXTo) m_dXTo += 1.0;
        d->SetXAxisLimits(m_dXFrom, m_dXTo);
        d->UpdatePixelRange();
        // The cursor is lifted to the first visible strip if it lies below it: strip 3 with a
        // lower limit of 10 becomes 10.
        d->Cursor().indexY = std::max(d->Cursor().indexY, TruncIndex(d->m_visibleLow.y));
    }
    return CLayoutPage::OnKillActive();
}

void CLayoutRange::OnOK()
{
    CDispInfo* d = m_pDispInfo;
    if (d && IsWindow()) {
        ReadX();
        SetDlgItemText(IDC_X_FROM, FormatG(m_dXFrom));
        SetDlgItemText(IDC_X_TO, FormatG(m_dXTo));
        ReadIntensity();
        SetDlgItemText(IDC_INTENS_LO, FormatG(m_dIntensLo));
        SetDlgItemText(IDC_INTENS_HI, FormatG(m_dIntensHi));
        d->m_dataStep.x = 1.0;
        d->m_visibleLow.y = std::min<double>(SpinPos(IDC_Y_FROM_SPIN, IDC_Y_FROM), d->m_dataSize.y);
        d->m_visibleHigh.y = std::min<double>(SpinPos(IDC_Y_TO_SPIN, IDC_Y_TO), d->m_dataSize.y);
        // The division further down needs a step of at least 1.
        d->m_dataStep.y = std::max(1, SpinPos(IDC_Y_STEP_SPIN, IDC_Y_STEP));
        if (m_bFullRange) {
            // Saved before the limits are overwritten, because a graph needs its strip back: full
            // range then covers X while Y stays at that one strip.
            const int start = TruncIndex(d->m_visibleLow.y);
            d->m_visibleLow = {1.0, 1.0, 1.0};
            d->m_visibleHigh = d->m_dataSize;
            if (d->m_pictureType == PELLAM_GRAPH) {
                d->m_visibleHigh.y = start;
                d->m_visibleLow.y = d->m_visibleHigh.y;
            }
            d->m_dataStep.y = 1.0;
        } else {
            // The upper limit is pulled down to a strip the step really hits: 1 to 10 by 4 gives
            // trunc(9 / 4) * 4 + 1 = 9.
            const double step = d->m_dataStep.y;
            d->m_visibleHigh.y =
                std::trunc((d->m_visibleHigh.y - d->m_visibleLow.y) / step) * step + d->m_visibleLow.y;
        }
        const int countZ = std::max(1, TruncIndex(d->m_dataSize.z));
        d->Cursor().indexZ = std::clamp(SpinPos(IDC_FRAME_SPIN, IDC_FRAME), 1, countZ);
        // Must follow the full-range block, which set Z to the whole data; one frame is shown at a
        // time, so both limits take its number.
        d->m_visibleLow.z = d->m_visibleHigh.z = d->Cursor().indexZ;
        // Equal limits are parted by 1, as with X: 100 to 100 becomes 100 to 101.
        if (m_dIntensLo == m_dIntensHi) m_dIntensHi += 1.0;
        d->m_intensity.low = m_dIntensLo;
        d->m_intensity.high = m_dIntensHi;
    }
    CLayoutPage::OnOK();
}

com::HRESULT CLayoutRange::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    CDispInfo* d = m_pDispInfo;
    // The box and the working copy are set together, because OnKillActive reads the boxes again
    // and would undo a change made to the working copy alone.
    auto check = [&](UINT id, int32_t CDispInfo::*field) {
        CheckDlgButton(id, args.Bool(0) ? 1 : 0);
        if (d) d->*field = args.Bool(0) ? 1 : 0;
        return com::S_OK;
    };
    // Spins take scripts' values into their range, never below 1: a step of 0 would
    // divide by zero when the range is confirmed.
    auto spin = [&](UINT id, double value) {
        CSpinStepper* s = Stepper(id);
        const double low = std::max(1, s ? s->GetRangeMin() : 1);
        // The upper end is never below the lower, which std::clamp requires; without a spin both
        // are 1. With a range of 1 to 20, 25.7 gives 20 and NaN gives 1.
        const double high = std::max<double>(low, s ? s->GetRangeMax() : low);
        const double v = std::isfinite(value) ? std::clamp(std::trunc(value), low, high) : low;
        SetSpinPos(id, int(v));
        return com::S_OK;
    };
    switch (member.memid) {
    case kSetAlwaysAuto: return check(IDC_LIVE_AUTO, &CDispInfo::m_initAutoAuto);
    case kSetInitialAuto: return check(IDC_INIT_AUTOSCALE, &CDispInfo::m_initAutoscale);
    case kSetInitFullRange: return check(IDC_INIT_FULL_RANGE, &CDispInfo::m_initAutoRange);
    case kSetFullRange:
        CheckDlgButton(IDC_FULL_RANGE, args.Bool(0) ? 1 : 0);
        // OnOK tests this flag, not the box, so both have to be set.
        m_bFullRange = args.Bool(0) ? TRUE : FALSE;
        return com::S_OK;
    // For X and intensity just the text is set; ReadX and ReadIntensity pick it up when the page
    // is left or confirmed.
    case kSetMaxX: SetDlgItemText(IDC_X_TO, FormatG(args.R8(0))); return com::S_OK;
    case kSetMinX: SetDlgItemText(IDC_X_FROM, FormatG(args.R8(0))); return com::S_OK;
    case kSetMaxIntens: SetDlgItemText(IDC_INTENS_HI, FormatG(args.R8(0))); return com::S_OK;
    case kSetMinIntens: SetDlgItemText(IDC_INTENS_LO, FormatG(args.R8(0))); return com::S_OK;
    case kSetMaxY: return spin(IDC_Y_TO_SPIN, args.R8(0));
    case kSetMinY: return spin(IDC_Y_FROM_SPIN, args.R8(0));
    case kSetYStep: return spin(IDC_Y_STEP_SPIN, args.I4(0));
    case kSetFrameNum: return spin(IDC_FRAME_SPIN, args.I4(0));
    default: return CLayoutPage::InvokeMember(member, kind, args);
    }
}
