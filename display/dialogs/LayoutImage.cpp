/*
 * Connects the brightness and contrast sliders and three check boxes to the sheet's working copy,
 * and carries slider moves on to the active data window at once. User moves, middle buttons and
 * scripts end in OnSliderMoved; the first two get there through a WM_COMMAND of the slider, which
 * the macro recorder can see. m_loading holds that command back while the program itself sets a
 * slider. The check boxes are stored when the page is confirmed, or earlier by a script or a click
 * on the colour bar box.
 */
#include "display/dialogs/LayoutImage.h"

#include "display/DispInfo.h"
#include "display/dialogs/LayoutGuids.h"
#include "display/dialogs/LayoutHost.h"
#include "platform/win32/CLocale.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

using namespace fw;
using namespace ui;
using namespace layoutmap;

IMPLEMENT_DYNAMIC(CLayoutImage, CLayoutPage)

namespace {

using I = CLayoutImage;

enum Member : com::DISPID
{
    kSetBriteness = 101, // clear of the base interface's own numbers
    kSetContrast,
    kSetFixedAspect,
    kSetFixedZoom,
    kSetColorBarOn,
};
constexpr com::ParamInfo kBool[] = {{"bOn", com::VT_BOOL}};
constexpr com::ParamInfo kShort[] = {{"nValue", com::VT_I2}};
// A method needs its number above, a row here and a case in InvokeMember. The macro entries below
// repeat the names, so a name changed in one table must change in the other.
constexpr com::MemberInfo kMembers[] = {
    {"SetBriteness", kSetBriteness, com::INVOKE_FUNC, com::VT_EMPTY, kShort},
    {"SetContrast", kSetContrast, com::INVOKE_FUNC, com::VT_EMPTY, kShort},
    {"SetFixedAspect", kSetFixedAspect, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetFixedZoom", kSetFixedZoom, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetColorBarOn", kSetColorBarOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
};
// The index 2 ends up in the last byte of the interface's identifier; the Range page uses 3, and
// two pages must not share one.
const com::InterfaceInfo kInterface{"ILayoutImage", LayoutInterfaceGuid(2), "Display Layout Image page", kMembers,
                                    &QVPropPageInterface(), false};

// The sliders' positions as doubles; other controls decline.
bool SliderArgument(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    // Answering true means that no value was supplied, false that out is filled, so a missing page
    // or slider leaves out untouched.
    auto* page = dynamic_cast<CLayoutImage*>(&owner);
    if (!page || (fetch.id != I::IDC_BRIGHTNESS && fetch.id != I::IDC_CONTRAST)) return true;
    auto* slider = page->Control<QSlider>(fetch.id);
    if (!slider) return true;
    out = MacroValue::Real(slider->value());
    return false;
}

constexpr MacroMapEntry Middle(UINT id, const char* method, const char* help)
{
    // The recorded argument is the constant 50 held in source, the same position the middle
    // buttons set in the constructor, so the two must change together.
    return MacroMapEntry{.firstId = id,
                         .valueType = MMT_I32,
                         .argCount = 1,
                         .source = 50,
                         .methodName = method,
                         .helpText = help,
                         .flags = MMF_REPLACE_SAME_HEAD | MMF_IMMEDIATE};
}
constexpr MacroMapEntry kEntries[] = {
    Provided(I::IDC_BRIGHTNESS, MMT_F64, SliderArgument, "SetBriteness", "Set briteness to %g"),
    Provided(I::IDC_CONTRAST, MMT_F64, SliderArgument, "SetContrast", "Set contrast to %g"),
    Middle(I::IDC_BRIGHTNESS_MID, "SetBriteness", "Set brightness to %d"),
    Middle(I::IDC_CONTRAST_MID, "SetContrast", "Set contrast to %d"),
    Check(I::IDC_COLOR_BAR, "SetColorBarOn", "Color bar on = %s"),
    Check(I::IDC_FIXED_ASPECT, "SetFixedAspect", "Fixed aspect ratio = %s"),
    Check(I::IDC_FIXED_ZOOM, "SetFixedZoom", "Fixed zoom factor = %s"),
    MacroMapEnd()};

} // namespace

const MacroMap CLayoutImage::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

CLayoutImage::CLayoutImage() : CLayoutPage(IDD, QStringLiteral("Image Layout"), &kInterface)
{
    // The colour bar goes into the working copy on the click itself; the other two boxes have no
    // handler and wait for OnOK or a script.
    MapNotify(IDC_COLOR_BAR, BN_CLICKED, [this] {
        if (m_pDispInfo) m_pDispInfo->m_colourBarOn = IsDlgButtonChecked(IDC_COLOR_BAR) ? 1 : 0;
    });
    // The sliders tell the page through their commands, which the recorder sees.
    MapCommand(IDC_BRIGHTNESS, [this] {
        if (auto* s = Control<QSlider>(IDC_BRIGHTNESS)) OnSliderMoved(IDC_BRIGHTNESS, s->value());
    });
    MapCommand(IDC_CONTRAST, [this] {
        if (auto* s = Control<QSlider>(IDC_CONTRAST)) OnSliderMoved(IDC_CONTRAST, s->value());
    });
    // Just the slider is moved: its valueChanged signal sends the slider's own command, which does
    // the rest. If it already stands at 50, Qt emits no signal and nothing runs.
    MapCommand(IDC_BRIGHTNESS_MID, [this] {
        if (auto* s = Control<QSlider>(IDC_BRIGHTNESS)) s->setValue(50);
    });
    MapCommand(IDC_CONTRAST_MID, [this] {
        if (auto* s = Control<QSlider>(IDC_CONTRAST)) s->setValue(50);
    });
}

void CLayoutImage::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QVBoxLayout(area);
    auto slider = [&](const char* title, UINT id, UINT mid, UINT text) {
        auto* box = new QGroupBox(QString::fromLatin1(title), area);
        auto* grid = new QGridLayout(box);
        auto* s = new QSlider(Qt::Horizontal, box);
        s->setRange(0, 100);
        s->setSingleStep(1);
        s->setPageStep(2);
        s->setTickInterval(5);
        s->setTickPosition(QSlider::TicksBelow);
        grid->addWidget(AddControl(id, s), 0, 0, 1, 3);
        grid->addWidget(AddControl(text, new QLabel(box)), 0, 3);
        auto* middle = new QPushButton(QStringLiteral("|"), box);
        middle->setMaximumWidth(24);
        grid->addWidget(AddControl(mid, middle), 1, 1, Qt::AlignHCenter);
        page->addWidget(box);
        // The handler outlives this call, so id must be captured by value, not by reference as in
        // the outer lambda. m_loading stops the command for values the program sets.
        QObject::connect(s, &QSlider::valueChanged, s, [this, id] {
            if (!m_loading && IsWindow()) SendMessage(WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
        });
    };
    slider("Brightness", IDC_BRIGHTNESS, IDC_BRIGHTNESS_MID, IDC_BRIGHTNESS_TEXT);
    slider("Contrast", IDC_CONTRAST, IDC_CONTRAST_MID, IDC_CONTRAST_TEXT);
    page->addWidget(AddControl(IDC_COLOR_BAR, new QCheckBox(QStringLiteral("Color Bar"), area)));
    page->addWidget(AddControl(IDC_FIXED_ASPECT, new QCheckBox(QStringLiteral("Fixed Aspect Ratio"), area)));
    page->addWidget(AddControl(IDC_FIXED_ZOOM, new QCheckBox(QStringLiteral("Fixed Zoom Factor"), area)));
    // Present in the layout but never shown, filled or read.
    for (UINT id : {UINT(IDC_FACTOR), UINT(IDC_RATIO)}) AddControl(id, new QLineEdit(area))->hide();
    page->addStretch(1);
}

BOOL CLayoutImage::OnInitDialog()
{
    // Filling keeps the recorder quiet for the whole method. It is a separate guard from
    // m_loading, which stops the slider commands and with them any change to the live window.
    const Filling filling(this);
    CLayoutPage::OnInitDialog();
    if (CDispInfo* d = m_pDispInfo) {
        m_loading = true;
        // The slider drops the fraction and Qt holds it within 0 to 100, while the text is rounded
        // from the full value: 49.6 sets 49 and shows 50.
        if (auto* s = Control<QSlider>(IDC_BRIGHTNESS)) s->setValue(int(d->GetBrightness()));
        if (auto* s = Control<QSlider>(IDC_CONTRAST)) s->setValue(int(d->GetContrast()));
        m_loading = false;
        SetDlgItemText(IDC_BRIGHTNESS_TEXT, QString::fromStdString(win32::FormatC("%3.0f", d->GetBrightness())));
        SetDlgItemText(IDC_CONTRAST_TEXT, QString::fromStdString(win32::FormatC("%3.0f", d->GetContrast())));
        CheckDlgButton(IDC_COLOR_BAR, d->m_colourBarOn ? 1 : 0);
        CheckDlgButton(IDC_FIXED_ASPECT, d->m_autoAspect ? 1 : 0);
        CheckDlgButton(IDC_FIXED_ZOOM, d->m_autoZoom ? 1 : 0);
    }
    return TRUE;
}

void CLayoutImage::OnSliderMoved(UINT slider, int position)
{
    CDispInfo* d = m_pDispInfo;
    if (!d) return;
    const bool brightness = slider == IDC_BRIGHTNESS;
    if (brightness)
        d->SetBrightness(position);
    else
        d->SetContrast(position);
    // The live window follows the slider while the sheet is open.
    if (ILayoutHost* host = GetLayoutHost()) {
        QWidget* active = host->ActiveDataWindow();
        if (CDispInfo* live = active ? host->WindowDispInfo(active) : nullptr) {
            // The live window takes the value from the working copy rather than the raw position,
            // so it gets what the first setter kept.
            if (brightness)
                live->SetBrightness(d->GetBrightness());
            else
                live->SetContrast(d->GetContrast());
            host->SendWindowCommand(active, slider, 0xFFFF);
        }
    }
    SetDlgItemText(brightness ? IDC_BRIGHTNESS_TEXT : IDC_CONTRAST_TEXT,
                   QString::fromStdString(win32::FormatC("%3.0f", double(position))));
}

void CLayoutImage::OnOK()
{
    if (CDispInfo* d = m_pDispInfo; d && IsWindow()) {
        // Brightness and contrast are absent here because OnSliderMoved has already stored them.
        d->m_colourBarOn = IsDlgButtonChecked(IDC_COLOR_BAR) ? 1 : 0;
        d->m_autoAspect = IsDlgButtonChecked(IDC_FIXED_ASPECT) ? 1 : 0;
        d->m_autoZoom = IsDlgButtonChecked(IDC_FIXED_ZOOM) ? 1 : 0;
    }
    CLayoutPage::OnOK();
}

// Script calls change the control as well as the working copy, so that OnOK, which reads the boxes
// again, finds the same value.
com::HRESULT CLayoutImage::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    CDispInfo* d = m_pDispInfo;
    switch (member.memid) {
    case kSetBriteness:
    case kSetContrast: {
        const UINT id = member.memid == kSetBriteness ? IDC_BRIGHTNESS : IDC_CONTRAST;
        // Values outside the slider's range are moved to its ends: 250 becomes 100, -5 becomes 0.
        const int value = std::clamp<int>(args.I2(0), 0, 100);
        // With m_loading set the slider moves silently, then OnSliderMoved runs exactly once, even
        // when the slider already stood at value and Qt would signal nothing.
        m_loading = true;
        if (auto* s = Control<QSlider>(id)) s->setValue(value);
        m_loading = false;
        OnSliderMoved(id, value);
        return com::S_OK;
    }
    case kSetFixedAspect:
        if (d) d->m_autoAspect = args.Bool(0) ? 1 : 0;
        CheckDlgButton(IDC_FIXED_ASPECT, args.Bool(0) ? 1 : 0);
        return com::S_OK;
    case kSetFixedZoom:
        if (d) d->m_autoZoom = args.Bool(0) ? 1 : 0;
        CheckDlgButton(IDC_FIXED_ZOOM, args.Bool(0) ? 1 : 0);
        return com::S_OK;
    case kSetColorBarOn:
        if (d) d->m_colourBarOn = args.Bool(0) ? 1 : 0;
        CheckDlgButton(IDC_COLOR_BAR, args.Bool(0) ? 1 : 0);
        return com::S_OK;
    default: return CLayoutPage::InvokeMember(member, kind, args);
    }
}
