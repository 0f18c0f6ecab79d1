// A simulated camera at number 1, the settings registered with the hardware
// layer, native run documents in a folder of their own, and a window standing
// in for the main frame that counts the run's messages and runs FinishRun.
// User-interface thread of the test; every wait is bounded (watchdog).
#pragma once

#include "tests/common/EventWait.h"
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "documents/DmCmd.h"
#include "documents/KxdDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/base/Wnd.h"
#include "tests/acquisition/RunDocumentServices.h"
#include "ui/PrivateMessages.h"
#include "tests/common/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

class RunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        hw::ResetControllerTableForTests();
        ASSERT_NE(LoadControllerManager(), 0);
        settings = std::make_unique<CExpSettings>(&profile);
        hw::HardwareServices s;
        s.settings = settings.get();
        hw::SetHardwareServices(s);
        SetDocumentServices(&services);
        fw::MessageBoxService::Reset();
        fw::MessageBoxService::SetPolicyActive(true);
        window = std::make_unique<fw::CWnd>();
        ASSERT_TRUE(window->Create(QStringLiteral("main"), fw::WS_OVERLAPPED, QRect(0, 0, 50, 50), nullptr, 0));
        redraw = fw::RegisterWindowMessage(kRedrawDataMessageName);
        window->MapMessage(redraw, [this](fw::WPARAM wp, fw::LPARAM lp) -> fw::LRESULT {
            if (fw::WPARAM(-1) == wp) {
                ++redraws;
                auto* d = reinterpret_cast<CPellamDoc*>(lp);
                int32_t n = 0;
                d->GetParam(DM_FRAMEINPROS, n);
                framesInProgress.push_back(n);
                if (onRedraw) onRedraw(d);
            }
            return 0;
        });
        window->MapMessage(WM_RUNDONE, [this](fw::WPARAM, fw::LPARAM) -> fw::LRESULT {
            ++runDones;
            if (onRunDone) onRunDone();
            FinishRun();
            ++finishes;
            return 0;
        });
        SetRunMessageWindow(window.get());
        SetCurrentController(1);
        controller = CreateController(10);
        ASSERT_NE(controller, nullptr);
        controller->SetCcdChip(controller, 1); // 512 x 512
        // Real-time frames, about 106 ms each (80 ms exposure, 10 MHz readout): a
        // camera the run keeps up with even on a loaded machine, so no test
        // overruns the eight-frame ring by accident.
        controller->SetAdcRate(controller, 4);
        controller->SetExposureTimeAndUnits(controller, 80.0, 2);
        controller->SetupExperiment(controller);
        auto fault = reinterpret_cast<OstrelSim_SetFault_fn>(hw::ManagerProc("OstrelSim_SetFault"));
        ASSERT_NE(fault, nullptr);
        setFault = fault;
        settings->SetStringParam(EXP_DATFILENAME, dir.filePath(QStringLiteral("run")));
        settings->SetParam(EXP_AUTOSTORE, 1);
        settings->SetParam(EXP_OVERWRITECONFIRM, 0);
        (controller->*ostrel::alias::SetFrameCount)(controller, 10);
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const auto& r : fw::MessageBoxService::Log())
                std::printf("box: %s\n", qPrintable(r.text));
        if (IsAnyControllerRunning()) {
            StopRun();
            WaitForRunDone();
        }
        SetRunMessageWindow(nullptr);
        SetRunMutexTimeout(60000);
        for (CPellamDoc* d : services.created) {
            if (GetRunState().document == d) AttachRunDocument(nullptr);
            d->OnCloseDocument(); // frees it (and any window a test opened on it)
        }
        services.created.clear();
        window.reset();
        SetDocumentServices(nullptr);
        fw::MessageBoxService::Reset();
        hw::SetHardwareServices({});
        settings.reset();
        UnloadControllerManager();
        hw::ResetControllerTableForTests();
    }
    // Pumps events until the run has finished; false after 15 s (the watchdog; longer when sanitized).
    bool WaitForRunDone(int expected = 1)
    {
        return lumetra::test::PumpUntil([&] { return finishes >= expected; }, lumetra::test::PacedMs(15000));
    }
    void Pump(int milliseconds)
    {
        lumetra::test::PumpFor(milliseconds);
    }
    int Boxes(const QString& text) const
    {
        int n = 0;
        for (const auto& r : fw::MessageBoxService::Log())
            if (r.text == text) ++n;
        return n;
    }
    static int32_t Doc(CPellamDoc* d, int32_t id)
    {
        int32_t v = 0;
        d->GetParam(id, v);
        return v;
    }
    // Free-running frames (acquire mode 1: the camera delivers until the run stops it).
    void FreeRunning() { controller->SetAcquireMode(controller, 1); }

    QTemporaryDir dir;
    fw::MemoryProfileStore profile;
    std::unique_ptr<CExpSettings> settings;
    RunDocumentServices services;
    std::unique_ptr<fw::CWnd> window;
    fw::UINT redraw = 0;
    ControllerFunctionTable* controller = nullptr;
    OstrelSim_SetFault_fn setFault = nullptr;
    int redraws = 0, runDones = 0, finishes = 0;
    std::vector<int32_t> framesInProgress;
    std::function<void(CPellamDoc*)> onRedraw;
    std::function<void()> onRunDone;
};
