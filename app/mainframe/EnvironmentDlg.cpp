// The Environment dialog.
#include "app/mainframe/EnvironmentDlg.h"

#include "acquisition/FramePath.h"
#include "app/mainframe/MainFrame.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/ProgramHost.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/RegKey.h"
#include "platform/win32/Registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace fw;
using namespace ostrel;

namespace app {
namespace {

// Lets the user view and change acquisition settings that live in several places: the DMA buffer
// size, the screen-saver choice, interrupt packing and the handling of serial violations.
// CreateControls builds and registers the widgets, OnInitDialog fills them from the driver,
// controller and experiment settings, and OnOK writes them back after the DMA field has been
// accepted. A nonzero hardware family keeps its DMA size in the experiment settings; otherwise the
// interface type picks a controller parameter or a registry value counted in pages. The
// screen-saver choice is stored as soon as it changes, the others on OK.
constexpr std::int32_t kIsa = 2, kEcpFast = 17, kUsb = 18;
// The experiment setting holds bytes at 1,048,576 to the Mb, whereas the registry route counts
// 1,024,000 bytes to the Mb. The two factors must not be mixed.
constexpr std::int32_t kSecondLineMbBytes = 1 << 20;
const char kVxdServices[] = "System\\CurrentControlset\\Services\\vxd\\";

const char* const kSaverChoices[] = {"Don't control screen saver", "Stop screen saver during acquisition",
                                     "Run screen saver during acquisition"};

// Any nonzero family counts, and without a program host the answer is false, which sends the
// dialog down the controller route.
bool SecondLine()
{
    hw::IProgramHost* host = hw::ProgramHost();
    return host && host->HardwareFamily() != 0;
}

// Answers 0 both for a stored 0 and for a missing service or failed read, so callers cannot tell
// these apart.
std::int32_t ReadSetting(std::int32_t id)
{
    std::int32_t value = 0;
    hw::IExperimentSettings* s = hw::Services().settings;
    if (!s || s->GetParam(id, &value) != EXP_ERR_NONE) return 0;
    return value;
}

void WriteSetting(std::int32_t id, std::int32_t value)
{
    if (hw::IExperimentSettings* s = hw::Services().settings) s->SetParam(id, value);
}

void RegistryError(const char* text)
{
    MessageBox(QString::fromLatin1(text), QStringLiteral("Error"), MB_OK);
}

} // namespace

// An empty result tells ReadDmaMb and WriteDmaMb to leave the registry alone. USB lands there too,
// because both methods handle it through a controller parameter before asking for a key.
std::string DmaDriverKey(std::int32_t interfaceType)
{
    switch (interfaceType) {
    case kIsa:
        return std::string(kVxdServices) + "qvvxdisa";
    case 11:
    case 19:
    case 20:
        return std::string(kVxdServices) + "qvvxdpci";
    case kEcpFast:
        return std::string(kVxdServices) + "qvvxdecp";
    default:
        return {};
    }
}

// The product is formed in 64 bits because 1,048,576 pages or more would overflow 32 bits. The
// division drops the remainder: 1000 pages give 4 Mb, and 1100 pages, at 4.4, also give 4.
std::int32_t PagesToMb(std::uint32_t pages)
{
    return std::int32_t(std::uint64_t(pages) * 4096u / 1024000u);
}

// For example, 40 becomes 12 on ISA but stays 40 on a PCI type, and -5 becomes 0 on either.
std::int32_t ClampDmaMb(long mb, std::int32_t interfaceType)
{
    // A negative size would become a page count near 2^32.
    const long most = interfaceType == kIsa || interfaceType == kEcpFast ? 12 : 256;
    return std::int32_t(std::clamp(mb, 0L, most));
}

// One Mb of 1,024,000 bytes is exactly 250 pages of 4096, so 12 Mb gives 3000 pages and the
// largest size, 256 Mb, gives 64,000. PagesToMb turns these back without loss.
std::uint32_t MbToPages(long mb, std::int32_t interfaceType)
{
    return std::uint32_t(ClampDmaMb(mb, interfaceType)) * 250u;
}

CEnvironmentDlg::CEnvironmentDlg(CWnd* parent) : CDialog(IDD, parent) {}

// AddControl ties each widget to the ID by which OnInitDialog and the handlers look it up later,
// so a control left out here cannot be reached there. The non-paged controls are built as well,
// since OnInitDialog sets their range and then hides them.
void CEnvironmentDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* outer = new QGridLayout(area);

