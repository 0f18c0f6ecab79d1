// The "Interactive Camera Operation" dialog and its script object.
#include "acquisition/dialogs/DlgFocusComplex.h"

#include "acquisition/RunEngine.h"
#include "acquisition/dialogs/ExposureIntensityDlg.h"
#include "hardware/CardDetection.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/CLocale.h"
#include "ui/InputHelpers.h"
#include "ui/MacroMap.h"
#include "ui/SingleDialog.h"
#include "ui/TypeLibIds.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

using namespace fw;
using namespace ostrel;

namespace {

// Runs a live video focus on the current controller while the user changes exposure, scaling,
// offset, zoom, pan, binning and LUT, and offers the same operations to scripts. OnInitDialog
// begins a setup session, remembers the controller's values and fills the controls; Leave ends
// that session once, whichever way the window goes. Clicks and script calls meet in the same
// handlers, which update the members and mostly pass them on through ApplyFocusParameters. While
// m_filling is set, changes made to the controls by code are not treated as user input. The
// recording table reads the final state of the controls when Close is pressed.
const QString kPlacement = QStringLiteral("FocusComplex");
// The unit code passed with exposure times; m_exposure is held in seconds throughout, whatever
// units the controller had at opening.
constexpr std::int16_t kSeconds = 3;
CDlgFocusComplex* g_programDialog = nullptr;

ControllerFunctionTable* Controller() { return GetCurrentController(); }

// Answers false for a null controller, so callers can test a parameter without checking the
// pointer first. The scratch record serves callers that only want the yes or no.
bool Info(ControllerFunctionTable* c, int32_t id, ParamInfo* info = nullptr)
{
    ParamInfo scratch{};
    return c && c->GetParamInfo(c, id, info ? info : &scratch);
}

// Gives 0 when there is no controller or the call stores nothing, so 0 can't be told from a real
// value of 0. OnInitDialog therefore range-checks the zoom and pan it reads this way.
int32_t Param(ControllerFunctionTable* c, int32_t id)
{
    int32_t v = 0;
    if (c) c->GetParam(c, id, &v);
    return v;
}

QString Seconds(double v) { return QString::fromStdString(win32::FormatC("%.*f", 3, v)); }

// --- recording ---
template <CDlgFocusComplex::Feature F>
bool SkipUnavailable(ui::MacroRecorder& owner, const ui::MacroMapEntry&, std::uint32_t, int)
{
    auto* d = dynamic_cast<CDlgFocusComplex*>(&owner);
    // True means the line is left out. An owner of another type is skipped too, and so is a
    // feature that OnInitDialog found the controller lacks, since its control is hidden and holds
    // no meaningful value.
    return !d || !d->Available(F);
}
// Having a LUT control is not enough: the line is recorded only after OnSetLut has run, because
// merely picking an entry in the list changes nothing on the controller.
bool SkipUnlessLutSet(ui::MacroRecorder& owner, const ui::MacroMapEntry&, std::uint32_t, int)
{
    auto* d = dynamic_cast<CDlgFocusComplex*>(&owner);
    return !d || !d->Available(CDlgFocusComplex::kLut) || !d->LutSet();
}
// Tests whether Run succeeded at some time in this dialog, not whether the focus is still running
// at Close.
bool SkipUnlessRun(ui::MacroRecorder& owner, const ui::MacroMapEntry&, std::uint32_t, int)
{
    auto* d = dynamic_cast<CDlgFocusComplex*>(&owner);
    return !d || !d->RunPressed();
}
bool SkipUnlessStop(ui::MacroRecorder& owner, const ui::MacroMapEntry&, std::uint32_t, int)
{
    auto* d = dynamic_cast<CDlgFocusComplex*>(&owner);
    return !d || !d->StopPressed();
}
// Returns true when it can't supply a value and false once out is filled, the reverse of the usual
// success convention.
bool ZoomArgument(ui::MacroRecorder& owner, ui::MacroFetch&, ui::MacroValue& out)
{
    auto* d = dynamic_cast<CDlgFocusComplex*>(&owner);
    if (!d) return true;
    out = ui::MacroValue::Int(d->ZoomIndex());
    return false;
}
bool PanArgument(ui::MacroRecorder& owner, ui::MacroFetch& fetch, ui::MacroValue& out)
{
    auto* d = dynamic_cast<CDlgFocusComplex*>(&owner);
    if (!d) return true;
    int x = 0, y = 0;
    d->PanXY(x, y);
    // The entry has two arguments and this provider is asked for each in turn: argument 0 is x,
    // the next is y.
    out = ui::MacroValue::Int(fetch.argNumber == 0 ? x : y);
    return false;
}

constexpr std::uint32_t kBefore = ui::MMF_BEFORE;
// Each entry hangs on IDC_CLOSE, so a session is recorded as its final settings and not as every
// click on the way. The settings stand ahead of Run and Stop so that a replayed script sets the
// values before it starts the focus. Leaving by Cancel matches none of these entries.
const ui::MacroMapEntry kEntries[] = {
    {.firstId = CDlgFocusComplex::IDC_CLOSE, .valueType = ui::MMT_EDIT_DOUBLE, .argCount = 1,
     .source = CDlgFocusComplex::IDC_EXPOSURE, .methodName = "SetExposure", .flags = kBefore,
     .skipTest = &SkipUnavailable<CDlgFocusComplex::kExposure>},
    {.firstId = CDlgFocusComplex::IDC_CLOSE, .valueType = ui::MMT_TRACKBAR_POS, .argCount = 1,
     .source = CDlgFocusComplex::IDC_SCALING, .methodName = "SetScaling", .helpText = "slider position",
     .flags = kBefore, .skipTest = &SkipUnavailable<CDlgFocusComplex::kScaling>},
    {.firstId = CDlgFocusComplex::IDC_CLOSE, .valueType = ui::MMT_TRACKBAR_POS, .argCount = 1,
     .source = CDlgFocusComplex::IDC_OFFSET, .methodName = "SetOffset", .helpText = "slider position",
     .flags = kBefore, .skipTest = &SkipUnavailable<CDlgFocusComplex::kOffset>},
    {.firstId = CDlgFocusComplex::IDC_CLOSE, .valueType = ui::MMT_I32, .argCount = 1,
     .argumentProvider = &ZoomArgument, .methodName = "SetZoom", .helpText = "0 = 1x/1 = 2x/2 = 4x",
     .flags = kBefore, .skipTest = &SkipUnavailable<CDlgFocusComplex::kZoom>},
    {.firstId = CDlgFocusComplex::IDC_CLOSE, .valueType = ui::MMT_I32, .argCount = 2,
     .argumentProvider = &PanArgument, .methodName = "SetPanning", .helpText = "(x,y), center is (0,0)",
     .flags = kBefore, .skipTest = &SkipUnavailable<CDlgFocusComplex::kPanning>},
    {.firstId = CDlgFocusComplex::IDC_CLOSE, .valueType = ui::MMT_CHECK, .argCount = 1,
     .source = CDlgFocusComplex::IDC_BINNING, .methodName = "SetBinning",
     .helpText = "true = binning/false = decimation", .flags = kBefore,
     .skipTest = &SkipUnavailable<CDlgFocusComplex::kBinning>},
    {.firstId = CDlgFocusComplex::IDC_CLOSE, .valueType = ui::MMT_COMBO_DATA, .argCount = 1,
     .source = CDlgFocusComplex::IDC_LUT, .methodName = "SetLUT", .flags = kBefore,
     .skipTest = &SkipUnlessLutSet},
    {.firstId = CDlgFocusComplex::IDC_CLOSE, .methodName = "Run", .flags = kBefore, .skipTest = &SkipUnlessRun},
    {.firstId = CDlgFocusComplex::IDC_CLOSE, .methodName = "Stop", .flags = kBefore, .skipTest = &SkipUnlessStop},
    ui::MacroMapEnd()};

// --- automation ---
enum Member : com::DISPID { kSetExposure = 101, kSetScaling, kSetOffset, kSetZoom, kSetPanning, kSetBinning,
                            kSetLUT, kRun, kStop };
constexpr com::ParamInfo kDouble[] = {{"newVal", com::VT_R8}};
constexpr com::ParamInfo kLong[] = {{"newVal", com::VT_I4}};
constexpr com::ParamInfo kXY[] = {{"x", com::VT_I4}, {"y", com::VT_I4}};
constexpr com::ParamInfo kBool[] = {{"binning", com::VT_BOOL}};
// The ids tie each name to a case in InvokeMember, and the parameter lists must agree in count and
// type with the arguments read there. A new member needs both, and a line in kEntries if it is to
// be recorded.
constexpr com::MemberInfo kMembers[] = {
    {"SetExposure", kSetExposure, com::INVOKE_FUNC, com::VT_EMPTY, kDouble, "Exposure time in seconds"},
    {"SetScaling", kSetScaling, com::INVOKE_FUNC, com::VT_EMPTY, kLong, "Intensity scaling slider position"},
    {"SetOffset", kSetOffset, com::INVOKE_FUNC, com::VT_EMPTY, kLong, "Offset slider position"},
    {"SetZoom", kSetZoom, com::INVOKE_FUNC, com::VT_EMPTY, kLong, "0 = 1x, 1 = 2x, 2 = 4x"},
    {"SetPanning", kSetPanning, com::INVOKE_FUNC, com::VT_EMPTY, kXY, "Pan position, centre (0, 0)"},
    {"SetBinning", kSetBinning, com::INVOKE_FUNC, com::VT_EMPTY, kBool, "Binning or decimation"},
    {"SetLUT", kSetLUT, com::INVOKE_FUNC, com::VT_EMPTY, kLong, "Hardware video LUT"},
    {"Run", kRun, com::INVOKE_FUNC, com::VT_BOOL, {}, "Start the video focus"},
    {"Stop", kStop, com::INVOKE_FUNC, com::VT_BOOL, {}, "Stop the video focus"},
};
const com::InterfaceInfo kInterface{"IVideoFocusUI", automation::LumetraGuid(0x0040, 7), "Video focus", kMembers,
                                    &ui::QVDialogInterface(), false};

// The zoom group with its buttons, labels and pictures, hidden together when the controller has no
// zoom to offer.
constexpr UINT kZoomControls[] = {1149, 1159, 1155, 1157, 1151, 846, 1153, 847, 850, 848};

} // namespace

