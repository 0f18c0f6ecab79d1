// The ROIs page: up to ten stored regions and the warning for more in the experiment.
#include "fileinfo/FInfoPages.h"

#include "documents/DmCmd.h"
#include "fileinfo/FileInfo.h"

#include <QGridLayout>
#include <QLabel>
#include <algorithm>

using namespace fw;

namespace app {

// Reports the stored regions as a table of seven columns and up to ten rows. CreateControls makes
// a label for every cell, numbered as the column's first control plus the row, and Fill finds the
// cells by the same sum. With a null target the page is filled and unused rows are blanked;
// otherwise the rows in use are written as tabbed text. A warning line appears when the counts in
// the header exceed the ten regions a file can hold.
IMPLEMENT_DYNAMIC(CFInfoROI, CFInfoPage)

namespace {
constexpr UINT IDC_WARNING = 5706;
// First control of each column; row r adds r.
constexpr UINT kColumns[] = {2617, 2627, 2637, 2647, 2657, 2667, 2677};
// In the order of the columns after the first, which is the region number and has no header field.
// Source c therefore belongs to column c + 1.
constexpr std::int32_t kSources[] = {DM_ROI_STARTX, DM_ROI_ENDX, DM_ROI_GP_X, DM_ROI_STARTY, DM_ROI_ENDY, DM_ROI_GP_Y};
} // namespace

CFInfoROI::CFInfoROI() : CFInfoPage(IDD, QStringLiteral("ROIs"), "\nROI:\n") {}

void CFInfoROI::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    // Same order as kColumns, so heading and cells of a column share an index.
    const std::pair<UINT, const char*> headings[] = {{15, "Region Number"}, {2317, "X Start"}, {2319, "X End"},
                                                     {19, "X Group"},       {2318, "Y Start"}, {1439, "Y End"},
                                                     {22, "Y Group"}};
    for (int c = 0; c < 7; ++c)
        page->addWidget(AddControl(headings[c].first, new QLabel(QString::fromLatin1(headings[c].second), area)), 0, c);
    // Grid row 0 holds the headings, so region r sits in row r + 1. The columns are numbered ten
    // apart: the last X Start cell is 2627 + 9 = 2636, right before the first X End cell at 2637,
    // so more rows would make the numbers collide.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < 7; ++c)
            page->addWidget(AddControl(kColumns[c] + UINT(r), new QLabel(area)), 1 + r, c);
    auto* warning = new QLabel(QStringLiteral("******"), area);
    warning->setWordWrap(true);
    page->addWidget(AddControl(IDC_WARNING, warning), 1 + kRows, 0, 1, 7);
    page->setRowStretch(2 + kRows, 1);
    AddSendButton(page, 3 + kRows, 7);
}

void CFInfoROI::Fill(CWnd* target)
{
    if (!Doc()) {
        // An export without a document writes nothing; the page is emptied and its send button
        // disabled.
        if (target)
            return;
        EnableControl(IDC_SEND, false);
        ShowControl(IDC_WARNING, false);
        for (int r = 0; r < kRows; ++r)
            for (UINT first : kColumns)
                SetDlgItemText(first + UINT(r), QString());
        return;
    }
    EnableControl(IDC_SEND, true);
    // The header holds ten regions: a larger or negative count is held to what exists.
    const std::int32_t stored = Long(DM_NUMROI);
    // The lower bound is 1, so a stored count of 0 still lists the first region. A count of 14
    // becomes 10.
    const int count = std::clamp<std::int32_t>(stored, 1, kRows);
    // The experiment's own count is read only from headers above version 1.0. The sheet reads that
    // version before it fills a page; without a sheet the file is treated as older.
    const bool newer = Sheet() && Sheet()->HeaderVersion() > 1.0;
    const std::int32_t used = newer ? Long(DM_NUMROISINEXPERIMENT) : 0;
    QString warning;
    if (newer && std::uint32_t(used) > std::uint32_t(kRows))
        warning = QStringLiteral("*** Number of ROIs Used In Experiment Was %1 But Only First 10 Stored In File ***")
                      .arg(used);
    else if (stored > kRows)
        warning = QStringLiteral("*** Number of ROIs Used In Experiment Was %1 But Only First 10 Stored In File ***")
                      .arg(stored);
    // Set on every fill, so a warning from the last document disappears when the next one needs
    // none.
    ShowControl(IDC_WARNING, !warning.isEmpty());
    if (!warning.isEmpty()) {
        if (target)
            Write(target, QStringLiteral("    ") + warning + QLatin1Char('\n'));
        else
            SetDlgItemText(IDC_WARNING, warning);
    }
    if (target) {
        Write(target, QStringLiteral("    Number of ROIs:  %1\n").arg(count));
        Write(target, QStringLiteral("\tROI\tX Start\tX End\tX Group\tY Start\tY End\tY Group\n"));
    }
    for (int r = 0; r < kRows; ++r) {
        if (r >= count) {
            // Rows past the count belong to no region of this file.
            if (!target)
                for (UINT first : kColumns)
                    SetDlgItemText(first + UINT(r), QString());
            continue;
        }
        QString texts[7];
        texts[0] = Num(r + 1);
        // The header index is the zero-based row, while the region number shown is one higher.
        for (int c = 0; c < 6; ++c)
            texts[c + 1] = Num(Long(kSources[c], std::int16_t(r)));
        if (target) {
            QString line;
            // Index 4 is Y Start; its second tab sets the Y values apart from the X values.
            for (int c = 0; c < 7; ++c)
                line += (c == 4 ? QStringLiteral("\t\t ") : QStringLiteral("\t ")) + texts[c];
            Write(target, line + QLatin1Char('\n'));
        } else {
            for (int c = 0; c < 7; ++c)
                SetDlgItemText(kColumns[c] + UINT(r), texts[c]);
        }
    }
}

} // namespace app
