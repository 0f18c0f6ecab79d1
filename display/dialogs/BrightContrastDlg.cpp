/*
 * Adjusts brightness, contrast and palette of one attached data window, showing each change at
 * once in the window and in a preview curve. Attach ties the dialog and its two slider objects to
 * the window's CDispInfo; the control handlers store the new state there, notify the layout host
 * and repaint the preview. OnInitDialog keeps the starting values so that OnCancel can put them
 * back, until SetDispInfo moves the dialog to another window. During macro recording, the entry
 * table describes the controls' commands and DeclareWindow records which window they apply to.
 */
#include "display/dialogs/BrightContrastDlg.h"

#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/DisplayDib.h"
#include "display/GrafState.h"
#include "display/dialogs/InfoBox.h"
#include "display/dialogs/LayoutHost.h"
#include "display/dialogs/SliderCtrl.h"
#include "platform/win32/CLocale.h"
#include "ui/AppStrings.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

using namespace fw;
using namespace ui;

IMPLEMENT_DYNAMIC(CBrightContrastDlg, CQVDialog)

namespace {

constexpr const char* kPlacementKey = "PaletteBox";

// The preview's two frames: 2436 holds the axis labels, 124 the curve inside it.
class PreviewFrame : public QFrame
{
public:
    PreviewFrame(CBrightContrastDlg* dialog, bool labels, QWidget* parent)
        : QFrame(parent), m_dialog(dialog), m_labels(labels)
    {
        setFrameStyle(labels ? QFrame::NoFrame : (QFrame::Box | QFrame::Plain));
    }

protected:
    // The base class paints first so that the box lies under the curve. PaintPreview expects
    // exactly one of its two widgets to be non-null and picks the drawing by it.
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        if (m_labels)
            m_dialog->PaintPreview(nullptr, this);
        else
            m_dialog->PaintPreview(this, nullptr);
    }

private:
    CBrightContrastDlg* m_dialog;
    bool m_labels;
};

// Null when the recorder is not this dialog; ValuesOf and SkipUnlessSaveDefault both accept that.
CBrightContrastDlg* Owner(MacroRecorder& owner) { return dynamic_cast<CBrightContrastDlg*>(&owner); }

// Looks for values in the attached window first, then in the layout defaults, then in an empty
// CDispInfo. That last one is static because a reference to it is returned.
const CDispInfo& ValuesOf(const CBrightContrastDlg* dlg)
{
    if (dlg && dlg->GetDispInfo()) return *dlg->GetDispInfo();
    static const CDispInfo none;
    const CGrafState* defaults = LayoutDefaults();
    return defaults ? *defaults : none;
}

constexpr std::uint32_t kDrag = MMF_SETPARAM | MMF_REPLACE_SAME_HEAD;
constexpr std::uint32_t kConstant = MMF_SETPARAM | MMF_OBJECT | MMF_IMMEDIATE;

// Builds one table row. Immediate rows carry their value in source, while the others fetch it
// through GetArgument when needed, with param choosing the value. Naming an object marks a row as
// a default setting and adds the test that drops it unless Save As Default is ticked.
MacroMapEntry Row(std::uint32_t id, std::int32_t param, std::uint32_t type, const char* help, std::uint32_t flags,
                  std::intptr_t constant = 0, const char* object = nullptr)
{
    MacroMapEntry e;
    e.firstId = id;
    e.valueType = type;
    e.argCount = 1;
    e.source = constant;
    if (!(flags & MMF_IMMEDIATE)) e.argumentProvider = &CBrightContrastDlg::GetArgument;
    e.helpText = help;
    e.index = param;
    e.flags = flags;
    e.objectName = object;
    e.paramEnumName = "DI_PARAM";
    if (object) e.skipTest = &CBrightContrastDlg::SkipUnlessSaveDefault;
    return e;
}

