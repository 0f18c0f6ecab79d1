/*
 * Lets the user exchange raw command strings with a DG535 generator and set up its port and error
 * checking, one dialog at a time. OnInitDialog takes over the active pulser's generator, or
 * creates one, and loads its settings into m_record, which the handlers then work on. Commands and
 * replies share one string parameter of the library: it is set before a write step and fetched
 * after a read step. Port changes compare the record with the type and address last opened. The
 * settings are saved, and the checking options handed to the library, only when the dialog closes.
 */
#include "timing/Dg535DiagDlg.h"

#include "hardware/CommandEnable.h"
#include "hardware/HardwareServices.h"
#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ActivePulser.h"
#include "timing/PulserSettings.h"
#include "timing/SheetPageHelpers.h"
#include "timing/TimingGenerator.h"
#include "ui/SingleDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace timing {

namespace {

// The open dialog, or null. Open refuses a second one while it is set, and the destructor clears
// it.
CDg535DiagDlg* g_diag = nullptr;

// Runs one library step on the generator; nonzero means success. The step receives no data of its
// own, so the parameters it uses must be set beforehand.
bool Run(intptr_t g, int32_t step)
{
    return TG().QVTG_Process(uint32_t(g), step) != 0;
}

} // namespace

CDg535DiagDlg::CDg535DiagDlg(fw::CWnd* parent) : fw::CDialog(IDD, parent)
{
    // The handlers are also reached while the dialog fills its own controls, which is why
    // OnPortType and OnDigits test m_writing.
    MapNotify(IDC_SEND, fw::BN_CLICKED, [this] { OnSend(); });
    MapNotify(IDC_RECEIVE, fw::BN_CLICKED, [this] { OnReceive(); });
    MapNotify(IDC_ERROR_STATUS, fw::BN_CLICKED, [this] { OnStatus(true); });
    MapNotify(IDC_INSTRUMENT_STATUS, fw::BN_CLICKED, [this] { OnStatus(false); });
    MapNotify(IDC_INITIALIZE, fw::BN_CLICKED, [this] { OnInitializePort(); });
    MapNotify(IDC_PORT_TYPE, fw::CBN_SELCHANGE, [this] { OnPortType(); });
    MapNotify(IDC_ADDRESS, fw::EN_CHANGE, [this] { OnDigits(IDC_ADDRESS); });
    MapNotify(IDC_REPEATS, fw::EN_CHANGE, [this] { OnDigits(IDC_REPEATS); });
    MapNotify(IDC_CHECKING, fw::BN_CLICKED, [this] { OnChecking(); });
}

CDg535DiagDlg::~CDg535DiagDlg()
{
    // Only the dialog on record may release the slot and the menu command; destroying another
    // instance must not enable the command while this one is open.
    if (g_diag == this) {
        g_diag = nullptr;
        ::SetCommandEnable(kCommand, TRUE);
    }
}

CDg535DiagDlg* CDg535DiagDlg::Current() { return g_diag; }

// Null means either that opening failed or that a dialog is already open; Current gives the open
// one.
CDg535DiagDlg* CDg535DiagDlg::Open(fw::CWnd* parent)
{
    // A second request does nothing.
    if (g_diag) return nullptr;
    CDg535DiagDlg* dialog = OpenSingleDialog(g_diag, parent, true);
    // OnInitDialog may already have disabled the command when opening fails, so it is enabled
    // again here.
    if (!dialog) ::SetCommandEnable(kCommand, TRUE);
    return dialog;
}