void RestoreVideoOutput(ControllerFunctionTable* c, bool& running, int32_t rs170, int32_t collection,
                        int32_t autoStop)
{
    // The run is stopped before the collection mode and stop count change under it. The flag
    // belongs to the caller and is cleared here, so a later call doesn't stop the controller a
    // second time.
    if (running) {
        hw::StopCurrentController();
        running = false;
    }
    c->SetRs170(c, rs170);
    // Keeps the Video command's check mark in step with the output that was just written.
    SetToggleState(cmd::Video, rs170 != 0);
    (c->*alias::SetCollectionMode)(c, collection);
    (c->*alias::SetAutoStopCount)(c, autoStop);
}

const ui::MacroMap CDlgFocusComplex::kMacroMap{kEntries, &ui::CQVDialog::kMacroMap};

CDlgFocusComplex::CDlgFocusComplex() : CQVDialog(&kInterface) {}

CDlgFocusComplex::CDlgFocusComplex(CWnd* parent) : CQVDialog(IDD, parent, &kInterface) {}

CDlgFocusComplex::~CDlgFocusComplex()
{
    // Only the instance held in the global clears it; a dialog created in another way must not
    // make the open program dialog unreachable.
    if (g_programDialog == this) g_programDialog = nullptr;
    // The command is given back only by an instance that took it in OnInitDialog, so destroying an
    // object that never opened doesn't enable it behind another one's back.
    if (m_ownsCommand) SetCommandEnable(kCommand, TRUE);
}

CDlgFocusComplex* CDlgFocusComplex::ProgramDialog() { return g_programDialog; }