// The shape constants must agree with the order of the radio buttons in CreateControls, since
// OnFunction derives the shape from a button's position: linear 0, log 1, square 2, histogram 3,
// gaussian 4. The five IDOK rows share one id, so a single OK can stand for all five default
// values.
const MacroMapEntry kEntries[] = {
    Row(1267, DI_DBRITE, MMT_F64, "Set brightness to %g", kDrag),
    Row(268, DI_DBRITE, MMT_F64, "Set brightness to %g", kDrag),
    Row(1271, DI_DCONTR, MMT_F64, "Set contrast to %g", kDrag),
    Row(281, DI_DCONTR, MMT_F64, "Set contrast to %g", kDrag),
    Row(313, DI_PALETTE_INVT, MMT_BOOL, "Invert palette = %s", kDrag),
    Row(1555, DI_PALETTE_TYPE, MMT_I32, "Set palette type to monochrome", kConstant, 0),
    Row(1556, DI_PALETTE_TYPE, MMT_I32, "Set palette type to color", kConstant, 1),
    Row(1551, DI_PALETTE_SHAPE, MMT_I32, "Set palette function to log", kConstant, 1),
    Row(1550, DI_PALETTE_SHAPE, MMT_I32, "Set palette function to linear", kConstant, 0),
    Row(1552, DI_PALETTE_SHAPE, MMT_I32, "Set palette function to square root", kConstant, 2),
    Row(1554, DI_PALETTE_SHAPE, MMT_I32, "Set palette function to gaussian histogram", kConstant, 4),
    Row(1553, DI_PALETTE_SHAPE, MMT_I32, "Set palette function to equalized histogram", kConstant, 3),
    Row(IDOK, DI_DBRITE, MMT_F64, "Set default brightness to %g", kDrag, 0, "Winds"),
    Row(IDOK, DI_DCONTR, MMT_F64, "Set default contrast to %g", kDrag, 0, "Winds"),
    Row(IDOK, DI_PALETTE_INVT, MMT_BOOL, "Set default Invert palette to %s", kDrag, 0, "Winds"),
    Row(IDOK, DI_PALETTE_TYPE, MMT_I32, "Set default palette type to %d", kDrag, 0, "Winds"),
    Row(IDOK, DI_PALETTE_SHAPE, MMT_I32, "Set default palette shape to %d", kDrag, 0, "Winds"),
    MacroMapEnd(),
};

} // namespace

const MacroMap CBrightContrastDlg::kMacroMap{kEntries, &CQVDialog::kMacroMap};

const MacroMap* CBrightContrastDlg::GetMacroMap() const { return &kMacroMap; }

// Returns false once out holds a value and true for an index it does not know. The values come
// from the display state and not from the controls, so they are those last stored there.
bool CBrightContrastDlg::GetArgument(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    const CDispInfo& d = ValuesOf(Owner(owner));
    switch (fetch.entry.index) {
    case DI_DBRITE:
        out = MacroValue::Real(d.GetBrightness());
        return false;
    case DI_DCONTR:
        out = MacroValue::Real(d.GetContrast());
        return false;
    case DI_PALETTE_INVT:
        // Given as text because the matching rows print it with %s.
        out = MacroValue::Text(d.m_paletteInvert ? QStringLiteral("True") : QStringLiteral("False"));
        return false;
    case DI_PALETTE_TYPE:
        out = MacroValue::Int(d.m_paletteType);
        return false;
    case DI_PALETTE_SHAPE:
        out = MacroValue::Int(d.m_paletteShape);
        return false;
    default:
        return true;
    }
}

// True means skip. A recorder that is not this dialog is skipped as well.
bool CBrightContrastDlg::SkipUnlessSaveDefault(MacroRecorder& owner, const MacroMapEntry&, std::uint32_t, int)
{
    const CBrightContrastDlg* dlg = Owner(owner);
    return !dlg || !dlg->m_bSaveDefault;
}

CBrightContrastDlg::CBrightContrastDlg(CWnd* parent) : CQVDialog(IDD, parent) {}

// The connection goes first, because its handler captures this and uses the sliders released
// below.
CBrightContrastDlg::~CBrightContrastDlg()
{
    QObject::disconnect(m_frameGone);
    m_pBrightSlider.reset();
    m_pContrastSlider.reset();
}

BOOL CBrightContrastDlg::Create(UINT, CWnd* parent, CWnd** ownerRef)
{
    SetOwnerPointer(ownerRef);
    return CQVDialog::Create(parent, true);
}

