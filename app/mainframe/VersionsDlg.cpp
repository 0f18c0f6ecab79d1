// "Versions & More".
#include "app/mainframe/VersionsDlg.h"

#include "app/mainframe/MainFrameHost.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ProgramHost.h"
#include "libs/qvdp/Qvdp.h"
#include "libs/qvip/Qvip.h"
#include "timing/TimingGenerator.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cstdio>

using namespace fw;
using namespace ostrel;

namespace app {
namespace {

// Fills a dialog of read-only texts by asking the libraries, the controller's function table and
// its parameters. CreateControls builds the rows, largely from constant tables, and gives nearly
// every value this text to start with. OnInitDialog then calls FillLibraries, which needs no
// controller, and goes on to FillInterface and FillBoards only when there is a current controller,
// because both use its table without checking it. A query that fails shows a fixed text in its row
// and does not stop the others.
const QString kUnavailable = QStringLiteral("Unavailable");

// Which library answers a row.
enum class Source
{
    Manager,
    Qvdp,
    Qvip,
    Timing
};

// One row of the first two groups. CreateControls and FillLibraries walk the same table, so a
// row's label, control and source stay together.
struct LibraryRow
{
    const char* label;
    UINT id;
    Source source;
    // Also the index into the row counters of CreateControls, so it must stay 0 or 1.
    int group; // 0 libraries, 1 data files
};

// The controller manager answers one text, its own ("OSTREL"); its other rows stay
// unavailable.
constexpr LibraryRow kLibraries[] = {
    {"NVRAM :", CVersionsDlg::IDC_NVRAM, Source::Manager, 0},
    {"QV43032 :", CVersionsDlg::IDC_QV43032, Source::Manager, 0},
    {"QVDC32 :", CVersionsDlg::IDC_QVDC32, Source::Manager, 0},
    {"QVDP32 :", CVersionsDlg::IDC_QVDP32, Source::Qvdp, 0},
    {"QVIP32 :", CVersionsDlg::IDC_QVIP32, Source::Qvip, 0},
    {"QVPP32 :", CVersionsDlg::IDC_QVPP32, Source::Manager, 0},
    {"QVSCC32 :", CVersionsDlg::IDC_QVSCC32, Source::Manager, 0},
    {"OSTREL :", CVersionsDlg::IDC_OSTREL, Source::Manager, 0},
    {"QVXCMTXT32 :", CVersionsDlg::IDC_QVXCMTXT32, Source::Manager, 0},
    {"QVTG :", CVersionsDlg::IDC_QVTG, Source::Timing, 0},
    {"QVCHIPDB :", CVersionsDlg::IDC_QVCHIPDB, Source::Manager, 0},
    {"QV430b.dat:", CVersionsDlg::IDC_DAT_B, Source::Manager, 1},
    {"QV430b5.dat:", CVersionsDlg::IDC_DAT_B5, Source::Manager, 1},
};

struct BoardRow
{
    const char* label;
    UINT id;
    // The controller parameter that holds the board's place, in the form FormatBoardSlot takes
    // apart.
    std::int32_t param;
};

constexpr BoardRow kBoards[] = {
    {"Interface :", CVersionsDlg::IDC_BOARD_INTERFACE, EXP_INTRFACE_KX460},
    {"Master Analog :", CVersionsDlg::IDC_BOARD_MASTER, EXP_ANLGMASTER_KX460},
    {"Slave Analog :", CVersionsDlg::IDC_BOARD_SLAVE, EXP_ANLGSLAVE_KX460},
    {"Display :", CVersionsDlg::IDC_BOARD_DISPLAY, EXP_DISPLAY_KX460},
    {"Scan Control :", CVersionsDlg::IDC_BOARD_SCAN, EXP_SCANCONTROL_KX460},
};

// True for a nonzero hardware family; without a program host the first line is assumed.
bool SecondLine()
{
    hw::IProgramHost* host = hw::ProgramHost();
    return host && host->HardwareFamily() != 0;
}

bool ReadParam(std::int32_t id, std::int32_t& value)
{
    // Only an answer of exactly 1 counts; on any other the callers ignore the value.
    return GetControllerParam(id, &value) == 1;
}

QString LibraryText(Source source)
{
    char text[256] = {};
    bool ok = false;
    switch (source) {
    case Source::Manager:
        ok = GetManagerVersionString(text, sizeof text) != 0;
        break;
    case Source::Qvdp:
        ok = QVDP_Get_DLLVersionString(QVDP_VERSION_QVDP32, text) != 0;
        break;
    case Source::Qvip:
        ok = QVIP_Get_DLLVersionString(QVDP_VERSION_QVIP32, text) != 0;
        break;
    case Source::Timing:
        ok = GetTGDllVersionString(20, text) != 0;
        break;
    }
    // Ends the text even if a library filled the buffer to its last byte.
    text[sizeof text - 1] = 0;
    // A call that succeeds but leaves the text empty counts as unavailable too.
    return ok && text[0] ? QString::fromLatin1(text) : kUnavailable;
}

QLabel* ValueLabel(QWidget* parent, const QString& text = kUnavailable)
{
    auto* label = new QLabel(text, parent);
    // Lets the user select a version with the mouse and copy it.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(200);
    return label;
}

} // namespace

QString FormatDriverVersion(std::int32_t value, bool secondLine)
{
    // High byte, point, low byte in two digits: 0x0205 reads 2.05.
    if (secondLine)
        return QStringLiteral("%1.%2").arg((value >> 8) & 0xFF).arg(value & 0xFF, 2, 10, QLatin1Char('0'));
    // A decimal point after the first digit: 25 reads 2.5, 123 reads 1.23, 7 reads 0.7.
    const std::int64_t v = value < 0 ? -std::int64_t(value) : value;
    // The sign is dropped, so -25 also reads 2.5; v has 64 bits because the lowest 32-bit value
    // has no positive counterpart in 32 bits.
    int digits = 1;
    for (std::int64_t rest = v; rest >= 10; rest /= 10)
        ++digits;
    // At least one decimal, so a single digit goes behind the point: 7 is divided by 10, 123 by
    // 100. The fixed count keeps end zeros, so 430 reads 4.30.
    const int decimals = std::max(1, digits - 1);
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    return QString::number(double(value) / scale, 'f', decimals);
}

QString FormatDmaBuffer(std::int32_t bytes)
{
    // %g drops end zeros: 2048000 reads "2 Mb" and 1536000 reads "1.5 Mb".
    return QStringLiteral("%1 Mb").arg(QString::asprintf("%g", double(bytes) / 1024000.0));
}

QString FormatBoardSlot(std::int32_t value)
{
    char text[48];
    // The slot is what lies above the low byte, and the whole value follows in hex: 0x310 reads
    // "Slot 3 ( 0x310 )".
    std::snprintf(text, sizeof text, "Slot %d ( %#x )", value >> 8, unsigned(value));
    return QString::fromLatin1(text);
}

CVersionsDlg::CVersionsDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CVersionsDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* outer = new QGridLayout(area);