void CDg535DiagDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("DG535 / GPIB Diagnostics"));
    auto* page = new QHBoxLayout(area);
    auto* lines = new QGridLayout;
    lines->addWidget(new QLabel(QStringLiteral("Command(s)\nTo\nSEND:"), area), 0, 0);
    lines->addWidget(AddControl(IDC_COMMAND, new QLineEdit(area)), 0, 1);
    lines->addWidget(new QLabel(QStringLiteral("Reply\nRECEIVED:"), area), 1, 0);
    auto* reply = new QPlainTextEdit(area);
    reply->setReadOnly(true);
    lines->addWidget(AddControl(IDC_REPLY, reply), 1, 1);
    auto* buttons = new QGridLayout;
    buttons->addWidget(AddControl(IDC_SEND, new QPushButton(QStringLiteral("Send Command"), area)), 0, 0);
    buttons->addWidget(AddControl(IDC_RECEIVE, new QPushButton(QStringLiteral("Receive Command"), area)), 0, 1);
    buttons->addWidget(AddControl(IDC_ERROR_STATUS, new QPushButton(QStringLiteral("Error Status"), area)), 1, 0);
    buttons->addWidget(
        AddControl(IDC_INSTRUMENT_STATUS, new QPushButton(QStringLiteral("Instrument Status"), area)), 1, 1);
    lines->addLayout(buttons, 2, 0, 1, 2);
    page->addLayout(lines);

    auto* right = new QVBoxLayout;
    auto* port = new QGroupBox(QStringLiteral("Port Setup"), area);
    auto* pg = new QGridLayout(port);
    pg->addWidget(new QLabel(QStringLiteral("Port Type:"), port), 0, 0);
    pg->addWidget(AddControl(IDC_PORT_TYPE, new QComboBox(port)), 0, 1, 1, 2);
    // Created without text: UpdateAddressDisplay chooses the wording by port type.
    pg->addWidget(AddControl(IDC_ADDRESS_LABEL, new QLabel(port)), 1, 0);
    pg->addWidget(AddControl(IDC_ADDRESS, new QLineEdit(port)), 1, 1);
    pg->addWidget(AddControl(IDC_ADDRESS_SPIN, new fw::CSpinStepper(port)), 1, 2);
    pg->addWidget(AddControl(IDC_INITIALIZE, new QPushButton(QStringLiteral("Initialize Port"), port)), 2, 1);
    right->addWidget(port);
    auto* check = new QGroupBox(QStringLiteral("DG535 Command Checking"), area);
    auto* cg = new QGridLayout(check);
    cg->addWidget(AddControl(IDC_CHECKING, new QCheckBox(QStringLiteral("Enable Error Checking"), check)), 0, 0, 1, 3);
    cg->addWidget(AddControl(IDC_REPEATS_LABEL, new QLabel(QStringLiteral("Num Repeats On Error:"), check)), 1, 0);
    cg->addWidget(AddControl(IDC_REPEATS, new QLineEdit(check)), 1, 1);
    cg->addWidget(AddControl(IDC_REPEATS_SPIN, new fw::CSpinStepper(check)), 1, 2);
    right->addWidget(check);
    // The button carries IDCANCEL, so closing goes through OnCancel, where the settings are saved.
    right->addWidget(AddControl(fw::IDCANCEL, new QPushButton(QStringLiteral("Close"), area)));
    page->addLayout(right);
}

fw::BOOL CDg535DiagDlg::OnInitDialog()
{
    fw::CDialog::OnInitDialog();
    ::SetCommandEnable(kCommand, FALSE);
    PlaceByName(QStringLiteral("DG535 Diagnostics"));
    // This and the returns below leave before m_record.generator is assigned; the handlers that
    // talk to the generator test it and do nothing.
    if (!IsTimingGeneratorBound()) return TRUE;
    ActivePulserRecord* active = GetActivePulserRecord();
    intptr_t g = active ? active->generator : 0;
    if (g && TG().QVTG_GetType(uint32_t(g)) != SRS_DG535) {
        // Another model's generator is left alone.
        hw::ShowHardwareMessage(0, "Active Pulser Not Found");
        return TRUE;
    }
    if (!g) {
        // The new generator is entered as the program's active pulser and is not destroyed with
        // this dialog.
        g = intptr_t(TG().QVTG_CreateTimingGenerator(SRS_DG535));
        if (active) active->generator = g;
        if (g) Run(g, TGP_CREATE_PORT);
    }
    if (!g) return TRUE;
    m_record.generator = g;
    m_record.type = std::int16_t(TG().QVTG_GetType(uint32_t(g)));
    m_record.instance = FindPulserInstance(m_record.type);
    // An instance already known for this type has its stored settings loaded; otherwise a new one
    // is assigned.
    if (m_record.instance)
        LoadPulserSettings(SRS_DG535, m_record, kMissingValuesMessage);
    else
        AssignPulserInstance(m_record, m_record.type, true);

    // Held until all fields are filled. Without it, writing the address would reach OnDigits
    // before m_openAddress is set and could mark the port as needing to be reopened.
    m_writing = true;
    if (FillEnumCombo(g, TGC_PORT_TYPE, this, IDC_PORT_TYPE)) {
        fw::CComboBox combo = ComboBox(IDC_PORT_TYPE);
        if (!combo.SelectItemData(m_record.portType)) {
            // The stored type is not among those offered, so the library's default replaces it,
            // and is passed on only if the list contains it.
            QvtgRange range{};
            IsParamAvailable(g, TGC_PORT_TYPE, &range);
            m_record.portType = std::int16_t(std::trunc(range.defaultValue));
            if (combo.SelectItemData(m_record.portType))
                TG().QVTG_SetULongParam(uint32_t(g), TGC_PORT_TYPE, uintptr_t(std::uint16_t(m_record.portType)), 0);
        }
        // Taken from the library, not from the record, so a later choice is compared with the type
        // actually set there.
        uint32_t open = 0;
        TG().QVTG_GetULongParam(uint32_t(g), TGC_PORT_TYPE, &open, 0);
        m_openType = std::int16_t(open);
        SetRelativeSpin(Stepper(IDC_ADDRESS_SPIN), {{0, 1}, {2, 5}});
        SetDlgItemText(IDC_ADDRESS, QString::asprintf("%d", m_record.portAddress));
        UpdateAddressDisplay();
    }
    CheckDlgButton(IDC_CHECKING, m_record.errorChecking ? 1 : 0);
    // Called directly to bring the repeat controls in line with the box just set.
    OnChecking();
    SetRelativeSpin(Stepper(IDC_REPEATS_SPIN), {{0, 1}, {2, 5}});
    SetDlgItemText(IDC_REPEATS, QString::asprintf("%d", int(m_record.commandRepeats)));
    m_writing = false;
    return TRUE;
}