// Builds the widgets, registers each under its control id and then maps the commands. Radio ids
// are formed by adding an offset to the first id of the group, so the ids of a group must stay
// consecutive.
void CBrightContrastDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("Brightness/Contrast"));
    auto* top = new QVBoxLayout(area);

    auto* sliders = new QGridLayout;
    const struct
    {
        const char* label;
        UINT slider, mid, text;
    } rows[] = {{"Brightness", IDC_BRIGHTNESS, IDC_BRIGHTNESS_MID, IDC_BRIGHTNESS_TEXT},
                {"Contrast", IDC_CONTRAST, IDC_CONTRAST_MID, IDC_CONTRAST_TEXT}};
    int row = 0;
    for (const auto& r : rows) {
        sliders->addWidget(new QLabel(QString::fromLatin1(r.label), area), row, 0);
        auto* slider = new QSlider(Qt::Horizontal, area);
        // The sliders work in whole steps from 0 to 100, and 50 is the neutral position that the
        // middle button returns to.
        slider->setRange(0, 100);
        slider->setMinimumWidth(180);
        sliders->addWidget(AddControl(r.slider, slider), row, 1);
        auto* mid = new QPushButton(QStringLiteral("|"), area);
        mid->setFixedWidth(24);
        mid->setToolTip(QStringLiteral("Back to 50"));
        sliders->addWidget(AddControl(r.mid, mid), row, 2);
        auto* text = new QLabel(area);
        text->setMinimumWidth(28);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sliders->addWidget(AddControl(r.text, text), row, 3);
        ++row;
    }
    top->addLayout(sliders);

    auto* middle = new QHBoxLayout;
    auto* function = new QGroupBox(QStringLiteral("Function Type"), area);
    auto* functionLayout = new QVBoxLayout(function);
    // The position in this list is the value stored in m_paletteShape, so \"&Square\" stands for
    // 2. Reordering it would change the meaning of the buttons.
    const char* functions[] = {"&Linear", "L&og", "&Square", "&Histogram", "&Gaussian"};
    for (UINT i = 0; i < 5; ++i)
        functionLayout->addWidget(AddControl(IDC_LINEAR + i, new QRadioButton(QString::fromLatin1(functions[i]), function)));
    middle->addWidget(function);

    auto* right = new QVBoxLayout;
    auto* type = new QGroupBox(QStringLiteral("Palette Type"), area);
    auto* typeLayout = new QVBoxLayout(type);
    typeLayout->addWidget(AddControl(IDC_GRAYSCALE, new QRadioButton(QStringLiteral("&Grayscale"), type)));
    typeLayout->addWidget(AddControl(IDC_COLOR, new QRadioButton(QStringLiteral("&Color"), type)));
    typeLayout->addWidget(AddControl(IDC_INVERTED, new QCheckBox(QStringLiteral("&Inverted"), type)));
    right->addWidget(type);

    auto* labels = new PreviewFrame(this, true, area);
    labels->setMinimumSize(150, 110);
    // The curve frame is a child of the label frame. The layout margins around it leave the room
    // in which PaintPreview writes the axis labels.
    auto* curve = new PreviewFrame(this, false, labels);
    AddControl(IDC_CURVE_LABELS, labels);
    AddControl(IDC_CURVE, curve);
    auto* labelLayout = new QVBoxLayout(labels);
    labelLayout->setContentsMargins(30, 8, 8, 18);
    labelLayout->addWidget(curve);
    right->addWidget(labels, 1);
    middle->addLayout(right, 1);
    top->addLayout(middle);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_SAVE_DEFAULT, new QCheckBox(QStringLiteral("Save As Default"), area)));
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("&OK"), area);
    ok->setDefault(true);
    buttons->addWidget(AddControl(IDOK, ok));
    buttons->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), area)));
    buttons->addWidget(AddControl(fw::ID_HELP, new QPushButton(QStringLiteral("&Help"), area)));
    top->addLayout(buttons);

    MapCommand(IDC_BRIGHTNESS, [this] { OnSliderMoved(); });
    MapCommand(IDC_CONTRAST, [this] { OnSliderMoved(); });
    MapCommand(IDC_BRIGHTNESS_MID, [this] { OnMidButton(true); });
    MapCommand(IDC_CONTRAST_MID, [this] { OnMidButton(false); });
    MapCommandRange(IDC_LINEAR, IDC_GAUSSIAN, [this](UINT) { OnFunction(); });
    MapCommandRange(IDC_GRAYSCALE, IDC_COLOR, [this](UINT) { OnPaletteType(); });
    MapCommand(IDC_INVERTED, [this] { OnInvert(); });
    // The tick is kept in a member, which OnOK and the macro skip test read instead of the
    // control.
    MapCommand(IDC_SAVE_DEFAULT, [this] { m_bSaveDefault = IsDlgButtonChecked(IDC_SAVE_DEFAULT) != 0; });
}

