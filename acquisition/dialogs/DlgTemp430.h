// CDlgTemp430, the modeless "Detector Temperature" dialog: shows the detector's
// temperature and lock state every 2 s and sends set points in half degrees
// ("Pellam32.TemperatureUI"). User-interface thread.
#pragma once

#include "ui/CommandIds.h"
#include "ui/QVDialog.h"

#include <QString>

class CDlgTemp430 : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 910;
    static constexpr fw::UINT IDC_SETPOINT = 783;
    static constexpr fw::UINT IDC_SETPOINT_STEP = 785;
    static constexpr fw::UINT IDC_SET_TEMP = 718;
    static constexpr fw::UINT IDC_READ_TEMP = 693;
    static constexpr fw::UINT IDC_CURRENT = 396;
    static constexpr fw::UINT kTimerId = 1;
    static constexpr fw::UINT kCommand = cmd::DetectorTemperature;
    static constexpr const char* kProgId = "Pellam32.TemperatureUI";

    // Made by a script: modeless, owned by its automation object.
    CDlgTemp430();
    // Made from the menu: modeless, deletes itself when closed.
    explicit CDlgTemp430(fw::CWnd* parent);
    ~CDlgTemp430() override;

    // Opens the program's dialog from the menu or toolbar (nothing when one is open).
    static void Open(fw::CWnd* parent);
    // The dialog the menu opened, while it exists.
    static CDlgTemp430* ProgramDialog();

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const ui::MacroMap kMacroMap;

    // Sets the set point to send, shows it and sends it (the script's SetTemp).
    void SetTemp(double degrees);
    void ReadTemperature(bool fromTimer);
    double SetPointToSend() const { return m_toSend; }
    double SetPointAtOpening() const { return m_atOpening; }

    // The edit's text as a set point in half degrees: false for a text that is not a number.
    static bool ParseHalfDegrees(const QString& text, int& halfDegrees);

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    void OnTimer(fw::UINT_PTR id) override;
    void OnClose() override;
    void OnDestroy() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void OnSetPointEdited();
    void ShowSetPoint(double degrees);
    void SendSetPoint();
    // Stops the timer and ends the setup session, once, on whichever way out comes first.
    void Leave();

    double m_atOpening = 0.0;
    double m_toSend = 0.0;
    double m_lastShown = 100.0;
    int m_lastLock = -1;
    fw::UINT_PTR m_timer = 0;
    bool m_timerFlag = false;
    bool m_session = false;
    bool m_left = false;
    bool m_ownsCommand = false;
};
