// The Strobix's two service dialogs under Setup > Diagnostics: "Strobix Diagnostics:
// Get/Set Parameters" (any library parameter by id, as a number or text, and the NVRAM
// calibration switch) and "Strobix Temperature" (read every 2 seconds). Modeless, one
// each: the command that opens one stays disabled while it is open. Nothing recorded.
// User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"

#include <cstdint>

namespace timing {

class CStrobixDiagDlg : public fw::CDialog
{
public:
    enum : fw::UINT
    {
        IDD = 1116,
        kCommand = cmd::StrobixGetSet,
        IDC_ID = ctl::diag::IDC_ID,
        IDC_VALUE = ctl::diag::IDC_VALUE,
        IDC_NUMERIC = ctl::diag::IDC_NUMERIC,
        IDC_TEXT = ctl::diag::IDC_TEXT,
        IDC_GET = ctl::diag::IDC_GET,
        IDC_SET = ctl::diag::IDC_SET,
        IDC_STATUS = ctl::diag::IDC_STATUS,
        IDC_USE_CALIBRATION = 303,
    };
    explicit CStrobixDiagDlg(fw::CWnd* parent = nullptr);
    ~CStrobixDiagDlg() override;
    // The one dialog, made modeless; nothing when it is open already.
    static CStrobixDiagDlg* Open();
    static CStrobixDiagDlg* Current();

    fw::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnGet();
    void OnSet();

protected:
    void CreateControls() override;

private:
    bool ReadId(std::int32_t* id);
    void Status(const char* text);
    intptr_t m_generator = 0;
    int m_numeric = 1;
};

class CStrobixTempDlg : public fw::CDialog
{
public:
    enum : fw::UINT
    {
        IDD = 2472,
        kCommand = cmd::StrobixTemperature,
        IDC_READ = 259,
        IDC_VALUE = 2473,
        kTimer = 1
    };
    explicit CStrobixTempDlg(fw::CWnd* parent = nullptr);
    ~CStrobixTempDlg() override;
    static CStrobixTempDlg* Open();
    static CStrobixTempDlg* Current();

    fw::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnTimer(fw::UINT_PTR id) override;
    void UpdateTemperature();

protected:
    void CreateControls() override;
    void OnDestroy() override;

private:
    bool ReadTemperature();
    intptr_t m_generator = 0;
    double m_read = 1000.0;
    double m_shown = 0.0;
    fw::UINT_PTR m_timer = 0;
    bool m_fromTimer = false;
};

} // namespace timing