// Asks the host on each call, so a window that has left its list counts as none even if the widget
// still exists. Callers therefore have to test for null each time.
QWidget* CBrightContrastDlg::Window() const
{
    ILayoutHost* host = GetLayoutHost();
    return m_window && host && host->WindowIndex(m_window) >= 0 ? m_window.data() : nullptr;
}

CDispInfo* CBrightContrastDlg::GetDispInfo() const
{
    QWidget* window = Window();
    return window ? GetLayoutHost()->WindowDispInfo(window) : nullptr;
}

// Finds the window by comparing display states. Null, or a state that belongs to no listed window,
// leaves the dialog detached. The old connection is cut first, so that the previous window's end
// cannot detach the new one.
void CBrightContrastDlg::Attach(CDispInfo* dispInfo)
{
    QObject::disconnect(m_frameGone);
    m_window = nullptr;
    if (ILayoutHost* host = GetLayoutHost(); host && dispInfo)
        for (QWidget* w : host->DataWindows())
            if (host->WindowDispInfo(w) == dispInfo) m_window = w;
    // A window closed or converted without an activation notice detaches the dialog.
    if (m_window)
        m_frameGone = QObject::connect(m_window, &QObject::destroyed, GetSafeHwnd(), [this] {
            m_window = nullptr;
            if (m_pBrightSlider) m_pBrightSlider->SetDispInfo(nullptr);
            if (m_pContrastSlider) m_pContrastSlider->SetDispInfo(nullptr);
            InvalidatePreview();
        });
    // Read back through the window instead of using the argument, so the sliders get null when no
    // window was found.
    CDispInfo* d = GetDispInfo();
    if (m_pBrightSlider) m_pBrightSlider->SetDispInfo(d);
    if (m_pContrastSlider) m_pContrastSlider->SetDispInfo(d);
}

// Can run more than once: each call attaches to the active window and shows its values, while the
// base initialization and the placement are done the first time only.
BOOL CBrightContrastDlg::OnInitDialog()
{
    ILayoutHost* host = GetLayoutHost();
    if (QWidget* active = host ? host->ActiveDataWindow() : nullptr) {
        Attach(host->WindowDispInfo(active));
        CDispInfo* d = GetDispInfo();
        // Saved once, so a later call cannot replace the starting values with ones already changed
        // in the dialog.
        if (d && !m_bValuesSaved) {
            m_bValuesSaved = true;
            m_dSavedBrightness = d->GetBrightness();
            m_dSavedContrast = d->GetContrast();
            m_nSavedPaletteType = d->m_paletteType;
            m_nSavedPaletteShape = d->m_paletteShape;
            m_nSavedInvert = d->m_paletteInvert;
        }
        // The slider objects are made when a data window is first active. Until then they are
        // null, which is why other methods test them.
        if (!m_pBrightSlider) m_pBrightSlider = std::make_unique<CBrightnessSlider>(IDC_BRIGHTNESS, this, d);
        if (!m_pContrastSlider) m_pContrastSlider = std::make_unique<CContrastSlider>(IDC_CONTRAST, this, d);
    }
    ShowValues();
    if (m_bInitialized) return FALSE;
    const BOOL result = CQVDialog::OnInitDialog();
    CWindowPlacement placement;
    // Read just tells whether a placement is stored; without one the dialog is first put beside
    // the main window.
    if (!placement.Read(app::LoadAppString(app::IDS_WINDOWS_SECTION), QString::fromLatin1(kPlacementKey)))
        PlaceBesideMainWindow(this);
    placement.Restore(QString::fromLatin1(kPlacementKey), this, true, false, false);
    m_bInitialized = true;
    return result;
}

