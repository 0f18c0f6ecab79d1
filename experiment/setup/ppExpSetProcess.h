// CppExpSetProcess, the Processes page of the experiment setup sheet: switches online
// thresholding (set up in its own dialog), photon estimation and the ASCII output file,
// and opens their set-ups. The photon-estimation set-up is not part of this program: its
// "Setup..." button stays disabled. An automation object; records its actions.
// User-interface thread.
#pragma once

#include "experiment/setup/ExpSetPage.h"

#include <cstdint>

class CppExpSetProcess : public CExpSetPage
{
    DECLARE_DYNAMIC(CppExpSetProcess)
public:
    enum : fw::UINT
    {
        IDC_THRESHOLDING = 341,
        IDC_THRESHOLD_SETUP = 275,
        IDC_ABSORBANCE_GROUP = 1598,
        IDC_ABSORBANCE = 314,
        IDC_ABSORBANCE_SETUP = 277,
        IDC_YT_GROUP = 1622,
        IDC_YT = 339,
        IDC_YT_SETUP = 273,
        IDC_PHOTON_GROUP = 2532,
        IDC_PHOTON = 2531,
        IDC_PHOTON_SETUP = 2530,
        IDC_ASCII = 2534,
        IDC_ASCII_SETUP = 2535,
        IDC_REPEATS = 1606,
        IDC_ACCUMS = 1608,
    };
    // Controller parameters of the hidden repetition boxes.
    static constexpr int32_t kRepeatsParam = 260;
    static constexpr int32_t kAccumsParam = 261;

    CppExpSetProcess();
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnKillActive() override;

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    void FillAll() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    void OnThresholding();
    void OnThresholdSetup();
    void OnPhoton();
    void OnAscii();
    void OnAsciiSetup();
    void OnRepeatText(fw::UINT edit, int32_t param);

    int32_t m_useMin = 0;
    int32_t m_useMax = 0;
    double m_min = 0;
    double m_max = 0;
};