void CDlgFocusComplex::Open(CWnd* parent) { OpenSingleProgramDialog(g_programDialog, parent); }


void CDlgFocusComplex::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Interactive Camera Operation"));
    auto* layout = new QVBoxLayout(w);
    auto slider = [&](UINT id) { return AddControl(id, new QSlider(Qt::Horizontal, w)); };
    auto group = [&](UINT id, const char* text) {
        auto* g = new QGroupBox(QString::fromLatin1(text), w);
        AddControl(id, g);
        return g;
    };
    auto* exposure = group(1145, "Exposure Time");
    auto* e = new QGridLayout(exposure);
    e->addWidget(AddControl(IDC_EXPOSURE, new QLineEdit), 0, 0);
    e->addWidget(AddControl(1143, new QLabel(QStringLiteral("Seconds"))), 0, 1);
    e->addWidget(slider(IDC_EXPOSURE_SLIDER), 1, 0, 1, 2);
    layout->addWidget(exposure);
    auto* scaling = group(555, "RS170 Intensity Scaling");
    auto* s = new QGridLayout(scaling);
    s->addWidget(slider(IDC_SCALING), 0, 0, 1, 3);
    s->addWidget(AddControl(553, new QLabel(QStringLiteral("0 To"))), 1, 0);
    s->addWidget(AddControl(IDC_SCALING_COUNT, new QLabel), 1, 1);
    s->addWidget(AddControl(554, new QLabel(QStringLiteral("Counts"))), 1, 2);
    layout->addWidget(scaling);
    auto* offset = group(625, "Offset Non-Linear Units");
    auto* o = new QGridLayout(offset);
    o->addWidget(slider(IDC_OFFSET), 0, 0, 1, 2);
    o->addWidget(AddControl(IDC_OFFSET_COUNT, new QLabel), 1, 0);
    o->addWidget(AddControl(624, new QLabel(QStringLiteral("Counts"))), 1, 1);
    layout->addWidget(offset);

    auto* middle = new QHBoxLayout;
    auto* zoom = group(1149, "Zoom");
    auto* z = new QGridLayout(zoom);
    const std::tuple<UINT, UINT, UINT, const char*> zooms[] = {
        {IDC_ZOOM1, 1151, 1155, "1x"}, {IDC_ZOOM2, 1153, 1157, "2x"}, {IDC_ZOOM4, IDC_ZOOM4_LABEL, 1159, "4x"}};
    int row = 0;
    int scale = 1;
    for (auto [radio, label, picture, text] : zooms) {
        auto* r = new QRadioButton;
        // Qt would otherwise make radio buttons with the same parent exclude each other by itself.
        // Here the handlers check and uncheck them by code, which also allows a group with no
        // button checked.
        r->setAutoExclusive(false);
        z->addWidget(AddControl(radio, r), row, 0);
        z->addWidget(AddControl(label, new QLabel(QString::fromLatin1(text))), row, 1);
        auto* p = new QPushButton;
        p->setFixedSize(24, 18);
        // Each button pictures its zoom: the same patch of the chip drawn 1, 2 or 4 times larger.
        QPixmap zoomPicture(18, 12);
        zoomPicture.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is made into an icon; a pixmap
            // should not be copied while it is being painted on.
            QPainter painter(&zoomPicture);
            painter.setPen(p->palette().color(QPalette::ButtonText));
            // The sizes are 4x3, 8x6 and 16x12. The clip is one pixel smaller than the 18x12
            // picture because drawRect puts its right and bottom lines one pixel outside the
            // rectangle, so the largest is cut to 16x11 and keeps its lower edge.
            painter.drawRect(QRect(QPoint(0, 0), QSize(4 * scale, 3 * scale))
                                 .intersected(zoomPicture.rect().adjusted(0, 0, -1, -1)));
        }
        p->setIcon(QIcon(zoomPicture));
        p->setIconSize(zoomPicture.size());
        p->setToolTip(QStringLiteral("Zoom %1").arg(QString::fromLatin1(text)));
        scale *= 2;
        z->addWidget(AddControl(picture, p), row++, 2);
    }
    middle->addWidget(zoom);
    auto* pan = new QGroupBox(w);
    AddControl(636, pan);
    auto* p = new QGridLayout(pan);
    p->addWidget(AddControl(640, new QLabel(QStringLiteral("Pan"))), 0, 0, 1, 3);
    for (int i = 0; i < 9; ++i) {
        auto* r = new QRadioButton;
        r->setAutoExclusive(false);
        // Button i stands for pan position i + 1, row by row below the "Pan" label in row 0. For i
        // = 5 this gives row 2, column 2, the right end of the middle row.
        p->addWidget(AddControl(kPanButtons[i], r), 1 + i / 3, i % 3);
    }
    middle->addWidget(pan);
    auto* type = new QVBoxLayout;
    for (auto [id, text] : {std::pair<UINT, const char*>{IDC_BINNING, "Binning"}, {IDC_DECIMATION, "Decimation"}}) {
        auto* r = new QRadioButton(QString::fromLatin1(text));
        r->setAutoExclusive(false);
        type->addWidget(AddControl(id, r));
    }
    middle->addLayout(type);
    layout->addLayout(middle);

    auto* lut = group(1139, "Hardware LUT");
    auto* l = new QHBoxLayout(lut);
    l->addWidget(AddControl(IDC_LUT, new QComboBox), 1);
    l->addWidget(AddControl(IDC_SET_LUT, new QPushButton(QStringLiteral("Set   LUT"))));
    layout->addWidget(lut);
    auto* run = new QHBoxLayout;
    for (auto [id, text] : {std::pair<UINT, const char*>{IDC_RUN, "RUN"}, {IDC_STOP, "STOP"}, {IDC_STORE, "STORE"},
                            {1147, "Pattern"}})
        run->addWidget(AddControl(id, new QPushButton(QString::fromLatin1(text))));
    layout->addLayout(run);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (auto [id, text] :
         {std::pair<UINT, const char*>{IDC_CLOSE, "Close"}, {IDCANCEL, "Cancel"}, {fw::ID_HELP, "Help"}})
        buttons->addWidget(AddControl(id, new QPushButton(QString::fromLatin1(text))));
    layout->addLayout(buttons);
}