    auto* boot = new QGroupBox(QStringLiteral("Boot Time Memory Allocation"), area);
    auto* bootGrid = new QGridLayout(boot);
    bootGrid->addWidget(new QLabel(QStringLiteral("DMA Buffer (Mb)"), area), 0, 0);
    auto* dma = new QLineEdit(area);
    dma->setMaximumWidth(70);
    bootGrid->addWidget(AddControl(IDC_DMA, dma), 0, 1);
    auto* dmaSpin = new CSpinStepper(area);
    dmaSpin->SetRelative(false);
    // The buddy link joins the stepper to its edit field; OnInitDialog still sets both the
    // position and the text itself.
    dmaSpin->SetBuddy(dma);
    bootGrid->addWidget(AddControl(IDC_DMA_SPIN, dmaSpin), 0, 2);
    bootGrid->addWidget(
        AddControl(IDC_DMA_NOTE, new QLabel(QStringLiteral("Reboot for changes to take effect."), area)), 1,
        0, 1, 3);
    outer->addWidget(boot, 0, 0);

    auto* nonPaged = new QGroupBox(QStringLiteral("Non-Paged Memory"), area);
    AddControl(IDC_NONPAGED_GROUP, nonPaged);
    auto* nonPagedGrid = new QGridLayout(nonPaged);
    nonPagedGrid->addWidget(
        AddControl(IDC_NONPAGED_LABEL, new QLabel(QStringLiteral("Non-Paged (Mb) "), area)), 0, 0);
    nonPagedGrid->addWidget(AddControl(IDC_NONPAGED, new QLineEdit(area)), 0, 1);
    auto* nonPagedSpin = new CSpinStepper(area);
    nonPagedSpin->SetRelative(false);
    nonPagedGrid->addWidget(AddControl(IDC_NONPAGED_SPIN, nonPagedSpin), 0, 2);
    outer->addWidget(nonPaged, 1, 0);

    auto* saver = new QGroupBox(QStringLiteral("Screen Saver / Blanker"), area);
    auto* saverGrid = new QVBoxLayout(saver);
    saverGrid->addWidget(AddControl(IDC_SAVER, new QComboBox(area)));
    saverGrid->addWidget(
        AddControl(IDC_CONFIGURE_SAVER, new QPushButton(QStringLiteral("Configure Screen Saver"), area)));
    outer->addWidget(saver, 0, 1);

    auto* acquisition = new QGroupBox(QStringLiteral("Data Acquisition"), area);
    auto* acqGrid = new QGridLayout(acquisition);
    acqGrid->addWidget(
        AddControl(IDC_IGNORE_SERIAL, new QCheckBox(QStringLiteral("Ignore Serial Violations"), area)), 0, 0,
        1, 3);
    acqGrid->addWidget(
        AddControl(IDC_AUTO_IRQ, new QCheckBox(QStringLiteral("Auto Calculate Interrupts"), area)), 1, 0, 1,
        3);
    acqGrid->addWidget(AddControl(IDC_FRAMES_LABEL, new QLabel(QStringLiteral("Frames per Interrupt"), area)),
                       2, 0);
    auto* frames = new QLineEdit(area);
    frames->setMaximumWidth(70);
    acqGrid->addWidget(AddControl(IDC_FRAMES, frames), 2, 1);
    auto* framesSpin = new CSpinStepper(area);
    framesSpin->SetRelative(false);
    framesSpin->SetBuddy(frames);
    acqGrid->addWidget(AddControl(IDC_FRAMES_SPIN, framesSpin), 2, 2);
    outer->addWidget(acquisition, 1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), area);
    ok->setDefault(true);
    buttons->addWidget(AddControl(IDOK, ok));
    buttons->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), area)));
    outer->addLayout(buttons, 2, 0, 1, 2);

    // These handlers keep m_bAutoIrq and m_nFramesPerIrq in step with the controls, and OnOK
    // stores those members rather than reading the two controls again.
    MapNotify(IDC_AUTO_IRQ, BN_CLICKED, [this] { OnAutoIrq(); });
    MapNotify(IDC_FRAMES, EN_CHANGE, [this] { OnFramesChanged(); });
    MapNotify(IDC_SAVER, CBN_SELCHANGE, [this] { OnSaverChanged(); });
}

