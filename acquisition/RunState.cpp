// The run record, the engine's seams and the run's message helpers.
// GetRunState is read from both the user-interface and the run thread.
#include "acquisition/RunState.h"

#include "experiment/ExpReport.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/InterfaceProbe.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/framework/base/Wnd.h"

#include <QPointer>
#include <algorithm>
#include <mutex>

namespace {

// Guards the window fields and g_headerFill; g_mutexTimeout is atomic and does without it.
std::mutex g_seamMutex;
// Becomes null by itself when the widget is destroyed, which tells GetRunMessageWindow that
// g_window must no longer be used.
QPointer<QWidget> g_windowWidget;
fw::CWnd* g_window = nullptr;
bool g_windowSet = false;
std::atomic<win32::DWORD> g_mutexTimeout{60000};
RunHeaderFill g_headerFill = nullptr;

} // namespace

void RunState::ReleaseStages()
{
    // Walks over the addresses of the handles so that each is set to 0 once destroyed; a second
    // call then finds nothing to destroy.
    for (QVDP_HANDLE* h : {&cosmic, &orientationA, &binning, &blemish, &correctionB, &absorbance, &floatC}) {
        if (*h) QVDP_Destroy(*h);
        *h = 0;
    }
    customFilter = 0;
    lookupTable = 0;
    lastMath = 0;
    binningInput = {};
    binningRows = {};
    filterBuffer = {};
    intermediate = {};
    kernel.reset();
    lookupTableData.reset();
}

RunState& GetRunState()
{
    // Built at the first call; the language makes that safe when both threads arrive together. It
    // does not guard the fields afterwards.
    static RunState state;
    return state;
}

CExpSettings* GetRunSettings()
{
    // Null when no settings are installed or they are of another type, so callers must allow for
    // it, as ExpLong does.
    return dynamic_cast<CExpSettings*>(hw::Services().settings);
}

void SetRunMessageWindow(fw::CWnd* window)
{
    std::lock_guard lock(g_seamMutex);
    g_window = window;
    g_windowWidget = window ? window->GetSafeHwnd() : nullptr;
    g_windowSet = window != nullptr;
}

fw::CWnd* GetRunMessageWindow()
{
    {
        std::lock_guard lock(g_seamMutex);
        // A window that was set but has since been destroyed gives null, not the main window. Only
        // setting null returns to the main window, which is asked for outside the lock.
        if (g_windowSet) return g_windowWidget ? g_window : nullptr;
    }
    return fw::AfxGetMainWnd();
}

fw::LRESULT SendRunMessage(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam)
{
    fw::CWnd* window = GetRunMessageWindow();
    // Without a window the answer is 0, the same as a handler's own 0.
    return window ? window->SendMessage(message, wParam, lParam) : 0;
}

win32::HANDLE GetRunAbandonEvent()
{
    // Manual reset and unsignalled at first: once set it lets every waiter through and stays set.
    static const win32::HANDLE event = win32::CreateEvent(TRUE, FALSE);
    return event;
}

void SetRunMutexTimeout(win32::DWORD milliseconds)
{
    g_mutexTimeout = milliseconds;
}

win32::DWORD GetRunMutexTimeout()
{
    return g_mutexTimeout;
}

namespace {

// The program is ending during the run: a box from the run thread would wait for
// a user-interface thread that no longer serves it.
bool RunAbandoned()
{
    // A timeout of 0 only polls, and testing a manual-reset event does not use up its signal.
    return win32::WaitForSingleObject(GetRunAbandonEvent(), 0) == win32::WAIT_OBJECT_0;
}

} // namespace

void ReportRunError(const QString& text)
{
    if (RunAbandoned()) return;
    ReportExpMessage(fw::SEV_ERROR, text);
}

void ReportRunEndFault(const QString& text)
{
    RunState& s = GetRunState();
    // A text already contained is not added again, others are joined by a space. It is kept even
    // when the program is ending and the box below is left out.
    if (!s.endFault.contains(text))
        s.endFault += (s.endFault.isEmpty() ? QString() : QStringLiteral(" ")) + text;
    ReportRunError(text);
}

QString ControllerCannotRunText(ControllerFunctionTable* c, const QString& otherwise)
{
    if (!c) return otherwise;
    int32_t buffer = -1;
    if (c->GetParam(c, ostrel::EXP_DMASIZE_VIA_DRIVER, &buffer) == 1 && buffer >= 0) {
        // Computed in 64 bits, as the product may exceed 32. A frame of 1024 by 1024 pixels at 2
        // bytes needs 2097152 bytes, so a buffer of 1048576 gives the text below in place of the
        // caller's.
        const int64_t frame = int64_t(c->GetDataXDim(c)) * c->GetDataYDim(c) *
                              std::max<int32_t>((c->*ostrel::alias::GetPixelBytes)(c), 1);
        if (frame > 0 && buffer < frame)
            return QStringLiteral("The interface driver's DMA buffer (%1 bytes) cannot hold one frame (%2 bytes). "
                                  "Set its size in Setup > Environment; the driver takes it when the system starts.")
                .arg(buffer)
                .arg(frame);
    }
    const std::string card = hw::DescribeInterfaceFault(c);
    return card.empty() ? otherwise : otherwise + QLatin1Char(' ') + QString::fromStdString(card);
}

void ShowRunBox(const QString& text, const QString& caption)
{
    if (RunAbandoned()) return;
    fw::MessageBox(text, caption, fw::MB_OK | fw::MB_ICONEXCLAMATION);
}

void SetRunHeaderFill(RunHeaderFill fill)
{
    std::lock_guard lock(g_seamMutex);
    g_headerFill = fill;
}

RunHeaderFill GetRunHeaderFill()
{
    std::lock_guard lock(g_seamMutex);
    return g_headerFill;
}

int32_t CtlLong(ControllerFunctionTable* c, int32_t id, int32_t fallback)
{
    int32_t v = fallback;
    // The controller must not be null here, unlike in ExposureTaken. A status of 1 means the value
    // was read.
    return c->GetParam(c, id, &v) == 1 ? v : fallback;
}

double ExposureTaken(ControllerFunctionTable* c)
{
    double v = 0.0;
    // -1 stands for an exposure that could not be read, which keeps it apart from a true 0.
    return c && c->GetDoubleParam(c, EXP_ETACTUAL, &v) == 1 ? v : -1.0;
}

int32_t ExpLong(CExpSettings* s, int32_t id, int32_t fallback)
{
    int32_t v = fallback;
    // The settings report success as 0, whereas controllers and documents report it as 1.
    return s && s->GetParam(id, &v) == 0 ? v : fallback;
}

int32_t DocLong(CPellamDoc* d, int32_t id, int32_t fallback)
{
    int32_t v = fallback;
    return d->GetParam(id, v) == 1 ? v : fallback;
}
