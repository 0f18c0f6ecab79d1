// The Pulser page: generator type, pulsing mode with its widths, delays or sweep,
// and the accumulation counts.
#include "fileinfo/FInfoPages.h"

#include "documents/DmCmd.h"
#include "hardware/HardwareSetup.h"
#include "timing/TimingGenerator.h"

#include <QGridLayout>
#include <QLabel>

using namespace fw;

namespace app {

// Reports the pulser settings from the document's header: generator type, pulsing mode, the timing
// values that belong to that mode, and the accumulation counts. CreateControls makes the rows for
// both modes, and Fill writes the ones the stored mode uses, to the page when target is null and
// to the target window otherwise. The names of the generator types come from the timing library,
// so the page also carries a notice for when that library is not loaded.
IMPLEMENT_DYNAMIC(CFInfoPulser, CFInfoPage)

namespace {
constexpr UINT IDC_NO_LIBRARY = 5771;
// Ends the exported line, so it includes the line break. On screen the unit is a separate label
// made by AddField.
const QString kUsec = QStringLiteral("  usec\n");

// As the hardware start-up bound it; the set-up's timing side answers for the application.
bool TimingLibraryLoaded()
{
    // A missing pulser service counts as a library that is not loaded.
    hw::IPulserServices* pulser = hw::GetHardwareSetupServices().pulser;
    return pulser && pulser->IsTimingLibraryLoaded();
}

QString PulserTypeText(std::int32_t type)
{
    // Indexed by type minus 1. The numbers are not in ascending order, so they have to be looked
    // up and cannot be computed from the type: type 2 gives 170 and type 3 gives 169.
    static constexpr std::int16_t kResources[] = {168, 170, 169, 216};
    QString text;
    // The range test comes first because it keeps the index within the four entries. Type 5 stops
    // there and becomes "Unknown (5)", as does a valid type whose text cannot be had from the
    // library.
    if (type >= 1 && type <= 4 && TimingLibraryLoaded() && GetTGResourceString(text, kResources[type - 1]))
        return text;
    return QStringLiteral("Unknown (%1)").arg(type);
}
} // namespace

CFInfoPulser::CFInfoPulser() : CFInfoPage(IDD, QStringLiteral("Pulser"), "\nPulser:\n") {}

void CFInfoPulser::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    // Created without text; Fill sets its message and decides whether it shows.
    page->addWidget(AddControl(IDC_NO_LIBRARY, new QLabel(area)), 0, 0, 1, 3);
    auto* g = new QGridLayout;
    AddField(g, 0, 5772, "Type:", 5773);
    AddField(g, 1, 5614, "Mode:", 5637);
    AddField(g, 2, 5774, "Pulse Width:", 5775, 5778, "usec");
    AddField(g, 3, 5780, "Pulse Delay:", 5781, 5782, "usec");
    AddField(g, 4, 5783, "Pulse Width Start:", 5784, 5785, "usec");
    AddField(g, 5, 5786, "Pulse Width End:", 5787, 5788, "usec");
    AddField(g, 6, 5789, "Pulse Delay Start:", 5790, 5791, "usec");
    AddField(g, 7, 5792, "Pulse Delay End:", 5793, 5794, "usec");
    AddField(g, 8, 5795, "Increment Mode:", 5796);
    AddField(g, 9, 5797, "Pulse Delay/Width File Name:", 5798);
    AddField(g, 10, 5799, "On-CCD Accumulations:", 5800);
    AddField(g, 11, 5801, "Repeat Width/Delay::", 5802);
    g->setColumnStretch(1, 1);
    page->addLayout(g, 1, 0, 1, 3);
    page->setRowStretch(2, 1);
    AddSendButton(page, 3, 3);
}

void CFInfoPulser::Fill(CWnd* target)
{
    if (!Doc()) {
        if (!target)
            ClearValues({IDC_NO_LIBRARY, 5773, 5637, 5775, 5781, 5784, 5787, 5790, 5793, 5796, 5798, 5800, 5802});
        return;
    }
    EnableControl(IDC_SEND, true);
    const std::int32_t type = Long(DM_PULSERTYPE);
    // Type 0 means the file has no pulser data. CFileInfo::UpdatePageSet takes this page out of
    // the sheet for the same value.
    if (type == 0)
        return;
    const bool library = TimingLibraryLoaded();
    ShowControl(IDC_NO_LIBRARY, !library);
    if (!library) {
        const QString message = QStringLiteral("QVTG dll Not Found - Some Texts Are Not Available");
        if (target)
            Write(target, QStringLiteral("    ") + message + QLatin1Char('\n'));
        else
            SetDlgItemText(IDC_NO_LIBRARY, message);
    }
    Put(target, 5772, 5773, PulserTypeText(type));
    const std::int32_t mode = Long(DM_PULSERMODE);
    // With a mode other than 0 or 1 neither block below writes anything, and the page hides the
    // rows of both.
    Put(target, 5614, 5637,
        mode == 0 ? QStringLiteral("Repetitive") : mode == 1 ? QStringLiteral("Sequential") : Unknown(mode));
    if (mode == 0) {
        Put(target, 5774, 5775, Dbl(Double(DM_PULSEREPWIDTH)), QStringLiteral("    "), kUsec);
        Put(target, 5780, 5781, Dbl(Double(DM_PULSEREPDELAY)), QStringLiteral("    "), kUsec);
    } else if (mode == 1) {
        Put(target, 5783, 5784, Dbl(Double(DM_PULSESEQSTARTWIDTH)), QStringLiteral("    "), kUsec);
        Put(target, 5786, 5787, Dbl(Double(DM_PULSESEQENDWIDTH)), QStringLiteral("    "), kUsec);
        Put(target, 5789, 5790, Dbl(Double(DM_PULSESEQSTARTDELAY)), QStringLiteral("    "), kUsec);
        Put(target, 5792, 5793, Dbl(Double(DM_PULSESEQENDDELAY)), QStringLiteral("    "), kUsec);
        const std::int32_t increment = Long(DM_PULSESEQINCMODE);
        Put(target, 5795, 5796,
            increment == 1   ? QStringLiteral("Fixed")
            : increment == 2 ? QStringLiteral("Exponential")
                             : Unknown(increment));
        Put(target, 5797, 5798, Text(DM_PULSEFILENAME, 120));
    }
    if (!target) {
        // Visibility matters only on the page; an export has already left out the rows of the
        // other mode.
        Show({5774, 5775, 5778, 5780, 5781, 5782}, mode == 0);
        // The controls from "Pulse Width Start:" to the file name value are numbered without a
        // gap, units included. A control given a number in this range would be shown and hidden
        // with them.
        for (UINT id = 5783; id <= 5798; ++id)
            ShowControl(id, mode == 1);
    }
    // Written for every mode, since the accumulation and repeat counts do not depend on it.
    Put(target, 5799, 5800, Num(Long(DM_PULSERONCHIPACCUMS)));
    Put(target, 5801, 5802, Num(Long(DM_PULSERREPEATEXP)));
}

} // namespace app
