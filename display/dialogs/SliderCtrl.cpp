// Slider controls over a dialog's trackbar.
#include "display/dialogs/SliderCtrl.h"

#include "display/DispInfo.h"
#include "platform/framework/dialogs/Dialog.h"

#include <QSlider>

using namespace fw;

// --- the plain slider ------------------------------------------------------------------------

CQVSliderCtrl::~CQVSliderCtrl()
{
    // The scroll connection's lambda holds this object's address, so it has to be cut before the
    // object goes; otherwise the next move of the slider would call into freed memory.
    UnsubclassWindow();
}

// Also fails while this object still holds a live slider; call UnsubclassWindow first to move to
// another id.
BOOL CQVSliderCtrl::SubclassDlgItem(UINT id, CDialog* parent)
{
    QSlider* slider = parent ? parent->Control<QSlider>(id) : nullptr;
    if (!slider || m_slider) return FALSE;
    m_slider = slider;
    m_parent = parent;
    m_id = id;
    // Assigns only the base part, so the inherited slider calls act on this trackbar while the
    // members set above stay as they are.
    static_cast<CSliderCtrl&>(*this) = CSliderCtrl(slider);
    // The dialog's own forwarding goes; this object hears the scrolls instead.
    QObject::disconnect(slider, &QSlider::valueChanged, slider, nullptr);
    m_connection = QObject::connect(slider, &QSlider::valueChanged, slider, [this](int value) {
        if (!m_quiet) OnReflectedScroll(value);
    });
    return TRUE;
}

void CQVSliderCtrl::UnsubclassWindow()
{
    QSlider* slider = m_slider.data();
    QObject::disconnect(m_connection);
    if (slider && m_parent) {
        // The dialog hears the slider again, as it did before.
        CDialog* parent = m_parent;
        // The lambda can outlive the dialog object, so it compares the parent pointer with the one
        // registered for the live widget before using it.
        QPointer<QWidget> dialogWidget = parent->GetSafeHwnd();
        QObject::connect(slider, &QSlider::valueChanged, slider, [parent, dialogWidget, slider](int value) {
            if (!dialogWidget || CWnd::FromHandlePermanent(dialogWidget.data()) != parent) return;
            const UINT message = slider->orientation() == Qt::Horizontal ? WM_HSCROLL : WM_VSCROLL;
            // The position travels in the high word and is cut to 16 bits: 300 arrives as 300, but
            // -1 would arrive as 65535.
            parent->SendMessage(message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(value)),
                                reinterpret_cast<LPARAM>(slider));
        });
    }
    m_slider = nullptr;
    m_parent = nullptr;
    static_cast<CSliderCtrl&>(*this) = CSliderCtrl();
}

BOOL CQVSliderCtrl::DestroyWindow()
{
    // Kept in a local because UnsubclassWindow clears m_slider. The widget is hidden at once but
    // deleted only from the event loop, so a call from within its own signal does not destroy it
    // in mid-emission.
    QSlider* slider = m_slider.data();
    UnsubclassWindow();
    if (!slider) return FALSE;
    slider->hide();
    slider->deleteLater();
    return TRUE;
}

void CQVSliderCtrl::SetPosQuiet(int position)
{
    // QSlider emits valueChanged while the position is being set, so the flag needs to cover just
    // this call. Other listeners on the slider still hear the change.
    m_quiet = true;
    SetPos(position);
    m_quiet = false;
}

void CQVSliderCtrl::OnReflectedScroll(int) {}

// --- display-state sliders ---------------------------------------------------------------------

CDispInfoSlider::CDispInfoSlider(UINT id, CDialog* parent, CDispInfo* dispInfo) : m_pDispInfo(dispInfo)
{
    SubclassDlgItem(id, parent);
}

CDispInfoSlider::~CDispInfoSlider() = default;

void CDispInfoSlider::SetDispInfo(CDispInfo* dispInfo)
{
    m_pDispInfo = dispInfo;
}

CDispValueSlider::CDispValueSlider(UINT id, CDialog* parent, CDispInfo* dispInfo, UINT commandId)
    : CDispInfoSlider(id, parent, dispInfo), m_commandId(commandId)
{
}

CDispValueSlider::~CDispValueSlider() = default;

void CDispValueSlider::SetDispInfo(CDispInfo* dispInfo)
{
    // The same display state returns early without rereading its value. Null detaches the slider
    // and leaves the thumb where it is.
    if (dispInfo == m_pDispInfo) return;
    m_pDispInfo = dispInfo;
    // The fraction is dropped, so 49.9 puts the thumb at 49. The quiet move keeps that 49 from
    // being written back over the 49.9.
    if (m_pDispInfo) SetPosQuiet(static_cast<int>(ReadValue(*m_pDispInfo)));
}

void CDispValueSlider::OnReflectedScroll(int position)
{
    // The value is stored before the command is sent, so the dialog's handler already reads the
    // new one.
    if (m_pDispInfo) WriteValue(*m_pDispInfo, static_cast<double>(position));
    // The dialog redraws the data window and its palette preview.
    if (CDialog* parent = GetParentDialog())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_commandId), 0), 0);
}

namespace {

// Range 0 to 100, line 1, page 2, a tick every 5, thumb at the attached value.
void InitValueSlider(CQVSliderCtrl& slider, double value)
{
    slider.SetRange(0, 100, false);
    slider.SetLineSize(1);
    slider.SetPageSize(2);
    slider.SetTicFreq(5);
    slider.SetPosQuiet(static_cast<int>(value));
}

} // namespace

CBrightnessSlider::CBrightnessSlider(UINT id, CDialog* parent, CDispInfo* dispInfo)
    : CDispValueSlider(id, parent, dispInfo, kCommandId)
{
    // ReadValue is pure in CDispValueSlider, so the first reading has to wait for this
    // constructor, where the override is in force.
    if (dispInfo) InitValueSlider(*this, ReadValue(*dispInfo));
}

CBrightnessSlider::~CBrightnessSlider() = default;

double CBrightnessSlider::ReadValue(const CDispInfo& info) const
{
    return info.GetBrightness();
}

void CBrightnessSlider::WriteValue(CDispInfo& info, double value) const
{
    info.SetBrightness(value);
}

CContrastSlider::CContrastSlider(UINT id, CDialog* parent, CDispInfo* dispInfo)
    : CDispValueSlider(id, parent, dispInfo, kCommandId)
{
    if (dispInfo) InitValueSlider(*this, ReadValue(*dispInfo));
}

CContrastSlider::~CContrastSlider() = default;

double CContrastSlider::ReadValue(const CDispInfo& info) const
{
    return info.GetContrast();
}

void CContrastSlider::WriteValue(CDispInfo& info, double value) const
{
    info.SetContrast(value);
}
