/*
 * Polls the active timing generator for its trigger count and shows it in a small modeless dialog.
 * g_counter ties the static functions to the open dialog: Open works through it, the destructor
 * clears it, and the two commands are switched off and on alongside. The timer and the Read button
 * both end in Read, which looks the generator up again, fetches the count, sorts the outcome into
 * good, overflowed or failed, and moves the star on.
 */
#include "timing/PulseCounterDlg.h"

#include "hardware/CommandEnable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "libs/qvtg/TgParams.h"
#include "timing/ActivePulser.h"
#include "timing/TimingGenerator.h"
#include "ui/SingleDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace timing {

namespace {

CPulseCounterDlg* g_counter = nullptr;

// Gives 0 both when no pulser is active and when no timing generator is bound, so callers need a
// single test before using the handle.
intptr_t ActiveGenerator()
{
    const ActivePulserRecord* r = GetActivePulserRecord();
    return r && IsTimingGeneratorBound() ? r->generator : 0;
}

// The two activity pictures: an eight-pointed black star on light grey, large or small.
QPixmap Star(bool large)
{
    QPixmap picture(11, 11);
    picture.fill(QColor(192, 192, 192));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    const double outer = large ? 5.0 : 3.0, inner = large ? 2.0 : 1.2;
    // Sixteen corners, 22.5 degrees apart, alternate between the outer and inner radius, clockwise
    // from the top. For the large star, corner 0 lies at (5.5, 0.5) and corner 4 at (10.5, 5.5).
    QPainterPath path;
    for (int i = 0; i < 16; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = M_PI * i / 8.0;
        const QPointF at(5.5 + r * std::sin(a), 5.5 - r * std::cos(a));
        if (i == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    path.closeSubpath();
    p.fillPath(path, Qt::black);
    return picture;
}

void EnableCommands(bool on)
{
    ::SetCommandEnable(CPulseCounterDlg::kMenuCommand, on ? TRUE : FALSE);
    ::SetCommandEnable(CPulseCounterDlg::kToolbarCommand, on ? TRUE : FALSE);
}

} // namespace

CPulseCounterDlg::CPulseCounterDlg(fw::CWnd* parent) : fw::CDialog(IDD, parent)
{
    MapNotify(IDC_READ, fw::BN_CLICKED, [this] { Read(); });
}

CPulseCounterDlg::~CPulseCounterDlg()
{
    // Covers a dialog deleted without OnCancel, and leaves the commands alone when this object is
    // not the registered one.
    if (g_counter == this) {
        g_counter = nullptr;
        EnableCommands(true);
    }
}

CPulseCounterDlg* CPulseCounterDlg::Current() { return g_counter; }

CPulseCounterDlg* CPulseCounterDlg::Open(fw::CWnd* parent)
{
    // A second request does nothing.
    if (g_counter) return nullptr;
    CPulseCounterDlg* dialog = OpenSingleDialog(g_counter, parent, true);
    // A failed opening must not leave the commands disabled, since no dialog remains to turn them
    // on again.
    if (!dialog) EnableCommands(true);
    return dialog;
}

void CPulseCounterDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("Pulse Counter"));
    auto* page = new QVBoxLayout(area);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Counter Value :"), area));
    auto* count = new QLineEdit(area);
    count->setReadOnly(true);
    row->addWidget(AddControl(IDC_COUNT, count));
    auto* indicator = new QLabel(area);
    indicator->setFixedSize(11, 11);
    row->addWidget(AddControl(IDC_INDICATOR, indicator));
    page->addLayout(row);
    auto* state = new QLabel(QStringLiteral("Read Error"), area);
    state->hide();
    page->addWidget(AddControl(IDC_STATE, state));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_READ, new QPushButton(QStringLiteral("Read"), area)));
    buttons->addWidget(AddControl(fw::IDCANCEL, new QPushButton(QStringLiteral("Close"), area)));
    page->addLayout(buttons);
}

fw::BOOL CPulseCounterDlg::OnInitDialog()
{
    fw::CDialog::OnInitDialog();
    EnableCommands(false);
    m_generator = 0;
    m_wasRunning = false;
    m_phase = true;
    // Without a bound generator there is no timer and no star; the dialog still opens, and Read
    // returns early.
    if (IsTimingGeneratorBound()) {
        m_generator = ActiveGenerator();
        m_timer = SetTimer(kTimer, 2000);
        AdvanceIndicator();
    }
    PlaceByName(QStringLiteral("Pulse Counter"));
    return TRUE;
}

void CPulseCounterDlg::AdvanceIndicator()
{
    auto* label = Control<QLabel>(IDC_INDICATOR);
    if (!label) return;
    // m_phase starts true, so the first star is large and the next one small.
    m_picture = m_phase ? kLargeStar : kSmallStar;
    m_phase = !m_phase;
    label->setPixmap(Star(m_picture == kLargeStar));
}

void CPulseCounterDlg::Read()
{
    m_generator = ActiveGenerator();
    if (!m_generator) return;
    const uint32_t g = uint32_t(m_generator);
    // This code is discarded; the one read after the count call decides what is shown.
    ReadTGErrorCode(g);
    uint32_t count = 0;
    if (TG().QVTG_GetULongParam(g, TGC_TRIGGER_COUNT, &count, 0)) {
        // Code 0 shows the count and hides the state text, an overflow shows both, and another
        // code leaves the previous texts standing.
        const uint32_t error = ReadTGErrorCode(g);
        if (error == 0) {
            SetDlgItemText(IDC_COUNT, QString::asprintf("%ld", long(int32_t(count))));
            ShowControl(IDC_STATE, false);
        } else if (error == EC_QVTG_STROBIX_TRIGGER_COUNT_OVERFLOW) {
            SetDlgItemText(IDC_COUNT, QString::asprintf("%ld", long(int32_t(count))));
            SetDlgItemText(IDC_STATE, QStringLiteral("Overflow"));
            ShowControl(IDC_STATE, true);
        }
    } else {
        SetDlgItemText(IDC_STATE, QStringLiteral("Read Error"));
        ShowControl(IDC_STATE, true);
    }
    AdvanceIndicator();
}

void CPulseCounterDlg::OnTimer(fw::UINT_PTR id)
{
    if (id == kTimer) {
        m_generator = ActiveGenerator();
        if (m_generator) {
            std::int32_t running = 0;
            hw::IExperimentSettings* s = hw::Services().settings;
            // A missing settings service or a failed query counts as not running.
            if (!s || s->GetParam(EXP_RUNNING_EXPERIMENT, &running) != 0) running = 0;
            if (running) {
                Read();
                m_wasRunning = true;
            } else if (m_wasRunning) {
                // One last read after the run picks up triggers counted since the previous tick;
                // clearing the flag then stops the polling until another run.
                Read();
                m_wasRunning = false;
            }
        }
    }
    fw::CDialog::OnTimer(id);
}

void CPulseCounterDlg::OnCancel()
{
    // Zeroing m_timer keeps OnDestroy from killing the same timer twice.
    if (m_timer) KillTimer(m_timer);
    m_timer = 0;
    EnableCommands(true);
    DestroyWindow();
}

void CPulseCounterDlg::OnDestroy()
{
    if (m_timer) KillTimer(m_timer);
    m_timer = 0;
    fw::CDialog::OnDestroy();
}

} // namespace timing
