// CppExpSetROI, the ROI page of the experiment setup sheet: edits the experiment's
// regions of interest (patterns), checks a pattern against the detector before it
// stores it (the store downloads every pattern to the controller at once), takes a
// pattern from the active data window's ROI box, draws the stored patterns and the
// controller's readout regions into that window, and switches software binning.
// An automation object; records its actions. User-interface thread.
#pragma once

#include "experiment/ExpSettings.h"
#include "experiment/setup/ExpSetPage.h"
#include "libs/ostrel/OstrelApi.h"
#include "ui/ControlIds.h"

#include <QPointer>
#include <QString>
#include <cstdint>

class CppExpSetROI : public CExpSetPage
{
    DECLARE_DYNAMIC(CppExpSetROI)
public:
    enum : fw::UINT
    {
        IDC_PATTERN = 641,
        IDC_PATTERN_SPIN = 642,
        IDC_X_START = 828,
        IDC_X_START_SPIN = 829,
        IDC_X_END = 823,
        IDC_X_END_SPIN = 824,
        IDC_X_GROUP = 825,
        IDC_X_GROUP_SPIN = 826,
        IDC_Y_START = 836,
        IDC_Y_START_SPIN = 837,
        IDC_Y_END = 831,
        IDC_Y_END_SPIN = 832,
        IDC_Y_GROUP = 833,
        IDC_Y_GROUP_SPIN = 834,
        IDC_GROUPING = 369,
        IDC_GROUPING_LABEL = 2311,
        IDC_MOUSE = 608,
        IDC_FULL = 523,
        IDC_CLEAR = 350,
        IDC_CLEAR_ALL = 352,
        IDC_STORE = 224,
        IDC_CANCEL_CHANGES = 290,
        IDC_SW_BINNING = 733,
        IDC_COUNT = 623,
        IDC_COUNT_LABEL = 2316,
        IDC_EDIT_LABEL = 462,
        IDC_X_START_LABEL = 2317,
        IDC_X_END_LABEL = 2319,
        IDC_Y_START_LABEL = 2318,
        IDC_Y_END_LABEL = 1439,
        IDC_X_GROUP_LABEL = 2315,
        IDC_Y_GROUP_LABEL = 1415,
        IDC_VIRTUAL_CHIP = ctl::exposure::IDC_VIRTUAL_CHIP,
    };
    static constexpr fw::UINT kEnableMessage = 0x8010;
    static constexpr fw::UINT kDataWindowsChanged = 0x801F;

    CppExpSetROI();
    ~CppExpSetROI() override;
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnKillActive() override;

    // For the sheet: unsaved edits, storing them, dropping them.
    bool HasChanges() const { return m_changed; }
    bool Store();
    // The last STORE click stored nothing (refused or declined): it records no line.
    bool StoreRefused() const { return m_storeRefused; }
    // The box whose value the last Store refused; 0 when it refused none.
    fw::UINT RefusedEdit() const { return m_refusedEdit; }
    void DropChanges() { OnPatternChange(); }
    // A region typed and not stored stays as typed: the page shows the values in force when
    // it is next shown.
    void ShowValuesInForce() override
    {
        if (!m_changed) CExpSetPage::ShowValuesInForce();
    }

    // For the recorder: the numbers a recorded StoreROI carries.
    bool RecordedArgument(int n, int32_t& value);

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    void FillAll() override { Refresh(); }
    void OnDestroy() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    CExpSettings* Settings() const;
    ControllerFunctionTable* Controller() const;
    int32_t ExpParam(int32_t id, int32_t fallback = 0) const;
    int32_t RoiMode() const { return ExpParam(EXP_ROIMODE); }
    bool IsTolvan() const;
    int16_t ReadEdit(fw::UINT id) const;
    void SetEdit(fw::UINT id, int32_t value);
    void EmptyEdits();
    void ShowRecord(const ExpRoi& roi);
    void ShowCount();
    void Refresh();
    void ModeLayout();
    void SetSpinRanges();
    void OnPatternChange();
    void ApplyEnableRule();
    void OnSpin(fw::LPARAM control, int position);
    void OnGroupingChange();
    void TolvanGroups(int16_t& x, int16_t& y) const;
    bool AskRemainder(const char* axis, int32_t start, int32_t& end, int32_t group, fw::UINT endId);
    void OnFull();
    void OnMouse();
    void OnClear();
    void OnClearAll();
    void OnCancelChanges();
    void OnSoftwareBinning();
    void AfterListChange();
    void DrawPatterns();
    void RemoveDrawings();
    QWidget* DrawnWindow();

    int16_t m_pattern = 1;
    bool m_changed = false;
    bool m_storeRefused = false;
    fw::UINT m_refusedEdit = 0;
    bool m_confirmClear = true;
    bool m_xEditable = true;
    // The window the patterns were last drawn in (DrawnWindow forgets it once it has gone).
    QPointer<QWidget> m_drawnWindow;
};