BOOL CEnvironmentDlg::OnInitDialog()
{
    SetWindowText(QStringLiteral("Environment"));
    Stepper(IDC_DMA_SPIN)->SetRange32(0, 256);
    Stepper(IDC_NONPAGED_SPIN)->SetRange32(0, 256);
    // The drivers are the 9x-family ones: no non-paged pool to size.
    for (UINT id : {IDC_NONPAGED_GROUP, IDC_NONPAGED_LABEL, IDC_NONPAGED, IDC_NONPAGED_SPIN})
        ShowControl(id, false);
    // The screen-saver program is no part of this system.
    EnableControl(IDC_CONFIGURE_SAVER, false);

    // With neither a second-line family nor a controller there is nothing to read, so the
    // remaining fields stay unfilled. OnOK makes the same test and then closes without writing.
    ControllerFunctionTable* c = GetCurrentController();
    if (!SecondLine() && !c) return FALSE;
    std::int32_t mb = 0;
    if (SecondLine()) {
        // Whole Mb are shown: a stored 16,777,216 bytes gives 16.
        mb = ReadSetting(EXP_DMASIZE_ZENLUX) / kSecondLineMbBytes;
    } else {
        // The type selects the size limit and the storage place for both reading and writing, so
        // it must be known before ReadDmaMb runs. It stays 0 when the controller has no
        // GetInterfaceCard, and type 0 has no registry key.
        m_nInterfaceType = c->GetInterfaceCard ? c->GetInterfaceCard(c) : 0;
        if (m_nInterfaceType == kIsa || m_nInterfaceType == kEcpFast)
            Stepper(IDC_DMA_SPIN)->SetRange32(0, 12);
        // With nothing stored the driver runs on its built-in size: show that, so an OK
        // made for another setting does not store a buffer of nothing.
        std::int32_t bytes = 0;
        const std::optional<std::int32_t> stored = ReadDmaMb();
        // The optional keeps a stored 0 apart from nothing stored: the first is shown as 0, the
        // second asks the driver for its size in bytes. A driver answer of 8,192,000 bytes is
        // shown as 8.
        mb = stored ? *stored
             : GetControllerParam(EXP_DMASIZE_VIA_DRIVER, &bytes) == 1
                 ? ClampDmaMb(bytes / 1024000, m_nInterfaceType)
                 : 0;
    }
    Stepper(IDC_DMA_SPIN)->SetPos32(mb);
    SetDlgItemInt(IDC_DMA, mb);

    CComboBox saver = ComboBox(IDC_SAVER);
    for (int i = 0; i < 3; ++i)
        saver.SetItemData(saver.AddString(QString::fromLatin1(kSaverChoices[i])), i);
    // The stored option doubles as the list index, so the order of kSaverChoices is part of the
    // stored format. A value outside 0 to 2 is pulled to the nearest end, so 7 selects the last
    // entry.
    saver.SetCurSel(std::clamp(ReadSetting(EXP_SAVEROPT), 0, 2));

    std::int32_t value = 0;
    // The box is checked only when the parameter can be read and is nonzero; a controller without
    // it counts as manual packing.
    m_bAutoIrq = GetControllerParam(OSTREL_PARAM_AUTO_INTERRUPT, &value) == 1 && value ? TRUE : FALSE;
    CheckDlgButton(IDC_AUTO_IRQ, m_bAutoIrq ? 1 : 0);
    EnableFrames();

    CSpinStepper* frames = Stepper(IDC_FRAMES_SPIN);
    // Each pair is a time held and the step used from then on, so a long press can cross the wide
    // range up to 32767.
    frames->SetAccel({{0, 1}, {3, 10}, {6, 100}});
    frames->SetRange32(1, 32767);
    // A count that cannot be read is held as 0, which lies below the stepper's lower limit of 1.
    m_nFramesPerIrq = GetControllerParam(EXP_NUMBERFRAMES_IRQ, &value) == 1 ? value : 0;
    frames->SetPos32(int(m_nFramesPerIrq));
    SetDlgItemInt(IDC_FRAMES, int(m_nFramesPerIrq));

    CheckDlgButton(IDC_IGNORE_SERIAL, MainFrame && MainFrame->m_ignoreViolations ? 1 : 0);
    return TRUE;
}

