// The Calibration page: the header's x calibration, its points and coefficients.
#include "fileinfo/FInfoPages.h"

#include "documents/CalibRecord.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"

#include <QGridLayout>
#include <QLabel>
#include <algorithm>

using namespace fw;

namespace app {

// Builds the page's labels and fills them from the document's calibration record. CreateControls
// makes each label once under a fixed id, and Fill later reaches the labels through those ids
// alone, so an id changed in one must be changed in the other. Fill serves two outputs: with no
// target it sets the labels, with a target window it writes the same values there as text lines.
// The record is read only after the header's valid flag is found set; otherwise just the verdict
// is shown and the rest is hidden.
IMPLEMENT_DYNAMIC(CFInfoCal, CFInfoPage)

namespace {
// The last four are first ids of runs, with the row number added. The ten pixel rows take 2687 to
// 2696 and the values start at 2697, so more than ten pairs would make the runs overlap.
constexpr UINT IDC_VALID = 16, IDC_PIXEL = 2687, IDC_VALUE = 2697, IDC_NUMBER = 2707, IDC_COEFF = 2717;
// Controls shown or hidden together with the calibration. 16 is left out because the verdict stays
// visible, and 34 and 35 because they depend on the input unit as well.
constexpr UINT kLabelled[] = {18, 19, 417, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 37, 38, 39, 36, 70};

// A fixed-width label of the record, up to its first zero.
QString LabelText(const std::array<char, CalibRecord::kLabelWidth>& label)
{
    // A label that fills its whole width has no zero; the search then stops at the end of the
    // array and all its characters are taken.
    const auto end = std::find(label.begin(), label.end(), '\0');
    return QString::fromLatin1(label.data(), qsizetype(end - label.begin()));
}
} // namespace

CFInfoCal::CFInfoCal() : CFInfoPage(IDD, QStringLiteral("Calibration"), "\nCalibration:\n") {}

// Fill also tests for unit 3 itself, to decide on the user label row, so the two must agree on
// that number.
QString CFInfoCal::UnitName(std::int32_t unit)
{
    switch (unit) {
    case 1: return QStringLiteral("pixel");
    case 2: return QStringLiteral("Data");
    case 3: return QStringLiteral("user units");
    case 4: return QStringLiteral("nm");
    case 5: return QStringLiteral("cm-1");
    case 6: return QStringLiteral("rel. cm-1");
    default: return QStringLiteral("Unknown");
    }
}

void CFInfoCal::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    page->addWidget(AddControl(IDC_VALID, new QLabel(QStringLiteral("Calibration Is/Is Not Valid"), area)), 0, 0, 1, 2);
    auto* fields = new QGridLayout;
    AddField(fields, 0, 18, "Input Units:", 19);
    AddField(fields, 1, 417, "Display Units:", 21);
    AddField(fields, 2, 22, "Calib Method:", 23);
    AddField(fields, 3, 24, "Order:", 25);
    AddField(fields, 4, 26, "Laser Position:", 27);
    AddField(fields, 5, 28, "Display Label:", 29);
    AddField(fields, 6, 30, "Offset:", 31);
    AddField(fields, 7, 32, "Factor:", 33);
    AddField(fields, 8, 34, "User Label:", 35);
    // The fields fill rows 0 to 8; the empty row 9 takes the spare height and keeps them together
    // at the top.
    fields->setRowStretch(9, 1);
    page->addLayout(fields, 1, 0, 2, 1);
    QGridLayout* g = nullptr;
    page->addWidget(AddBox(36, "Calibration Points", g), 1, 1);
    QWidget* box = g->parentWidget();
    g->addWidget(AddControl(37, new QLabel(QStringLiteral("Number"), box)), 0, 0);
    g->addWidget(AddControl(38, new QLabel(QStringLiteral("Pixel Position"), box)), 0, 1);
    g->addWidget(AddControl(39, new QLabel(QStringLiteral("Wavelength"), box)), 0, 2);
    // Grid row 0 holds the headings, so pair r sits in row r + 1, which is also the number it
    // shows.
    for (int r = 0; r < CalibRecord::kMaxPairs; ++r) {
        g->addWidget(AddControl(IDC_NUMBER + UINT(r), new QLabel(QString::number(r + 1), box)), 1 + r, 0);
        g->addWidget(AddControl(IDC_PIXEL + UINT(r), new QLabel(box)), 1 + r, 1);
        g->addWidget(AddControl(IDC_VALUE + UINT(r), new QLabel(box)), 1 + r, 2);
    }
    page->addWidget(AddBox(70, "Coefficients", g), 2, 1);
    for (int i = 0; i < CalibRecord::kCoefficients; ++i)
        g->addWidget(AddControl(IDC_COEFF + UINT(i), new QLabel(g->parentWidget())), i, 0);
    page->setRowStretch(3, 1);
    AddSendButton(page, 4, 2);
}

