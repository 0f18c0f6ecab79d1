/*
 * Gives the user two small windows onto the active timing generator. Each takes the generator
 * handle in OnInitDialog and from then on talks to the library through TG(), reading the error
 * code before and after a get or set to learn its outcome. The parameter dialog keeps its
 * calibration switch in the shared active pulser record, which OnCancel consults to settle and
 * store the calibration. The temperature dialog polls one parameter by timer or button. File-level
 * pointers keep each dialog single, and the destructors clear them.
 */
#include "timing/StrobixDiagDlg.h"

#include "hardware/CommandEnable.h"
#include "libs/qvtg/TgParams.h"
#include "timing/ActivePulser.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserRegistry.h"
#include "timing/PulserSettings.h"
#include "timing/TimingGenerator.h"
#include "ui/SingleDialog.h"

#include "platform/win32/Registry.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdlib>

namespace timing {

namespace {

CStrobixDiagDlg* g_diag = nullptr;
CStrobixTempDlg* g_temperature = nullptr;

// Gives 0 when there is no active record or the library is not bound, so the handlers need only
// test m_generator before they call through TG().
intptr_t ActiveGenerator()
{
    const ActivePulserRecord* r = GetActivePulserRecord();
    return r && IsTimingGeneratorBound() ? r->generator : 0;
}

// The whole text as a base-10 whole number or a double; false when anything is left over.
bool WholeLong(const QByteArray& text, long* value)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    *value = std::strtol(text.constData(), &end, 10);
    // "12" passes; "12.5" stops at the point and fails, which sends OnSet on to WholeDouble; an
    // empty text leaves end at the start and fails too.
    return end != text.constData() && *end == '\0' && errno == 0;
}
bool WholeDouble(const QByteArray& text, double* value)
{
    char* end = nullptr;
    *value = std::strtod(text.constData(), &end);
    return end != text.constData() && *end == '\0';
}

} // namespace

// ---------------------------------------------------------------------------

CStrobixDiagDlg::CStrobixDiagDlg(fw::CWnd* parent) : fw::CDialog(IDD, parent)
{
    MapNotify(IDC_GET, fw::BN_CLICKED, [this] { OnGet(); });
    MapNotify(IDC_SET, fw::BN_CLICKED, [this] { OnSet(); });
    MapNotify(IDC_TEXT, fw::BN_CLICKED, [this] { m_numeric = 0; });
    MapNotify(IDC_NUMERIC, fw::BN_CLICKED, [this] { m_numeric = 1; });
    MapNotify(IDC_USE_CALIBRATION, fw::BN_CLICKED, [this] {
        const bool on = IsDlgButtonChecked(IDC_USE_CALIBRATION) != 0;
        // The flag is kept in the shared record as well as sent to the library, because OnCancel
        // reads it there to choose how the calibration is settled.
        if (ActivePulserRecord* r = GetActivePulserRecord()) r->useNvramCalibration = on ? 1 : 0;
        if (m_generator) TG().QVTG_SetULongParam(uint32_t(m_generator), TGC_CLB_ACTIVE, on ? 1 : 0, 0);
    });
}

CStrobixDiagDlg* CStrobixDiagDlg::Current() { return g_diag; }

CStrobixDiagDlg* CStrobixDiagDlg::Open()
{
    // A second request does nothing.
    if (g_diag) return nullptr;
    CStrobixDiagDlg* dialog = OpenSingleDialog(g_diag, nullptr, true);
    return dialog;
}

void CStrobixDiagDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("Strobix Diagnostics: Get/Set Parameters"));
    auto* page = new QVBoxLayout(area);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("&Parameter ID:"), area), 0, 0);
    grid->addWidget(AddControl(IDC_ID, new QLineEdit(area)), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Parameter &Value:"), area), 1, 0);
    grid->addWidget(AddControl(IDC_VALUE, new QLineEdit(area)), 1, 1);
    page->addLayout(grid);
    auto* modes = new QHBoxLayout;
    modes->addWidget(AddControl(IDC_NUMERIC, new QRadioButton(QStringLiteral("&Numeric"), area)));
    modes->addWidget(AddControl(IDC_TEXT, new QRadioButton(QStringLiteral("&ASCII Text"), area)));
    page->addLayout(modes);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_GET, new QPushButton(QStringLiteral("&GET"), area)));
    buttons->addWidget(AddControl(IDC_SET, new QPushButton(QStringLiteral("&SET"), area)));
    buttons->addWidget(AddControl(fw::IDCANCEL, new QPushButton(QStringLiteral("&Close"), area)));
    page->addLayout(buttons);
    page->addWidget(AddControl(IDC_STATUS, new QLabel(area)));
    page->addWidget(
        AddControl(IDC_USE_CALIBRATION, new QCheckBox(QStringLiteral("Use NVRAM Calibration ( if present )"), area)));
}

fw::BOOL CStrobixDiagDlg::OnInitDialog()
{
    fw::CDialog::OnInitDialog();
    ::SetCommandEnable(kCommand, FALSE);
    if (IsTimingGeneratorBound()) {
        m_generator = ActiveGenerator();
        m_numeric = 1;
        CheckDlgButton(IDC_NUMERIC, 1);
        CheckDlgButton(IDC_TEXT, 0);
        const ActivePulserRecord* r = GetActivePulserRecord();
        CheckDlgButton(IDC_USE_CALIBRATION, r && r->useNvramCalibration ? 1 : 0);
    }
    PlaceByName(QStringLiteral("Strobix Get-Set Param"));
    return TRUE;
}

void CStrobixDiagDlg::Status(const char* text)
{
    SetDlgItemText(IDC_STATUS, QString::fromLatin1(text));
}

bool CStrobixDiagDlg::ReadId(std::int32_t* id)
{
    bool ok = false;
    *id = GetDlgItemInt(IDC_ID, &ok, true);
    return ok;
}

// In numeric mode the parameter is asked for as a 32-bit integer first and, if the library answers
// error 1, again as a double. Any other error ends the attempt and is reported as a bad value.
void CStrobixDiagDlg::OnGet()
{
    if (!m_generator) return Status("No Strobix Available");
    std::int32_t id = 0;
    if (!ReadId(&id)) return Status("No Parameter ID Entered");
    const uint32_t g = uint32_t(m_generator);
    // Read only to discard an error left by earlier work, so that the read after the call speaks
    // for this call alone.
    ReadTGErrorCode(g);
    if (m_numeric == 0) {
        QByteArray text;
        GetTGStrParam(g, std::int16_t(id), text);
        const uint32_t error = ReadTGErrorCode(g);
        if (error == 0) {
            SetDlgItemText(IDC_VALUE, QString::fromLatin1(text));
            return Status("ASCII String Returned");
        }
        return Status(error == 1 ? "Invalid Parameter ID" : "Invalid Parameter Value");
    }
    uint32_t value = 0;
    TG().QVTG_GetULongParam(g, id, &value, 0);
    uint32_t error = ReadTGErrorCode(g);
    if (error == 0) {
        // Read unsigned but shown signed: 0xFFFFFFFF appears as -1, which OnSet turns back into
        // the same 32 bits.
        SetDlgItemText(IDC_VALUE, QString::asprintf("%ld", long(int32_t(value))));
        return Status("LONG Parameter Returned");
    }
    if (error != 1) return Status("Invalid Parameter Value");
    double d = 0;
    TG().QVTG_GetDoubleParam(g, id, &d, 0);
    error = ReadTGErrorCode(g);
    if (error == 0) {
        SetDlgItemText(IDC_VALUE, QString::asprintf("%f", d));
        return Status("Double Parameter Returned");
    }
    Status(error == 1 ? "Invalid Parameter ID" : "Invalid Parameter Value");
}

