// The program of this process with two small native files, and helpers to run the
// modal Display Layout sheet from the menu or directly.
#pragma once

#include "app/application/PellamApp.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "automation/macros/MacroDoc.h"
#include "automation/server/PellamTypeLib.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/dialogs/DisplayLayout.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/documents/docs/DocTestSupport.h"
#include "ui/MacroRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Gives each test a running program and lets it drive a modal sheet, which would otherwise hold up
// the test until a user closed it. RunFromMenu queues a callback and then sends the command; the
// callback runs in the sheet's event loop, finds the sheet with ShownSheet and passes it to the
// test's own function, which uses Show and Press and must end it. The helpers go through the
// global MainFrame, so SetUp has to come first, and Recorded also needs a running recording.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    for (const QString& s : l)
        *os << "\n  " << s.toStdString();
}

namespace layouttest {

using program_test::Pump;

struct Probe : fw::CCmdUI
{
    void Enable(fw::BOOL on) override { enabled = on != 0; }
    void SetCheck(int check) override { checked = check; }
    bool enabled = false;
    // Stays -1 when the update handler never calls SetCheck, so "not set" differs from unchecked,
    // 0.
    int checked = -1;
};

// A native file of x points, y strips and frames, values rising along the file.
inline std::vector<uint8_t> RampFile(uint16_t x, uint16_t y, uint32_t frames)
{
    std::vector<uint8_t> bytes = MakeKxd(x, y, frames, X_UINT16);
    std::size_t at = FileHeader::kSize;
    // x is widened first so that the product is computed in 32 unsigned bits and not in int, to
    // which 16-bit factors would be promoted.
    for (uint32_t i = 0; i < uint32_t(x) * y * frames; ++i, at += 2) {
        // The values run from 100 to 4099 and then start again: sample 3999 is 4099 and sample
        // 4000 is 100. The two files of 2048 samples do not reach that point; the one with 1024 *
        // 8 = 8192 samples passes it twice.
        const uint16_t v = static_cast<uint16_t>(100 + (i % 4000));
        bytes[at] = static_cast<uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    return bytes;
}

class LayoutTest : public DocTest
{
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        ui::ResetRecorderStateForTests();
        program_test::StartProgram(app);
        CGrafState* defaults = GetGrafState();
        defaults->m_initAutoscale = 0;
        defaults->m_saveWindowPos = 0;
        WriteAll(Path("one.kxd"), RampFile(64, 32, 1));
        WriteAll(Path("strips.kxd"), RampFile(32, 64, 1));
        WriteAll(Path("wide.kxd"), RampFile(1024, 8, 1));
    }
    void TearDown() override
    {
        // Stops the recording while the program and its windows still exist; the recorder's
        // remaining state is cleared after the exit.
        ui::OnStopRecording();
        program_test::ExitProgram(app);
        ui::ResetRecorderStateForTests();
        fw::MessageBoxService::Reset();
        DocTest::TearDown();
    }
    CSplitFrame* Open(const char* name)
    {
        if (!app->OpenDocumentFile(QPath(name))) return nullptr;
        Pump(30);
        for (CSplitFrame* frame : DataWindowList::All())
            if (frame->GetDataDocument()->GetPathName() == QPath(name)) return frame;
        return nullptr;
    }
    static Probe StateOf(fw::UINT id)
    {
        Probe probe;
        probe.m_nID = id;
        probe.DoUpdate(MainFrame, TRUE);
        return probe;
    }
    // The modal sheet the program shows now, or null.
    static CDisplayLayout* ShownSheet()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // The active modal widget can be a window on top of the sheet, such as a message box, so
        // the parents are searched upwards until one belongs to a CDisplayLayout.
        for (QWidget* w = modal; w; w = w->parentWidget())
            if (auto* sheet = dynamic_cast<CDisplayLayout*>(fw::CWnd::FromHandlePermanent(w))) return sheet;
        return nullptr;
    }
    // Sends a main-frame command while the sheet it opens is driven by edit, which ends
    // it (OK or Cancel); answers whether the sheet appeared.
    static bool RunFromMenu(fw::UINT id, const std::function<void(CDisplayLayout&)>& edit)
    {
        bool seen = false;
        // A zero timer fires when events are next processed, which is inside the sheet's loop once
        // the command has opened it. It refers to seen and edit by reference, so it has to fire
        // before this function returns.
        QTimer::singleShot(0, [&] {
            CDisplayLayout* sheet = ShownSheet();
            if (!sheet) return;
            seen = true;
            edit(*sheet);
        });
        // Returns after the sheet has closed; an edit that neither accepts nor cancels would leave
        // the call waiting. If no sheet opens, the timer fires in the Pump below and the answer is
        // false.
        MainFrame->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(static_cast<fw::WORD>(id), 0), 0);
        Pump(30);
        return seen;
    }
    static void Press(CDisplayLayout& sheet, fw::UINT id)
    {
        sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(static_cast<fw::WORD>(id), fw::BN_CLICKED), 0);
    }
    // Brings the page to the front and hands it back with its own type, so a test can show a page
    // and use its controls in one expression.
    template <class Page>
    static Page& Show(CDisplayLayout& sheet, Page& page)
    {
        sheet.SetActivePage(&page);
        return page;
    }
    // Drops the header up to the last line starting with '<>, then blank lines and window
    // positions, which leaves the lines that the sheet caused.
    static QStringList Recorded()
    {
        const QStringList all = ui::GetRecordingMacroDoc()->GetText().split(QLatin1Char('\n'));
        int start = 0;
        for (int i = 0; i < all.size(); ++i)
            if (all[i].trimmed().startsWith(QLatin1String("'<>"))) start = i + 1;
        QStringList out;
        for (int i = start; i < all.size(); ++i)
            if (const QString line = all[i].trimmed(); !line.isEmpty() && !line.contains(QLatin1String(".SetPosition ")))
                out << line;
        return out;
    }
    std::unique_ptr<CPellamApp> app;
};

} // namespace layouttest
