// CBrightContrastDlg, the modeless "Brightness/Contrast" dialog of the main frame: live
// brightness, contrast, palette type, function and inversion of the active data window,
// with a preview of the intensity curve. It works on the window's own display state and
// records its actions on the data-window object. User-interface thread only.
#pragma once

#include "ui/ControlIds.h"
#include "ui/QVDialog.h"

#include <QPointF>
#include <QPointer>
#include <memory>
#include <vector>

class CDispInfo;
class CBrightnessSlider;
class CContrastSlider;

class CBrightContrastDlg : public ui::CQVDialog
{
    DECLARE_DYNAMIC(CBrightContrastDlg)
public:
    static constexpr fw::UINT IDD = 1103;
    enum : fw::UINT
    {
        IDC_BRIGHTNESS = ctl::display::IDC_BRIGHTNESS,
        IDC_BRIGHTNESS_MID = ctl::display::IDC_BRIGHTNESS_MID,
        IDC_CONTRAST = ctl::display::IDC_CONTRAST,
        IDC_CONTRAST_MID = ctl::display::IDC_CONTRAST_MID,
        IDC_LINEAR = 1550, // .. 1554: linear, log, square root, histogram, Gaussian
        IDC_GAUSSIAN = 1554,
        IDC_GRAYSCALE = 1555,
        IDC_COLOR = 1556,
        IDC_INVERTED = 313,
        IDC_SAVE_DEFAULT = ctl::display::IDC_SAVE_AS_DEFAULT,
        IDC_CURVE = 124,
        IDC_CURVE_LABELS = 2436,
        IDC_BRIGHTNESS_TEXT = ctl::display::IDC_BRIGHTNESS_TEXT,
        IDC_CONTRAST_TEXT = ctl::display::IDC_CONTRAST_TEXT,
    };

    explicit CBrightContrastDlg(fw::CWnd* parent = nullptr);
    ~CBrightContrastDlg() override;

    // Creates the modeless dialog; the owner's pointer is cleared when the dialog goes.
    fw::BOOL Create(fw::UINT templateId, fw::CWnd* parent, fw::CWnd** ownerRef);
    // Attaches the active data window's display state (null: none).
    void SetDispInfo(CDispInfo* dispInfo);
    CDispInfo* GetDispInfo() const;

    // The preview's points for an intensity table (entries 0 .. 235) in an area of
    // width x height whose curve starts at top.
    static std::vector<QPoint> PreviewCurve(const std::uint8_t* table, int brightness, int contrast, int width,
                                            int height, int top);

    const ui::MacroMap* GetMacroMap() const override;
    static const ui::MacroMap kMacroMap;
    bool NeedsDeclaration() const override { return true; }
    void RecordDeclaration(const com::Guid* clsid) override;
    fw::BOOL DestroyWindow() override;

    // Argument and filter of the macro map.
    static bool GetArgument(ui::MacroRecorder& owner, ui::MacroFetch& fetch, ui::MacroValue& out);
    static bool SkipUnlessSaveDefault(ui::MacroRecorder& owner, const ui::MacroMapEntry& entry, std::uint32_t id,
                                      int entryNumber);

    void PaintPreview(QWidget* curve, QWidget* labels);

protected:
    fw::BOOL OnInitDialog() override;
    void CreateControls() override;
    void OnOK() override;
    void OnCancel() override;

private:
    QWidget* Window() const;
    void Attach(CDispInfo* dispInfo);
    void ShowValues();
    void InvalidatePreview();
    void OnSliderMoved();
    void OnMidButton(bool brightness);
    void OnFunction();
    void OnPaletteType();
    void OnInvert();
    void DeclareWindow(const QString& prefix);

    QPointer<QWidget> m_window; // the attached data window's frame: null once it is gone
    QMetaObject::Connection m_frameGone;
    std::unique_ptr<CBrightnessSlider> m_pBrightSlider;
    std::unique_ptr<CContrastSlider> m_pContrastSlider;
    bool m_bInitialized = false;
    bool m_bSaveDefault = false;
    bool m_bRestoreOnCancel = true;
    // The window last named in a recorded declaration, by identity.
    QPointer<QWidget> m_recordedWindow;
    bool m_recordedAny = false;
    bool m_recordedNone = false;
    double m_dSavedBrightness = 50.0, m_dSavedContrast = 50.0;
    int m_nSavedPaletteType = 0, m_nSavedPaletteShape = 0, m_nSavedInvert = 0;
    bool m_bValuesSaved = false;
};
