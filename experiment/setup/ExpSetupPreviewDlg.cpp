// The experiment setup file preview: one table of the shown lines, filled from the
// setup file's decoded record.
#include "experiment/setup/ExpSetupPreviewDlg.h"

#include "documents/CameraParam.h"
#include "experiment/SetupFile.h"
#include "hardware/ControllerTable.h"
#include "libs/common/IdClash.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/CLocale.h"
#include "ui/InputHelpers.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <iterator>
#include <vector>

using namespace fw;
namespace at = setupfile::at;

// Shows a setup file's contents as read-only text, in three columns of lines and a box for one ROI
// at a time. A compile-time table, topped up from the camera parameter descriptors, tells
// CreateControls which labels and value controls to build. OnInitDialog then reads the file,
// writes each value into its control by id, and hides lines the current controller does not offer.
// The ROI list is kept in the dialog, and a change of the number edit makes ShowRoi fill the six
// ROI fields from it.
IMPLEMENT_DYNAMIC(CExpSetupPreviewDlg, CDialog)

namespace {

constexpr UINT kIntensifierLabel = 5611;

// One shown line: its label (an id when the line can be hidden) and its value control.
struct Line
{
    // Used unchecked as an index into the column layouts, so it must stay below kColumns.
    int column;
    UINT labelId;
    const char* label;
    // Zero builds the label alone, as for the "Intensifier" heading.
    UINT valueId;
};

// A camera setting's line, as its descriptor has it.
constexpr Line CameraLine(int column, int32_t id)
{
    // Evaluated at compile time, so the finished table can be checked by the static_assert further
    // down.
    const CameraParam::View& v = camera::Param(id).preview;
    return {column, v.label, v.text, v.value};
}

// Lines of the same column appear from top to bottom in the order given here. The value ids must
// match those OnInitDialog writes to, since the id is the only link between a line and its text.
constexpr Line kLines[] = {
    {0, 0, "Exposure Time:", 445},
    {0, 0, "Units:", 1168},
    {0, 622, "Number of Images", 1175},
    {0, 0, "Readout:", 1184},
    {0, 0, "Accumulations:", 1190},
    {0, 0, "Accumulation Kind:", 1194},
    CameraLine(0, OSTREL_PARAM_READOUT_AMP),
    {0, kIntensifierLabel, "Intensifier", 0},
    CameraLine(0, ostrel::EXP_SHT_GATE_MODE),
    CameraLine(0, ostrel::EXP_INTENSIFER_GAIN),
    CameraLine(0, ostrel::EXP_FAST_PULSE_ENABLE),
    {0, 0, "ROI Mode:", 1254},
    {0, 0, "Number of ROIs:", 1253},
    {0, 0, "Software Binning:", 1244},
    {1, 0, "Background Subtraction:", 1247},
    {1, 0, "Background File:", 1248},
    {1, 0, "Flat Field:", 1252},
    {1, 0, "Flat Field File:", 1251},
    {1, 0, "Blemish Removal:", 1250},
    {1, 0, "Blemish File:", 1249},
    {1, 0, "Cosmic Ray Removal:", 1255},
    {1, 0, "Cosmic Sensitivity:", 1256},
    {1, 0, "Data File:", 1236},
    {1, 0, "Auto Increment:", 5629},
    {1, 0, "Increment Value:", 1240},
    {1, 0, "Existing Files:", 5639},
    {1, 0, "Confirm Overwrite:", 1241},
    {1, 0, "Auto Data Type:", 1243},
    {1, 0, "Data Type:", 1242},
    {1, 0, "Auto-save:", 5632},
    {1, 0, "New Window per Run:", 5635},
    CameraLine(2, ostrel::EXP_ADC_TYPE),
    {2, 0, "ADC Rate:", 1222},
    {2, 0, "Controller Gain:", 1226},
    {2, 0, "Bit Adjust:", 1230},
    {2, 0, "Resolution:", 1228},
    CameraLine(2, ostrel::EXP_ADC_OFFSET),
    CameraLine(2, ostrel::EXP_ANALOG_GAIN),
    CameraLine(2, ostrel::EXP_TIMING_MODE),
    CameraLine(2, ostrel::EXP_STORE_STROBE),
    CameraLine(2, ostrel::EXP_CONT_CLNS),
    CameraLine(2, ostrel::EXP_EXT_TRIGGER),
    CameraLine(2, ostrel::EXP_SHT_PREOPEN),
    CameraLine(2, ostrel::EXP_USE_INTERUPTS),
    CameraLine(2, ostrel::EXP_SHUTTER_CONTROL),
    {2, 0, "Data Collection:", 652},
    CameraLine(2, ostrel::EXP_EDGE_TRIGGER),
    CameraLine(2, ostrel::EXP_DELAY_TIME),
    CameraLine(2, ostrel::EXP_SW_TRIGGER),
    CameraLine(2, ostrel::EXP_TTL_LINE_TO_WAIT),
};

// Whether the lines name the camera setting; the others follow in the last column.
constexpr bool ListedInPreview(const CameraParam& p)
{
    // A setting without a value id has nothing to show and counts as listed, which keeps
    // CreateControls from adding an empty line for it.
    return !p.preview.value || camera::Lists(kLines, &Line::valueId, p.preview.value);
}

// A camera setting's value control is either its own line's above or one no line has:
// a row whose value id another line already shows would be taken as listed and never shown.
constexpr bool SameText(const char* a, const char* b)
{
    // Two null texts are equal; a null and a real text are not.
    if (!a || !b) return a == b;
    while (*a && *a == *b)
        ++a, ++b;
    // The loop stops at the first difference or at the end of a. For "ab" and "abc" it compares
    // the closing zero with 'c' and answers false.
    return *a == *b;
}
constexpr ids::Clash PreviewValueReused()
{
    // An equal id with an equal text is the setting's own line and is allowed. An equal id with a
    // different text is a clash, and the first one found is returned; an empty result means there
    // is none.
    for (const CameraParam& p : camera::kParams)
        for (const Line& line : kLines)
            if (p.preview.value && line.valueId == p.preview.value && !SameText(line.label, p.preview.text))
                return ids::Between({line.label, line.valueId}, {p.preview.text, p.id});
    return {};
}
// This type is only declared, never defined: its name is a template argument of the check, so a
// failed assertion spells out the broken rule in the compiler's message.
struct a_preview_line_reuses_a_listed_lines_value_id;
static_assert(ids::Check<a_preview_line_reuses_a_listed_lines_value_id, PreviewValueReused()>::ok);

// The ROI fields: X start, X end, X group, Y start, Y end, Y group.
constexpr UINT kRoiFields[] = {828, 823, 825, 836, 831, 833};
// Paired with kRoiFields by position; the assertion below checks only that the counts agree, not
// the order.
constexpr const char* kRoiLabels[] = {"X Start:", "X End:", "X Group:", "Y Start:", "Y End:", "Y Group:"};
static_assert(std::size(kRoiLabels) == std::size(kRoiFields));
// The dialog's columns of lines.
constexpr int kColumns = 3;

QString YesNo(int32_t flag)
{
    // Any value other than zero counts as yes.
    return flag ? QStringLiteral("YES") : QStringLiteral("NO ");
}

QString EnumText(int32_t id, int32_t value)
{
    char text[512] = {};
    // A failed lookup and an empty text both read "N/A", so the line never shows a blank.
    if (!GetControllerEnumString(id, value, text, sizeof text) || !text[0]) return QStringLiteral("N/A");
    return QString::fromLocal8Bit(text);
}

// A camera setting's value as the preview shows it, for the plain texts.
QString CameraText(const CameraParam& p, const setupfile::Contents& file)
{
    // The kind of display comes from the descriptor. Rule settings get no text here: OnInitDialog
    // leaves them out of its general loop and writes them with code of their own.
    switch (p.preview.shown) {
    case CameraParam::Shown::Enum:
        return EnumText(p.EnumId(p.preview), file.Integer(p));
    case CameraParam::Shown::YesNo:
        return YesNo(file.Integer(p));
    case CameraParam::Shown::Number:
        return QString::number(file.Integer(p));
    case CameraParam::Shown::Real:
        return QString::fromStdString(win32::FormatC("%g", file.Real(p)));
    case CameraParam::Shown::Rule:
        break;
    }
    return QString();
}

bool Offers(int32_t id)
{
    // Without a current controller nothing is offered. Only the return value counts; the details
    // filled into info are dropped.
    ControllerFunctionTable* c = GetCurrentController();
    ParamInfo info{};
    return c && c->GetParamInfo(c, id, &info) != 0;
}

} // namespace