// Sets the buttons from the display state and leaves the state alone. Values out of range are
// clamped for display, so a shape of 7 ticks the last button, and without a window the buttons
// keep their state.
void CBrightContrastDlg::ShowValues()
{
    const CDispInfo* d = GetDispInfo();
    if (!d) return;
    CheckRadioButton(IDC_LINEAR, IDC_GAUSSIAN, IDC_LINEAR + std::clamp(d->m_paletteShape, 0, 4));
    CheckRadioButton(IDC_GRAYSCALE, IDC_COLOR, IDC_GRAYSCALE + std::clamp(d->m_paletteType, 0, 1));
    CheckDlgButton(IDC_INVERTED, d->m_paletteInvert ? 1 : 0);
    InvalidatePreview();
}

void CBrightContrastDlg::SetDispInfo(CDispInfo* dispInfo)
{
    // A repeated notice for the window already attached is no change of window.
    if (dispInfo == GetDispInfo() && (dispInfo || !m_window)) return;
    Attach(dispInfo);
    // The saved values belong to the first window. After a change of window they must not be
    // written to another one, so Cancel loses its restoring role and is renamed.
    SetDlgItemText(IDCANCEL, QStringLiteral("Close"));
    m_bRestoreOnCancel = false;
    if (GetDispInfo()) ShowValues();
    InvalidatePreview();
    DeclareWindow(QString());
}

// The first declaration picks a variable name and puts Dim in front, giving a line such as \"Dim
// x: Set x = Winds(2)\". Clearing m_recordedAny makes DeclareWindow treat the window as not yet
// recorded.
void CBrightContrastDlg::RecordDeclaration(const com::Guid*)
{
    if (!IsMacroRecording()) return;
    QString prefix;
    if (GetObjectName().isEmpty()) {
        SetObjectName(MakeObjectVarNameForClass("CSplitFrame"));
        prefix = QStringLiteral("Dim %1: ").arg(GetObjectName());
        m_recordedAny = false;
    }
    DeclareWindow(prefix);
    SetDeclared(true);
}

// Writes a Set line when the target differs from the last one recorded or when a prefix has to be
// written. Without a window the variable is set to Winds with no index, and m_recordedNone keeps
// that from being repeated.
void CBrightContrastDlg::DeclareWindow(const QString& prefix)
{
    if (!IsMacroRecording() || GetObjectName().isEmpty()) return;
    const QString name = GetObjectName();
    QWidget* window = Window();
    // Compared by identity: a window opened after another closed can take its list index.
    if (window) {
        if (m_recordedAny && !m_recordedNone && m_recordedWindow == window && prefix.isEmpty()) return;
        RecordMacroLine(
            QStringLiteral("%1Set %2 = Winds(%3)").arg(prefix, name).arg(GetLayoutHost()->WindowIndex(window)));
        m_recordedWindow = window;
        m_recordedNone = false;
    } else {
        if (m_recordedAny && m_recordedNone && prefix.isEmpty()) return;
        RecordMacroLine(QStringLiteral("%1Set %2 = Winds").arg(prefix, name));
        m_recordedWindow = nullptr;
        m_recordedNone = true;
    }
    m_recordedAny = true;
}

void CBrightContrastDlg::InvalidatePreview()
{
    if (QWidget* labels = GetControl(IDC_CURVE_LABELS)) labels->update();
    if (QWidget* curve = GetControl(IDC_CURVE)) curve->update();
}

// Notifies the host and repaints but stores no values itself; OnMidButton therefore stores its
// value before calling it.
void CBrightContrastDlg::OnSliderMoved()
{
    if (QWidget* window = Window()) GetLayoutHost()->BrightnessOrContrastChanged(window);
    InvalidatePreview();
}