// Uses the controller's range in seconds if it supports both parameters, else 0 to 1000 in steps
// of 0.1. OnInitDialog, OnExposureEdited and OnSlider all call this, so slider positions mean the
// same thing in each.
void CDlgFocusComplex::ExposureLimits(double& minimum, double& maximum, double& increment) const
{
    ControllerFunctionTable* c = Controller();
    ParamInfo info{};
    if (Info(c, EXP_EXPOSURE) && Info(c, EXP_SEC_UNITS, &info)) {
        minimum = info.minimum;
        maximum = info.maximum;
        // OnSlider multiplies the position by the increment, so a zero step would turn every
        // position into an exposure of 0.
        increment = info.increment > 0 ? info.increment : 0.1;
        return;
    }
    minimum = 0.0;
    maximum = 1000.0;
    increment = 0.1;
}

BOOL CDlgFocusComplex::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    PlaceByName(kPlacement);
    // From here on the destructor knows that it has to enable the command again.
    m_ownsCommand = true;
    SetCommandEnable(kCommand, FALSE);
    // The object must be declared in the recorded script before any of its method lines can refer
    // to it.
    if (ui::IsMacroRecording() && !IsDeclared()) {
        const com::Guid clsid = automation::UiClassGuid(7);
        RecordDeclaration(&clsid);
    }
    ControllerFunctionTable* c = Controller();
    if (!c) {
        AfxMessageBox(QStringLiteral("No controller defined"), MB_ICONSTOP);
        // The close is posted, so it is handled after this initialisation has returned. As
        // m_session is still unset, Leave then touches no controller and only enables the command
        // again.
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    // Filling the controls below must not be taken for user input, which would write
    // half-initialised members back to the controller.
    m_filling = true;
    (c->*alias::BeginSetupSession)(c);
    m_session = true;
    SetAcquisitionCommands(FALSE);
    SetCommandEnable(kCommand, FALSE);

    // Read before anything is changed. Leave always restores the RS170 output, collection mode and
    // stop count, while exposure, scaling, offset and the complex video pair go back only on
    // Cancel.
    m_openScaling = c->GetRs170IntensityScaling(c);
    m_openRs170 = c->GetRs170(c);
    m_openComplexMode = (c->*alias::GetComplexVideoMode)(c);
    m_openComplexValue = (c->*alias::GetComplexVideoValue)(c);
    m_openFocusZoom = Param(c, EXP_FOCUS_ZOOM);
    m_openExposure = c->GetExposureTime(c);
    m_openUnits = c->GetExposureUnits(c);
    m_openOffset = c->GetRs170Offset(c);
    m_openCollection = (c->*alias::GetCollectionMode)(c);
    m_openAutoStop = (c->*alias::GetAutoStopCount)(c);

    // Exposure.
    if (!Info(c, EXP_EXPOSURE)) {
        for (UINT id : {1145u, 1143u, 492u, 490u}) ShowControl(id, false);
        m_available[kExposure] = false;
    } else {
        double minimum = 0, maximum = 0, increment = 0;
        ExposureLimits(minimum, maximum, increment);
        // The controller may hold the time in other units; it is converted to seconds and kept
        // within the limits just read.
        m_exposure = ConvertTimeUnitsClamped(m_openExposure, std::int16_t(m_openUnits), kSeconds, minimum, maximum);
        SetSliderRange(increment, maximum, minimum, Slider(IDC_EXPOSURE_SLIDER));
        // The slider helper gets a copy, so m_exposure can't be altered by fitting the value to a
        // slider step.
        double shown = m_exposure;
        SetSliderFromValue(shown, increment, maximum, minimum, Slider(IDC_EXPOSURE_SLIDER));
        SetDlgItemText(IDC_EXPOSURE, Seconds(m_exposure));
    }
    // Intensity scaling and offset.
    ParamInfo info{};
    if (!Info(c, EXP_RS170_INTENSITY_SCALING, &info)) {
        for (UINT id : {555u, 553u, 554u, 559u, 556u}) ShowControl(id, false);
        m_available[kScaling] = false;
    } else {
        double v = m_openScaling;
        SetSliderRange(info.increment, info.maximum, info.minimum, Slider(IDC_SCALING));
        SetSliderFromValue(v, info.increment, info.maximum, info.minimum, Slider(IDC_SCALING));
        // Taken back from the slider, so the member holds a position the control can really show,
        // which is also the form OnSlider sends.
        m_scaling = Slider(IDC_SCALING).GetPos();
        SetDlgItemText(IDC_SCALING_COUNT, QString::number(CExposureIntensityDlg::ScalingCount(m_scaling)));
    }
    if (!Info(c, EXP_RS170_OFFSET, &info)) {
        for (UINT id : {625u, 624u, 626u, 627u}) ShowControl(id, false);
        m_available[kOffset] = false;
    } else {
        double v = m_openOffset;
        SetSliderRange(info.increment, info.maximum, info.minimum, Slider(IDC_OFFSET));
        SetSliderFromValue(v, info.increment, info.maximum, info.minimum, Slider(IDC_OFFSET));
        m_offset = Slider(IDC_OFFSET).GetPos();
        SetDlgItemText(IDC_OFFSET_COUNT, QString::number(CExposureIntensityDlg::OffsetCountsFromSliderPos(m_offset)));
    }
    // Binning or decimation.
    if (!Info(c, EXP_RS170_BINNING) || !Info(c, EXP_RS170_DECIMATION)) {
        ShowControl(IDC_BINNING, false);
        ShowControl(IDC_DECIMATION, false);
        m_available[kBinning] = false;
        // With no choice to offer, the focus type starts as 2, the value for binning; 3 stands for
        // decimation.
        m_focusType = 2;
    } else {
        // Any stored value other than 3 counts as binning, so exactly one of the two buttons is
        // checked.
        m_focusType = Param(c, EXP_FOCUS_TYPE) == 3 ? 3 : 2;
        CheckDlgButton(IDC_BINNING, m_focusType == 2);
        CheckDlgButton(IDC_DECIMATION, m_focusType == 3);
    }
    // Zoom.
    m_maxZoom = Param(c, EXP_VIDEO_MAX_ZOOM);
    // The maximum is a step and not a factor: 1 is 1x only, 2 allows up to 2x and 3 allows 4x.
    // m_zoom uses the same steps, whereas scripts count from 0.
    if (m_maxZoom == 1 || !Info(c, EXP_VIDEO_MAX_ZOOM)) {
        for (UINT id : kZoomControls) ShowControl(id, false);
        m_available[kZoom] = false;
        m_zoom = 1;
    } else {
        int zoom = m_openFocusZoom;
        if (m_maxZoom == 2) {
            EnableControl(IDC_ZOOM4, false);
            EnableControl(IDC_ZOOM4_LABEL, false);
            // A 4x setting that this controller can't do falls back to 1x, not to 2x.
            if (zoom == 3) zoom = 1;
        }
        if (zoom < 1 || zoom > 3) zoom = 1;
        // The handler applies nothing when the zoom does not change.
        m_zoom = zoom;
        const UINT button = zoom == 1 ? IDC_ZOOM1 : zoom == 2 ? IDC_ZOOM2 : IDC_ZOOM4;
        CheckRadioButton(IDC_ZOOM1, IDC_ZOOM4, button);
        // Called for its effect on the other controls. As m_zoom already equals the button's zoom,
        // no parameters are sent yet; that waits until pan has been read too.
        OnZoomButton(button);
    }
    // Panning.
    if (!Info(c, EXP_RS170_PAN)) {
        for (UINT id : kPanButtons) ShowControl(id, false);
        ShowControl(636, false);
        ShowControl(640, false);
        m_available[kPanning] = false;
    } else {
        // The zoom step above may have applied the pan rule before these two axis flags were read,
        // so the rule is applied again below with the real values.
        m_horzPan = Param(c, EXP_VIDEO_HORZ_PAN) != 0;
        m_vertPan = Param(c, EXP_VIDEO_VERT_PAN) != 0;
        m_pan = Param(c, EXP_FOCUS_PAN);
        // Position 5 is the centre of the 3x3 grid and serves for any stored value outside 1 to 9.
        if (m_pan < 1 || m_pan > 9) m_pan = 5;
        for (int i = 0; i < 9; ++i) CheckDlgButton(kPanButtons[i], i + 1 == m_pan);
        // At 1x the whole picture is visible, so there is nothing to pan over and the controls
        // stay disabled until a higher zoom is chosen.
        if (m_zoom == 1) {
            for (UINT id : kPanButtons) EnableControl(id, false);
            EnableControl(636, false);
            EnableControl(640, false);
        } else {
            ApplyPanRule();
        }
    }
    // Hardware LUT.
    if (!SetupParamControl(GetControl(IDC_LUT), c, EXP_HW_RS170_LUT)) {
        for (UINT id : {1139u, 1134u, 1137u}) ShowControl(id, false);
        m_available[kLut] = false;
    } else {
        m_selectedLut = c->GetRs170Lut(c);
        // If the list has no entry for the controller's present LUT, the parameter's default is
        // selected instead, and it is written to the controller only if the list does contain it.
        if (!SelectComboItemByData(ComboBox(IDC_LUT), m_selectedLut)) {
            ParamInfo lut{};
            Info(c, EXP_HW_RS170_LUT, &lut);
            const int32_t def = static_cast<int32_t>(lut.defaultValue);
            if (SelectComboItemByData(ComboBox(IDC_LUT), def)) c->SetRs170Lut(c, def);
        }
    }
    EnableControl(IDC_STOP, false);
    m_running = false;
    m_filling = false;
    // Sent once now that type, exposure, zoom and pan are all known. Sending after each group
    // above would have combined new values with members not yet read.
    ApplyFocusParameters();
    c->GetRs170(c);
    // The video output is switched on for as long as the dialog is open, and the menu state
    // follows it. RestoreVideoOutput puts both back to the value saved above.
    c->SetRs170(c, 1);
    SetToggleState(cmd::Video, TRUE);
    (c->*alias::SetExposureWithUnits)(c, m_exposure, kSeconds);
    (c->*alias::WriteScanPattern)(c, 2);
    (c->*alias::SetCollectionMode)(c, 1);
    (c->*alias::SetAutoStopCount)(c, 0);
    (c->*alias::CommitSettings)(c);
    return TRUE;
}

