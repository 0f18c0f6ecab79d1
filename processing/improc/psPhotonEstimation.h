// CpsPhotonEstimation, the photon-estimation sheet: the Setup page (maximum total time,
// exposure, whether the custom filter and the look-up table act on a run), the Filter Matrix
// page and the Look Up Table page. OK and Apply write the settings, the filter's side and the
// five custom kernels, so the next run's custom filter uses what the user sees. Opened by the
// experiment setup's Processes page and by scripts ("Pellam32.psPhotonEstimation"); scripts
// also create the Setup and Look Up Table pages alone ("Pellam32.ppPESetup",
// "Pellam32.ppLookUpTable"). User-interface thread.
#pragma once

#include "processing/improc/ppImProcBase.h"
#include "ui/QVPropSheet.h"

#include <memory>

class CppPEFilterMatrix;
class CppLookUpTable;

// The Setup page. In a sheet its values reach the settings on Apply, and Apply records them
// as the lines of a "Pellam32.ppPESetup" object; created alone for a script (standalone) it
// writes each change at once, so a recorded session replays to the same settings.
class CppPESetup : public ui::CQVPropPage
{
    DECLARE_DYNAMIC(CppPESetup)
public:
    enum : fw::UINT
    {
        IDD = 2477,
        IDC_CUSTOM_FILTER = 2558,
        IDC_LOOKUP_TABLE = 2560,
        IDC_MAX_TIME = 2525,
        IDC_MAX_SPIN = 2526,
        IDC_MAX_UNIT = 2527,
        IDC_EXPOSURE = 2520,
        IDC_EXPOSURE_SPIN = 2521,
        IDC_EXPOSURE_UNIT = 2522,
    };
    // The id the Apply lines of the macro map answer to.
    static constexpr fw::UINT kApply = 12321;

    CppPESetup();
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnApply() override;

    // --- automation members (TRUE when done) ---
    bool SetPEMaxTime(double value);
    bool SetPEMaxTimeUnits(const QString& unit);
    bool SetET(double value);
    bool SetETUnits(const QString& unit);

    void SetStandalone(bool standalone) { m_standalone = standalone; }
    bool IsStandalone() const { return m_standalone; }

    double maxTime = 0.0;
    int32_t maxUnit = 0;
    int32_t ExposureUnit() const { return m_exposureUnit; }
    // The unit's text in its combo; empty when the combo has none selected.
    QString UnitText(bool exposure) const;
    double ExposureTime() const;

    bool NeedsDeclaration() const override { return true; }
    void RecordDeclaration(const com::Guid* clsid) override;
    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    void OnUnit(bool exposure);
    void OnSpin(fw::LPARAM control, int position);
    bool SelectUnit(bool exposure, const QString& text);
    // Clamped into the unit's limits, stored and shown; the exposure also goes to the controller.
    void ShowMaxTime(double value);
    void ShowExposure(double value);
    // Marks the page changed; a standalone page writes its values at once.
    void Changed();
    void Commit();

    int32_t m_exposureUnit = 0;
    bool m_standalone = false;
};

// The objects of "Pellam32.psPhotonEstimation", "Pellam32.ppPESetup" and "Pellam32.ppLookUpTable"
// for scripts, over the image-processing host (parent window, hidden start). The pages alone
// live in a hidden window of their own until the script's last reference goes.
com::HRESULT CreatePhotonEstimationObject(com::ComPtr<com::Dispatch>& out);
com::HRESULT CreatePESetupObject(com::ComPtr<com::Dispatch>& out);
com::HRESULT CreateLookUpTableObject(com::ComPtr<com::Dispatch>& out);

class CpsPhotonEstimation : public ui::CQVPropSheet
{
    DECLARE_DYNAMIC(CpsPhotonEstimation)
public:
    explicit CpsPhotonEstimation(const QString& caption = QStringLiteral("Custom Filter"),
                                 fw::CWnd* parent = nullptr, fw::UINT firstPage = 0);
    ~CpsPhotonEstimation() override;

    CppPESetup* SetupPage() const { return m_setup.get(); }
    CppPEFilterMatrix* FilterPage() const { return m_filter.get(); }
    CppLookUpTable* TablePage() const { return m_table.get(); }

private:
    std::unique_ptr<CppPESetup> m_setup;
    std::unique_ptr<CppPEFilterMatrix> m_filter;
    std::unique_ptr<CppLookUpTable> m_table;
};
