// "Generic Controller" page of the hardware set-up sheet: controller type and
// number, camera, and every controller setting the controller says it offers.
// Writes each change straight into the sheet's controller.
#pragma once

#include "libs/ostrel/OstrelApi.h"
#include "ui/QVPropPage.h"

#include <cstdint>

class CpsHwSetup;

class CppHWSetControllerGeneric : public ui::CQVPropPage {
public:
    CppHWSetControllerGeneric();
    ~CppHWSetControllerGeneric() override;

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    void RefreshControllerPage();
    void OnLoadDefaultsFromController();
    bool ApplyDefaultTiming();
    // The video control set's clicks, shared with the video page; FALSE for other ids.
    static bool OnVideoControlClick(fw::CDialog* page, ControllerFunctionTable* c, fw::UINT id);

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    CpsHwSetup* Sheet() const;
    ControllerFunctionTable* Ctrl() const;
    void EnumSetting(fw::UINT combo, fw::UINT label, int32_t id, int32_t (*get)(ControllerFunctionTable*),
                     void (*set)(ControllerFunctionTable*, int32_t));
    // TRUE when shown; min/max (and increment) stored through the pointers.
    bool RangedNumber(fw::UINT edit, fw::UINT spin, fw::UINT label, int32_t id, int32_t value, long* minimum,
                      long* maximum, long* increment, bool accelerate, bool showHide);
    void ShowStandardControls();
    void ShowIvoraControls();
    void ShowReadoutModes(int mode);
    void FillControllerNumberCombo();
    void OnControllerVersionChanged();
    void OnReadoutClick(int mode);
    void OnSpin(fw::UINT spin, int steps);
    void CommitCompensation(fw::UINT edit);
    void ShowRadioPair(fw::UINT label, fw::UINT first, fw::UINT second, int32_t id, bool readout, int firstValue,
                       bool* available);
    void ChooseCamera(int32_t chip);
    void OnUseZenlux();

    bool m_initialising = false;
    long m_lastControllerNumber = 0;
    uint32_t m_readoutModeFlags = 0;
    long m_preMin = 0, m_preMax = 0, m_preInc = 0;
    long m_postMin = 0, m_postMax = 0, m_postInc = 0;
    long m_versionMin = 0, m_versionMax = 0;
    long m_vshiftMin = 0, m_vshiftMax = 0;
    long m_windowMin = 0, m_windowMax = 0;
    bool m_filling = false;
};