CExpSetupPreviewDlg::CExpSetupPreviewDlg(CWnd* parent) : CDialog(1061, parent)
{
    // The fields follow the number edit, so a number typed there shows its ROI at once.
    MapNotify(IDC_ROI_NUMBER, EN_CHANGE, [this] { ShowRoi(); });
}

void CExpSetupPreviewDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* outer = new QGridLayout(area);
    QGridLayout* columns[kColumns];
    // The next free row of each column. The columns fill independently, so a line added to one
    // does not shift the others.
    int rows[kColumns] = {};
    for (int k = 0; k < kColumns; ++k) {
        columns[k] = new QGridLayout;
        columns[k]->setHorizontalSpacing(8);
        outer->addLayout(columns[k], 0, k, Qt::AlignTop);
    }
    std::vector<Line> lines(std::begin(kLines), std::end(kLines));
    // Camera settings that have a value id but no line in the table go to the end of the last
    // column, with label and ids taken from their descriptors. A new setting therefore shows up
    // without a change to kLines.
    for (const CameraParam& p : camera::kParams)
        if (!ListedInPreview(p)) lines.push_back({2, p.preview.label, p.preview.text, p.preview.value});
    for (const Line& line : lines) {
        QGridLayout* grid = columns[line.column];
        auto* label = new QLabel(QString::fromLatin1(line.label));
        // A label without an id is not registered as a control, so it cannot be hidden later.
        if (line.labelId) AddControl(line.labelId, label);
        grid->addWidget(label, rows[line.column], 0);
        if (line.valueId) {
            auto* value = new QLabel;
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // The four file names and the auto-save sentence are long texts and get at least 220
            // pixels; other values get 90.
            value->setMinimumWidth(line.valueId == 1248 || line.valueId == 1251 || line.valueId == 1249 ||
                                           line.valueId == 1236 || line.valueId == 5632
                                       ? 220
                                       : 90);
            grid->addWidget(AddControl(line.valueId, value), rows[line.column], 1);
        }
        ++rows[line.column];
    }
    auto* roi = new QGroupBox(QStringLiteral("ROIs"));
    auto* roiGrid = new QGridLayout(roi);
    roiGrid->addWidget(new QLabel(QStringLiteral("View ROI Number:")), 0, 0);
    auto* number = new QHBoxLayout;
    number->addWidget(AddControl(IDC_ROI_NUMBER, new QLineEdit));
    auto* spin = new CSpinStepper;
    spin->SetRelative(false);
    number->addWidget(AddControl(IDC_ROI_SPIN, spin));
    roiGrid->addLayout(number, 0, 1);
    // Row 0 holds the number edit, so the fields start at row 1, with X on the left and Y on the
    // right. For k = 4, "Y End:", the row is 1 + 4 % 3 = 2, the label column (4 / 3) * 2 = 2 and
    // the value column 3.
    for (int k = 0; k < int(std::size(kRoiFields)); ++k) {
        roiGrid->addWidget(new QLabel(QString::fromLatin1(kRoiLabels[k])), 1 + k % 3, (k / 3) * 2);
        roiGrid->addWidget(AddControl(kRoiFields[k], new QLabel), 1 + k % 3, (k / 3) * 2 + 1);
    }
    outer->addWidget(roi, 1, 0, 1, 3);
}