    auto* libraries = new QGroupBox(QStringLiteral("DLLs"), area);
    auto* libraryGrid = new QGridLayout(libraries);
    auto* files = new QGroupBox(QStringLiteral("Data Files"), area);
    auto* fileGrid = new QGridLayout(files);
    // Each group box has its own grid, so each counts its own rows.
    int rows[2] = {0, 0};
    for (const LibraryRow& row : kLibraries) {
        QGridLayout* grid = row.group ? fileGrid : libraryGrid;
        auto* label = new QLabel(QString::fromLatin1(row.label), area);
        // FillLibraries shows or hides this label with its value, so it needs an id; the other
        // labels in these groups never change.
        if (row.id == IDC_QVTG) AddControl(IDC_QVTG_LABEL, label);
        grid->addWidget(label, rows[row.group], 0);
        // The counter moves on only here, after the label has used the same row.
        grid->addWidget(AddControl(row.id, ValueLabel(area)), rows[row.group]++, 1);
    }
    auto* left = new QVBoxLayout;
    left->addWidget(libraries);
    left->addWidget(files);
    left->addStretch();
    outer->addLayout(left, 0, 0);
    auto* right = new QVBoxLayout;
    outer->addLayout(right, 0, 1);

    auto* driver = new QGroupBox(QStringLiteral("Device Driver"), area);
    auto* driverGrid = new QGridLayout(driver);
    const struct
    {
        const char* text;
        // A label id of 0 marks a label that is never disabled or hidden, so it is not registered.
        UINT label, value;
    } driverRows[] = {
        {"Selected :", 0, IDC_SELECTED},
        {"Version :", IDC_DRIVER_VERSION_LABEL, IDC_DRIVER_VERSION},
        {"DMA Buffer Space Allocated :", IDC_DMA_LABEL, IDC_DMA},
        {"Number Of Q.V. PCI Cards Found :", IDC_CARDS_LABEL, IDC_CARDS},
        {"Firmware :", IDC_FIRMWARE_LABEL, IDC_FIRMWARE},
    };
    int r = 0;
    for (const auto& row : driverRows) {
        auto* label = new QLabel(QString::fromLatin1(row.text), area);
        if (row.label) AddControl(row.label, label);
        driverGrid->addWidget(label, r, 0);
        // The card count keeps an empty text where the interface has no card count.
        driverGrid->addWidget(
            AddControl(row.value, ValueLabel(area, row.value == IDC_CARDS ? QString() : kUnavailable)), r++,
            1);
    }
    right->addWidget(driver);

