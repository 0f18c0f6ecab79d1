// CpsPhotonEstimation, the photon-estimation sheet: the Setup page (maximum total time,
// exposure, whether the custom filter and the look-up table act on a run), the Filter Matrix
// page and the Look Up Table page. OK and Apply write the settings, the filter's side and the
// five custom kernels, so the next run's custom filter uses what the user sees. Opened by the
// experiment setup's Processes page and by scripts ("Pellam32.psPhotonEstimation").
// User-interface thread.
#pragma once

#include "processing/improc/ppImProcBase.h"
#include "ui/QVPropSheet.h"

#include <memory>

class CppPEFilterMatrix;
class CppLookUpTable;

// The Setup page.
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
        IDC_MAX_UNIT = 2527,
        IDC_EXPOSURE = 2520,
        IDC_EXPOSURE_UNIT = 2522,
    };
    CppPESetup();
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnApply() override;

    double maxTime = 0.0;
    int32_t maxUnit = 0;

protected:
    void CreateControls() override;

private:
    void OnUnit(bool exposure);
    void ShowTimes();

    int32_t m_exposureUnit = 0;
};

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