// Nothing stored and a failed read both come back as nullopt, but only a value that exists and
// cannot be read raises a message. OnInitDialog then falls back to the size the driver reports.
std::optional<std::int32_t> CEnvironmentDlg::ReadDmaMb()
{
    if (m_nInterfaceType == kUsb) {
        std::int32_t mb = 0;
        if (GetControllerParam(OSTREL_PARAM_DMA_BUFFER_MB, &mb) == 1) return mb;
        return std::nullopt;
    }
    const std::string path = DmaDriverKey(m_nInterfaceType);
    if (path.empty()) return std::nullopt;
    // A driver never configured keeps its built-in size: nothing to read, nothing to say.
    win32::RegKey key;
    if (key.Open(win32::HKEY_LOCAL_MACHINE, path, win32::KEY_READ) != win32::ERROR_SUCCESS)
        return std::nullopt;
    win32::DWORD pages = 0;
    const win32::LONG status = key.QueryDword("Npages", pages);
    if (status == win32::ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != win32::ERROR_SUCCESS) {
        RegistryError("Failed to read registry");
        return std::nullopt;
    }
    return PagesToMb(pages);
}

// Does nothing for an interface type without a key. The value is clamped on the USB route here and
// by MbToPages on the registry route, so typed text cannot exceed the limit of the interface.
void CEnvironmentDlg::WriteDmaMb(long mb)
{
    if (m_nInterfaceType == kUsb) {
        SetControllerParam(OSTREL_PARAM_DMA_BUFFER_MB, ClampDmaMb(mb, m_nInterfaceType));
        return;
    }
    const std::string path = DmaDriverKey(m_nInterfaceType);
    if (path.empty()) return;
    win32::RegKey key;
    // Create also covers a driver that has no key yet. The test stops at the first failure, so the
    // user sees one message whichever step failed.
    if (key.Create(win32::HKEY_LOCAL_MACHINE, path) != win32::ERROR_SUCCESS ||
        key.SetDword("Npages", MbToPages(mb, m_nInterfaceType)) != win32::ERROR_SUCCESS)
        RegistryError("Failed to set registry");
}

void CEnvironmentDlg::EnableFrames()
{
    for (UINT id : {IDC_FRAMES_LABEL, IDC_FRAMES, IDC_FRAMES_SPIN})
        EnableControl(id, !m_bAutoIrq);
}

void CEnvironmentDlg::OnAutoIrq()
{
    m_bAutoIrq = IsDlgButtonChecked(IDC_AUTO_IRQ) ? TRUE : FALSE;
    EnableFrames();
}

void CEnvironmentDlg::OnFramesChanged()
{
    long value = 0;
    GetDlgItemLong(IDC_FRAMES, value, false);
    m_nFramesPerIrq = value;
}

// The choice is written at once, so Cancel does not take it back. A negative index means no
// selection and is not stored.
void CEnvironmentDlg::OnSaverChanged()
{
    const int selected = ComboBox(IDC_SAVER).GetCurSel();
    if (selected >= 0) WriteSetting(EXP_SAVEROPT, selected);
}

// The DMA field is checked before the first write, so refused input leaves the dialog open with
// nothing stored by this method. The base class closes the dialog last.
void CEnvironmentDlg::OnOK()
{
    if (!SecondLine() && !GetCurrentController()) {
        CDialog::OnOK();
        return;
    }
    long mb = 0;
    if (!GetDlgItemLong(IDC_DMA, mb)) {
        // Non-numeric text has had its message; an empty field is refused the same way.
        if (GetDlgItemText(IDC_DMA).trimmed().isEmpty()) {
            MessageBox(QStringLiteral("INVALID INPUT !"), QString(), MB_OK | MB_ICONSTOP);
            GotoDlgCtrl(IDC_DMA);
        }
        return;
    }
    // Type 0 gives the wide limit of 256 Mb; 256 times 1,048,576 is 268,435,456, which still fits
    // in 32 signed bits.
    if (SecondLine())
        WriteSetting(EXP_DMASIZE_ZENLUX, ClampDmaMb(mb, 0) * kSecondLineMbBytes);
    else
        WriteDmaMb(mb);

    SetControllerParam(OSTREL_PARAM_AUTO_INTERRUPT, m_bAutoIrq ? 1 : 0);
    // Under automatic packing the manual count is not written, so the controller's own value is
    // not replaced by the disabled field's.
    if (!m_bAutoIrq) SetControllerParam(EXP_NUMBERFRAMES_IRQ, std::int32_t(m_nFramesPerIrq));

    const bool ignore = IsDlgButtonChecked(IDC_IGNORE_SERIAL) != 0;
    // The main frame's copy is what OnInitDialog reads back next time, and the call after it
    // passes the same choice to the acquisition side.
    if (MainFrame) MainFrame->m_ignoreViolations = ignore;
    SetIgnoreSerialViolations(ignore);
    CDialog::OnOK();
}

} // namespace app
