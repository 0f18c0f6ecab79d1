// A program in miniature for the data-window tests: the application, an MDI main
// window of a known size, a data template whose frame is CSplitFrame, native ramp
// documents and the macro template for recorded lines.
#pragma once

#include "app/datawindow/SplitFrame.h"
#include "automation/macros/MacroDoc.h"
#include "automation/macros/MacroView.h"
#include "automation/macros/MacroWnd.h"
#include "automation/server/PellamTypeLib.h"
#include "display/DispInfo.h"
#include "display/ImageView.h"
#include "documents/KxdDoc.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/MultiDocTemplate.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/PrintJob.h"
#include "platform/gdi/ScreenMetrics.h"
#include "tests/documents/docs/DocTestSupport.h"
#include "ui/MacroRecorder.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>
#include <memory>
#include <ostream>

// Readable failures for texts and lists of texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// Starts on a new line and gives every string its own, so two lists in a failed comparison can be
// read side by side. It has to stay in the global namespace, where GoogleTest finds it by argument
// lookup.
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "\n";
    for (const QString& s : l)
        *os << "  " << s.toStdString() << "\n";
}

// Much of what SetUp changes belongs to the whole process: the window defaults, the recorder state
// and the screen metrics. TearDown puts these back, so a test may alter CSplitFrame::Defaults()
// freely.
class SplitFrameTest : public DocTest
{
public:
    static void Pump()
    {
        // Handling one event can post further ones, so several passes are made.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    void SetUp() override
    {
        DocTest::SetUp();
        // The type library stays registered for the life of the process, so this happens for the
        // first test and is skipped for later ones.
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        ui::ResetRecorderStateForTests();
        // The QApplication is shared by the tests of the process, and closing one test's windows
        // must not make it quit.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        gdi::ScreenMetrics screen;
        screen.width = 1280;
        screen.height = 1024;
        screen.bitsPerPixel = 16;
        gdi::SetScreenMetrics(screen);

        // The defaults every window starts from: plain and predictable.
        CGrafState& d = CSplitFrame::Defaults();
        // Copied before the changes below, so that TearDown can restore the defaults as they were.
        saved.CopyFrom(&d, true);
        d.m_saveWindowPos = 0;
        d.m_autoSelect = 1;
        d.m_pictureType = PELLAM_IMAGE;
        d.m_initAutoscale = 0;
        d.m_initAutoAuto = 0;

        app = std::make_unique<fw::CWinApp>(QStringLiteral("Lumetra/32"));
        main = new fw::CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(0));
        // TearDown reaches the window through this pointer; it stays unset if LoadFrame failed.
        app->m_pMainWnd = main;
        main->GetSafeHwnd()->setGeometry(0, 0, 1280, 1000);
        main->ShowWindow(fw::SW_SHOW);
        data = new fw::CMultiDocTemplate(101, "\nRUN\nData\nData Files (*.kxd)\n.kxd\nPellam.Data\nData File",
                                         RUNTIME_CLASS(CKxdDoc), RUNTIME_CLASS(CSplitFrame),
                                         RUNTIME_CLASS(CImageView));
        app->AddDocTemplate(data);
        using namespace automation;
        macros = new fw::CMultiDocTemplate(
            2132, "\nMacro\nMacro\nPellam Macro File (*.vbs)\n.VBS\nPellam.MacroFile\nPellam Macro File",
            RUNTIME_CLASS(CMacroDoc), RUNTIME_CLASS(CMacroWnd), RUNTIME_CLASS(CMacroView));
        app->AddDocTemplate(macros);
        Pump();
    }

    void TearDown() override
    {
        // Recording ends first, because the macro document it writes to is closed by the next
        // line.
        ui::OnStopRecording();
        app->CloseAllDocuments(TRUE);
        Pump();
        if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
        Pump();
        app.reset();
        CSplitFrame::Defaults().CopyFrom(&saved, true);
        ui::ResetRecorderStateForTests();
        gdi::SetScreenMetrics(std::nullopt);
        DocTest::TearDown();
    }

    // A native document of that size with a 16-bit ramp, bound to the data template.
    CKxdDoc* OpenData(uint16_t x, uint16_t y, uint32_t frames, const char* name = "ramp.kxd")
    {
        std::vector<uint8_t> bytes = MakeKxd(x, y, frames, X_UINT16);
        std::size_t at = FileHeader::kSize;
        // The byte position runs on through the frames while i starts again, so the frames all
        // hold the same ramp. It wraps at 4000; 64 x 32 pixels reach 2047 and do not wrap.
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t i = 0; i < uint32_t(x) * y; ++i, at += 2) {
                const uint16_t v = static_cast<uint16_t>(i % 4000);
                // Low byte first: the value 300 is 0x012C and is stored as 2C 01.
                bytes[at] = static_cast<uint8_t>(v & 0xFF);
                bytes[at + 1] = static_cast<uint8_t>(v >> 8);
            }
        WriteAll(Path(name), bytes);
        CKxdDoc* doc = Open(Path(name));
        if (doc) data->AddDocument(doc);
        return doc;
    }

    // A new window on the document, through the template as the program makes one.
    QMdiSubWindow* ShowWideImage(CSplitFrame*& frame);
    CSplitFrame* NewWindow(CKxdDoc* doc)
    {
        auto* frame = dynamic_cast<CSplitFrame*>(data->CreateNewFrame(doc, nullptr));
        if (!frame) return nullptr;
        // The second half of making a window: CreateNewFrame builds the frame, and this call runs
        // its first update. The Pump after it lets the layout settle before a test measures panes.
        data->InitialUpdateFrame(frame, doc, TRUE);
        Pump();
        return frame;
    }

    // Starts recording into a new macro document.
    automation::CMacroDoc* StartRecording()
    {
        // An empty name asks for a new document instead of one read from disk.
        auto* doc = dynamic_cast<automation::CMacroDoc*>(macros->OpenDocumentFile(QString()));
        EXPECT_NE(doc, nullptr);
        if (doc) {
            EXPECT_TRUE(ui::StartRecordingInto(doc));
        }
        return doc;
    }

    // The lines recorded below the macro's fixed head, without the window positions
    // that relayouts record.
    static QStringList Lines(automation::CMacroDoc* doc, bool withPositions = false)
    {
        const QStringList all = doc->GetText().split(QLatin1Char('\n'));
        int start = 0;
        // Does not stop at the first match, so the last marker line ends the head. Without a
        // marker, start stays 0 and the whole text counts.
        for (int i = 0; i < all.size(); ++i)
            if (all[i].trimmed().startsWith(QLatin1String("'<>"))) start = i + 1;
        QStringList out;
        for (int i = start; i < all.size(); ++i) {
            const QString line = all[i].trimmed();
            if (!line.isEmpty() && (withPositions || !line.contains(QLatin1String(".SetPosition ")))) out << line;
        }
        return out;
    }

    static void SendCommand(fw::CWnd* wnd, fw::UINT id, fw::WORD code = 0)
    {
        // The id goes in the low word and the code in the high word. SendMessage returns after the
        // command was handled, so a test can check its effect at once.
        wnd->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(static_cast<fw::WORD>(id), code), 0);
    }

    std::unique_ptr<fw::CWinApp> app;
    fw::CMDIFrameWnd* main = nullptr;
    fw::CMultiDocTemplate* data = nullptr;
    fw::CMultiDocTemplate* macros = nullptr;
    CDispInfo saved;
};
