// The program on the simulated camera, with helpers that run a frame command from its
// menu item or toolbar button and answer the modal dialog it opens.
#pragma once

#include "app/application/PellamApp.h"
#include "app/mainframe/SplashWindow.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/PellamToolBar.h"
#include "hardware/CommandEnable.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/gdi/ScreenMetrics.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/MacroRecorder.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace periphery_test {

using program_test::Pump;

// Starts the program for each test, waits out the splash window, and offers helpers that find an
// action and answer the dialog it opens. A test takes an action from MenuItem or ToolButton and
// hands it to RunModal, which triggers it and comes back after the dialog has closed. Teardown
// stops any recording before the program ends and resets the message box service last.
class ProgramFixture : public program_test::ScriptedProgramTest
{
protected:
    void SetUp() override
    {
        ui::ResetRecorderStateForTests();
        ScriptedProgramTest::SetUp();
        QElapsedTimer t;
        t.start();
        // The wait is bounded: after 5000 ms the test goes on even if the splash is still up.
        while (CurrentSplash() && t.elapsed() < 5000)
            Pump(5);
    }
    void TearDown() override
    {
        ui::OnStopRecording();
        ProgramTest::TearDown();
        fw::MessageBoxService::Reset();
    }

    static QAction* MenuItem(fw::UINT id) { return program_test::MenuItem(id); }
    static void AddCustomButton(fw::UINT id) { program_test::AddCustomToolButton(id); }
    static QAction* ToolButton(fw::UINT id)
    {
        if (!FindToolButton(id)) AddCustomButton(id);
        // Sends the idle update by hand to the frame and its descendants, so the action's enabled
        // state is current when RunModal checks it.
        MainFrame->SendMessage(fw::WM_IDLEUPDATECMDUI, TRUE, 0);
        MainFrame->SendMessageToDescendants(fw::WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
        return FindToolButton(id);
    }
    static QAction* FindToolButton(fw::UINT id)
    {
        for (QToolBar* bar : MainFrame->widget()->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (fw::ActionCommandId(a) == id) return a;
        return nullptr;
    }
    // Triggers the action and hands the modal dialog it opens to answer; false when
    // no dialog came up.
    static bool RunModal(QAction* action, const std::function<void(QDialog*)>& answer)
    {
        if (!action || !action->isEnabled()) return false;
        bool seen = false;
        std::function<void()> poll;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || seen) return;
            // Set before answering, because the answer can open a further dialog whose event loop
            // would let this timer fire again.
            seen = true;
            timer.stop();
            answer(dialog);
        });
        timer.start();
        // Blocks while a modal dialog is open, so the timer must already be running.
        action->trigger();
        Pump(30);
        return seen;
    }
};

} // namespace periphery_test
