// The Hardware page: controller, detector, virtual chip, readout, cleans and skips.
#include "fileinfo/FInfoPages.h"

#include "documents/DmCmd.h"
#include "ui/ControlIds.h"

#include <QGridLayout>
#include <QLabel>

using namespace fw;

namespace app {

// Lists the hardware settings stored in the header, on the page or as indented text. Plain values
// sit in constant tables that pair a label and a value control with a header field; Fill passes
// these to PutRows and writes the remaining values itself. The ids in the tables must match those
// made in CreateControls, since display writes to the value control and printing takes the label
// from the page.
IMPLEMENT_DYNAMIC(CFInfoHW, CFInfoPage)

namespace {
// Controller-parameter enumerations that name the header's values.
constexpr std::int32_t EXP_CONTROLLERS_SUPPORTED = 150, EXP_LOGIC_OUTPUT = 66, EXP_INTERFACE_CARD = 99,
                       EXP_CCD_CHIP_NAME = 129, EXP_SHUTTER_TYPE = 86, EXP_READOUT_MODE = 85;
using Row = CFInfoPage::FieldRow;
using K = CFInfoPage::Kind;

// Row order is print order. The fifth entry names the enumeration that EnumText searches, so an
// Enum row needs it.
constexpr Row kController[] = {
    {5642, 5640, DM_CONTROLLERNUM, K::Long},
    {5641, 5743, DM_CONTROLLERTYPE, K::Enum, EXP_CONTROLLERS_SUPPORTED},
    {5644, 5645, DM_CONTROLLERVERSION, K::Long},
    {5654, 5659, DM_LOGICOUTPUT, K::Enum, EXP_LOGIC_OUTPUT},
    {2548, 5666, DM_INTERFACETYPE, K::Enum, EXP_INTERFACE_CARD},
};
// The prefixes replace the X and Y column heads, which are not printed: a value of 1024 becomes "
// X Dimension:  1024". The X rows come before the Y rows so that the deeper-indented Pre and Post
// lines follow their own dimension.
constexpr Row kDetector[] = {
    {5647, 5648, DM_DETTYPE, K::Enum, EXP_CCD_CHIP_NAME},
    {5649, 5650, DM_XDIMDET, K::Long, 0, "    X "},
    {5673, 5674, DM_XPREPIXELS, K::Long, 0, "      "},
    {5675, 5676, DM_XPOSTPIXELS, K::Long, 0, "      "},
    {5651, 5652, DM_YDIMDET, K::Long, 0, "    Y "},
    {5677, 5678, DM_YPREPIXELS, K::Long, 0, "      "},
    {5679, 5680, DM_YPOSTPIXELS, K::Long, 0, "      "},
    {5711, 5712, DM_CUSTOMCHIPFLAG, K::YesNo},
    {5729, 5738, DM_CUSTOMTIMINGFLAG, K::YesNo},
};
constexpr Row kCleans[] = {
    {47, 48, DM_CLEANS, K::Long},
    {45, 46, DM_NUMSKPPERCLN, K::Long},
    {5656, 5740, DM_AUTOCLEANSACTIVE, K::YesNo},
    {5657, 5658, DM_USECONTCLEANSINST, K::YesNo},
};
constexpr Row kSkips[] = {
    {56, 57, DM_MINBLK, K::Long},
    {58, 59, DM_NUMMINBLK, K::Long},
};
} // namespace

CFInfoHW::CFInfoHW() : CFInfoPage(IDD, QStringLiteral("Hardware"), "\nHardware:\n") {}

// Joins the names of the set bits in a fixed order: 5 is 0x01 + 0x04 and gives "Rotate/Flip".
// Higher bits are ignored, so 8 reads "Normal" just as 0 does.
QString CFInfoHW::OrientationText(std::int32_t geometric)
{
    QStringList words;
    if (geometric & 0x01) words << QStringLiteral("Rotate");
    if (geometric & 0x02) words << QStringLiteral("Reverse");
    if (geometric & 0x04) words << QStringLiteral("Flip");
    return words.isEmpty() ? QStringLiteral("Normal") : words.join(QLatin1Char('/'));
}

void CFInfoHW::CreateControls()
{
    auto* page = new QGridLayout(GetClientArea());
    QGridLayout* g = nullptr;
    page->addWidget(AddBox(1741, "Controller", g), 0, 0);
    AddField(g, 0, 5642, "Number:", 5640);
    AddField(g, 1, 5641, "Type:", 5743);
    AddField(g, 2, 5644, "Version:", 5645);
    AddField(g, 3, 5654, "Logic Out:", 5659);
    AddField(g, 4, 2548, "Interface:", 5666);
    // Spans two grid rows so that the box stands beside both Readout and Cleans.
    page->addWidget(AddBox(5646, "Detector", g), 1, 0, 2, 1);
    AddField(g, 0, 5647, "Type:", 5648);
    g->addWidget(AddControl(5709, new QLabel(QStringLiteral("X"), g->parentWidget())), 1, 1);
    g->addWidget(AddControl(5710, new QLabel(QStringLiteral("Y"), g->parentWidget())), 1, 3);
    AddField(g, 2, 5649, "Dimension:", 5650);
    // A start column of 2 puts the Y fields to the right of the X fields in the same rows.
    AddField(g, 2, 5651, "Dimension:", 5652, 0, nullptr, 2);
    AddField(g, 3, 5673, "Pre:", 5674);
    AddField(g, 3, 5677, "Pre:", 5678, 0, nullptr, 2);
    AddField(g, 4, 5675, "Post:", 5676);
    AddField(g, 4, 5679, "Post:", 5680, 0, nullptr, 2);
    AddField(g, 5, 5711, "Custom Chip:", 5712);
    AddField(g, 6, 5729, "Custom Timing:", 5738);
    AddField(g, 7, 5653, "Orientation:", 5655);
    AddField(g, 8, 43, "Shutter Type:", 44);
    page->addWidget(AddBox(5665, "Virtual Chip", g), 0, 1);
    AddField(g, 0, 5667, "Mode:", 5668);
    AddField(g, 1, 5669, "X Dim:", 5670);
    AddField(g, 2, 5672, "Y Dim:", 5671);
    page->addWidget(AddBox(5660, "Readout", g), 1, 1);
    AddField(g, 0, 41, "Mode:", 42);
    AddField(g, 1, 5663, "Vertical Clock:", 5664);
    AddField(g, 2, 5661, "Kinetics Window Size:", 5662);
    page->addWidget(AddBox(ctl::hwsetup::IDC_CLEANS_GROUP, "Cleans", g), 2, 1);
    AddField(g, 0, 47, "Number Cleans:", 48);
    AddField(g, 1, 45, "Strips/Clean:", 46);
    AddField(g, 2, 5656, "AutoClean Active:", 5740);
    AddField(g, 3, 5657, "Use Cont. Cleans Instr:", 5658);
    page->addWidget(AddBox(55, "Skips", g), 3, 1);
    AddField(g, 0, 56, "Minimum Block Size:", 57);
    AddField(g, 1, 58, "Number of Blocks:", 59);
    page->setRowStretch(4, 1);
    AddSendButton(page, 5, 2);
}

void CFInfoHW::Fill(CWnd* target)
{
    if (!Doc()) {
        // A value control added to the page must be listed here too, or it would keep the previous
        // document's value when none is open.
        if (!target)
            ClearValues({5668, 5670, 5671, 42, 5664, 5662, 48, 46, 5743, 5640, 5645, 5659, 5666, 5648, 5650, 5674,
                         5676, 5652, 5678, 5680, 5712, 5738, 5655, 44, 5740, 5658, 57, 59});
        return;
    }
    EnableControl(IDC_SEND, true);
    // Section titles reach only the print window: with a null target Write does nothing.
    Write(target, QStringLiteral("  Controller:\n"));
    PutRows(target, kController);
    Write(target, QStringLiteral("  Detector:\n"));
    PutRows(target, kDetector);
    // Orientation is put together from bits, which no Kind covers, so it is written here rather
    // than by the table.
    Put(target, 5653, 5655, OrientationText(Long(DM_GEOMETRIC)));
    Put(target, 43, 44, EnumText(EXP_SHUTTER_TYPE, Long(DM_SHUTTERTYPE)));

    const bool canVirtual = Long(DM_CANDOVIRTUALCHIPFLAG) != 0;
    // Two flags nest here: the first decides whether the box appears at all, the second whether
    // the dimensions do. With the first set and the second clear, the section holds only the mode,
    // "Off".
    Show({5665, 5667, 5668}, canVirtual);
    if (canVirtual) {
        Write(target, QStringLiteral("  Virtual Chip:\n"));
        const bool on = Long(DM_VIRTUALCHIPFLAG) != 0;
        Put(target, 5667, 5668, on ? QStringLiteral("On") : QStringLiteral("Off"));
        Show({5669, 5670, 5672, 5671}, on);
        if (on) {
            Put(target, 5669, 5670, Num(Long(DM_VCHIPXDIM)));
            Put(target, 5672, 5671, Num(Long(DM_VCHIPYDIM)));
        }
    } else {
        // An earlier fill may have left the dimension rows switched on.
        Show({5669, 5670, 5672, 5671}, false);
    }

    Write(target, QStringLiteral("  Readout:\n"));
    const std::int32_t mode = Long(DM_READOUTMODE);
    Put(target, 41, 42, EnumText(EXP_READOUT_MODE, mode));
    // Mode 1 gives just the mode line, 2 adds the vertical clock, and 3 adds both the clock and
    // the window size. Show is called for other modes as well, so that rows left from an earlier
    // document disappear.
    Show({5663, 5664}, mode == 2 || mode == 3);
    if (mode == 2 || mode == 3)
        Put(target, 5663, 5664, Num(Long(DM_CLKSPD)));
    Show({5661, 5662}, mode == 3);
    if (mode == 3)
        Put(target, 5661, 5662, Num(Long(DM_WINDOWSIZE)));

    Write(target, QStringLiteral("  Cleans:\n"));
    PutRows(target, kCleans);
    Write(target, QStringLiteral("  Skips:\n"));
    PutRows(target, kSkips);
}

} // namespace app