// Mirrors OnGet: a whole number is tried as an integer and, on error 1, once more as a double, so
// "5" can also set a double parameter to 5.0. Text such as "0.5" goes straight to the double call.
void CStrobixDiagDlg::OnSet()
{
    if (!m_generator) return Status("No Strobix Available");
    const QString text = GetDlgItemText(IDC_VALUE);
    if (text.isEmpty()) return Status("No Parameter Value Entered");
    std::int32_t id = 0;
    if (!ReadId(&id)) return Status("No Parameter ID Entered");
    const uint32_t g = uint32_t(m_generator);
    const QByteArray bytes = text.toLatin1();
    ReadTGErrorCode(g);
    if (m_numeric == 0) {
        TG().QVTG_SetStrParam(g, id, bytes.constData());
        const uint32_t error = ReadTGErrorCode(g);
        return Status(error == 0 ? "Parameter SET as ASCII String"
                                 : error == 1 ? "Invalid Parameter ID" : "Error Setting Parameter");
    }
    long whole = 0;
    if (WholeLong(bytes, &whole)) {
        // The step through int32_t and uint32_t keeps exactly 32 bits: -1 becomes 0xFFFFFFFF and
        // is widened with zeros, not with sign bits, where uintptr_t is 64 bits.
        TG().QVTG_SetULongParam(g, id, uintptr_t(uint32_t(int32_t(whole))), 0);
        const uint32_t error = ReadTGErrorCode(g);
        if (error == 0) return Status("Parameter SET as Long");
        if (error != 1) return Status("Error Setting Parameter");
    }
    double d = 0;
    if (!WholeDouble(bytes, &d)) return Status("Invalid Parameter Value");
    ReadTGErrorCode(g);
    TG().QVTG_SetDoubleParam(g, id, d, 0);
    const uint32_t error = ReadTGErrorCode(g);
    Status(error == 0 ? "Parameter SET as Double" : error == 1 ? "Invalid Parameter ID" : "Error Setting Parameter");
}

// Settles the calibration before closing: with the NVRAM switch off, seven parameters go back to
// the library's defaults, otherwise ApplyPulserCalibration takes over; the outcome then goes to
// the registry. It works from the active record as it stands now, not from the m_generator taken
// when the dialog opened.
void CStrobixDiagDlg::OnCancel()
{
    ActivePulserRecord* record = GetActivePulserRecord();
    if (record && record->generator && IsTimingGeneratorBound()) {
        const uint32_t g = uint32_t(record->generator);
        int32_t stored = 0;
        if (!ReadPulserRegValue(kActivePulserValue, &stored)) stored = 0;
        if (!record->useNvramCalibration) {
            for (int32_t id : {TGC_FINE_DEL_RES_GATE_START, TGC_FINE_DEL_RES_GATE_END, TGC_FINE_DEL_RES_AUX,
                               TGC_CLB_START_INSERTION_DELAY, TGC_CLB_STOP_INSERTION_DELAY,
                               TGC_CLB_AUX_INSERTION_DELAY, TGC_CLB_T_ZERO_INSERTION_DELAY}) {
                QvtgRange range{};
                // defaultValue has meaning only when QVTG_IsAvail succeeds; an unavailable
                // parameter is left alone rather than set to the 0 from the initialiser.
                if (TG().QVTG_IsAvail(g, id, &range)) TG().QVTG_SetDoubleParam(g, id, range.defaultValue, 0);
            }
        } else {
            ApplyPulserCalibration(record->generator);
        }
        if (stored != 0) {
            win32::HKEY key = nullptr;
            if (CreatePulserInstanceKey(key, FindPulserInstance(stored))) {
                // Comes after the branch above so that the generator already has its final
                // calibration when it is handed over for storing.
                WriteGeneratorCalibration(key, record->generator);
                win32::RegCloseKey(key);
            }
        }
    }
    ::SetCommandEnable(kCommand, TRUE);
    DestroyWindow();
}