BOOL CExpSetupPreviewDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Only a name without any suffix gets the extension: "scan" is completed, while "scan.1"
    // already has the suffix "1" and is read as it stands. This comes before the title and the
    // read, so both use the completed path.
    if (QFileInfo(m_path).suffix().isEmpty()) m_path += QString::fromLatin1(setupfile::kExtension);
    SetWindowText(QStringLiteral("Experiment Setup File Preview: ") + m_path);

    setupfile::Contents file;
    // The dialog's window is the timer's context object, so the call is dropped if that window is
    // destroyed before the timer fires.
    if (!setupfile::ReadSetupFile(m_path, file)) {
        // Closed as if cancelled, once the dialog's loop runs.
        QTimer::singleShot(0, GetSafeHwnd(), [this] { EndDialog(IDCANCEL); });
        return TRUE;
    }
    auto text = [this](UINT id, const QString& value) { SetDlgItemText(id, value); };
    const int16_t unit = int16_t(file.Long(at::kExposureUnits));
    // The number of decimals follows the exposure unit and is used again for the delay time below.
    // With 3 decimals, an exposure of 0.5 reads "0.500".
    const int decimals = GetTimeUnitDecimals(unit);
    text(445, QString::fromStdString(win32::FormatC("%.*f", decimals, file.Double(at::kExposureTime))));
    char unitText[512] = {};
    // Unlike EnumText, a failed lookup leaves the unit blank instead of showing "N/A".
    text(1168, GetControllerEnumString(OSTREL_PARAM_EXPOSURE_UNITS, unit, unitText, sizeof unitText)
                   ? QString::fromLocal8Bit(unitText)
                   : QString());
    text(622, QStringLiteral("Number of Images"));
    text(1175, QString::number(file.Long(at::kFrames)));
    text(1184, file.Long(at::kRoiInUse) ? QStringLiteral("Use ROI") : QStringLiteral("Full Chip"));
    text(1190, QString::number(file.Long(at::kAccumulations)));
    text(1194,
         file.Long(at::kHardwareAccumulation) ? QStringLiteral("Hardware") : QStringLiteral("Software"));

    // Writes the settings whose text follows from the descriptor alone. Rule settings are skipped
    // because their texts depend on conditions handled one by one below.
    for (const CameraParam& p : camera::kParams)
        if (p.preview.value && p.preview.shown != CameraParam::Shown::Rule)
            text(p.preview.value, CameraText(p, file));
    // Label and value are switched together so that no label stays without its value. A label id
    // of zero means the label was never registered, so only the value can be switched.
    auto showLine = [this](const CameraParam& p, bool show) {
        if (p.preview.label) ShowControl(p.preview.label, show);
        ShowControl(p.preview.value, show);
    };

    const CameraParam& amp = camera::Param(OSTREL_PARAM_READOUT_AMP);
    // Only the value 2 reads as high capacity; 0, 1 and any other value read as low noise.
    text(amp.preview.value,
         file.Integer(amp) == 2 ? QStringLiteral("High Capacity") : QStringLiteral("Low Noise"));
    showLine(amp, Offers(amp.id));

    int32_t head = 0;
    ControllerFunctionTable* c = GetCurrentController();
    // The head counts as intensified only when there is a controller, its GetParam returns 1 and
    // the value it gives is 1. In every other case the intensifier lines are hidden.
    const bool intensified = c && c->GetParam(c, ostrel::EXP_HD_TYPE, &head) == 1 && head == 1;
    const CameraParam& gate = camera::Param(ostrel::EXP_SHT_GATE_MODE);
    const CameraParam& gain = camera::Param(ostrel::EXP_INTENSIFER_GAIN);
    const CameraParam& fast = camera::Param(ostrel::EXP_FAST_PULSE_ENABLE);
    const int32_t mode = file.Integer(gate);
    // Any mode other than 1 or 2 reads as safe mode.
    text(gate.preview.value, mode == 1   ? QStringLiteral("Gate Mode")
                             : mode == 2 ? QStringLiteral("Shutter Mode")
                                         : QStringLiteral("Safe Mode"));
    ShowControl(kIntensifierLabel, intensified);
    // First the three lines follow the head type, then gain and fast pulse are narrowed to what
    // the controller offers. The second step must stay inside the condition: otherwise a
    // controller offering gain would show that line again under a hidden heading.
    for (const CameraParam* p : {&gate, &gain, &fast})
        showLine(*p, intensified);
    if (intensified) {
        showLine(gain, Offers(gain.id));
        showLine(fast, Offers(fast.id));
    }

    text(1247, YesNo(file.Long(at::kBackSubtract)));
    text(1248, file.Text(at::kDarkName, at::kNameSize));
    text(1252, YesNo(file.Long(at::kFlatField)));
    text(1251, file.Text(at::kFlatName, at::kNameSize));
    text(1250, YesNo(file.Long(at::kBlemish)));
    text(1249, file.Text(at::kBlemishName, at::kNameSize));
    const int32_t cosmic = file.Long(at::kCosmic);
    // Values other than 1 and 2 read "Off".
    text(1255, cosmic == 1   ? QStringLiteral("Temporal")
               : cosmic == 2 ? QStringLiteral("Spatial")
                             : QStringLiteral("Off"));
    text(1256, QString::fromStdString(win32::FormatC("%g", file.Double(at::kCosmicSensitivity))));

    text(1222, EnumText(ostrel::EXP_ADC_RATE, file.Long(at::kAdcRate)));
    text(1226, EnumText(ostrel::EXP_GAIN, file.Long(at::kGain)));
    text(1230, EnumText(ostrel::EXP_BIT_ADJUST, file.Long(at::kBitAdjust)));
    text(1228, EnumText(ostrel::EXP_RESOLUTION, file.Long(at::kResolution)));
    text(652, EnumText(ostrel::EXP_SYNC_ASYNC, file.Long(at::kCollectionMode)));
    const CameraParam& delay = camera::Param(ostrel::EXP_DELAY_TIME);
    // The delay is formatted with the exposure time's decimals, so both times read with the same
    // precision.
    text(delay.preview.value, QString::fromStdString(win32::FormatC("%.*f", decimals, file.Real(delay))));
    // Lines of settings not every camera has, and those the lines leave to their descriptors.
    for (const CameraParam& p : camera::kParams)
        if (p.preview.value && (!ListedInPreview(p) || p.id == ostrel::EXP_ADC_OFFSET ||
                                p.id == ostrel::EXP_ANALOG_GAIN || p.id == ostrel::EXP_DELAY_TIME ||
                                p.id == ostrel::EXP_SW_TRIGGER || p.id == ostrel::EXP_TTL_LINE_TO_WAIT))
            showLine(p, Offers(p.id));

    text(1236, file.Text(at::kDataFileName, at::kDataFileNameSize));
    text(5629, YesNo(file.Long(at::kIncrementEnable)));
    text(1240, QString::number(file.Long(at::kIncrementCount)));
    const int32_t access = file.Long(at::kFileAccess);
    // Values other than 1 and 2 read as no, meaning neither overwriting nor appending.
    text(5639, access == 1   ? QStringLiteral("Overwrite")
               : access == 2 ? QStringLiteral("Append to")
                             : QStringLiteral("NO "));
    text(1241, YesNo(file.Long(at::kOverwriteConfirm)));
    text(1243, YesNo(file.Long(at::kAutoDataType)));
    QString type;
    // The codes are not contiguous: 4 has no name here and reads "Unknown", like any value outside
    // the list.
    switch (file.Long(at::kDataType)) {
    case 1:
        type = QStringLiteral("INT16");
        break;
    case 2:
        type = QStringLiteral("LONG");
        break;
    case 3:
        type = QStringLiteral("FLOAT");
        break;
    case 5:
        type = QStringLiteral("BYTE");
        break;
    case 6:
        type = QStringLiteral("UINT16");
        break;
    default:
        type = QStringLiteral("Unknown");
        break;
    }
    text(1242, type);
    const int32_t autoSave = file.Long(at::kAutoSave);
    // Only 1 to 3 have a sentence; 0 and anything else read "N/A".
    text(5632, autoSave == 1   ? QStringLiteral("Ask whether to save unsaved files")
               : autoSave == 2 ? QStringLiteral("Automatically save file after each run")
               : autoSave == 3 ? QStringLiteral("Don't auto-save or ask to save")
                               : QStringLiteral("N/A"));
    text(5635, YesNo(file.Long(at::kNewWindow)));
    text(1254, file.Long(at::kRoiMode) == 1 ? QStringLiteral("Spectroscopy") : QStringLiteral("Imaging"));
    // The stored 16-bit count is read as unsigned, so a short of -25536 shows as 40000. It is the
    // file's own count field; the ROI box below goes by the number of entries in file.rois.
    text(1253, QString::number(uint16_t(file.Short(setupfile::kRoiCountOffset))));
    text(1244, YesNo(file.Long(at::kSoftwareBinning)));

    // The list must be in place before the number edit is written at the end, because a change of
    // that edit runs ShowRoi, which looks the number up in this list.
    m_rois = file.rois;
    if (CSpinStepper* spin = Stepper(IDC_ROI_SPIN)) {
        spin->SetBuddy(GetControl(IDC_ROI_NUMBER));
        // ROI numbers start at 1: three ROIs give the range 1 to 3. Without any, the range is 0 to
        // 0 and the edit shows 0, which ShowRoi ignores.
        spin->SetRange32(m_rois.empty() ? 0 : 1, int(m_rois.size()));
        spin->SetPos32(m_rois.empty() ? 0 : 1);
    }
    SetDlgItemInt(IDC_ROI_NUMBER, m_rois.empty() ? 0 : 1);
    return TRUE;
}

void CExpSetupPreviewDlg::ShowRoi()
{
    bool ok = false;
    const unsigned n = GetDlgItemText(IDC_ROI_NUMBER).toUInt(&ok);
    // An empty, negative or non-numeric text fails the conversion, and 0 or a number past the end
    // is refused. The fields then keep the ROI shown before, and n - 1 below is always a valid
    // index.
    if (!ok || n < 1 || n > m_rois.size()) return;
    const ExpRoi& r = m_rois[n - 1];
    // Must list the values in the order of kRoiFields; the assertion catches a missing value but
    // not two swapped ones.
    const int32_t values[] = {r.xStart, r.xEnd, r.xGroup, r.yStart, r.yEnd, r.yGroup};
    static_assert(std::size(values) == std::size(kRoiFields));
    for (std::size_t k = 0; k < std::size(values); ++k)
        SetDlgItemInt(kRoiFields[k], values[k]);
}