// Refreshes the address limits, repairs the address if needed and shows or hides its controls. It
// runs at start-up and after each port change, and takes the record's address as the open one.
void CDg535DiagDlg::UpdateAddressDisplay()
{
    const intptr_t g = m_record.generator;
    if (!g) return;
    QvtgRange range{};
    if (IsParamAvailable(g, TGC_PORT_ADDRESS, &range)) {
        m_highest = std::int16_t(range.maximum);
        m_lowest = std::int16_t(range.minimum);
        // With a range of 0 to 30, a stored 40 is replaced by the library's default, in the
        // record, the library and the field alike.
        if (m_record.portAddress < m_lowest || m_record.portAddress > m_highest) {
            m_record.portAddress = std::int32_t(range.defaultValue);
            TG().QVTG_SetULongParam(uint32_t(g), TGC_PORT_ADDRESS, uintptr_t(std::uint32_t(m_record.portAddress)), 0);
            // Restored, not cleared: OnInitDialog calls this with the flag already set and still
            // has the repeat count to write under it.
            const bool was = m_writing;
            m_writing = true;
            SetDlgItemText(IDC_ADDRESS, QString::asprintf("%d", m_record.portAddress));
            m_writing = was;
        }
    }
    m_openAddress = m_record.portAddress;
    // Only port types 5 and 6 use an address, each with its own label text; for other types the
    // three controls are hidden.
    const bool addressed = m_record.portType == 5 || m_record.portType == 6;
    if (addressed) {
        QString label;
        GetTGResourceString(label, m_record.portType == 5 ? 136 : 137);
        SetDlgItemText(IDC_ADDRESS_LABEL, label);
    }
    for (fw::UINT id : {IDC_ADDRESS_LABEL, IDC_ADDRESS, IDC_ADDRESS_SPIN})
        ShowControl(id, addressed);
}

// Names the type held in the record, which until ChangePort has run may differ from the open one.
QString CDg535DiagDlg::PortName() const
{
    QString name;
    GetTGEnumString(uint32_t(m_record.generator), TGC_PORT_TYPE, m_record.portType, name);
    return name;
}

// Applies the record's port type and address. Type, address and name are all set before the reset
// step, which takes nothing but the generator and must find them in place.
void CDg535DiagDlg::ChangePort()
{
    const uint32_t g = uint32_t(m_record.generator);
    TG().QVTG_SetULongParam(g, TGC_PORT_TYPE, uintptr_t(std::uint16_t(m_record.portType)), 0);
    TG().QVTG_SetULongParam(g, TGC_PORT_ADDRESS, uintptr_t(std::uint32_t(m_record.portAddress)), 0);
    const QString name = PortName();
    TG().QVTG_SetStrParam(g, TGC_PORT_NAME, name.toLatin1().constData());
    if (!Run(m_record.generator, TGP_RESET_PORT))
        fw::MessageBox(QStringLiteral("Unable To Create %1 Port").arg(name), QString(), fw::MB_OK);
    else
        m_record.portFailed = 0;
    // Moved on even after a failure, so picking the same type again does nothing and Initialize
    // Port becomes the way to retry.
    m_openType = m_record.portType;
    m_openAddress = std::int16_t(m_record.portAddress);
    // Comes last because the limits and the need for an address are read for the new type.
    UpdateAddressDisplay();
}