// Returns early when there is no document or no valid calibration. Showing and hiding controls is
// done in both outputs, not just when the page itself is being filled.
void CFInfoCal::Fill(CWnd* target)
{
    CPellamDoc* doc = Doc();
    if (!doc) {
        // Text output writes nothing at all without a document; only the page has old values to
        // clear.
        if (target)
            return;
        ClearValues({IDC_VALID, 19, 21, 23, 25, 27, 29, 31, 33, 35});
        for (int r = 0; r < CalibRecord::kMaxPairs; ++r)
            Empty({IDC_PIXEL + UINT(r), IDC_VALUE + UINT(r)});
        for (int i = 0; i < CalibRecord::kCoefficients; ++i)
            SetDlgItemText(IDC_COEFF + UINT(i), QString());
        return;
    }
    EnableControl(IDC_SEND, true);
    const bool valid = Long(DM_xCAL_VALID) != 0;
    // Leaves 34 and 35 to the caller, since a valid calibration alone doesn't mean they are
    // wanted.
    auto showAll = [this](bool show) {
        for (UINT id : kLabelled)
            ShowControl(id, show);
        for (int r = 0; r < CalibRecord::kMaxPairs; ++r)
            Show({IDC_NUMBER + UINT(r), IDC_PIXEL + UINT(r), IDC_VALUE + UINT(r)}, show);
        for (int i = 0; i < CalibRecord::kCoefficients; ++i)
            ShowControl(IDC_COEFF + UINT(i), show);
    };
    if (!valid) {
        const QString text = QStringLiteral("Calibration Is NOT Valid");
        if (target)
            Write(target, QStringLiteral("    ") + text + QLatin1Char('\n'));
        else
            SetDlgItemText(IDC_VALID, text);
        showAll(false);
        Show({34, 35}, false);
        return;
    }
    const QString text = QStringLiteral("Calibration Is Valid");
    if (target)
        Write(target, QStringLiteral("    ") + text + QStringLiteral("\n\n"));
    else
        SetDlgItemText(IDC_VALID, text);
    CalibRecord record;
    doc->ReadCalibration(record);
    // The record holds ten pairs and six coefficients: counts from the file are held to them.
    const int order = std::clamp<int>(record.order, 0, CalibRecord::kCoefficients - 1);
    // A count of 12 is held to 10, which is also the number written in the text. An order of 7 is
    // held to 5, the last coefficient's index, and a negative order to 0, so at least one
    // coefficient is shown.
    const int pairs = std::clamp<int>(record.pairCount, 0, CalibRecord::kMaxPairs);
    Put(target, 18, 19, UnitName(record.inputUnit));
    Put(target, 417, 21, UnitName(record.displayUnit));
    // The method is not read from the record but follows from the order: 0 and 1 give Linear, 2
    // and up Polynomial. This row and the next use the order as stored, not the held one.
    Put(target, 22, 23, record.order > 1 ? QStringLiteral("Polynomial") : QStringLiteral("Linear"));
    Put(target, 24, 25, Num(record.order));
    Put(target, 26, 27, Dbl(record.laserLine));
    Put(target, 28, 29, LabelText(record.unitLabel));
    Put(target, 30, 31, Dbl(record.offset));
    Put(target, 32, 33, Dbl(record.factor));
    const bool user = record.inputUnit == 3;
    if (user)
        Put(target, 34, 35, LabelText(record.calibLabel));
    // Also hides the row again when the previous document had user units and this one has not.
    Show({34, 35}, user);
    if (target) {
        Write(target, QStringLiteral("    Number of Points:  %1\n").arg(pairs));
        Write(target, QStringLiteral("\tPoint\tPixel\t\tValue\n"));
    }
    // Runs over all the rows rather than just the used ones: with 3 pairs, rows 0 to 2 are filled
    // and rows 3 to 9 are emptied, so nothing stays from a document with more points. Text output
    // skips the unused rows.
    for (int i = 0; i < CalibRecord::kMaxPairs; ++i) {
        const bool used = i < pairs;
        if (target) {
            if (used)
                Write(target, QStringLiteral("\t %1\t %2\t\t %3\n")
                                  .arg(Num(i + 1), Dbl(record.pixelPos[std::size_t(i)]),
                                       Dbl(record.pixelVal[std::size_t(i)])));
        } else {
            SetDlgItemText(IDC_PIXEL + UINT(i), used ? Dbl(record.pixelPos[std::size_t(i)]) : QString());
            SetDlgItemText(IDC_VALUE + UINT(i), used ? Dbl(record.pixelVal[std::size_t(i)]) : QString());
        }
    }
    if (target)
        Write(target, QStringLiteral("    Coefficients:\n"));
    for (int i = 0; i < CalibRecord::kCoefficients; ++i) {
        // The order counts from zero, so the test includes it: order 2 uses coefficients 0, 1 and
        // 2.
        const bool used = i <= order;
        if (target) {
            if (used)
                Write(target, QStringLiteral("      ") + Dbl(record.coeffs[std::size_t(i)]) + QLatin1Char('\n'));
        } else {
            SetDlgItemText(IDC_COEFF + UINT(i), used ? Dbl(record.coeffs[std::size_t(i)]) : QString());
        }
    }
    // Needed because an earlier document without a valid calibration may have left these controls
    // hidden.
    showAll(true);
}

} // namespace app