// Sets the display state and the slider separately to 50, then takes the path of a slider move so
// that window and preview follow.
void CBrightContrastDlg::OnMidButton(bool brightness)
{
    CDispInfo* d = GetDispInfo();
    if (!d) return;
    if (brightness) {
        d->SetBrightness(50.0);
        if (m_pBrightSlider) m_pBrightSlider->SetPosQuiet(50);
    } else {
        d->SetContrast(50.0);
        if (m_pContrastSlider) m_pContrastSlider->SetPosQuiet(50);
    }
    OnSliderMoved();
}

// The shape is the button's distance from the first one, so the third button gives 2. When none is
// checked the old shape stays, but the host is still told, which OnInvert makes use of.
void CBrightContrastDlg::OnFunction()
{
    CDispInfo* d = GetDispInfo();
    if (!d) return;
    const UINT checked = GetCheckedRadioButton(IDC_LINEAR, IDC_GAUSSIAN);
    if (checked) d->m_paletteShape = static_cast<int>(checked - IDC_LINEAR);
    if (QWidget* window = Window()) GetLayoutHost()->SetPaletteFunction(window, d->m_paletteShape);
    InvalidatePreview();
}

void CBrightContrastDlg::OnPaletteType()
{
    CDispInfo* d = GetDispInfo();
    if (!d) return;
    const UINT checked = GetCheckedRadioButton(IDC_GRAYSCALE, IDC_COLOR);
    if (checked) d->m_paletteType = static_cast<int>(checked - IDC_GRAYSCALE);
    if (QWidget* window = Window()) GetLayoutHost()->SetPaletteType(window, d->m_paletteType);
    InvalidatePreview();
}

// The flag is stored before OnFunction runs, so it is already in place when the host is told to
// apply the palette function.
void CBrightContrastDlg::OnInvert()
{
    CDispInfo* d = GetDispInfo();
    if (!d) return;
    d->m_paletteInvert = IsDlgButtonChecked(IDC_INVERTED) ? 1 : 0;
    OnFunction();
}

// The cast limits the assignment to the CDispInfo part of the defaults and leaves the rest of
// CGrafState as it was. Without an attached window no defaults are changed.
void CBrightContrastDlg::OnOK()
{
    if (m_bSaveDefault)
        if (CDispInfo* d = GetDispInfo())
            if (CGrafState* defaults = LayoutDefaults()) static_cast<CDispInfo&>(*defaults) = *d;
    DestroyWindow();
}

// Restores the starting values if the dialog is still on its first window and that window exists.
// In other cases it just closes, and the changes stay.
void CBrightContrastDlg::OnCancel()
{
    CDispInfo* d = GetDispInfo();
    QWidget* window = Window();
    if (m_bRestoreOnCancel && d && m_bValuesSaved) {
        d->SetBrightness(m_dSavedBrightness);
        d->SetContrast(m_dSavedContrast);
        if (window) GetLayoutHost()->BrightnessOrContrastChanged(window);
        // All three palette fields are set before the first palette call, so the host does not see
        // old and new values mixed.
        d->m_paletteType = m_nSavedPaletteType;
        d->m_paletteShape = m_nSavedPaletteShape;
        d->m_paletteInvert = m_nSavedInvert;
        if (window) {
            GetLayoutHost()->SetPaletteType(window, d->m_paletteType);
            GetLayoutHost()->SetPaletteFunction(window, d->m_paletteShape);
        }
    }
    DestroyWindow();
}

// OnOK and OnCancel both end here. The placement must be saved before the base class destroys the
// window, and is skipped when there is none.
BOOL CBrightContrastDlg::DestroyWindow()
{
    if (IsWindow()) {
        CWindowPlacement placement;
        placement.Save(QString::fromLatin1(kPlacementKey), this);
    }
    QObject::disconnect(m_frameGone);
    return CQVDialog::DestroyWindow();
}

