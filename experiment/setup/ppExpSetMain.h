// CppExpSetMain, the first page of the experiment setup sheet: exposure time and
// its unit, images per run, full chip or ROI readout, accumulations and their
// kind, the readout amplifier, the intensifier mode and gain or the avalanche
// gain, and the fast pulse option. Every change goes to the sheet's controller at
// once. An automation object with seventeen methods; records its actions.
// User-interface thread.
#pragma once

#include "experiment/setup/ExpSetPage.h"
#include "libs/ostrel/OstrelApi.h"
#include "ui/ControlIds.h"

#include <cstdint>

class CppExpSetMain : public CExpSetPage
{
    DECLARE_DYNAMIC(CppExpSetMain)
public:
    enum : fw::UINT
    {
        IDC_EXPOSURE_GROUP = ctl::exposure::IDC_EXPOSURE_GROUP,
        IDC_EXPOSURE = ctl::exposure::IDC_EXPOSURE,
        IDC_UNITS = ctl::exposure::IDC_UNITS,
        IDC_EXPOSURE_SLIDER = ctl::focus::IDC_EXPOSURE_SLIDER,
        IDC_IMAGES_LABEL = 622,
        IDC_IMAGES = 620,
        IDC_IMAGES_SPIN = 621,
        IDC_USE_FULL = 797,
        IDC_USE_ROI = 798,
        IDC_READOUT_SIZE = 647,
        IDC_VIRTUAL_CHIP = ctl::exposure::IDC_VIRTUAL_CHIP,
        IDC_ACCUM_GROUP = 1946,
        IDC_ACCUMS = 610,
        IDC_ACCUMS_SPIN = 611,
        IDC_HARDWARE = 1400,
        IDC_SOFTWARE = 1406,
        IDC_AMP_GROUP = 1949,
        IDC_HIGH_CAPACITY = 1951,
        IDC_LOW_NOISE = 1953,
        IDC_INTENSIFIER_GROUP = 2191,
        IDC_SHUTTER_MODE = 2194,
        IDC_GATE_MODE = 2196,
        IDC_SAFE_MODE = 2198,
        IDC_FAST_PULSE = ctl::gain::IDC_FAST_PULSE,
        IDC_AVALANCHE_GROUP = 5821,
        IDC_AVALANCHE_ENABLE = 327,
        IDC_GAIN_LABEL = ctl::gain::IDC_GAIN_LABEL,
        IDC_GAIN = ctl::gain::IDC_AVALANCHE_GAIN,
        IDC_GAIN_SPIN = ctl::gain::IDC_AVALANCHE_GAIN_SPIN,
        IDC_STROBIX_NOTE = 5607,
    };
    // Second camera line: the library's accumulation kind (1 hardware) and count.
    static constexpr int32_t kZenluxAccumKind = 0x065D0001;
    static constexpr int32_t kZenluxAccumCount = 0x075D0003;

    CppExpSetMain();

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;

    // The argument recorded for SetET: the value of the last edit of the exposure box.
    double LastExposure() const { return m_lastExposure; }
    int32_t GainParam() const { return m_gainParam; }

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    ControllerFunctionTable* Controller() const;
    bool Offers(int32_t id, ParamInfo* info = nullptr) const;
    int32_t ReadParam(int32_t id, int32_t fallback = 0) const;
    bool Zenlux() const;
    bool UnitRange(double& minimum, double& maximum, double& increment) const;

    void FillAll() override;
    void ShowExposure();
    void ShowReadoutChoice();
    void UpdateGatePreferences();
    void SetSlider(int position);
    void SetAccumulations(int32_t count);

    void OnExposureChange();
    void OnSlider(int position);
    void OnUnitsChange();
    void OnImagesChange();
    void OnAccumsChange();
    int32_t StoredAccumulations() const;
    // A count box left by the user shows the value the controller holds.
    void ShowStoredCount(fw::UINT id);
    void OnGainChange();
    void OnSpin(fw::LPARAM control, int step);
    void OnUseFull();
    void OnUseRoi();
    void OnAccumKind(bool hardware);
    void OnAmplifier(int32_t value);
    void OnIntensifierMode(int32_t mode);

    double m_lastExposure = 0.0;
    int32_t m_gainParam = ostrel::EXP_INTENSIFER_GAIN;
    int32_t m_gainReadBack = ostrel::EXP_INTENSIFER_GAIN;
    int16_t m_gainMin = 0;
    int16_t m_gainMax = 0;
    bool m_settingSlider = false;
};
