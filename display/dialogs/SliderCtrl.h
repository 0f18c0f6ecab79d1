// Trackbars that take over a dialog's slider control: the plain one keeps its scroll
// notifications from the dialog; the brightness and contrast sliders keep a data window's
// display state in step with the trackbar and tell the dialog (a command carrying the
// slider's own id). User-interface thread only.
#pragma once

#include "platform/framework/base/Types.h"
#include "platform/framework/dialogs/Controls.h"
#include "ui/ControlIds.h"

#include <QMetaObject>
#include <QPointer>

class QSlider;
class CDispInfo;

namespace fw {
class CDialog;
}

class CQVSliderCtrl : public fw::CSliderCtrl
{
public:
    CQVSliderCtrl() = default;
    virtual ~CQVSliderCtrl();
    CQVSliderCtrl(const CQVSliderCtrl&) = delete;
    CQVSliderCtrl& operator=(const CQVSliderCtrl&) = delete;

    // Takes over the dialog's slider with this id: its scroll notifications come here
    // instead of going to the dialog. FALSE when the dialog has no such slider.
    fw::BOOL SubclassDlgItem(fw::UINT id, fw::CDialog* parent);
    // Gives the notifications back to the dialog.
    void UnsubclassWindow();
    fw::BOOL DestroyWindow();
    bool IsSubclassed() const { return m_slider != nullptr; }
    // Moves the thumb without a scroll notification (as the program's own setting).
    void SetPosQuiet(int position);

protected:
    // A scroll of the trackbar (the dialog's reflected WM_HSCROLL); nothing here.
    virtual void OnReflectedScroll(int position);
    fw::CDialog* GetParentDialog() const { return m_parent; }
    fw::UINT GetControlId() const { return m_id; }

private:
    QPointer<QSlider> m_slider;
    fw::CDialog* m_parent = nullptr;
    fw::UINT m_id = 0;
    QMetaObject::Connection m_connection;
    bool m_quiet = false;
};

class CDispInfoSlider : public CQVSliderCtrl
{
public:
    CDispInfoSlider(fw::UINT id, fw::CDialog* parent, CDispInfo* dispInfo);
    ~CDispInfoSlider() override;
    // Attaches another display state (the active data window changed).
    virtual void SetDispInfo(CDispInfo* dispInfo);
    CDispInfo* GetDispInfo() const { return m_pDispInfo; }

protected:
    CDispInfo* m_pDispInfo = nullptr;
};

// A slider bound to one 0..100 value of the display state.
class CDispValueSlider : public CDispInfoSlider
{
public:
    ~CDispValueSlider() override;
    void SetDispInfo(CDispInfo* dispInfo) override;

protected:
    CDispValueSlider(fw::UINT id, fw::CDialog* parent, CDispInfo* dispInfo, fw::UINT commandId);
    void OnReflectedScroll(int position) override;
    virtual double ReadValue(const CDispInfo& info) const = 0;
    virtual void WriteValue(CDispInfo& info, double value) const = 0;

private:
    fw::UINT m_commandId;
};

class CBrightnessSlider : public CDispValueSlider
{
public:
    static constexpr fw::UINT kCommandId = ctl::display::IDC_BRIGHTNESS;
    CBrightnessSlider(fw::UINT id, fw::CDialog* parent, CDispInfo* dispInfo);
    ~CBrightnessSlider() override;

protected:
    double ReadValue(const CDispInfo& info) const override;
    void WriteValue(CDispInfo& info, double value) const override;
};

class CContrastSlider : public CDispValueSlider
{
public:
    static constexpr fw::UINT kCommandId = ctl::display::IDC_CONTRAST;
    CContrastSlider(fw::UINT id, fw::CDialog* parent, CDispInfo* dispInfo);
    ~CContrastSlider() override;

protected:
    double ReadValue(const CDispInfo& info) const override;
    void WriteValue(CDispInfo& info, double value) const override;
};
