// CppExpSetADC, the ADC page of the experiment setup sheet: ADC type, readout rate,
// controller or analog gain, bit adjust, resolution and ADC offset of the current
// controller, each list filled from the controller's own values and written at once.
// CADLevel, the clamping-level page: the white and black clamping levels of a video
// frame grabber, sent by the sheet's Download (or, created alone for a script, as each
// level is set). Automation objects; they record their actions. User-interface thread.
#pragma once

#include "documents/CameraParam.h"
#include "experiment/setup/ExpSetPage.h"
#include "libs/ostrel/OstrelApi.h"
#include "ui/ControlIds.h"

#include <QString>

#include <cstdint>
#include <vector>

class CppExpSetADC : public CExpSetPage
{
    DECLARE_DYNAMIC(CppExpSetADC)
public:
    enum : fw::UINT
    {
        IDC_TYPE_LABEL = camera::Param(ostrel::EXP_ADC_TYPE).page.label,
        IDC_TYPE = camera::Param(ostrel::EXP_ADC_TYPE).page.control,
        IDC_RATE_LABEL = 1450,
        IDC_RATE = 191,
        IDC_ANALOG_GAIN_LABEL = camera::Param(ostrel::EXP_ANALOG_GAIN).page.label,
        IDC_ANALOG_GAIN = camera::Param(ostrel::EXP_ANALOG_GAIN).page.control,
        IDC_GAIN_LABEL = ctl::gain::IDC_GAIN_LABEL,
        IDC_GAIN = 1468,
        IDC_BIT_ADJUST_LABEL = 1462,
        IDC_BIT_ADJUST = 1472,
        IDC_RESOLUTION_LABEL = 1438,
        IDC_RESOLUTION = 193,
        IDC_OFFSET_LABEL = camera::Param(ostrel::EXP_ADC_OFFSET).page.label,
        IDC_OFFSET = camera::Param(ostrel::EXP_ADC_OFFSET).page.control,
        IDC_OFFSET_SPIN = 1775,
    };

    struct List;
    // The page's own lists, by their rows (the table in the source has as many).
    enum : std::size_t
    {
        kTypeList,
        kRateList,
        kAnalogGainList,
        kGainList,
        kBitAdjustList,
        kResolutionList,
        kListCount
    };

    CppExpSetADC();
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;

    // True when the sheet should add the page for this controller.
    static bool IsOffered(ControllerFunctionTable* c);

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    // The value the controller holds for the described setting of that control.
    int32_t DescribedValue(fw::UINT control) const;
    // The object name of a described number field's spin: its script name and "Spin".
    static QString NumberSpinName(int32_t id);

protected:
    void CreateControls() override;
    void FillAll() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    // The lists of the settings whose descriptors put them on the page.
    static const std::vector<List>& DescribedLists();
    static int32_t Get(ControllerFunctionTable* c, const List& l);
    static void Set(ControllerFunctionTable* c, const List& l, int32_t value);
    ControllerFunctionTable* Controller() const;
    // A described setting is a list, or a number field when the controller gives it
    // a range and no enumeration.
    bool FillList(const List& list);
    bool FillNumber(const List& list);
    void OnNumberText(const List& list);
    void OnNumberStep(const List& list, int step);
    void FillDependentLists();
    void OnList(const List& list);
    void OnOffsetText();
    void OnSpin(fw::LPARAM control, int step);

    int32_t m_offsetMin = 0;
    int32_t m_offsetMax = 0;
};

class CADLevel : public CExpSetPage
{
    DECLARE_DYNAMIC(CADLevel)
public:
    enum : fw::UINT
    {
        IDC_WHITE_LABEL = 1266,
        IDC_WHITE = 1340,
        IDC_WHITE_SPIN = 1331,
        IDC_WHITE_UNIT = 1270,
        IDC_BLACK_LABEL = 1273,
        IDC_BLACK = 1347,
        IDC_BLACK_SPIN = 1337,
        IDC_BLACK_UNIT = 1275,
    };

    CADLevel();
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;

    static bool IsOffered(ControllerFunctionTable* c);
    // Reads both edits and sends the levels to the controller; a non-number or a level
    // outside the parameter's range is refused with "INVALID INPUT !" and not sent.
    bool SendLevels();
    // Created alone for a script: no sheet sends the levels, each is sent as it is set.
    void SetStandalone(bool standalone) { m_standalone = standalone; }

    int32_t WhiteMillivolts() const { return m_white; }
    int32_t BlackMillivolts() const { return m_black; }

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    void FillAll() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

    void OnFinalRelease() override;

private:
    ControllerFunctionTable* Controller() const;
    bool SendLevel(fw::UINT edit, int32_t id);
    bool SendMicrovolts(int32_t id, double microvolts);
    void OnSpin(fw::LPARAM control, int position);

    int32_t m_white = 0;
    int32_t m_black = 0;
    bool m_standalone = false;
};