// Type, exposure, zoom and pan go to the controller as one set, so a handler that changes one
// member must leave the other three valid. The two returned values are not used. Without a
// controller the members simply keep the new values.
void CDlgFocusComplex::ApplyFocusParameters()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    double outValue = 0.0;
    int32_t outLong = 0;
    (c->*alias::SetFocusParameters)(c, m_focusType, m_exposure, m_zoom, m_pan, &outValue, &outLong);
}

// Derived from the buttons and counted from 0 as scripts expect, so 4x is 2 here while m_zoom
// holds 3. With no button checked, as when zoom is unavailable, the answer is 0.
int CDlgFocusComplex::ZoomIndex() const
{
    if (IsDlgButtonChecked(IDC_ZOOM4)) return 2;
    if (IsDlgButtonChecked(IDC_ZOOM2)) return 1;
    return 0;
}

// Turns position 1 to 9 into steps from the centre, with y pointing up. Position 1, top left,
// gives (-1, 1); position 6 gives 5 % 3 - 1 = 1 and 1 - 5 / 3 = 0, so (1, 0). With nothing checked
// the centre is reported. SetPanning is the inverse.
void CDlgFocusComplex::PanXY(int& x, int& y) const
{
    int position = 5;
    for (int i = 0; i < 9; ++i)
        if (IsDlgButtonChecked(kPanButtons[i])) position = i + 1;
    x = (position - 1) % 3 - 1;
    y = 1 - (position - 1) / 3;
}