CStrobixDiagDlg::~CStrobixDiagDlg()
{
    // The test matters because the constructor is public: destroying another instance must not
    // clear the pointer to the open one.
    if (g_diag == this) g_diag = nullptr;
    ::SetCommandEnable(kCommand, TRUE);
}

// ---------------------------------------------------------------------------

CStrobixTempDlg::CStrobixTempDlg(fw::CWnd* parent) : fw::CDialog(IDD, parent)
{
    MapNotify(IDC_READ, fw::BN_CLICKED, [this] { UpdateTemperature(); });
}

CStrobixTempDlg* CStrobixTempDlg::Current() { return g_temperature; }

CStrobixTempDlg* CStrobixTempDlg::Open()
{
    // A second request does nothing.
    if (g_temperature) return nullptr;
    CStrobixTempDlg* dialog = OpenSingleDialog(g_temperature, nullptr, true);
    return dialog;
}

void CStrobixTempDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("Strobix Temperature"));
    auto* page = new QVBoxLayout(area);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Current Temperature :"), area));
    row->addWidget(AddControl(IDC_VALUE, new QLabel(QStringLiteral("XXXXX"), area)));
    page->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_READ, new QPushButton(QStringLiteral("Read Temperature"), area)));
    buttons->addWidget(AddControl(fw::IDCANCEL, new QPushButton(QStringLiteral("Close"), area)));
    page->addLayout(buttons);
}

fw::BOOL CStrobixTempDlg::OnInitDialog()
{
    fw::CDialog::OnInitDialog();
    ::SetCommandEnable(kCommand, FALSE);
    if (IsTimingGeneratorBound()) {
        m_generator = ActiveGenerator();
        UpdateTemperature();
        m_timer = SetTimer(kTimer, 2000);
    }
    PlaceByName(QStringLiteral("Strobix Temperature"));
    return TRUE;
}

// Changes m_read only on success, so a failed read leaves the last good value and the label as
// they were.
bool CStrobixTempDlg::ReadTemperature()
{
    if (!m_generator) return false;
    const uint32_t g = uint32_t(m_generator);
    ReadTGErrorCode(g);
    double value = 0;
    TG().QVTG_GetDoubleParam(g, TGC_TEMPERATURE, &value, 0);
    if (ReadTGErrorCode(g) != 0) return false;
    m_read = value;
    return true;
}

// A timer tick rewrites the label only when the value changed: with 25.3 shown, another 25.3 does
// nothing. A button press first sets m_shown to 200.0, so the same 25.3 now differs and is written
// again.
void CStrobixTempDlg::UpdateTemperature()
{
    if (!ReadTemperature()) return;
    if (!m_fromTimer)
        m_shown = 200.0;
    else
        m_fromTimer = false;
    if (m_read != m_shown) {
        SetDlgItemText(IDC_VALUE, QString::asprintf("%+3.1f", m_read));
        m_shown = m_read;
    }
}

void CStrobixTempDlg::OnTimer(fw::UINT_PTR id)
{
    if (id != kTimer) return fw::CDialog::OnTimer(id);
    // Set just before the call, since UpdateTemperature takes it as the sign of a timer tick and
    // resets it after a successful read.
    m_fromTimer = true;
    UpdateTemperature();
}

void CStrobixTempDlg::OnCancel()
{
    if (m_timer) KillTimer(m_timer);
    // Zeroed so that OnDestroy, which runs as the window goes, does not kill the timer a second
    // time.
    m_timer = 0;
    ::SetCommandEnable(kCommand, TRUE);
    DestroyWindow();
}

CStrobixTempDlg::~CStrobixTempDlg()
{
    if (g_temperature == this) g_temperature = nullptr;
    ::SetCommandEnable(kCommand, TRUE);
}

void CStrobixTempDlg::OnDestroy()
{
    // Covers a window destroyed without OnCancel, whose timer would otherwise still be set.
    if (m_timer) KillTimer(m_timer);
    m_timer = 0;
    fw::CDialog::OnDestroy();
}

} // namespace timing