// Reads table entries 0 to 235, so the table needs at least 236. Entries are taken relative to 10:
// at 50/50 an entry of 10 lies at the bottom, height + top, and one of 245 at top. Results are not
// clamped and may fall outside that range.
std::vector<QPoint> CBrightContrastDlg::PreviewCurve(const std::uint8_t* table, int brightness, int contrast, int width,
                                                     int height, int top)
{
    // Single precision as the curve has always been drawn: at 50/50 F is exactly 1 and
    // Boff a few millionths that truncate to 0.
    const float step = 0.02f;
    const float boff = 235.0f - static_cast<float>(brightness) * 235.0f * step;
    // Contrast scales by the square of contrast / 50 around the middle, 117.5. At 100 the factor
    // is 4, so an entry of 137 gives 9.5 * 4 + 117.5, cut to 155; at 0 the curve is flat.
    const float f = (static_cast<float>(contrast) * step) * (static_cast<float>(contrast) * step);
    std::vector<QPoint> points;
    points.reserve(236);
    for (int i = 0; i <= 235; ++i) {
        const int x = static_cast<int>(std::trunc(static_cast<double>(i) * width / 235.0));
        const double v = static_cast<double>(table[i]) - 10.0;
        const int y1 = static_cast<int>(std::trunc((v - 117.5) * static_cast<double>(f) + 117.5));
        // Brightness shifts the curve after the contrast step. At 25 the offset is about 117.5,
        // cut to 117, and the curve moves down by that much; above 50 the offset is negative and
        // it moves up.
        const int y2 = y1 - static_cast<int>(std::trunc(static_cast<double>(boff)));
        const int y = static_cast<int>(std::trunc(height - std::trunc(static_cast<double>(y2) * height / 235.0))) + top;
        points.emplace_back(x, y);
    }
    return points;
}

// Serves both preview frames: with curve it draws the polyline, with labels it updates the two
// slider numbers and writes the axis texts. Without a window the numbers are blanked and nothing
// is drawn.
void CBrightContrastDlg::PaintPreview(QWidget* curve, QWidget* labels)
{
    const int b = m_pBrightSlider ? Slider(IDC_BRIGHTNESS).GetPos() : 0;
    const int c = m_pContrastSlider ? Slider(IDC_CONTRAST).GetPos() : 0;
    const CDispInfo* d = GetDispInfo();
    if (labels) {
        SetDlgItemText(IDC_BRIGHTNESS_TEXT, d ? QString::fromStdString(win32::FormatC("%3.0f", double(b))) : QString());
        SetDlgItemText(IDC_CONTRAST_TEXT, d ? QString::fromStdString(win32::FormatC("%3.0f", double(c))) : QString());
    }
    if (!d || !d->GetDisplayDib()) return;
    const std::uint8_t* table = d->GetDisplayDib()->GetLut();

    QFont font(QStringLiteral("Arial Narrow"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    const QFontMetrics metrics(font);
    const int h = metrics.height();

    if (curve) {
        QPainter painter(curve);
        // One pixel is taken off each side to spare the box line. The clip is needed because high
        // contrast or brightness can carry points out of the area.
        const QRect area = curve->rect().adjusted(1, 1, -1, -1);
        painter.setClipRect(area);
        painter.setPen(curve->palette().windowText().color());
        // Half a text line is left free at the top, so the curve's upper end is level with the
        // upper label. With h = 14 and an area 100 high, it runs from 7 to 100.
        const std::vector<QPoint> points = PreviewCurve(table, b, c, area.width(), area.height() - h / 2, h / 2);
        for (std::size_t i = 1; i < points.size(); ++i)
            painter.drawLine(points[i - 1] + area.topLeft(), points[i] + area.topLeft());
        return;
    }
    QWidget* frame = GetControl(IDC_CURVE);
    if (!frame) return;
    QPainter painter(labels);
    painter.setFont(font);
    painter.setPen(labels->palette().windowText().color());
    // The geometry is relative to the label frame, the curve's parent, so it can be used directly
    // with this painter.
    const QRect area = frame->geometry();
    auto text = [](int v) { return QString::fromStdString(win32::FormatC("%g", double(v))); };
    const QString high = text(table[235]), low = text(table[0]);
    const int left = metrics.horizontalAdvance(QStringLiteral("abc")) / 3;
    painter.drawText(QPoint(left, area.top() + h / 2 + metrics.ascent() / 2), high);
    painter.drawText(QPoint(left, area.bottom()), low);
    painter.drawText(QPoint(area.left(), area.bottom() + 2 + metrics.ascent()), low);
    painter.drawText(QPoint(area.right() - metrics.horizontalAdvance(high), area.bottom() + 2 + metrics.ascent()), high);
}