// Lets the user pan only along the axes the controller supports: the middle column 2, 5, 8 for
// vertical only, the middle row 4, 5, 6 for horizontal only. With neither axis the list stays
// empty, and the group and its label are disabled as well.
void CDlgFocusComplex::ApplyPanRule()
{
    std::vector<int> enabled;
    if (!m_horzPan && m_vertPan) enabled = {2, 5, 8};
    else if (m_horzPan && !m_vertPan) enabled = {4, 5, 6};
    else if (m_horzPan && m_vertPan) enabled = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 9; ++i)
        EnableControl(kPanButtons[i], std::find(enabled.begin(), enabled.end(), i + 1) != enabled.end());
    EnableControl(636, !enabled.empty());
    EnableControl(640, !enabled.empty());
}

// Handles both a click and the opening state. The controls are adjusted first and the parameters
// sent last, so a focus type forced here goes out together with the new zoom.
void CDlgFocusComplex::OnZoomButton(UINT id)
{
    CheckRadioButton(IDC_ZOOM1, IDC_ZOOM4, id);
    // Besides selecting decimation this locks both buttons, so neither the user nor SetBinning can
    // choose binning while the zoom demands decimation.
    const auto forceDecimation = [this] {
        CheckDlgButton(IDC_DECIMATION, 1);
        CheckDlgButton(IDC_BINNING, 0);
        m_focusType = 3;
        EnableControl(IDC_BINNING, false);
        EnableControl(IDC_DECIMATION, false);
    };
    int zoom = 1;
    if (id == IDC_ZOOM1) {
        for (UINT pan : kPanButtons) EnableControl(pan, false);
        EnableControl(636, false);
        EnableControl(640, false);
        // Both types can be chosen again at 1x, but a decimation forced earlier stays selected;
        // the previous choice is not remembered.
        EnableControl(IDC_BINNING, true);
        EnableControl(IDC_DECIMATION, true);
    } else if (id == IDC_ZOOM2) {
        zoom = 2;
        // The highest zoom a controller offers needs decimation. With a maximum of 3, 2x still
        // leaves the choice open; with a maximum of 2, 2x is itself the highest and forces type 3.
        if (m_maxZoom == 3) {
            EnableControl(IDC_BINNING, true);
            EnableControl(IDC_DECIMATION, true);
        } else {
            forceDecimation();
        }
        if (m_available[kPanning]) ApplyPanRule();
    } else {
        zoom = 3;
        forceDecimation();
        if (m_available[kPanning]) ApplyPanRule();
    }
    // Clicking the zoom already in use sends nothing to the controller.
    if (m_zoom != zoom) {
        m_zoom = zoom;
        ApplyFocusParameters();
    }
}

void CDlgFocusComplex::OnPanButton(int position)
{
    // The buttons don't exclude each other by themselves, so the other eight are cleared here.
    for (int i = 0; i < 9; ++i) CheckDlgButton(kPanButtons[i], i + 1 == position);
    m_pan = position;
    ApplyFocusParameters();
}

// Runs at every change of the text. It only updates m_exposure and the slider; the controller gets
// the typed time with the next ApplyFocusParameters, for example when Run is pressed.
void CDlgFocusComplex::OnExposureEdited()
{
    if (m_filling) return;
    double minimum = 0, maximum = 0, increment = 0;
    ExposureLimits(minimum, maximum, increment);
    const QByteArray text = GetDlgItemText(IDC_EXPOSURE).toLatin1();
    // An empty field is a normal stage of retyping, so it counts as 0 without a message.
    if (text.isEmpty()) {
        m_exposure = 0.0;
        SetSliderFromValue(m_exposure, increment, maximum, minimum, Slider(IDC_EXPOSURE_SLIDER));
        return;
    }
    double value = 0.0;
    // After unreadable text m_exposure and the slider keep their last good value, though the text
    // stays as typed.
    if (!CExposureIntensityDlg::ParseExposureText(text, value)) {
        AfxMessageBox(QStringLiteral("INVALID INPUT !"), MB_ICONSTOP);
        return;
    }
    m_exposure = value;
    double shown = value;
    SetSliderFromValue(shown, increment, maximum, minimum, Slider(IDC_EXPOSURE_SLIDER));
}

void CDlgFocusComplex::OnSlider(UINT id)
{
    ControllerFunctionTable* c = Controller();
    if (id == IDC_EXPOSURE_SLIDER) {
        double minimum = 0, maximum = 0, increment = 0;
        ExposureLimits(minimum, maximum, increment);
        // With an increment of 0.1, position 25 gives 2.5 seconds.
        m_exposure = Slider(IDC_EXPOSURE_SLIDER).GetPos() * increment;
        // Setting the text would otherwise come back through OnExposureEdited, which would replace
        // m_exposure with the value rounded to three decimals.
        m_filling = true;
        SetDlgItemText(IDC_EXPOSURE, Seconds(m_exposure));
        m_filling = false;
        if (c) c->SetExposureTime(c, m_exposure);
        ApplyFocusParameters();
    } else if (id == IDC_SCALING) {
        // Scaling and offset are sent as raw slider positions. The counts shown beside them are
        // computed for display only.
        m_scaling = Slider(IDC_SCALING).GetPos();
        SetDlgItemText(IDC_SCALING_COUNT, QString::number(CExposureIntensityDlg::ScalingCount(m_scaling)));
        if (c) c->SetRs170IntensityScaling(c, m_scaling);
    } else if (id == IDC_OFFSET) {
        m_offset = Slider(IDC_OFFSET).GetPos();
        SetDlgItemText(IDC_OFFSET_COUNT, QString::number(CExposureIntensityDlg::OffsetCountsFromSliderPos(m_offset)));
        if (c) c->SetRs170Offset(c, m_offset);
    }
}

// Selecting in the list only stores m_selectedLut; this button writes it and applies it. The flag
// set here is what makes the SetLUT line appear in a recording.
void CDlgFocusComplex::OnSetLut()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    c->SetRs170Lut(c, m_selectedLut);
    (c->*alias::ApplyRs170Lut)(c, 0);
    m_lutSet = true;
    if (QWidget* combo = GetControl(IDC_LUT)) combo->setFocus();
}

