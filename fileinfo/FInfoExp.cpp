// The Experiment page: creation, timing, ADC, collection and gated-camera settings.
#include "fileinfo/FInfoPages.h"

#include "documents/DmCmd.h"
#include "fileinfo/FileInfo.h"
#include "ui/InputHelpers.h"

#include <QGridLayout>
#include <QLabel>
#include <limits>

using namespace fw;

namespace app {

IMPLEMENT_DYNAMIC(CFInfoExp, CFInfoPage)

namespace {
constexpr std::int32_t EXP_TIMING_MODE = 122, EXP_ADC_RATE = 95, EXP_ADC_TYPE = 96, EXP_RESOLUTION = 93,
                       EXP_BIT_ADJUST = 92, EXP_AMP_MODE = 219, EXP_SHT_GATE_MODE = 217;
// The controller parameter of the exposure-time unit.
constexpr std::int32_t kExposureUnitParam = 155;
constexpr std::int16_t kSeconds = 3;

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

constexpr Row kTiming[] = {
    {27, 28, DM_TIMINGMODE, K::Enum, EXP_TIMING_MODE},
    {5755, 5704, DM_TRIGGEREDMODEFLAG, K::YesNo},
    {5756, 5705, DM_CONTINUOUSCLEANSFLAG, K::YesNo},
    {5757, 5706, DM_EXTERNALTRIGGERFLAG, K::YesNo},
};
constexpr Row kAdcAfterType[] = {
    {23, 24, DM_ADCRESOLUTION, K::Enum, EXP_RESOLUTION},
    {25, 26, DM_ADCBITADJUST, K::Enum, EXP_BIT_ADJUST},
    {1772, 1227, DM_ADCOFFSET, K::Long},
};
constexpr Row kSizes[] = {
    {5683, 5684, DM_XDIM, K::Long},
    {5685, 5686, DM_YDIM, K::Long},
    {5687, 5688, DM_NUMFRAMES, K::Long},
};
// Fields of headers newer than 1.0.
constexpr Row kNewer[] = {
    {2360, 5700, DM_DELAYTIME, K::Double},
    {1285, 650, DM_READOUTTIME, K::Double},
    {2361, 5701, DM_AMPHICAPLOWNOISE, K::Enum, EXP_AMP_MODE},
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
    return stored.left(2) + QStringLiteral(" : ") + stored.mid(2, 3) + QStringLiteral(" : ") + stored.right(4);
}

QString CFInfoExp::TimeText(const QString& stored)
{
    if (stored.size() < 6)
        return stored;
    return stored.mid(0, 2) + QLatin1Char(':') + stored.mid(2, 2) + QLatin1Char(':') + stored.mid(4, 2);
}

void CFInfoExp::CreateControls()
{
    auto* page = new QGridLayout(GetClientArea());
    QGridLayout* g = nullptr;
    page->addWidget(AddBox(5696, "", g), 0, 0);
    AddField(g, 0, 5675, "Date File Created:", 5676);
    g->addWidget(AddControl(5677, new QLabel(QStringLiteral("Experiment Time:"), g->parentWidget())), 1, 0);
    AddField(g, 2, 5708, "Local", 5679);
    AddField(g, 3, 5707, "UTC", 5678);
    page->addWidget(AddBox(5627, "Timing", g), 1, 0);
    AddField(g, 0, 27, "Mode:", 28);
    AddField(g, 1, 5755, "Triggered Mode:", 5704);
    AddField(g, 2, 5756, "Continuous Cleans:", 5705);
    AddField(g, 3, 5757, "External Trigger:", 5706);
    AddField(g, 4, 2363, "Trigger Diode:", 5703);
    page->addWidget(AddBox(5620, "ADC", g), 2, 0);
    AddField(g, 0, 19, "Rate:", 20);
    AddField(g, 1, 21, "Type:", 22);
    AddField(g, 2, 23, "Resolution:", 24);
    AddField(g, 3, 25, "Bit Adjust:", 26);
    AddField(g, 4, 1772, "Offset:", 1227);
    page->addWidget(AddBox(0, "Collection Parameters", g), 0, 1, 2, 1);
    AddField(g, 0, 5681, "Exposure:", 5741, 5682, "");
    AddField(g, 1, 5683, "X Size:", 5684);
    AddField(g, 2, 5685, "Y Size:", 5686);
    AddField(g, 3, 5687, "Number Frames:", 5688);
    AddField(g, 4, 5689, "Accumulations:", 5690);
    AddField(g, 5, 5691, "Accum. Type:", 5692);
    AddField(g, 6, 5693, "Data Type:", 5694);
    AddField(g, 7, 2360, "Delay Time (sec.):", 5700);
    AddField(g, 8, 1285, "Readout Time:", 650);
    AddField(g, 9, 2361, "Amp Mode:", 5701);
    AddField(g, 10, 2362, "Temperature:", 5702);
    page->addWidget(AddBox(5695, "Lumagate", g), 2, 1);
    AddField(g, 0, 5742, "Mode:", 5697);
    AddField(g, 1, 5744, "Gain:", 5698);
    AddField(g, 2, 1456, "2ns Board Used:", 5699);
    page->setRowStretch(3, 1);
    AddSendButton(page, 4, 2);
}

void CFInfoExp::Fill(CWnd* target)
{
    if (!Doc()) {
        if (!target)
            ClearValues({5676, 5679, 5678, 28, 5704, 5705, 5706, 20, 22, 24, 26, 1227, 5741, 5682, 5684, 5686, 5688,
                         5690, 5692, 5694, 5700, 650, 5701, 5702, 5697, 5698, 5699});
        return;
    }
    EnableControl(IDC_SEND, true);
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
    if (!EnumName(EXP_ADC_TYPE, adcType, adcText)) {
        switch (adcType) {
        case 1: case 4: case 5: case 6: case 7: adcText = QStringLiteral("SLOW"); break;
        case 2: case 3: adcText = QStringLiteral("FAST"); break;
        default: adcText = Unknown(adcType);
        }
    }
    Put(target, 21, 22, adcText);
    PutRows(target, kAdcAfterType);

    Write(target, QStringLiteral("  Collection Parameters:\n"));
    const double seconds = Double(DM_EXPOSEC);
    const std::int32_t unit = Long(DM_EXPOSUNITS);
    QString unitName;
    QString value;
    if (newer && EnumName(kExposureUnitParam, unit, unitName)) {
        value = Dbl(::ConvertTimeUnitsClamped(seconds, kSeconds, std::int16_t(unit), 0.0,
                                                std::numeric_limits<double>::max()));
    } else {
        value = Dbl(seconds);
        unitName = QStringLiteral("sec ");
    }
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
    if (std::uint32_t(accums) > 1)
        accumType = Long(DM_HWACCUMS) ? QStringLiteral("Hardware") : QStringLiteral("Software");
    Put(target, 5691, 5692, accumType);
    Put(target, 5693, 5694, DataTypeText(Long(DM_DATATYPE)));
    Show({2360, 5700, 1285, 650, 2362, 5702, 2361, 5701}, newer);
    if (newer)
        PutRows(target, kNewer);

    const bool gated = Long(DM_LUMAGATEUSED) != 0;
    Show({5695, 5742, 5697, 5744, 5698, 1456, 5699}, gated);
    if (gated) {
        Write(target, QStringLiteral("  Lumagate:\n"));
        const std::int32_t mode = Long(DM_LUMAGATEMODE);
        Put(target, 5742, 5697, EnumText(EXP_SHT_GATE_MODE, mode));
        Put(target, 5744, 5698, Num(Long(DM_LUMAGATEGAIN)));
        Put(target, 1456, 5699, mode == 1 ? YesNo(Long(DM_LUMAGATE2NSBRDUSED)) : QStringLiteral("No"));
    }
}

} // namespace app
