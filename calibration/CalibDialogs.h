// The calibration dialogs of the data windows: CDlgCalSetup ("Calibration Setup",
// modeless) fits a calibration from pixel/value pairs, CDlgCalUsage ("Default
// Usage", modal) chooses how an existing calibration is used. Both work on the
// active data window, or on the application-wide default calibration without one.
// User-interface thread.
#pragma once

#include "documents/CalibRecord.h"
#include "ui/QVDialog.h"

#include <QPointer>
#include <array>

class CDispInfo;
class QWidget;

class CDlgCalSetup : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 857;
    static constexpr fw::UINT IDC_PIXEL0 = 668;
    static constexpr fw::UINT IDC_VALUE0 = 678;
    static constexpr fw::UINT IDC_USE0 = 653;
    static constexpr fw::UINT IDC_LINEAR = 591;
    static constexpr fw::UINT IDC_POLYNOMIAL = 663;
    static constexpr fw::UINT IDC_ORDER = 664;
    static constexpr fw::UINT IDC_INPUT_UNIT = 552;
    static constexpr fw::UINT IDC_DISPLAY_UNIT = 416;
    static constexpr fw::UINT IDC_LASER = 589;
    static constexpr fw::UINT IDC_LABEL = 421;
    static constexpr fw::UINT IDC_FIND_PEAKS = 1609;
    static constexpr fw::UINT IDC_SAVE_DEFAULT = 1591;
    static constexpr fw::UINT IDC_ENTERED = 1603;
    static constexpr fw::UINT IDC_NEEDED = 1597;
    static constexpr int kPairs = 10;

    // Modeless; *owner is cleared when the dialog goes.
    CDlgCalSetup(CDlgCalSetup** owner, fw::CWnd* parent);
    ~CDlgCalSetup() override;

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void UpdateFromActiveWindow(QWidget* window);
    void OnFindPeaks();
    QWidget* Window() const { return m_window; }
    const CalibRecord& Working() const { return m_work; }

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    void OnInputUnitChange();
    void UpdateCounts();
    void ClearPair(int i);
    void ShowLaserControls();
    void RecordOk();

    CDlgCalSetup** m_owner;
    QPointer<QObject> m_windowGuard;
    QWidget* m_window = nullptr;
    bool m_haveWindowed = false;
    CalibRecord m_work;
    CalibRecord* m_target = nullptr;
    CDispInfo* m_info = nullptr;
    int m_checkWidth = 0;
    int m_order = 1;
    bool m_saveDefault = false;
    int32_t m_rememberedDisplay = 4;
    int m_docIndex = -1;
    int m_windowIndex = -1;
    bool m_updating = false;
};

class CDlgCalUsage : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 858;
    static constexpr fw::UINT IDC_AUTO = 794;
    static constexpr fw::UINT IDC_MANUAL = 795;
    static constexpr fw::UINT IDC_OFF = 796;
    static constexpr fw::UINT IDC_UNIT = 416;
    static constexpr fw::UINT IDC_LASER = 589;
    static constexpr fw::UINT IDC_SAVE_DEFAULT = 312;

    explicit CDlgCalUsage(fw::CWnd* parent);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    void ShowLaserControls();
    // "Auto Spectro" disabled, the button of the usage checked.
    void ShowUsageButtons();
    // The edit's leading number becomes the laser line; other text after it is refused.
    void OnLaserChange();
    void RecordOk();

    QWidget* m_window = nullptr;
    bool m_checkLaser = false; // the edit's own filling at the start is not checked
    CalibRecord* m_record = nullptr;
    bool m_saveDefault = true;
    int32_t m_displayUnit = 1;
    double m_laser = 0.0;
    int32_t m_usage = 3;
    int m_docIndex = -1;
    int m_windowIndex = -1;
};
