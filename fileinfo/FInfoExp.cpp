// The Experiment page: creation, timing, ADC, collection and gated-camera settings.
#include "fileinfo/FInfoPages.h"

#include "documents/CameraParam.h"
#include "documents/DmCmd.h"
#include "fileinfo/FileInfo.h"
#include "ui/InputHelpers.h"

#include <QGridLayout>
#include <QLabel>
#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

using namespace fw;

namespace app {

// Builds the page's fields and fills them from the document's header, either into the controls or,
// given a target window, as lines of text. Camera settings are driven by the descriptors in
// camera::kParams: each gives the label and value ids, the header field and the way to show it, so
// CreateControls and Fill meet on the same controls. Settings with a fixed place are named in
// kLaidOut, and the others that have a value control are added to the ADC box. Header version and
// the gating flag decide which groups are shown.
IMPLEMENT_DYNAMIC(CFInfoExp, CFInfoPage)

namespace {
using ostrel::EXP_ADC_RATE, ostrel::EXP_RESOLUTION, ostrel::EXP_BIT_ADJUST;
// The controller parameter of the exposure-time unit.
constexpr std::int32_t kExposureUnitParam = 155;
// Passed as the source unit when the stored exposure, which is in seconds, is converted for
// display.
constexpr std::int16_t kSeconds = 3;

// A number outside the list keeps its value in the text: 4 gives "Unknown (4)".
QString DataTypeText(std::int32_t type)
{
    switch (type) {
    case 1: return QStringLiteral("INT16");
    case 2: return QStringLiteral("LONG");
    case 3: return QStringLiteral("FLOAT");
    case 5: return QStringLiteral("BYTE");
    case 6: return QStringLiteral("UINT16");
    default: return QStringLiteral("Unknown (%1)").arg(type);
    }
}
using Row = CFInfoPage::FieldRow;
using K = CFInfoPage::Kind;

// A camera setting's row, as its descriptor has it.
constexpr Row CameraRow(const CameraParam& p)
{
    // Only an enum row carries a fifth member, the id under which its value's name is looked up. A
    // kind of display not listed below falls to the default and is shown as a whole number.
    const CameraParam::View& v = p.info;
    switch (v.shown) {
    case CameraParam::Shown::Enum:
        return {v.label, v.value, p.header.dm, K::Enum, p.EnumId(v)};
    case CameraParam::Shown::YesNo:
        return {v.label, v.value, p.header.dm, K::YesNo};
    case CameraParam::Shown::Real:
        return {v.label, v.value, p.header.dm, K::Double};
    default:
        return {v.label, v.value, p.header.dm, K::Long};
    }
}
constexpr Row CameraRow(std::int32_t id)
{
    return CameraRow(camera::Param(id));
}

// The camera settings this page lays out itself; the others follow in the ADC box.
constexpr std::int32_t kLaidOut[] = {
    ostrel::EXP_TIMING_MODE,   ostrel::EXP_STORE_STROBE,    ostrel::EXP_CONT_CLNS,
    ostrel::EXP_EXT_TRIGGER,   ostrel::EXP_ADC_TYPE,        ostrel::EXP_ADC_OFFSET,
    ostrel::EXP_DELAY_TIME,    ostrel::EXP_READOUT_TIME,    OSTREL_PARAM_READOUT_AMP,
    ostrel::EXP_SHT_GATE_MODE, ostrel::EXP_INTENSIFER_GAIN, ostrel::EXP_FAST_PULSE_ENABLE};
// True also for a setting without a value control, which has nothing to fill. CreateControls and
// Fill both skip what this accepts, so a setting added to kLaidOut needs its own row in both, or
// it appears nowhere.
constexpr bool LaidOut(const CameraParam& p)
{
    return !p.info.value || std::find(std::begin(kLaidOut), std::end(kLaidOut), p.id) != std::end(kLaidOut);
}

// Same settings in the same order as the Timing box in CreateControls, so the text output reads
// like the page.
constexpr Row kTiming[] = {
    CameraRow(ostrel::EXP_TIMING_MODE),
    CameraRow(ostrel::EXP_STORE_STROBE),
    CameraRow(ostrel::EXP_CONT_CLNS),
    CameraRow(ostrel::EXP_EXT_TRIGGER),
};
// The rate and the type come before these and are put separately by Fill, because the type may
// need a substitute name.
constexpr Row kAdcAfterType[] = {
    {23, 24, DM_ADCRESOLUTION, K::Enum, EXP_RESOLUTION},
    {25, 26, DM_ADCBITADJUST, K::Enum, EXP_BIT_ADJUST},
    CameraRow(ostrel::EXP_ADC_OFFSET),
};
// These are plain header fields without a camera descriptor, so their ids are written out and must
// match those in CreateControls.
constexpr Row kSizes[] = {
    {5683, 5684, DM_XDIM, K::Long},
    {5685, 5686, DM_YDIM, K::Long},
    {5687, 5688, DM_NUMFRAMES, K::Long},
};
// Fields of headers newer than 1.0.
constexpr Row kNewer[] = {
    CameraRow(ostrel::EXP_DELAY_TIME),
    CameraRow(ostrel::EXP_READOUT_TIME),
    CameraRow(OSTREL_PARAM_READOUT_AMP),
    {2362, 5702, DM_DETTEMPERATURE, K::Double},
};
} // namespace

CFInfoExp::CFInfoExp() : CFInfoPage(IDD, QStringLiteral("Experiment"), "\nExperiment:\n") {}

QString CFInfoExp::DateText(const QString& stored)
{
    if (stored.isEmpty())
        return QStringLiteral("Unknown");
    // A damaged header may hold less than the layout: shown as stored.
    if (stored.size() < 9)
        return stored;
    // Splits by position, two, three and four characters: DDMMMYYYY becomes "DD : MMM : YYYY". The
    // year is taken from the right end, so in a longer string the characters between month and
    // year are dropped.
    return stored.left(2) + QStringLiteral(" : ") + stored.mid(2, 3) + QStringLiteral(" : ") + stored.right(4);
}

// "134507" becomes "13:45:07". Anything shorter than six characters, empty included, is returned
// as it is, and characters after the sixth are ignored.
QString CFInfoExp::TimeText(const QString& stored)
{
    if (stored.size() < 6)
        return stored;
    return stored.mid(0, 2) + QLatin1Char(':') + stored.mid(2, 2) + QLatin1Char(':') + stored.mid(4, 2);
}

void CFInfoExp::CreateControls()
{
    // Takes the ids from the descriptor, as CameraRow does for Fill, so a changed id needs no edit
    // here.
    auto addCamera = [this](QGridLayout* grid, int row, const CameraParam& p) {
        AddField(grid, row, p.info.label, p.info.text, p.info.value);
    };
    auto* page = new QGridLayout(GetClientArea());
    QGridLayout* g = nullptr;
    page->addWidget(AddBox(5696, "", g), 0, 0);
    AddField(g, 0, 5675, "Date File Created:", 5676);
    // A heading for the two rows below it, so it has a label and no value control.
    g->addWidget(AddControl(5677, new QLabel(QStringLiteral("Experiment Time:"), g->parentWidget())), 1, 0);
    AddField(g, 2, 5708, "Local", 5679);
    AddField(g, 3, 5707, "UTC", 5678);
    page->addWidget(AddBox(5627, "Timing", g), 1, 0);
    int r = 0;
    for (std::int32_t id :
         {ostrel::EXP_TIMING_MODE, ostrel::EXP_STORE_STROBE, ostrel::EXP_CONT_CLNS, ostrel::EXP_EXT_TRIGGER})
        addCamera(g, r++, camera::Param(id));
    AddField(g, 4, 2363, "Trigger Diode:", 5703);
    page->addWidget(AddBox(5620, "ADC", g), 2, 0);
    AddField(g, 0, 19, "Rate:", 20);
    addCamera(g, 1, camera::Param(ostrel::EXP_ADC_TYPE));
    AddField(g, 2, 23, "Resolution:", 24);
    AddField(g, 3, 25, "Bit Adjust:", 26);
    addCamera(g, 4, camera::Param(ostrel::EXP_ADC_OFFSET));
    // Rows 0 to 4 are taken by the fields above; the settings not laid out by hand follow from row
    // 5 in table order.
    r = 5;
    for (const CameraParam& p : camera::kParams)
        if (!LaidOut(p)) addCamera(g, r++, p);
    page->addWidget(AddBox(0, "Collection Parameters", g), 0, 1, 2, 1);
    // The exposure has two controls after its label: 5741 for the number and 5682 for the unit,
    // which Fill sets separately.
    AddField(g, 0, 5681, "Exposure:", 5741, 5682, "");
    AddField(g, 1, 5683, "X Size:", 5684);
    AddField(g, 2, 5685, "Y Size:", 5686);
    AddField(g, 3, 5687, "Number Frames:", 5688);
    AddField(g, 4, 5689, "Accumulations:", 5690);
    AddField(g, 5, 5691, "Accum. Type:", 5692);
    AddField(g, 6, 5693, "Data Type:", 5694);
    addCamera(g, 7, camera::Param(ostrel::EXP_DELAY_TIME));
    addCamera(g, 8, camera::Param(ostrel::EXP_READOUT_TIME));
    addCamera(g, 9, camera::Param(OSTREL_PARAM_READOUT_AMP));
    AddField(g, 10, 2362, "Temperature:", 5702);
    page->addWidget(AddBox(5695, "Lumagate", g), 2, 1);
    addCamera(g, 0, camera::Param(ostrel::EXP_SHT_GATE_MODE));
    addCamera(g, 1, camera::Param(ostrel::EXP_INTENSIFER_GAIN));
    addCamera(g, 2, camera::Param(ostrel::EXP_FAST_PULSE_ENABLE));
    page->setRowStretch(3, 1);
    AddSendButton(page, 4, 2);
}

// Works down the page box by box, so the order of the calls is the order of the text output. Rows
// that don't apply to this header are hidden and their values are not put.
void CFInfoExp::Fill(CWnd* target)
{
    if (!Doc()) {
        if (!target) {
            ClearValues({5676, 5679, 5678, 20, 24, 26, 5741, 5682, 5684, 5686, 5688, 5690, 5692, 5694, 5702});
            // Clears each camera setting that has a value control, wherever it stands on the page,
            // so the fixed list above names only the other fields.
            for (const CameraParam& p : camera::kParams)
                if (p.info.value) SetDlgItemText(p.info.value, QString());
        }
        return;
    }
    EnableControl(IDC_SEND, true);
    // Version 1.0 itself counts as old, and so does a page without a sheet. Old headers get no
    // experiment times, no kNewer rows and an exposure in plain seconds.
    const bool newer = Sheet() && Sheet()->HeaderVersion() > 1.0;

    Put(target, 5675, 5676, DateText(Text(DM_FILEDATE, 10)), QString());
    Show({5677, 5708, 5679, 5707, 5678}, newer);
    if (newer) {
        AppendLine(target, QString(), 5677, QStringLiteral("\n"));
        Put(target, 5708, 5679, TimeText(Text(DM_EXPERIMENTTIMELOCAL, 7)));
        Put(target, 5707, 5678, TimeText(Text(DM_EXPERIMENTTIMEUTC, 7)));
    }

    Write(target, QStringLiteral("  Timing:\n"));
    PutRows(target, kTiming);

    Write(target, QStringLiteral("  ADC:\n"));
    Put(target, 19, 20, EnumText(EXP_ADC_RATE, Long(DM_ADCRATE)));
    const std::int32_t adcType = Long(DM_ADCTYPE);
    QString adcText;
    // The looked-up name comes first. Only when there is none do the fixed groups apply: type 4
    // then reads SLOW, type 3 FAST, and a number in neither group is shown as unknown.
    if (!EnumName(ostrel::EXP_ADC_TYPE, adcType, adcText)) {
        switch (adcType) {
        case 1: case 4: case 5: case 6: case 7: adcText = QStringLiteral("SLOW"); break;
        case 2: case 3: adcText = QStringLiteral("FAST"); break;
        default: adcText = Unknown(adcType);
        }
    }
    const CameraParam& type = camera::Param(ostrel::EXP_ADC_TYPE);
    Put(target, type.info.label, type.info.value, adcText);
    PutRows(target, kAdcAfterType);
    // Must use the same test as the loop in CreateControls, or a row would be put to a control
    // that was not made.
    for (const CameraParam& p : camera::kParams)
        if (!LaidOut(p)) PutRows(target, std::array{CameraRow(p)});

    Write(target, QStringLiteral("  Collection Parameters:\n"));
    const double seconds = Double(DM_EXPOSEC);
    const std::int32_t unit = Long(DM_EXPOSUNITS);
    QString unitName;
    QString value;
    // The stored unit is used only if the header is newer and the unit has a name. Otherwise
    // number and unit both fall back to seconds, so the two can't disagree.
    if (newer && EnumName(kExposureUnitParam, unit, unitName)) {
        value = Dbl(::ConvertTimeUnitsClamped(seconds, kSeconds, std::int16_t(unit), 0.0,
                                                std::numeric_limits<double>::max()));
    } else {
        value = Dbl(seconds);
        unitName = QStringLiteral("sec ");
    }
    // One line of text but two controls on the page, so the exposure is put here by hand instead
    // of as a row.
    if (target) {
        AppendLine(target, QStringLiteral("    "), 5681, QStringLiteral("  "), value, QLatin1Char(' ') + unitName + QLatin1Char('\n'));
    } else {
        SetDlgItemText(5741, value);
        SetDlgItemText(5682, unitName);
    }
    PutRows(target, kSizes);
    const std::int32_t accums = Long(DM_ACCUMS);
    Put(target, 5689, 5690, Num(accums));
    QString accumType = QStringLiteral("None");
    // Counts 0 and 1 mean no accumulation, and the hardware flag is then not looked at. The
    // unsigned comparison makes a negative count very large, so -1 is treated as more than one.
    if (std::uint32_t(accums) > 1)
        accumType = Long(DM_HWACCUMS) ? QStringLiteral("Hardware") : QStringLiteral("Software");
    Put(target, 5691, 5692, accumType);
    Put(target, 5693, 5694, DataTypeText(Long(DM_DATATYPE)));
    Show({2362, 5702}, newer);
    // Done for either version, so the rows come back when a newer header follows an old one.
    for (const Row& row : kNewer)
        Show({row.label, row.value}, newer);
    if (newer)
        PutRows(target, kNewer);

    const bool gated = Long(DM_LUMAGATEUSED) != 0;
    const CameraParam& gate = camera::Param(ostrel::EXP_SHT_GATE_MODE);
    const CameraParam& gain = camera::Param(ostrel::EXP_INTENSIFER_GAIN);
    const CameraParam& fast = camera::Param(ostrel::EXP_FAST_PULSE_ENABLE);
    // The box is hidden along with its rows, so that no empty frame is left for data taken without
    // gating.
    Show({5695}, gated);
    for (const CameraParam* p : {&gate, &gain, &fast})
        Show({p->info.label, p->info.value}, gated);
    if (gated) {
        Write(target, QStringLiteral("  Lumagate:\n"));
        // Kept in a variable because it is shown as the gate mode and also decides the fast pulse
        // row.
        const std::int32_t mode = Long(gate.header.dm);
        Put(target, gate.info.label, gate.info.value, EnumText(gate.EnumId(gate.info), mode));
        PutRows(target, std::array{CameraRow(gain)});
        // The header's fast pulse flag counts only in gate mode 1. In another mode the row reads
        // No, even if the flag is set.
        Put(target, fast.info.label, fast.info.value,
            mode == 1 ? YesNo(Long(fast.header.dm)) : QStringLiteral("No"));
    }
}

} // namespace app
