// CVirtualChipDlg, the "Virtual Chip" dialog: sets up the special fast readout of a
// frame-transfer camera on the current controller (mode, the virtual chip's width
// and height, one binned region) and shows the readout time, exposure and shutter
// compensation that result. Modal from the menu; modeless for scripts
// ("Pellam32.VirtualChipUI"). What it changes lives in the controller.
// User-interface thread.
#pragma once

#include "ui/CommandIds.h"
#include "ui/QVDialog.h"

#include <cstdint>

class CVirtualChipDlg : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 2335;
    static constexpr fw::UINT IDC_HIGH_SPEED = 1297;
    static constexpr fw::UINT IDC_NORMAL = 1313;
    static constexpr fw::UINT IDC_YDIM = 370;
    static constexpr fw::UINT IDC_YDIM_LABEL = 2368;
    static constexpr fw::UINT IDC_XDIM = 423;
    static constexpr fw::UINT IDC_XDIM_SPIN = 737;
    static constexpr fw::UINT IDC_XSTART = 2364;
    static constexpr fw::UINT IDC_XSTART_SPIN = 1171;
    static constexpr fw::UINT IDC_XEND = 2372;
    static constexpr fw::UINT IDC_XEND_SPIN = 1176;
    static constexpr fw::UINT IDC_XGROUP = 2376;
    static constexpr fw::UINT IDC_XGROUP_SPIN = 1180;
    static constexpr fw::UINT IDC_YSTART = 2365;
    static constexpr fw::UINT IDC_YSTART_SPIN = 1174;
    static constexpr fw::UINT IDC_YEND = 2374;
    static constexpr fw::UINT IDC_YEND_SPIN = 1178;
    static constexpr fw::UINT IDC_YGROUP = 2378;
    static constexpr fw::UINT IDC_YGROUP_SPIN = 1182;
    static constexpr fw::UINT IDC_DEFAULTS = 255;
    static constexpr fw::UINT IDC_DOWNLOAD = 23;
    static constexpr fw::UINT IDC_READOUT = 2382;
    static constexpr fw::UINT IDC_EXPOSURE = 2385;
    static constexpr fw::UINT IDC_SHUTTER = 2389;
    static constexpr fw::UINT kCommand = cmd::VirtualChip;
    static constexpr const char* kProgId = "Pellam32.VirtualChipUI";

    // Made by a script: modeless and hidden, owned by its automation object.
    CVirtualChipDlg();
    // Made from the menu: modal.
    explicit CVirtualChipDlg(fw::CWnd* parent);

    fw::BOOL OnInitDialog() override;
    void OnCancel() override;
    // Nothing more is recorded once the dialog closes itself right after opening.
    const ui::MacroMap* GetMacroMap() const override { return m_closing ? &CQVDialog::kMacroMap : &kMacroMap; }
    static const ui::MacroMap kMacroMap;

    // The script's members.
    void SetHighSpeedMode(bool on);
    void SetYDim(int32_t height);
    void SetXDim(int32_t width);
    void SetXRange(int32_t start, int32_t end, int32_t group);
    void SetYRange(int32_t start, int32_t end, int32_t group);
    void Download();

    bool IsNormalModeChecked() const;
    bool Downloaded() const { return m_downloaded; }

    // The pixels (end - start + 1) that a group leaves over; on a Yes (or without a
    // question) the end drops by them. Answers the answer.
    static bool TrimRangeToGroup(int32_t start, int32_t& end, int32_t group, unsigned formatId, unsigned labelId);

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void OnHighSpeedMode();
    void OnNormalMode();
    void OnYDimensionChange();
    void OnXDimensionChange();
    void OnRegionEdit(fw::UINT id);
    void OnLoadDefaults();
    void OnDownload();
    void FillYDimensionList();
    void EnableChipControls(bool enable);
    void WriteRegion();
    void Readouts();
    void CloseAtOnce();
    void SetupSpin(fw::UINT id);

    bool m_downloaded = false;
    bool m_highSpeedAtOpen = false;
    int32_t m_xDim = 0, m_yDim = 0, m_xDimMax = 0, m_xLimit = 0, m_xDimMin = 1, m_yLimit = 0, m_yMin = 1;
    int32_t m_xStart = 1, m_xEnd = 1, m_xGroup = 1, m_yStart = 1, m_yEnd = 1, m_yGroup = 1;
    bool m_rewritingX = false;
    bool m_closing = false;
    bool m_writing = false; // the dialog writing its own edits: no change handler runs
};
