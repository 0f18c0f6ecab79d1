// The photon-estimation sheet and its Setup page.
#include "processing/improc/psPhotonEstimation.h"

#include "experiment/ExpCmd.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/Controls.h"
#include "platform/win32/CLocale.h"
#include "processing/improc/ppImProcOps.h"
#include "ui/InputHelpers.h"
#include "ui/ParamControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using namespace fw;

IMPLEMENT_DYNAMIC(CppPESetup, CQVPropPage)
IMPLEMENT_DYNAMIC(CpsPhotonEstimation, CQVPropSheet)

namespace {

constexpr int32_t kExposureUnitsParam = 155;

CExpSettings* Settings()
{
    return dynamic_cast<CExpSettings*>(hw::Services().settings);
}

QString FormatTime(double value, int32_t unit)
{
    return QString::fromStdString(win32::FormatC("%.*f", GetTimeUnitDecimals(int16_t(unit)), value));
}

int32_t SelectedUnit(CComboBox combo)
{
    return combo.GetCurSel() >= 0 ? int32_t(combo.GetItemData(combo.GetCurSel())) : 0;
}

double ReadEdit(CDialog* page, UINT id)
{
    const QByteArray text = page->GetDlgItemText(id).toLatin1();
    return win32::AtofC(std::string_view(text.constData(), size_t(text.size())));
}

} // namespace

CppPESetup::CppPESetup() : CQVPropPage(IDD, QStringLiteral("Setup"))
{
    MapNotify(IDC_MAX_UNIT, CBN_SELCHANGE, [this] { OnUnit(false); });
    MapNotify(IDC_EXPOSURE_UNIT, CBN_SELCHANGE, [this] { OnUnit(true); });
}

void CppPESetup::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    grid->addWidget(AddControl(IDC_CUSTOM_FILTER, new QCheckBox(QStringLiteral("Perform Custom Filter"))), 0,
                    0, 1, 3);
    grid->addWidget(AddControl(IDC_LOOKUP_TABLE, new QCheckBox(QStringLiteral("Perform Look Up Table"))), 1,
                    0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Max Total Time")), 2, 0);
    grid->addWidget(AddControl(IDC_MAX_TIME, new QLineEdit), 2, 1);
    grid->addWidget(AddControl(IDC_MAX_UNIT, new QComboBox), 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Exposure Time")), 3, 0);
    grid->addWidget(AddControl(IDC_EXPOSURE, new QLineEdit), 3, 1);
    grid->addWidget(AddControl(IDC_EXPOSURE_UNIT, new QComboBox), 3, 2);
}

BOOL CppPESetup::OnInitDialog()
{
    CQVPropPage::OnInitDialog();
    CExpSettings* s = Settings();
    int32_t custom = 0, table = 0;
    if (s) {
        s->GetDoubleParam(EXP_PHOTON_MAXTIME, &maxTime);
        s->GetParam(EXP_PHOTON_MAXTIMEUNIT, &maxUnit);
        s->GetParam(EXP_CUSTOMFILTER_ENABLE, &custom);
        s->GetParam(EXP_LOOKUPTABLE_ENABLE, &table);
    }
    CheckDlgButton(IDC_CUSTOM_FILTER, custom ? 1 : 0);
    CheckDlgButton(IDC_LOOKUP_TABLE, table ? 1 : 0);
    // The units the controller offers; without a controller the exposure stays out of reach.
    ControllerFunctionTable* c = GetCurrentController();
    const bool units = c && SetupParamControl(GetControl(IDC_MAX_UNIT), c, kExposureUnitsParam) &&
                       SetupParamControl(GetControl(IDC_EXPOSURE_UNIT), c, kExposureUnitsParam);
    if (units) {
        if (!SelectComboItemByData(ComboBox(IDC_MAX_UNIT), maxUnit))
            maxUnit = SelectedUnit(ComboBox(IDC_MAX_UNIT));
        m_exposureUnit = c->GetExposureUnits(c);
        if (!SelectComboItemByData(ComboBox(IDC_EXPOSURE_UNIT), m_exposureUnit)) {
            m_exposureUnit = SelectedUnit(ComboBox(IDC_EXPOSURE_UNIT));
            c->SetExposureUnits(c, m_exposureUnit);
        }
    }
    for (UINT id : {UINT(IDC_EXPOSURE), UINT(IDC_EXPOSURE_UNIT)})
        EnableControl(id, c != nullptr);
    ShowTimes();
    return TRUE;
}

void CppPESetup::ShowTimes()
{
    SetDlgItemText(IDC_MAX_TIME, FormatTime(maxTime, maxUnit));
    if (ControllerFunctionTable* c = GetCurrentController())
        SetDlgItemText(IDC_EXPOSURE, FormatTime(c->GetExposureTime(c), m_exposureUnit));
}

void CppPESetup::OnUnit(bool exposure)
{
    const int32_t unit = SelectedUnit(ComboBox(exposure ? IDC_EXPOSURE_UNIT : IDC_MAX_UNIT));
    if (unit <= 0) return;
    int32_t& old = exposure ? m_exposureUnit : maxUnit;
    const double value =
        ConvertTimeUnits(ReadEdit(this, exposure ? IDC_EXPOSURE : IDC_MAX_TIME), int16_t(old), int16_t(unit));
    old = unit;
    if (exposure) {
        if (ControllerFunctionTable* c = GetCurrentController()) {
            c->SetExposureUnits(c, unit);
            c->SetExposureTime(c, value);
        }
    } else {
        maxTime = value;
    }
    ShowTimes();
    SetModified(true);
}

BOOL CppPESetup::OnApply()
{
    maxTime = ReadEdit(this, IDC_MAX_TIME);
    if (CExpSettings* s = Settings()) {
        s->SetDoubleParam(EXP_PHOTON_MAXTIME, maxTime);
        s->SetParam(EXP_PHOTON_MAXTIMEUNIT, maxUnit);
        s->SetParam(EXP_CUSTOMFILTER_ENABLE, IsDlgButtonChecked(IDC_CUSTOM_FILTER) ? 1 : 0);
        s->SetParam(EXP_LOOKUPTABLE_ENABLE, IsDlgButtonChecked(IDC_LOOKUP_TABLE) ? 1 : 0);
    }
    QWidget* exposure = GetControl(IDC_EXPOSURE);
    if (ControllerFunctionTable* c = GetCurrentController(); c && exposure && exposure->isEnabled())
        c->SetExposureTime(c, ReadEdit(this, IDC_EXPOSURE));
    return CQVPropPage::OnApply();
}

CpsPhotonEstimation::CpsPhotonEstimation(const QString& caption, CWnd* parent, UINT firstPage)
    : CQVPropSheet(caption, parent, firstPage), m_setup(std::make_unique<CppPESetup>()),
      m_filter(std::make_unique<CppPEFilterMatrix>()), m_table(std::make_unique<CppLookUpTable>())
{
    AddPage(m_setup.get());
    AddPage(m_filter.get());
    AddPage(m_table.get());
}

CpsPhotonEstimation::~CpsPhotonEstimation() = default;
