// CdlgEasyBin, "Easy Bin": a band of detector rows binned into one strip (the centre
// row, the centre 10 or 100 rows, all rows, or a user range), drawn in red on the
// active image window while the dialog is open; OK stores it as the only ROI.
// Created by scripts ("Pellam32.EasyBinUI"), modeless over the main window.
// User-interface thread.
#pragma once

#include "ui/QVDialog.h"

#include <QPointer>
#include <cstdint>

class CdlgEasyBin : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 1020;
    static constexpr const char* kProgId = "Pellam32.EasyBinUI";
    enum : fw::UINT {
        IDC_CENTER1 = 25, IDC_CENTER10 = 32, IDC_CENTER100 = 34, IDC_ALL = 42, IDC_USER = 47,
        IDC_START = 75, IDC_START_SPIN = 743, IDC_END = 91, IDC_END_SPIN = 1161, IDC_HEIGHT = 131,
        IDC_ACQUIRE_FULL = 272,
    };
    static constexpr fw::UINT kCloseWarning = 0x801F;

    CdlgEasyBin();
    ~CdlgEasyBin() override;
    // The dialog open now (the main frame passes it the data windows' ROI changes), or null.
    static CdlgEasyBin* OpenDialog();

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const ui::MacroMap kMacroMap;

    // --- automation ---
    void SetBinType(int16_t type);
    void SetBinRange(int16_t start, int16_t end);
    // Stores the band as the only ROI; false when refused or without a controller.
    bool LoadROI();

    int BinType() const;
    // The band as the edits give it (start <= end); false when an edit holds no number.
    bool Band(int& start, int& end) const;
    int32_t DetectorHeight() const { return m_height; }
    // A strip drawn in a window that is still open.
    bool HasStripDrawing() const;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    void OnDestroy() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void OnBinChoice(fw::UINT id);
    void OnUserDefined();
    void OnEditChanged();
    void OnAcquireFullImage();
    void ShowBinStrip();
    void RemoveStrip();
    // The active data window when its image matches the chip; shows or closes the warning.
    QWidget* CheckedWindow();
    void ShowSizeWarning(bool show);
    void SetBand(int start, int end);

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_savedUseRoiX = 0;
    int32_t m_savedUseRoiY = 0;
    bool m_filling = false;
    // The window the strip is drawn in and the strip: a window closed meanwhile is skipped.
    QPointer<QWidget> m_stripWindow;
    class CDrawObject* m_strip = nullptr;
    QPointer<QWidget> m_warning;
};