void CDg535DiagDlg::OnPortType()
{
    if (!m_record.generator || m_writing) return;
    fw::CComboBox combo = ComboBox(IDC_PORT_TYPE);
    const int sel = combo.GetCurSel();
    if (sel < 0) return;
    const auto type = std::int16_t(combo.GetItemData(sel));
    // Picking the type that is already open must not reset the port.
    if (type == m_openType) return;
    m_record.portType = type;
    ChangePort();
}

// Also applies a pending address. With 15 open and 20 typed, OnDigits has only noted 20 in the
// record; the difference sends this to ChangePort. With nothing pending, the same port is reset.
void CDg535DiagDlg::OnInitializePort()
{
    if (!m_record.generator) return;
    if (m_record.portType != m_openType || m_record.portAddress != m_openAddress) return ChangePort();
    const QString name = PortName();
    TG().QVTG_SetStrParam(uint32_t(m_record.generator), TGC_PORT_NAME, name.toLatin1().constData());
    if (!Run(m_record.generator, TGP_RESET_PORT))
        fw::MessageBox(QStringLiteral("Unable To Reset %1 Port").arg(name), QString(), fw::MB_OK);
    else
        m_record.portFailed = 0;
}

// Stores a typed number in the record. Refused input leaves the previous value in place, although
// the field still shows the text.
void CDg535DiagDlg::OnDigits(fw::UINT id)
{
    if (m_writing) return;
    const QString text = GetDlgItemText(id);
    // An emptied field is a normal stage of retyping, so it brings no message and the last number
    // is kept.
    if (text.isEmpty()) return;
    // Checked apart from toLong, which would also accept a sign or surrounding blanks.
    const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool fits = false;
    const long value = text.toLong(&fits);
    // A number past its field is refused as a wrong character is, never wrapped.
    if (digits && fits && id == IDC_REPEATS && value > 32767) fits = false;
    if (!digits || !fits) {
        fw::MessageBox(QStringLiteral("INVALID INPUT !"), QString(), fw::MB_OK);
        return;
    }
    if (id == IDC_REPEATS) {
        m_record.commandRepeats = std::int16_t(value);
    } else {
        m_record.portAddress = std::int32_t(value);
        // Marks an address typed but not yet opened; a successful port reset clears the mark, and
        // OnCancel acts on it if it is still set.
        if (m_record.portAddress != m_openAddress) m_record.portFailed = 1;
    }
}

// Changes only the record and the state of the repeat controls; the library learns of it in
// OnCancel.
void CDg535DiagDlg::OnChecking()
{
    const bool on = IsDlgButtonChecked(IDC_CHECKING) != 0;
    m_record.errorChecking = on ? 1 : 0;
    for (fw::UINT id : {IDC_REPEATS_LABEL, IDC_REPEATS, IDC_REPEATS_SPIN})
        EnableControl(id, on);
}