bool CDlgFocusComplex::Run()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return false;
    // The forced automatic stop is cleared before the start, as a focus has to continue until
    // Stop, and pending changes are applied first so that it begins with the current settings.
    c->SetParam(c, EXP_FORCE_AUTOSTOP, 0);
    if (c->HasPendingChange(c)) (c->*alias::ApplyPendingChange)(c);
    (c->*alias::StartContinuous)(c);
    ApplyFocusParameters();
    EnableControl(IDC_RUN, false);
    EnableControl(IDC_STOP, true);
    m_running = true;
    // Unlike m_running, this is not cleared by Stop; the recording asks for it later, at Close.
    m_runPressed = true;
    return true;
}

// Leaves the video output and the settings as they are, so Run can be pressed again at once.
// Answers false only without a controller.
bool CDlgFocusComplex::Stop()
{
    if (!Controller()) return false;
    // The session begun at opening stays open: it ends once when the dialog goes.
    hw::StopCurrentController();
    EnableControl(IDC_RUN, true);
    EnableControl(IDC_STOP, false);
    m_running = false;
    m_stopPressed = true;
    return true;
}

void CDlgFocusComplex::OnStore()
{
    // All three buttons are locked while the frame is taken, so a second command can't interrupt
    // the sequence. The end of the method enables them again according to m_running.
    for (UINT id : {IDC_RUN, IDC_STOP, IDC_STORE}) EnableControl(id, false);
    ControllerFunctionTable* c = Controller();
    // With no controller, or with a run already active, the request is refused with a beep and no
    // setting is touched.
    if (!c || (c->*alias::IsRunActive)(c)) {
        QApplication::beep();
    } else {
        // The live focus stops here but m_running is left alone, because it is needed below to
        // decide whether to start the focus again.
        hw::StopCurrentController();
        const int32_t cleans = c->GetNumberOfCleans(c);
        c->SetNumberOfCleans(c, 200);
        // In complex mode 2 the value becomes 30 for the stored frame; in other modes the present
        // value is written back unchanged.
        if ((c->*alias::GetComplexVideoMode)(c) == 2)
            (c->*alias::SetComplexVideoValue)(c, 30);
        else
            (c->*alias::SetComplexVideoValue)(c, (c->*alias::GetComplexVideoValue)(c));
        (c->*alias::WriteScanPattern)(c, 3);
        (c->*alias::CommitSettings)(c);
        // The store run must fall between the two scan pattern writes: pattern 3 is committed just
        // before it, and pattern 2, the one used for focusing, returns right after it.
        StartFocusStoreRun(c);
        (c->*alias::WriteScanPattern)(c, 2);
        ApplyFocusParameters();
        // Only a focus that was live before STORE is started again, with the automatic stop
        // cleared as in Run.
        if (m_running) {
            c->SetParam(c, EXP_FORCE_AUTOSTOP, 0);
            (c->*alias::ApplyPendingChange)(c);
            (c->*alias::StartContinuous)(c);
            c->SetNumberOfCleans(c, cleans);
        }
    }
    if (m_running)
        EnableControl(IDC_STOP, true);
    else
        EnableControl(IDC_RUN, true);
    EnableControl(IDC_STORE, true);
}

// Takes the controller back out of focus operation. The order matters: the run stops first, the
// output and scan pattern are restored and committed, a cancel then puts back the opening values,
// and the setup session ends last, so that all of this happens inside it.
void CDlgFocusComplex::Leave(bool cancel)
{
    // One closing can arrive here twice, as OnCancel is followed by OnDestroy. The first call
    // decides, so the later Leave(false) can't undo or repeat a cancel.
    if (m_left) return;
    m_left = true;
    // Without a session nothing was saved at opening, so there is nothing valid to write back.
    ControllerFunctionTable* c = m_session ? Controller() : nullptr;
    if (c) {
        RestoreVideoOutput(c, m_running, m_openRs170, m_openCollection, m_openAutoStop);
        (c->*alias::WriteScanPattern)(c, 0);
        (c->*alias::CommitSettings)(c);
    }
    if (m_session) SetAcquisitionCommands(TRUE);
    if (c && cancel) {
        (c->*alias::SetExposureWithUnits)(c, m_openExposure, m_openUnits);
        c->SetRs170IntensityScaling(c, m_openScaling);
        (c->*alias::SetComplexVideoMode)(c, m_openComplexMode);
        // The value read at opening: a STORE may have set 30.
        (c->*alias::SetComplexVideoValue)(c, m_openComplexValue);
        c->SetRs170Offset(c, m_openOffset);
    }
    if (c) (c->*alias::EndSetupSession)(c);
    m_session = false;
    SetCommandEnable(kCommand, TRUE);
}

// Keeps the settings made in the dialog; only the output, collection mode, stop count and scan
// pattern are put back.
void CDlgFocusComplex::OnCloseButton()
{
    Leave(false);
    CQVDialog::OnOK();
}

// The opening values are restored while the dialog still exists, before the base class closes it.
void CDlgFocusComplex::OnCancel()
{
    Leave(true);
    CQVDialog::OnCancel();
}

// The window's close box counts as Close, not as Cancel, so the chosen settings stay.
void CDlgFocusComplex::OnClose()
{
    Leave(false);
    CQVDialog::OnClose();
}

// Catches a window destroyed without any of the closing commands, so that the session can't stay
// open; after a normal closing this does nothing.
void CDlgFocusComplex::OnDestroy()
{
    Leave(false);
    CQVDialog::OnDestroy();
}

// Only the text is set; the edit's change notice carries the value on to OnExposureEdited, just as
// typing does.
void CDlgFocusComplex::SetExposure(double seconds)
{
    SetDlgItemText(IDC_EXPOSURE, QString::fromStdString(win32::FormatC("%lf", seconds)));
}

