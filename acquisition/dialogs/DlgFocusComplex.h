// CDlgFocusComplex, the modeless "Interactive Camera Operation" dialog: focuses a
// camera whose controller drives a video monitor with zoom and panning. While open
// the controller stays in its video mode; STORE hands a focus sequence to the run
// engine. "Pellam32.VideoFocusUI" creates it for scripts. User-interface thread.
#pragma once

#include "ui/CommandIds.h"
#include "ui/ControlIds.h"
#include "ui/QVDialog.h"

#include <QByteArray>
#include <cstdint>

struct ControllerFunctionTable;

// What the video dialogs give back on leaving: a running video stopped, the video output,
// collection mode and hardware auto-stop count of the opening.
void RestoreVideoOutput(ControllerFunctionTable* c, bool& running, int32_t rs170, int32_t collection,
                        int32_t autoStop);

class CDlgFocusComplex : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 909;
    static constexpr fw::UINT kCommand = cmd::VideoFocus;
    static constexpr const char* kProgId = "Pellam32.VideoFocusUI";
    enum : fw::UINT
    {
        IDC_EXPOSURE = ctl::focus::IDC_EXPOSURE,
        IDC_EXPOSURE_SLIDER = ctl::focus::IDC_EXPOSURE_SLIDER,
        IDC_SCALING = ctl::focus::IDC_SCALING,
        IDC_SCALING_COUNT = ctl::focus::IDC_SCALING_COUNT,
        IDC_OFFSET = ctl::focus::IDC_OFFSET,
        IDC_OFFSET_COUNT = ctl::focus::IDC_OFFSET_COUNT,
        IDC_ZOOM1 = 846,
        IDC_ZOOM2 = 847,
        IDC_ZOOM4 = 848,
        IDC_ZOOM4_LABEL = 850,
        IDC_BINNING = 242,
        IDC_DECIMATION = 401,
        IDC_LUT = ctl::focus::IDC_LUT,
        IDC_SET_LUT = ctl::focus::IDC_SET_LUT,
        IDC_RUN = ctl::focus::IDC_RUN,
        IDC_STOP = ctl::focus::IDC_STOP,
        IDC_STORE = 777,
        IDC_CLOSE = ctl::IDC_CLOSE,
    };
    // Pan buttons of positions 1 to 9.
    static constexpr fw::UINT kPanButtons[9] = {638, 637, 639, 634, 633, 635, 631, 630, 632};

    // Made by a script: modeless and hidden, owned by its automation object.
    CDlgFocusComplex();
    // Made from the menu: modeless, deletes itself when closed.
    explicit CDlgFocusComplex(fw::CWnd* parent);
    ~CDlgFocusComplex() override;

    static void Open(fw::CWnd* parent);
    static CDlgFocusComplex* ProgramDialog();

    fw::BOOL OnInitDialog() override;
    void OnCancel() override;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const ui::MacroMap kMacroMap;

    // --- automation ---
    void SetExposure(double seconds);
    void SetScaling(int position);
    void SetOffset(int position);
    void SetZoom(int zoom);
    void SetPanning(int x, int y);
    void SetBinning(bool binning);
    void SetLUT(int lut);
    bool Run();
    bool Stop();

    // --- state, for recording and tests ---
    enum Feature { kExposure, kScaling, kOffset, kZoom, kPanning, kBinning, kLut, kFeatures };
    bool Available(Feature f) const { return !m_unavailable[f]; }
    bool RunPressed() const { return m_runPressed; }
    bool StopPressed() const { return m_stopPressed; }
    bool LutSet() const { return m_lutSet; }
    bool IsRunning() const { return m_running; }
    double Exposure() const { return m_exposure; }
    int Zoom() const { return m_zoom; }
    int PanPosition() const { return m_pan; }
    int FocusType() const { return m_focusType; }
    // The zoom button's number 0..2 and the pan button's (x, y).
    int ZoomIndex() const;
    void PanXY(int& x, int& y) const;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    void OnClose() override;
    void OnDestroy() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void OnExposureEdited();
    void OnSlider(fw::UINT id);
    void OnZoomButton(fw::UINT id);
    void OnPanButton(int position);
    void ApplyPanRule();
    void ApplyFocusParameters();
    void OnSetLut();
    void OnStore();
    void OnCloseButton();
    // Leaves the video mode and ends the setup session, once, on whichever way out comes first.
    void Leave(bool cancel);
    void ExposureLimits(double& minimum, double& maximum, double& increment) const;

    double m_exposure = 0.0;
    int m_scaling = 0;
    int m_offset = 0;
    int m_zoom = 1;
    int m_pan = 5;
    int m_focusType = 2;
    int m_selectedLut = 0;
    int m_maxZoom = 1;
    bool m_horzPan = false;
    bool m_vertPan = false;
    bool m_running = false;
    bool m_unavailable[kFeatures] = {};
    bool m_runPressed = false;
    bool m_stopPressed = false;
    bool m_lutSet = false;
    bool m_filling = false;
    // Values read at opening.
    int32_t m_openRs170 = 0, m_openScaling = 0, m_openComplexMode = 0, m_openComplexValue = 0,
            m_openFocusZoom = 0, m_openUnits = 0, m_openOffset = 0, m_openCollection = 0, m_openAutoStop = 0;
    double m_openExposure = 0.0;
    bool m_session = false;
    bool m_left = false;
    bool m_ownsCommand = false;
};
