// The Spectrograph page: how the data were collected, centre wavelength, grooves and
// glue parameters, wavelengths in the unit of the file's x calibration.
#include "fileinfo/FInfoPages.h"

#include "documents/CalibRecord.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"

#include <QGridLayout>
#include <QLabel>

using namespace fw;

namespace app {

// Reports whether the data came from a spectrograph and with which settings, on the page or in the
// print window. Fill first settles the unit: the calibration's own if the header marks one as
// valid, otherwise wavelength. The wavelengths then pass through the shown and withUnit helpers,
// while the spectrograph and glue flags decide which rows appear.
IMPLEMENT_DYNAMIC(CFInfoSpec, CFInfoPage)

namespace {
constexpr UINT IDC_COLLECTED = 5723;
constexpr UINT kMirrorAndSlitBoxes[] = {1788, 1433};
} // namespace

CFInfoSpec::CFInfoSpec() : CFInfoPage(IDD, QStringLiteral("Spectrograph"), "\nSpectrograph:\n") {}

void CFInfoSpec::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    page->addWidget(
        AddControl(IDC_COLLECTED, new QLabel(QStringLiteral("Data Was/Was Not Collect With a Spectrograph"), area)), 0,
        0, 1, 2);
    auto* fields = new QGridLayout;
    AddField(fields, 0, 5724, "Center Wavelength:", 5770, 5725, "nm");
    AddField(fields, 1, 5768, "Grooves:", 5769);
    page->addLayout(fields, 1, 0);
    QGridLayout* g = nullptr;
    // AddBox points g at the new box's inner grid, so the AddField calls that follow land in this
    // box until the next AddBox.
    page->addWidget(AddBox(5759, "Glue Parameters", g), 2, 0);
    AddField(g, 0, 5760, "Starting Wavelength:", 5761, 5726, "nm");
    AddField(g, 1, 5762, "Ending Wavelength:", 5763, 5727, "nm");
    AddField(g, 2, 5764, "Minimum Overlap:", 5765);
    AddField(g, 3, 5766, "Final Resolution:", 5767);
    // The template's mirror and slit boxes: never shown by this page.
    page->addWidget(AddBox(1788, "Mirrors", g), 1, 1);
    page->addWidget(AddBox(1433, "Slits", g), 2, 1);
    page->setRowStretch(3, 1);
    AddSendButton(page, 4, 2);
}

void CFInfoSpec::Fill(CWnd* target)
{
    CPellamDoc* doc = Doc();
    if (!doc) {
        // Only display mode has something to clear. The unit labels are emptied too, because Fill
        // sets them along with the values.
        if (!target)
            ClearValues({IDC_COLLECTED, 5770, 5725, 5769, 5761, 5726, 5763, 5727, 5765, 5767});
        return;
    }
    EnableControl(IDC_SEND, true);
    std::int32_t unit = XW_WAVELENGTH;
    double laser = 0.0;
    const bool calibrated = Long(DM_xCAL_VALID) != 0;
    if (calibrated) {
        CalibRecord record;
        doc->ReadCalibration(record);
        // A display unit of XW_SYSTEM is treated as wavelength. The laser line is kept because
        // ConvertUnits takes it as an argument.
        unit = record.displayUnit == XW_SYSTEM ? XW_WAVELENGTH : record.displayUnit;
        laser = record.laserLine;
    }
    const QString unitName = CFInfoCal::UnitName(unit);
    auto shown = [&](double nm) {
        return calibrated ? CalibRecord::ConvertUnits(XW_WAVELENGTH, unit, nm, laser) : nm;
    };
    // Used instead of Put because the unit has its own control on the page but follows the number
    // on the same line in print, as in "    Center Wavelength:  500  " and then the unit name.
    auto withUnit = [&](UINT label, UINT value, UINT unitId, double nm, const QString& prefix) {
        if (target) {
            AppendLine(target, prefix, label, QStringLiteral("  "), Dbl(shown(nm)),
                       QStringLiteral("  ") + unitName + QLatin1Char('\n'));
        } else {
            SetDlgItemText(value, Dbl(shown(nm)));
            SetDlgItemText(unitId, unitName);
        }
    };

    const bool spectrograph = Long(DM_SPECAUTOSPECTROMODE) != 0;
    const bool glued = Long(DM_SPECGLUEFLAG) != 0;
    const double overlap = Double(DM_SPECGLUEMINOVRLPNM);
    QString collected = spectrograph ? QStringLiteral("File Was Collected Using a Spectrograph")
                                     : QStringLiteral("File Was Collected NOT Using a Spectrograph");
    // The glue flag outranks the spectrograph text. The sign of the overlap then picks the
    // wording: -1 gives Process Glue, while 0 and 2.5 both give Step and Glue.
    if (glued)
        collected = overlap < 0 ? QStringLiteral("File Was Assembled Using Process Glue")
                                : QStringLiteral("File Was Collected Using Step and Glue");
    if (target)
        Write(target, QStringLiteral("  ") + collected + QLatin1Char('\n'));
    else
        SetDlgItemText(IDC_COLLECTED, collected);

    if (spectrograph) {
        Show({5724, 5770, 5725, 5768, 5769}, true);
        if (!glued)
            withUnit(5724, 5770, 5725, Double(DM_SPECCENTERWLNM), QStringLiteral("    "));
        // Must follow the Show above, which turned these three on. Glued data has a start and an
        // end wavelength below instead of a single centre.
        Show({5724, 5770, 5725}, !glued);
        Put(target, 5768, 5769, Dbl(Double(DM_SPECGROOVES)));
    } else if (!target) {
        Show({5724, 5770, 5725, 5768, 5769}, false);
    }
    for (UINT box : kMirrorAndSlitBoxes)
        ShowControl(box, false);

    // 5764 and 5765 are left out because the overlap row has a further condition of its own.
    Show({5759, 5760, 5761, 5726, 5762, 5763, 5727, 5766, 5767}, glued);
    if (glued) {
        Write(target, QStringLiteral("    Glue Parameters\n"));
        const QString six = QStringLiteral("      ");
        withUnit(5760, 5761, 5726, Double(DM_SPECGLUESTARTWLNM), six);
        withUnit(5762, 5763, 5727, Double(DM_SPECGLUEENDWLNM), six);
        const double shownOverlap = shown(overlap);
        // The row needs a displayed overlap above zero: uncalibrated data with an overlap of 0 or
        // -1 gets no such row, on the page or in print.
        const bool positive = shownOverlap > 0;
        if (positive)
            Put(target, 5764, 5765, Dbl(shownOverlap), six);
        Show({5764, 5765}, positive);
        Put(target, 5766, 5767, Dbl(Double(DM_SPECGLUEFINALRESNM)), six);
    } else {
        Show({5764, 5765}, false);
    }
}

} // namespace app
