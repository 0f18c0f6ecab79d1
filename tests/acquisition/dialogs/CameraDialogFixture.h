// The program on the simulated camera with what the camera-dialog tests ask of it:
// the controller's call log and fault knobs and the update pass of a command.
#pragma once

#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/base/CmdUI.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <QFile>
#include <algorithm>
#include <vector>

namespace camdlg_test {

class CameraDialogTest : public program_test::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        controller = GetCurrentController();
        ASSERT_NE(controller, nullptr);
        setFault = reinterpret_cast<OstrelSim_SetFault_fn>(hw::ManagerProc("OstrelSim_SetFault"));
        callLog = reinterpret_cast<OstrelSim_GetCallLog_fn>(hw::ManagerProc("OstrelSim_GetCallLog"));
        ASSERT_TRUE(setFault && callLog);
    }
    // The enabled state the update pass gives the command.
    static bool UpdateEnables(unsigned id)
    {
        fw::CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(MainFrame, TRUE);
        return ui.m_bEnabled != 0;
    }
    // Calls of a slot in the controller's log since the last clear.
    int Calls(int slot)
    {
        std::vector<int32_t> log(20000);
        const int n = callLog(controller, log.data(), int32_t(log.size()), 0);
        return int(std::count(log.begin(), log.begin() + std::max(n, 0), slot));
    }
    void ClearLog()
    {
        int32_t one = 0;
        callLog(controller, &one, 1, 1);
    }
    // Runs the text as a macro file, as Macro > Execute Macro does.
    bool RunScript(const QString& text)
    {
        const QString path = folder.filePath(QStringLiteral("script.vbs"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(text.toUtf8());
        file.close();
        const bool ok = MainFrame->RunMacroFile(path) != 0;
        program_test::Pump(20);
        return ok;
    }

    ControllerFunctionTable* controller = nullptr;
    OstrelSim_SetFault_fn setFault = nullptr;
    OstrelSim_GetCallLog_fn callLog = nullptr;
};

// The same with a gated controller (type 15) current in the second slot.
class GatedCameraDialogTest : public CameraDialogTest
{
protected:
    void SetUp() override
    {
        CameraDialogTest::SetUp();
        SetInterfaceCardCount(2);
        ASSERT_TRUE(SetCurrentController(2));
        gated = CreateController(15);
        ASSERT_NE(gated, nullptr);
    }
    void TearDown() override
    {
        program_test::Pump(10);
        if (gated) DestroyController(gated);
        SetCurrentController(1);
        SetInterfaceCardCount(1);
        CameraDialogTest::TearDown();
    }
    int32_t Read(int32_t id)
    {
        int32_t value = -1;
        gated->GetParam(gated, id, &value);
        return value;
    }

    ControllerFunctionTable* gated = nullptr;
};

} // namespace camdlg_test