fw::BOOL CDg535DiagDlg::OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult)
{
    if (message == fw::WM_VSCROLL) {
        for (fw::UINT spinId : {IDC_REPEATS_SPIN, IDC_ADDRESS_SPIN}) {
            fw::CSpinStepper* spin = Stepper(spinId);
            if (!spin || reinterpret_cast<QWidget*>(lParam) != static_cast<QWidget*>(spin)) continue;
            const int step = spin->GetPos32();
            // The position counts steps since the last notice, so it starts again from zero once
            // read.
            spin->SetPos32(0);
            if (spinId == IDC_REPEATS_SPIN) {
                // Wide, then kept at 0 or more within the 16-bit field.
                const long next = std::clamp<long>(long(m_record.commandRepeats) + step, 0, 32767);
                // The record is not changed here: writing the text raises the edit's change
                // notice, and OnDigits stores the number. The floor of 0 also keeps out a minus
                // sign, which OnDigits would refuse; 2 with a step of -5 gives 0.
                SetDlgItemText(IDC_REPEATS, QString::number(next));
            } else {
                // The limits are those last read by UpdateAddressDisplay.
                const long next = std::clamp<long>(long(m_record.portAddress) + step, m_lowest, m_highest);
                SetDlgItemText(IDC_ADDRESS, QString::number(next));
            }
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return fw::CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CDg535DiagDlg::Reply(const QString& text)
{
    SetDlgItemText(IDC_REPLY, text);
}

// Only writes the command. Any answer stays unread until Receive Command is pressed.
void CDg535DiagDlg::OnSend()
{
    if (!m_record.generator) return;
    const QString text = GetDlgItemText(IDC_COMMAND);
    if (text.isEmpty()) return Reply(QStringLiteral("A Command Must First Be Entered"));
    TG().QVTG_SetStrParam(uint32_t(m_record.generator), TGC_LL_STRING, text.toLatin1().constData());
    Reply(Run(m_record.generator, TGP_WRITE_TG) ? QStringLiteral("Write The String To DG535")
                                                : QStringLiteral("Write Operation Failed"));
}

void CDg535DiagDlg::OnReceive()
{
    if (!m_record.generator) return;
    // The read step has to succeed first, as it is what brings the answer into the string
    // parameter fetched below.
    if (!Run(m_record.generator, TGP_READ_TG)) return Reply(QStringLiteral("Nothing To Receive.  Send A Command First."));
    QByteArray text;
    GetTGStrParam(uint32_t(m_record.generator), TGC_LL_STRING, text);
    Reply(text.isEmpty() ? QStringLiteral("(RETURNED NOTHING)") : QString::fromLatin1(text));
}

// Gives the text for one bit of a status byte. Null entries are bits without a text, and a value
// with no described bit gives an empty string.
QString CDg535DiagDlg::Explain(int value, bool errorStatus)
{
    static const char* const kError[8] = {"\r\n Bit 0: Unrecognized Command",
                                          "\r\n Bit 1: Wrong Number Of Parameters",
                                          "\r\n Bit 2: Value Is Outside Allowed Range",
                                          "\r\n Bit 3: Wrong Mode For The Command",
                                          "\r\n Bit 4: Delay Linkage Error",
                                          "\r\n Bit 5: Delay Range Error",
                                          "\r\n Bit 6: Recalled Data Was Corrupted",
                                          nullptr};
    static const char* const kInstrument[8] = {"\r\n Bit 0: Command Error Detected",
                                               "\r\n Bit 1: Busy With Timing Cycle",
                                               "\r\n Bit 2: Trigger Has Occurred",
                                               "\r\n Bit 3: 80MHz PLL Is Unlocked",
                                               "\r\n Bit 4: Trigger Rate Too High",
                                               nullptr,
                                               "\r\n Bit 5: Service Request",
                                               "\r\n Bit 7: Memory Contents Corrupted"};
    const char* const* texts = errorStatus ? kError : kInstrument;
    const char* text = nullptr;
    // Later matches replace earlier ones, so the highest described bit is reported: error status 5
    // has bits 0 and 2 set and yields the bit 2 text.
    for (int bit = 0; bit < 8; ++bit)
        if ((value & (1 << bit)) && texts[bit]) text = texts[bit];
    return text ? QString::fromLatin1(text) : QString();
}

// Does a send and a receive in one go, with a separate message for each half, so the user can tell
// a failed query from a failed answer.
void CDg535DiagDlg::OnStatus(bool errorStatus)
{
    if (!m_record.generator) return;
    const uint32_t g = uint32_t(m_record.generator);
    TG().QVTG_SetStrParam(g, TGC_LL_STRING, errorStatus ? "ES" : "IS");
    if (!Run(m_record.generator, TGP_WRITE_TG)) return Reply(QStringLiteral("Write Operation Failed"));
    if (!Run(m_record.generator, TGP_READ_TG)) return Reply(QStringLiteral("Read Operation Failed"));
    QByteArray text;
    GetTGStrParam(g, TGC_LL_STRING, text);
    if (text.isEmpty()) return Reply(QStringLiteral("(RETURNED NOTHING)"));
    const QString head = errorStatus ? QStringLiteral("ES returned value : ") : QStringLiteral("IS Returned Value : ");
    // An answer that is not a number converts to 0, which has no bits set, so the raw text is
    // shown without an explanation.
    Reply(head + QString::fromLatin1(text) + Explain(text.trimmed().toInt(), errorStatus));
}

void CDg535DiagDlg::OnCancel()
{
    if (m_record.generator) {
        SavePulserSettings(SRS_DG535, m_record);
        // An address typed but never opened is applied now, so closing does not lose it.
        if (m_record.portFailed) ChangePort();
        const uint32_t g = uint32_t(m_record.generator);
        // These two reach the library only here, so changes to checking have no effect on commands
        // sent while the dialog is open.
        TG().QVTG_SetULongParam(g, TGC_CHECK_ERROR, uintptr_t(std::uint32_t(m_record.errorChecking)), 0);
        TG().QVTG_SetULongParam(g, TGC_NUM_COMMAND_REPEATS, uintptr_t(std::uint32_t(m_record.commandRepeats)), 0);
    }
    DestroyWindow();
}

} // namespace timing
