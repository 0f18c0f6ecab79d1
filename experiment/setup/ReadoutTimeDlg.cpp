// The readout-time box and the blemish removal pattern dialog.
#include "experiment/setup/ReadoutTimeDlg.h"

#include "hardware/ControllerTable.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/CLocale.h"
#include "ui/InputHelpers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace fw;

namespace {

// Builds two small dialogs: one shows the current controller's readout time, the other lays out
// the blemish pattern controls. Both create their widgets in CreateControls and share this helper
// for the bottom row, where OK is the default button and Cancel is optional. ReadoutTimeText does
// the real work for the first box, querying the controller and formatting the result, and
// OnInitDialog puts that text into the label.
void AddButtons(CDialog& dialog, QBoxLayout* layout, bool cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    row->addWidget(dialog.AddControl(IDOK, ok));
    if (cancel) row->addWidget(dialog.AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"))));
    layout->addLayout(row);
}

} // namespace

CReadoutTimeDlg::CReadoutTimeDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CReadoutTimeDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Readout Time"));
    auto* layout = new QVBoxLayout(w);
    auto* row = new QHBoxLayout;
    row->addWidget(AddControl(1285, new QLabel(QStringLiteral("Readout Time:"))));
    row->addWidget(AddControl(IDC_TIME, new QLabel));
    layout->addLayout(row);
    AddButtons(*this, layout, false);
}

QString CReadoutTimeDlg::ReadoutTimeText()
{
    const QString unavailable = QStringLiteral("Unavailable");
    ControllerFunctionTable* c = GetCurrentController();
    ParamInfo info{};
    // A missing controller and one that does not report this parameter give the same text, so
    // callers need no check of their own.
    if (!c || !c->GetParamInfo(c, ostrel::EXP_READOUT_TIME, &info)) return unavailable;
    double ms = 0.0;
    c->GetDoubleParam(c, ostrel::EXP_READOUT_TIME, &ms);
    // ms starts at zero, so a call that leaves it untouched also ends as "Unavailable".
    if (ms == 0.0) return unavailable;
    char unit[513] = {};
    GetParamEnumText(OSTREL_PARAM_EXPOSURE_UNITS, TU_MILLISECONDS, unit, sizeof unit);
    // The number of decimals follows the time unit: with 3 decimals, 12.5 becomes "12.500", then a
    // space and the unit's text. The unit buffer starts zeroed, so it is a valid empty string if
    // nothing is written to it.
    return QString::fromStdString(win32::FormatC("%.*f", GetTimeUnitDecimals(TU_MILLISECONDS), ms)) +
           QLatin1Char(' ') + QString::fromLatin1(unit);
}

BOOL CReadoutTimeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (ControllerFunctionTable* c = GetCurrentController()) {
        // The named placement is applied only when the controller reports a readout time;
        // otherwise the box still opens and shows "Unavailable".
        ParamInfo info{};
        if (c->GetParamInfo(c, ostrel::EXP_READOUT_TIME, &info)) PlaceByName(QStringLiteral("ReadoutTime"));
    }
    SetDlgItemText(IDC_TIME, ReadoutTimeText());
    return TRUE;
}

CBlemishSetupDlg::CBlemishSetupDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CBlemishSetupDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Setup Blemish Removal Pattern"));
    auto* layout = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Blemish File Name:")), 0, 0);
    grid->addWidget(AddControl(26, new QLineEdit), 0, 1);
    grid->addWidget(AddControl(196, new QPushButton(QStringLiteral("..."))), 0, 2);
    // Spans two columns, so the label sits under both the file name field and its "..." button.
    grid->addWidget(AddControl(36, new QLabel), 1, 1, 1, 2);
    auto* columns = new QGroupBox(QStringLiteral("Column Selection"));
    auto* columnRow = new QGridLayout(columns);
    columnRow->addWidget(new QLabel(QStringLiteral("Pixel Number:")), 0, 0);
    columnRow->addWidget(AddControl(55, new QLineEdit), 0, 1);
    columnRow->addWidget(AddControl(1546, new CSpinStepper), 0, 2);
    columnRow->addWidget(new QLabel(QStringLiteral("Current State:")), 1, 0);
    // Both radio buttons end up with the group box as parent, which makes Qt treat them as
    // mutually exclusive. Neither is checked here.
    columnRow->addWidget(AddControl(79, new QRadioButton(QStringLiteral("Corrected"))), 1, 1);
    columnRow->addWidget(AddControl(87, new QRadioButton(QStringLiteral("Raw"))), 1, 2);
    layout->addLayout(grid);
    layout->addWidget(columns);
    AddButtons(*this, layout, true);
}

BOOL CBlemishSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    PlaceByName(QStringLiteral("BlemishSetup"));
    return TRUE;
}
