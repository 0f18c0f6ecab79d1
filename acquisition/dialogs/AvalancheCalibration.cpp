// The avalanche gain calibration: record, questions, worker and dark-charge meter.
#include "acquisition/dialogs/AvalancheCalibration.h"

#include "acquisition/ExpSetupClient.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/framework/base/Wnd.h"
#include "platform/win32/CLocale.h"
#include "platform/win32/Kernel.h"
#include "ui/MessageReporter.h"
#include "ui/ProgressUpdater.h"
#include "ui/StatusDlg.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

namespace avalanche {

using namespace com;
using automation::CExpSetupClient;

namespace {

// The limits are in pixels and kGroup is the binning in both directions, so the largest region of
// 500 by 250 gives 50 by 25 groups.
constexpr int32_t kMaxWidth = 500, kMaxHeight = 250, kGroup = 10;
constexpr int32_t kShutterClosed = 2, kAutoStop = 1, kTimingFreeRun = 1;
constexpr uint32_t kFrameLimitMs = 10000; // plus three exposures

// Position i here belongs to m_coefficients[i] in both loading and saving, so changing the order
// would mix up the coefficients. The assertion below checks only the count.
constexpr int32_t kCoefficientIds[] = {ostrel::EXP_AVGAIN_CALIB_COEFF1, ostrel::EXP_AVGAIN_CALIB_COEFF2,
                                       ostrel::EXP_AVGAIN_CALIB_COEFF3, ostrel::EXP_AVGAIN_CALIB_COEFF4,
                                       ostrel::EXP_AVGAIN_CALIB_COEFF5};
static_assert(std::size(kCoefficientIds) == kCoefficients);

// A size of 0 marks a type Cell cannot read; InnerMean refuses the frame on it.
std::size_t ElementSize(VARTYPE type)
{
    switch (type) {
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4: return 4;
    case VT_R8: return 8;
    default: return 0;
    }
}

// The bytes are copied into a variable of the right type, because the buffer is a plain byte
// array. A double holds each of these integer types exactly.
double Cell(const unsigned char* p, VARTYPE type)
{
    switch (type) {
    case VT_UI1: return *p;
    case VT_I2: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case VT_UI2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case VT_I4: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case VT_UI4: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case VT_R4: { float v; std::memcpy(&v, p, 4); return v; }
    case VT_R8: { double v; std::memcpy(&v, p, 8); return v; }
    default: return 0.0;
    }
}

// A value that does not convert to a boolean counts as false.
bool Truthy(const Variant& v)
{
    bool b = false;
    return SUCCEEDED(v.ToBool(b)) && b;
}

// Writes a number through the component system, so the worker touches no program object.
bool SetGain(CExpSetupClient& client, int32_t gain) { return client.SetLong(ostrel::EXP_AVGAIN, gain); }

// The 33-point result document with the default calibration.
bool ShowResult(const CalibrationOutcome& outcome)
{
    // CoInitialize also succeeds on a thread that has already entered, as the calibration worker
    // has, and each success needs its own CoUninitialize. The inner block releases the objects
    // before that call.
    const HRESULT entered = CoInitialize();
    bool ok = false;
    {
        ComPtr<Dispatch> file, windows;
        if (SUCCEEDED(ClassRegistry::CreateObject(QStringLiteral("Pellam32.DocFile"), file)) && file) {
            Variant opened;
            ok = SUCCEEDED(file->Call(QStringLiteral("Open"),
                                      {Variant(QString()), Variant(int16_t(kSteps)), Variant(int16_t(1)),
                                       Variant(int16_t(1)), Variant(int32_t(1)), Variant(QString())},
                                      &opened)) &&
                 Truthy(opened);
            // Each step becomes one frame of a single pixel. Frames count from 1 and charges from
            // 0, so charges[0] goes to frame 1; the first failed call ends the loop and the
            // result.
            for (int i = 0; ok && i < kSteps; ++i)
                ok = SUCCEEDED(file->Call(QStringLiteral("PutPixel"), {Variant(int16_t(1)), Variant(int16_t(1)),
                                                                       Variant(int16_t(i + 1)),
                                                                       Variant(int32_t(outcome.charges[i]))}));
        }
        // Copying the calibration is optional: a failure here leaves ok as it was, and the
        // document is still updated.
        if (ok && SUCCEEDED(ClassRegistry::CreateObject(QStringLiteral("Pellam32.DocWindows"), windows)) && windows) {
            Variant calibration, window;
            if (SUCCEEDED(windows->Call(QStringLiteral("GetCalibration"), {}, &calibration)) &&
                calibration.DispatchVal()) {
                if (SUCCEEDED(file->Call(QStringLiteral("GetWindow"), {}, &window)) && window.DispatchVal())
                    window.DispatchVal()->Call(QStringLiteral("SetCalibration"), {calibration});
                file->Call(QStringLiteral("SetCalibration"), {calibration});
            }
        }
        if (ok) file->Call(QStringLiteral("Update"));
    }
    if (SUCCEEDED(entered)) CoUninitialize();
    return ok;
}

} // namespace

// Centres the region on the chip, with positions counted from 1 and both ends included. A 512 by
// 512 chip gives 500 by 250 pixels: x from 7 to 506 and y from 132 to 381.
bool RegionForChip(int32_t chipWidth, int32_t chipHeight, DarkRegion* region)
{
    const int32_t w = std::min(kMaxWidth, chipWidth / kGroup * kGroup);
    const int32_t h = std::min(kMaxHeight, chipHeight / kGroup * kGroup);
    // Two groups each way are the least InnerMean can use, since it leaves out the first row and
    // column. The region is not touched on this path.
    if (w < 2 * kGroup || h < 2 * kGroup) return false;
    region->xGroup = region->yGroup = kGroup;
    region->xStart = (chipWidth - w) / 2 + 1;
    region->xEnd = region->xStart + w - 1;
    region->yStart = (chipHeight - h) / 2 + 1;
    region->yEnd = region->yStart + h - 1;
    return true;
}

// Averages the cells without the first row and the first column. The result loses its fraction and
// is capped at the largest 32-bit value; on false, mean is not written.
bool InnerMean(const void* cells, std::size_t bytes, VARTYPE elementType, int32_t w, int32_t h, uint32_t* mean)
{
    const std::size_t size = ElementSize(elementType);
    if (!cells || size == 0 || w < 2 || h < 2 || bytes < std::size_t(w) * std::size_t(h) * size) return false;
    const auto* p = static_cast<const unsigned char*>(cells);
    double sum = 0.0;
    // Negative cells count as 0, yet they stay in the divisor below. For 50 by 25 cells that
    // divisor is 49 * 24 = 1176.
    for (int32_t row = 1; row < h; ++row)
        for (int32_t column = 1; column < w; ++column)
            sum += std::max(0.0, Cell(p + (std::size_t(w) * row + column) * size, elementType));
    const double m = sum / (double(w - 1) * double(h - 1));
    *mean = uint32_t(std::min(m, 4294967295.0));
    return true;
}

// The size is checked before the set-up is saved, so a detector that is too small leaves nothing
// to restore. DarkMean measures only in state Ready.
DarkChargeMeter::DarkChargeMeter(const std::atomic<bool>* cancel)
    : m_client(std::make_unique<CExpSetupClient>()), m_cancel(cancel)
{
    if (!m_client->IsValid()) return;
    if (!RegionForChip(m_client->GetDetectorWidth(), m_client->GetDetectorHeight(), &m_region)) {
        m_state = State::TooSmall;
        return;
    }
    m_saved = m_client->SaveState();
    m_state = m_saved ? State::Ready : State::NotSaved;
}

// Puts the set-up back when the owner leaves without calling Restore; after a call to Restore it
// does nothing.
DarkChargeMeter::~DarkChargeMeter() { Restore(); }

bool DarkChargeMeter::Restore()
{
    if (!m_saved || m_restored) return !m_saved || m_restored;
    m_restored = m_client->RestoreState();
    // Cleared whatever RestoreState answered, so the set-up is restored at most once. The answer
    // of the first call is therefore the one to check, as MeasureDarkCharge does.
    m_saved = false;
    return m_restored;
}

bool DarkChargeMeter::DarkMean(double exposure, uint32_t* mean)
{
    if (m_state != State::Ready) return false;
    const DarkRegion& r = m_region;
    if (!m_client->SetFocusNFrame(false) ||
        !m_client->SetupDarkExperiment(r.xStart, r.yStart, r.xEnd, r.yEnd, r.xGroup, r.yGroup, exposure, kAutoStop,
                                       kShutterClosed, kTimingFreeRun))
        return false;
    const int32_t w = r.Width(), h = r.Height();
    // The element type is known only once the frame has arrived, so the buffer has room for the
    // widest one, a double.
    std::vector<unsigned char> cells(std::size_t(w) * std::size_t(h) * sizeof(double));
    const bool started = m_client->Start();
    CExpSetupClient::FrameWait wait;
    // The limit grows with the exposure: 2 seconds gives 10000 + 6000 = 16000 ms. The cancel flag
    // lets a stop end the wait earlier.
    wait.limitMs = kFrameLimitMs + uint32_t(3.0 * exposure * 1000.0);
    wait.cancel = m_cancel;
    VARTYPE type = VT_EMPTY;
    std::size_t bytes = 0;
    const bool read = started && m_client->GetFrame(cells.data(), cells.size(), wait, &type, &bytes);
    // Whatever the start answered, the acquisition is stopped before the set-up returns.
    m_client->Stop();
    return read && InnerMean(cells.data(), bytes, type, w, h, mean);
}

// Each call has its own meter, so the user's set-up is saved and put back around every pair of
// frames. The caller keeps reference between calls; the first call fills it and later ones divide
// by it.
DarkCharge MeasureDarkCharge(bool first, uint32_t& reference, uint32_t* charge, const std::atomic<bool>* cancel)
{
    *charge = 0;
    DarkChargeMeter meter(cancel);
    switch (meter.GetState()) {
    case DarkChargeMeter::State::Ready: break;
    case DarkChargeMeter::State::TooSmall: return DarkCharge::TooSmall;
    case DarkChargeMeter::State::NotSaved: return DarkCharge::NotSaved;
    case DarkChargeMeter::State::NoObjects: return DarkCharge::FrameFailed;
    }
    uint32_t a = 0, b = 0;
    // The long exposure is skipped when the short one fails.
    const bool measured = meter.DarkMean(kShortExposure, &a) && meter.DarkMean(kLongExposure, &b);
    // Tested before the measurement, so a set-up that was not put back is reported even when a
    // frame failed as well.
    if (!meter.Restore()) return DarkCharge::NotRestored;
    if (!measured) return DarkCharge::FrameFailed;
    // Subtracting the short exposure removes what both frames share and leaves the charge that
    // grew with time. The test keeps the unsigned difference from wrapping when b is not larger.
    const uint32_t difference = b > a ? b - a : 0;
    // The first step is its own reference and so counts as 1. Later steps give a whole ratio: with
    // a reference of 40, a difference of 130 gives 3 and one of 30 gives 0, which ends the
    // calibration.
    if (first) {
        reference = difference;
        *charge = difference != 0 ? 1 : 0;
    } else {
        *charge = reference != 0 ? difference / reference : 0;
    }
    return DarkCharge::Measured;
}

// Steps through the gains, measures the dark charge at each and leaves the result in outcome,
// which Run reads only after joining the thread. The objects live in an inner block so that they
// are released before CoUninitialize.
void CalibrationThreadProc(IStatusDialog* dialog, const std::atomic<bool>* stop, CalibrationOutcome* outcome)
{
    CProgressUpdater progress(dialog);
    *outcome = CalibrationOutcome{};
    // The end is recorded before the dialog is closed. A completed calibration does not use this
    // and leaves its dialog at 100 percent.
    const auto finish = [&](CalibrationEnd end) {
        outcome->end = end;
        progress.Close();
    };
    const HRESULT entered = CoInitialize();
    {
        CExpSetupClient client;
        int32_t gainBefore = 0;
        // The present gain must be known before the first change, since it is put back at the end;
        // without it no gain is set.
        if (!client.IsValid() || !client.GetLong(ostrel::EXP_AVGAIN, &gainBefore)) {
            finish(CalibrationEnd::DarkFrameFailed);
        } else {
            uint32_t reference = 0;
            CalibrationEnd end = CalibrationEnd::Completed;
            for (int i = 0; i < kSteps; ++i) {
                // The stop flag comes from Run and the cancel from the dialog. They are kept apart
                // because Run shows a message for Interrupted but none for Cancelled.
                if (stop->load()) {
                    end = CalibrationEnd::Interrupted;
                    break;
                }
                if (progress.IsCancelled()) {
                    end = CalibrationEnd::Cancelled;
                    break;
                }
                // Recorded before the measurement, so after a failed step settings holds one entry
                // more than steps counts.
                outcome->settings[i] = StepGain(i);
                uint32_t charge = 0;
                DarkCharge measured = DarkCharge::FrameFailed;
                if (SetGain(client, outcome->settings[i]))
                    measured = MeasureDarkCharge(i == 0, reference, &charge, stop);
                if (measured != DarkCharge::Measured) {
                    // A stop also makes the frame wait fail, so the flag is looked at first;
                    // otherwise an interruption would be reported as a failed dark frame.
                    end = stop->load()                            ? CalibrationEnd::Interrupted
                          : measured == DarkCharge::TooSmall     ? CalibrationEnd::DetectorTooSmall
                          : measured == DarkCharge::NotSaved    ? CalibrationEnd::SetupNotSaved
                          : measured == DarkCharge::NotRestored ? CalibrationEnd::SetupNotRestored
                                                                : CalibrationEnd::DarkFrameFailed;
                    break;
                }
                // The ratio is unsigned and is capped so that it cannot turn negative in the
                // signed array.
                outcome->charges[i] = int32_t(std::min<uint32_t>(charge, INT32_MAX));
                outcome->steps = i + 1;
                // The step is already counted here, so its zero stays in the outcome. No charge on
                // the first step would also leave later ones without a reference to divide by.
                if (charge == 0) {
                    end = CalibrationEnd::NoDarkCharge;
                    break;
                }
                progress.SetPercent(StepPercent(i));
            }
            // Leaving the detector at a high gain would harm it, and the next run would keep it.
            SetGain(client, gainBefore);
            // The result is built only after the old gain has been set again, and a document that
            // cannot be made turns a completed calibration into an error.
            if (end == CalibrationEnd::Completed && !ShowResult(*outcome)) end = CalibrationEnd::NoResultWindow;
            if (end == CalibrationEnd::Completed) {
                outcome->end = end;
                progress.SetPercent(100);
            } else {
                finish(end);
            }
        }
    }
    if (SUCCEEDED(entered)) CoUninitialize();
}

// Each step takes two frames, hence both exposures and two readouts. A rate other than 1, 3 or 4
// counts as one million pixels per second.
int EstimatedSeconds(const DarkRegion& region, int32_t adcRate)
{
    const double pixelsPerSecond = adcRate == 1 ? 100e3 : adcRate == 3 ? 5e6 : adcRate == 4 ? 10e6 : 1e6;
    const double readout = double(region.Width()) * region.Height() / pixelsPerSecond;
    return int(kSteps * (kShortExposure + kLongExposure + 2.0 * readout));
}

AvalancheCalibration::AvalancheCalibration(CExpSettings* settings) : m_settings(settings) {}

// Without settings this still answers true and the members keep their values.
bool AvalancheCalibration::LoadCalibration()
{
    if (!m_settings) return true;
    for (int i = 0; i < kCoefficients; ++i)
        m_settings->GetDoubleParam(kCoefficientIds[i], &m_coefficients[i]);
    m_settings->GetDoubleParam(ostrel::EXP_AVGAIN_CALIB_TEMP, &m_temperature);
    return true;
}

// The temperature written is the member's: the one loaded, or the one Confirm read since.
bool AvalancheCalibration::SaveCalibration()
{
    if (!m_settings) return true;
    for (int i = 0; i < kCoefficients; ++i)
        m_settings->SetDoubleParam(kCoefficientIds[i], m_coefficients[i]);
    m_settings->SetDoubleParam(ostrel::EXP_AVGAIN_CALIB_TEMP, m_temperature);
    return true;
}

bool AvalancheCalibration::Confirm()
{
    bool locked = false;
    // GetBoolParam answers 0 on success, so a status that cannot be read is treated like an
    // unlocked temperature.
    if (!m_settings || m_settings->GetBoolParam(ostrel::EXP_TEMP_STATUS, &locked) != 0 || !locked) {
        ReportMessage(SEV_ERROR, MSG_LITERAL, QStringLiteral("Temperature must be locked first."));
        return false;
    }
    if (!ReportMessage(SEV_WARNING, MSG_LITERAL, QStringLiteral("Calibration must occur in the dark.\n\nContinue?")))
        return false;
    m_settings->GetDoubleParam(ostrel::EXP_TEMPERATURE, &m_temperature);
    int32_t chipX = 0, chipY = 0, rate = 0;
    m_settings->GetParam(EXP_XDIMDET, &chipX);
    m_settings->GetParam(EXP_YDIMDET, &chipY);
    m_settings->GetParam(ostrel::EXP_ADC_RATE, &rate);
    DarkRegion region;
    // The answer is not used: a chip that is too small is not refused here but by the worker,
    // which ends with DetectorTooSmall.
    RegionForChip(chipX, chipY, &region);
    // Whole minutes, rounded down: 119 seconds is shown as 1.
    const int minutes = EstimatedSeconds(region, rate) / 60;
    // The reporter's formats have no %i: the count goes in here.
    return ReportMessage(SEV_WARNING, MSG_LITERAL,
                         QString::fromStdString(win32::FormatC(
                             "Calibration will take approximately %i minutes.\n\nContinue?", minutes))) != 0;
}

// The dialog runs on this thread while the worker measures on its own. The dialog, the flag, the
// event and the outcome are shared by reference, so this function must not return before the
// worker has ended.
bool AvalancheCalibration::Run()
{
    ui::CStatusDlg dialog(false, nullptr);
    dialog.SetStatusText(QStringLiteral("Calibrating Avalanche Gain..."));
    // Busy before the window shows, so an early Cancel only asks the worker.
    dialog.m_busy = 1;
    std::atomic<bool> stop{false};
    // A manual-reset event stays signalled, so the wait below also ends when the worker finished
    // before the dialog closed.
    const win32::HANDLE ended = win32::CreateEvent(TRUE, FALSE);
    std::thread worker;
    auto starter = std::make_unique<QObject>();
    // The timer fires only once the dialog's event loop is running, so the worker starts after
    // DoModal has begun.
    QTimer::singleShot(0, starter.get(), [&] {
        worker = std::thread([&] {
            CalibrationThreadProc(&dialog, &stop, &m_outcome);
            win32::SetEvent(ended);
        });
    });
    // A shut-down asked for meanwhile stops the worker at once; Run still waits for it.
    QTimer quitWatch;
    QObject::connect(&quitWatch, &QTimer::timeout, [&stop] {
        if (fw::CWinApp* app = fw::CWinApp::Get(); app && app->IsQuitPending()) stop = true;
    });
    quitWatch.start(100);
    dialog.DoModal();
    quitWatch.stop();
    // Destroying the timer's context object drops a start that has not fired yet, so no worker can
    // begin after the dialog is gone.
    starter.reset();
    // The worker may be inside a measurement or waiting on a send to us: ask it to stop
    // and answer its sends until it has gone, so nothing outlives this frame.
    stop = true;
    if (worker.joinable()) {
        // A plain join could block for ever: the worker may be waiting for this thread to answer a
        // sent message. Each turn handles such messages for up to 50 ms.
        while (fw::CWnd::WaitWithSentMessages(ended, 50) != win32::WAIT_OBJECT_0) {
        }
        // Still needed after the event, which is set just before the thread ends; destroying a
        // thread that was not joined would terminate the program.
        worker.join();
    } else {
        // The worker never started, so an outcome from an earlier run must not be taken for this
        // one.
        m_outcome = CalibrationOutcome{};
    }
    win32::CloseHandle(ended);

    const char* failure = nullptr;
    switch (m_outcome.end) {
    case CalibrationEnd::Completed:
    case CalibrationEnd::Cancelled: break;
    case CalibrationEnd::NoDarkCharge: failure = "No dark charge built up during calibration."; break;
    case CalibrationEnd::DarkFrameFailed: failure = "Dark frame could not be acquired during calibration."; break;
    case CalibrationEnd::DetectorTooSmall: failure = "Detector too small for calibration."; break;
    case CalibrationEnd::SetupNotSaved:
        failure = "The experiment setup could not be saved before the calibration.";
        break;
    case CalibrationEnd::SetupNotRestored:
        failure = "The experiment setup could not be restored after a dark frame.";
        break;
    case CalibrationEnd::NoResultWindow: failure = "The calibration result could not be shown."; break;
    case CalibrationEnd::Interrupted: failure = "Unknown error occured while calibrating."; break;
    }
    fw::CWinApp* app = fw::CWinApp::Get();
    // Nothing is shown while the program is quitting, since a message box would hold up the
    // shut-down.
    if (failure && !(app && app->IsQuitPending())) ReportMessage(SEV_ERROR, MSG_LITERAL, QString::fromLatin1(failure));
    return m_outcome.end == CalibrationEnd::Completed && dialog.IsDone();
}

} // namespace avalanche