    auto* controller = new QGroupBox(QStringLiteral("Controller"), area);
    // Registered so that FillInterface can disable the whole group.
    AddControl(IDC_CONTROLLER_GROUP, controller);
    auto* controllerGrid = new QGridLayout(controller);
    controllerGrid->addWidget(
        AddControl(IDC_CONTROLLER_VERSION_LABEL, new QLabel(QStringLiteral("Version :"), area)), 0, 0);
    controllerGrid->addWidget(AddControl(IDC_CONTROLLER_VERSION, ValueLabel(area)), 0, 1);
    right->addWidget(controller);

    auto* boards = new QGroupBox(QStringLiteral("Board Locations"), area);
    AddControl(IDC_BOARD_GROUP, boards);
    auto* boardGrid = new QGridLayout(boards);
    r = 0;
    // Adding a label to the group's layout makes it a child of the group box, so hiding the box
    // hides these rows, and their labels need no ids.
    for (const BoardRow& row : kBoards) {
        boardGrid->addWidget(new QLabel(QString::fromLatin1(row.label), area), r, 0);
        boardGrid->addWidget(AddControl(row.id, ValueLabel(area)), r++, 1);
    }
    right->addWidget(boards);
    right->addStretch();

    auto* ok = new QPushButton(QStringLiteral("OK"), area);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AddControl(IDOK, ok));
    // Row 1 spans both columns, which puts the button at the right edge below them.
    outer->addLayout(buttons, 1, 0, 1, 2);
}

BOOL CVersionsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(QStringLiteral("Versions & More"));
    PlaceByName(QStringLiteral("Versions"));
    FillLibraries();
    // Hidden until FillInterface finds the second line, the only one with a firmware row.
    ShowControl(IDC_FIRMWARE, false);
    ShowControl(IDC_FIRMWARE_LABEL, false);
    // The card count starts empty, so it gets its text here. The return keeps the two calls below
    // from using a null controller.
    if (!GetCurrentController()) {
        SetDlgItemText(IDC_CARDS, kUnavailable);
        ShowControl(IDC_BOARD_GROUP, false);
        return TRUE;
    }
    FillInterface();
    FillBoards();
    return TRUE;
}