// Moving a slider by code sends no scroll message, so the handler is called directly. It reads the
// position back, and a value outside the range ends up as whatever the slider accepted.
void CDlgFocusComplex::SetScaling(int position)
{
    Slider(IDC_SCALING).SetPos(position);
    OnSlider(IDC_SCALING);
}

void CDlgFocusComplex::SetOffset(int position)
{
    Slider(IDC_OFFSET).SetPos(position);
    OnSlider(IDC_OFFSET);
}

// Goes through the button's command with notification code 0, BN_CLICKED, so a script obeys the
// same enabled check as a user: index 2 does nothing on a controller limited to 2x. Values outside
// 0 to 2 are ignored.
void CDlgFocusComplex::SetZoom(int zoom)
{
    if (zoom < 0 || zoom > 2) return;
    const UINT id = zoom == 0 ? IDC_ZOOM1 : zoom == 1 ? IDC_ZOOM2 : IDC_ZOOM4;
    SendMessage(WM_COMMAND, id, 0);
}

void CDlgFocusComplex::SetPanning(int x, int y)
{
    if (x < -1 || x > 1 || y < -1 || y > 1) return;
    // The point (1, 0) gives 3 * 1 + 2 + 1 = 6, the right end of the middle row, and (-1, 1) gives
    // 1. The range check above keeps the array index within 0 to 8.
    const int position = 3 * (1 - y) + (x + 1) + 1;
    SendMessage(WM_COMMAND, kPanButtons[position - 1], 0);
}

// Ignored while the zoom has locked the two buttons, since OnCmdMsg tests whether they are
// enabled.
void CDlgFocusComplex::SetBinning(bool binning)
{
    SendMessage(WM_COMMAND, binning ? IDC_BINNING : IDC_DECIMATION, 0);
}

void CDlgFocusComplex::SetLUT(int lut)
{
    if (!SelectComboItemByData(ComboBox(IDC_LUT), lut)) return;
    // Selecting an entry by code raises no selection notice, so the member is set here before the
    // Set LUT command uses it. A LUT missing from the list never gets this far.
    m_selectedLut = lut;
    SendMessage(WM_COMMAND, IDC_SET_LUT, 0);
}

BOOL CDlgFocusComplex::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Skips mere queries for a handler, messages before the window exists, and notices caused by
    // filling the controls.
    if (!pHandlerInfo && IsWindow() && !m_filling) {
        if (nID == IDC_EXPOSURE && nCode == EN_CHANGE) OnExposureEdited();
        if (nID == IDC_LUT && nCode == CBN_SELCHANGE) {
            const int index = ComboBox(IDC_LUT).GetCurSel();
            // The item data is the LUT's own value, which need not equal its place in the list.
            if (index >= 0) m_selectedLut = static_cast<int>(ComboBox(IDC_LUT).GetItemData(index));
        }
        if (nCode == BN_CLICKED) {
            const auto pan = std::find(std::begin(kPanButtons), std::end(kPanButtons), nID);
            // The enabled test matters because scripts send these commands too, and a sent command
            // isn't stopped by a disabled button.
            if (pan != std::end(kPanButtons) && GetControl(nID)->isEnabled()) {
                OnPanButton(int(pan - std::begin(kPanButtons)) + 1);
            } else if ((nID == IDC_ZOOM1 || nID == IDC_ZOOM2 || nID == IDC_ZOOM4) && GetControl(nID)->isEnabled()) {
                OnZoomButton(nID);
            } else if ((nID == IDC_BINNING || nID == IDC_DECIMATION) && GetControl(nID)->isEnabled()) {
                // Sets the pair by code, as the two don't exclude each other, and sends the new
                // type at once.
                CheckDlgButton(IDC_BINNING, nID == IDC_BINNING);
                CheckDlgButton(IDC_DECIMATION, nID == IDC_DECIMATION);
                m_focusType = nID == IDC_BINNING ? 2 : 3;
                ApplyFocusParameters();
            } else if (nID == IDC_SET_LUT) {
                OnSetLut();
            } else if (nID == IDC_RUN) {
                Run();
            } else if (nID == IDC_STOP) {
                Stop();
            } else if (nID == IDC_STORE) {
                OnStore();
            } else if (nID == IDC_CLOSE) {
                // The Close lines are recorded before the window goes.
                CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
                OnCloseButton();
                // The base class has already had this command above; passing it on again would
                // handle it a second time, after the dialog has closed.
                return TRUE;
            }
        }
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CDlgFocusComplex::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_HSCROLL && !m_filling) {
        auto* from = reinterpret_cast<QWidget*>(lParam);
        // The message carries the slider that sent it, which is matched against the three known
        // ones. Scrolling from anything else is consumed without effect.
        for (UINT id : {IDC_EXPOSURE_SLIDER, IDC_SCALING, IDC_OFFSET})
            if (from == GetControl(id)) OnSlider(id);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CQVDialog::OnWndMsg(message, wParam, lParam, pResult);
}

com::HRESULT CDlgFocusComplex::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                                            com::CallArgs& args)
{
    // Maps the ids of kMembers onto the methods above. The setters answer S_OK even when they
    // ignore an argument that is out of range, while Run and Stop report through their result.
    // Other ids belong to the base dialog's interface.
    switch (member.memid) {
    case kSetExposure: SetExposure(args.R8(0)); return com::S_OK;
    case kSetScaling: SetScaling(args.I4(0)); return com::S_OK;
    case kSetOffset: SetOffset(args.I4(0)); return com::S_OK;
    case kSetZoom: SetZoom(args.I4(0)); return com::S_OK;
    case kSetPanning: SetPanning(args.I4(0), args.I4(1)); return com::S_OK;
    case kSetBinning: SetBinning(args.Bool(0)); return com::S_OK;
    case kSetLUT: SetLUT(args.I4(0)); return com::S_OK;
    case kRun: args.Result() = com::Variant::Bool(Run()); return com::S_OK;
    case kStop: args.Result() = com::Variant::Bool(Stop()); return com::S_OK;
    default: return CQVDialog::InvokeMember(member, kind, args);
    }
}
