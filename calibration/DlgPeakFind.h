// CDlgPeakFind, the "Peak Find" dialog: searches an x range of one strip of the
// active graph window, marks the peaks in its data pane and keeps the results
// for scripts ("Pellam32.PeakFindUI"). User-interface thread.
#pragma once

#include "ui/ControlIds.h"
#include "ui/QVDialog.h"

#include <QString>
#include <vector>

class CPellamDoc;
class QWidget;
struct CDPoint3;

// Points first .. first + n - 1 of a strip of a frame, read under the document's
// mutex; false when it is busy past a second.
bool ReadStripValues(CPellamDoc& doc, int frame, int strip, int first, int n, std::vector<double>& y);
// A red arrow and a label at a peak in the data pane of the data window (its frame widget).
void MarkPeak(QWidget* window, const CDPoint3& at, const QString& text);

class CDlgPeakFind : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 1832;
    static constexpr fw::UINT IDC_FRAME = 1965;
    static constexpr fw::UINT IDC_STRIP = 1966;
    static constexpr fw::UINT IDC_MAX_PEAKS = 1967;
    static constexpr fw::UINT IDC_SENSITIVITY = 1968;
    static constexpr fw::UINT IDC_START = 1268;
    static constexpr fw::UINT IDC_END = 1272;
    static constexpr fw::UINT IDC_UNITS = ctl::display::IDC_CALIBRATION_UNITS;
    static constexpr fw::UINT IDC_START_STEP = 1276;
    static constexpr fw::UINT IDC_END_STEP = 1278;
    static constexpr const char* kProgId = "Pellam32.PeakFindUI";

    // Made by a script: modeless, interactive.
    CDlgPeakFind();
    // The program's modal dialog; mode 0 searches at once and closes.
    CDlgPeakFind(fw::CWnd* parent, int mode);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const ui::MacroMap kMacroMap;

    // Searches the active data window; answers the number of peaks.
    int PeakFind();
    int PeakCount() const { return static_cast<int>(m_peakX.size()); }
    double PeakX(int index) const;
    double PeakY(int index) const;

    int m_strip = 1;
    int m_frame = 1;
    int m_sensitivity = 50;
    int m_maxPeaks = 10;
    double m_start = 1.0;
    double m_end = 1.0;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void ShowRange();
    bool ReadControls();

    int m_mode = 1;
    double m_rangeStep = 1.0;
    std::vector<double> m_peakX;
    std::vector<double> m_peakY;
};