void CVersionsDlg::FillLibraries()
{
    const bool secondLine = SecondLine();
    for (const LibraryRow& row : kLibraries) {
        QString text = kUnavailable;
        // The manager has a single text, so its rows other than OSTREL keep the default; on the
        // second line OSTREL does too.
        if (row.source != Source::Manager)
            text = LibraryText(row.source);
        else if (!secondLine && row.id == IDC_OSTREL)
            text = LibraryText(Source::Manager);
        SetDlgItemText(row.id, text);
    }
    IMainFrameHost* host = MainFrameHost();
    // Without a host the timing row is hidden as well, although the loop has already set its text.
    const bool timing = host && host->TimingGeneratorLibrary();
    ShowControl(IDC_QVTG, timing);
    ShowControl(IDC_QVTG_LABEL, timing);
}

void CVersionsDlg::FillInterface()
{
    ControllerFunctionTable* c = GetCurrentController();
    const bool secondLine = SecondLine();
    // The table may lack this function; then, and on the second line, the card counts as 0.
    const std::int32_t card = secondLine || !c->GetInterfaceCard ? 0 : c->GetInterfaceCard(c);
    char text[128] = {};
    // The text must be both found and not empty, or the row reads as unavailable.
    SetDlgItemText(IDC_SELECTED, GetParamEnumText(EXP_INTERFACE_CARD, card, text, sizeof text) && text[0]
                                     ? QString::fromLatin1(text)
                                     : kUnavailable);
    if (card == 15) {
        // The slow parallel port has no driver of its own to ask.
        for (UINT id : {IDC_DRIVER_VERSION_LABEL, IDC_DMA_LABEL, IDC_CARDS_LABEL, IDC_CONTROLLER_GROUP,
                        IDC_CONTROLLER_VERSION_LABEL})
            EnableControl(id, false);
        return;
    }
    std::int32_t value = 0;
    // The conditional operator reads the parameter first and formats value only on success, so the
    // one variable can serve several rows in turn.
    SetDlgItemText(IDC_DRIVER_VERSION, ReadParam(EXP_DRIVERVERSION, value)
                                           ? FormatDriverVersion(value, secondLine)
                                           : kUnavailable);
    if (secondLine) {
        // Firmware appears on the second line only, so its format is fixed to major and minor
        // bytes.
        SetDlgItemText(IDC_FIRMWARE, ReadParam(EXP_FIRMWAREVERSION, value) ? FormatDriverVersion(value, true)
                                                                           : kUnavailable);
        ShowControl(IDC_FIRMWARE, true);
        ShowControl(IDC_FIRMWARE_LABEL, true);
    }
    SetDlgItemText(IDC_DMA, ReadParam(EXP_DMASIZE_VIA_DRIVER, value) ? FormatDmaBuffer(value) : kUnavailable);
    // For these cards alone the number of devices is asked; for others the value stays empty and
    // its label is disabled.
    if (card == 11 || card == 19 || card == 20) {
        SetDlgItemText(IDC_CARDS, ReadParam(EXP_NUM_DEVICES, value) ? QString::number(value) : kUnavailable);
    } else {
        EnableControl(IDC_CARDS_LABEL, false);
    }
    // A missing function and a version of 0 both end as unavailable.
    const std::int32_t version = c->GetControllerVersion ? c->GetControllerVersion(c) : 0;
    SetDlgItemText(IDC_CONTROLLER_VERSION, version ? QString::number(version) : kUnavailable);
}

void CVersionsDlg::FillBoards()
{
    ControllerFunctionTable* c = GetCurrentController();
    // Board slots are shown for controller type 1 only; a table without the type function hides
    // the group too.
    const bool shown = c->GetControllerType && c->GetControllerType(c) == 1;
    ShowControl(IDC_BOARD_GROUP, shown);
    if (!shown) return;
    for (const BoardRow& row : kBoards) {
        std::int32_t value = 0;
        // A board whose parameter cannot be read says "Not Found", which replaces the
        // "Unavailable" it was created with.
        SetDlgItemText(row.id,
                       ReadParam(row.param, value) ? FormatBoardSlot(value) : QStringLiteral("Not Found"));
    }
}

} // namespace app
