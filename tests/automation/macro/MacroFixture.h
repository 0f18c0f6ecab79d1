// A program in miniature for macro tests: the application, an MDI main window that binds
// the recording commands as the main frame does, and the macro document template.
#pragma once

#include "automation/macros/MacroDoc.h"
#include "automation/macros/MacroView.h"
#include "automation/macros/MacroWnd.h"
#include "automation/server/PellamTypeLib.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/MultiDocTemplate.h"
#include "platform/framework/docview/WinApp.h"
#include "ui/MacroRecorder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <memory>

class MacroFixture : public ::testing::Test {
public:
    static void Pump()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        ui::ResetRecorderStateForTests();
        // A dialog closed in one test must not end the next test's modal loop.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        app = std::make_unique<fw::CWinApp>(QStringLiteral("Lumetra/32"));
        main = new fw::CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(0));
        app->m_pMainWnd = main;
        main->MapCommand(ui::ID_MACRO_RECORD_KEYSTROKE, [this] { ui::OnRecordMacro(main); });
        main->MapCommand(ui::ID_MACRO_RECORD, [this] { ui::OnRecordMacro(main); });
        main->MapCommand(ui::ID_MACRO_STOP_RECORDING, [] { ui::OnStopRecording(); });
        main->MapCommand(ui::ID_MACRO_STOP, [] { ui::OnStopRecording(); });
        main->MapCommand(ui::ID_MACRO_TOGGLE_ACTIVE_WINDOW, [] { ui::OnUseActiveWindow(); });
        main->MapCommand(ui::ID_MACRO_USE_ACTIVE_WINDOW, [] { ui::OnUseActiveWindow(); });
        main->MapCommand(ui::ID_MACRO_ALT_MODE, [] { ui::OnToggleMacroAltMode(); });
        using namespace automation;
        macros = new fw::CMultiDocTemplate(
            2132, "\nMacro\nMacro\nPellam Macro File (*.vbs)\n.VBS\nPellam.MacroFile\nPellam Macro File",
            RUNTIME_CLASS(CMacroDoc), RUNTIME_CLASS(CMacroWnd), RUNTIME_CLASS(CMacroView));
        app->AddDocTemplate(macros);
    }

    void TearDown() override
    {
        ui::OnStopRecording();
        app->CloseAllDocuments(TRUE);
        // Destroying the application's main window asks Qt to quit; with no main loop running
        // that request stays set for the thread and ends every later modal loop at once, so
        // the window goes as an ordinary one.
        if (fw::CWnd* window = app->m_pMainWnd) {
            app->m_pMainWnd = nullptr;
            window->DestroyWindow();
        }
        Pump();
        app.reset();
        ui::ResetRecorderStateForTests();
    }

    automation::CMacroDoc* NewMacro()
    {
        return dynamic_cast<automation::CMacroDoc*>(macros->OpenDocumentFile(QString()));
    }

    // Starts recording into a new macro; the macro's text so far is kept as `before`.
    automation::CMacroDoc* StartRecording()
    {
        EXPECT_TRUE(ui::OnRecordMacro(main));
        automation::CMacroDoc* doc = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
        EXPECT_NE(doc, nullptr);
        if (doc)
            linesBefore = doc->GetLineCount();
        return doc;
    }

    // The lines recorded since StartRecording, without their indent.
    QStringList Recorded() const
    {
        QStringList out;
        automation::CMacroDoc* doc = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
        if (!doc)
            return out;
        const QString text = doc->GetText();
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        for (int i = linesBefore - 1; i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty())
                out << lines[i].trimmed();
        return out;
    }

    std::unique_ptr<fw::CWinApp> app;
    fw::CMDIFrameWnd* main = nullptr;
    fw::CMultiDocTemplate* macros = nullptr;
    int linesBefore = 0;
};
