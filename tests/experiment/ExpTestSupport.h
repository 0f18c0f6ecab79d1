// A simulated controller of a chosen chip at number 1, the settings object
// registered with the hardware layer, and a profile in memory.
#pragma once

#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/dialogs/MessageBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class SimulatedController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hw::ResetControllerTableForTests();
        ASSERT_NE(LoadControllerManager(), 0);
        settings = std::make_unique<CExpSettings>(&profile);
        hw::HardwareServices s;
        s.settings = settings.get();
        hw::SetHardwareServices(s);
        fw::MessageBoxService::Reset();
        fw::MessageBoxService::SetPolicyActive(true);
    }
    void TearDown() override
    {
        fw::MessageBoxService::Reset();
        hw::SetHardwareServices({});
        settings.reset();
        UnloadControllerManager();
        hw::ResetControllerTableForTests();
    }
    // A new program start over the same profile (the old object writes its values first).
    // betweenRuns changes the stored profile while no settings object exists.
    void RestartSettings(const std::function<void()>& betweenRuns = {})
    {
        hw::SetHardwareServices({});
        settings.reset();
        if (betweenRuns) betweenRuns();
        settings = std::make_unique<CExpSettings>(&profile);
        hw::HardwareServices s;
        s.settings = settings.get();
        hw::SetHardwareServices(s);
    }
    // Chips: 1 512 x 512, 2 1024 x 1024, 5 1024 x 256.
    ControllerFunctionTable* MakeController(int32_t chip = 2)
    {
        SetCurrentController(1);
        ControllerFunctionTable* c = CreateController(10);
        if (c) {
            c->SetCcdChip(c, chip);
            c->SetupExperiment(c);
        }
        return c;
    }
    // The regions the controller holds, as row1, col1, row2, col2.
    static std::vector<std::array<int32_t, 4>> ControllerRegions(ControllerFunctionTable* c)
    {
        std::vector<std::array<int32_t, 4>> out;
        for (int32_t i = 0;; ++i) {
            std::array<int32_t, 4> r{};
            if (!(c->*ostrel::alias::GetReadoutRegion)(c, r.data(), i)) break;
            out.push_back(r);
        }
        return out;
    }

    fw::MemoryProfileStore profile;
    std::unique_ptr<CExpSettings> settings;
};
