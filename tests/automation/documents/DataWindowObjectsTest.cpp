// The cursor, colour-table and calibration objects on a real data window (a
// CSplitFrame on an opened native file), and a script that reads the
// out-values of the data-file and data-window objects through its variables.
#include "tests/app/datawindow/SplitFrameFixture.h"

#include "app/datawindow/DataWindowList.h"
#include "automation/application/ObjectClasses.h"
#include "automation/documents/DocWindow.h"
#include "automation/macros/PellamScriptEngine.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamServerModule.h"
#include "display/DisplayDib.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/script/ActiveScript.h"
#include "tests/automation/RunScript.h"
#include "ui/PrivateMessages.h"

#include <gtest/gtest.h>

namespace {

using com::ComPtr;
using com::Dispatch;
using com::Variant;

// Stands in for the main window: keeps the cursor notices the windows send it.
class NoticeWindow : public fw::CWnd
{
public:
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* result) override
    {
        // The sender's window comes in lParam. The message still goes on to the base class, so
        // noting it changes nothing in its handling.
        if (message == WM_CURSOR_MOVED) senders.push_back(reinterpret_cast<fw::CWnd*>(lParam));
        return fw::CWnd::OnWndMsg(message, wParam, lParam, result);
    }
    // In order of arrival, one entry per notice; the windows are not owned and serve only for
    // comparison.
    std::vector<fw::CWnd*> senders;
};

// The program's data windows, as the application's host hands them out.
class WindowListHost : public automation::IAutomationHost
{
public:
    // Built afresh on each call, so windows opened or closed since the last one are reflected.
    std::vector<automation::IDataWindow*> DataWindows() const override
    {
        std::vector<automation::IDataWindow*> out;
        for (CSplitFrame* frame : DataWindowList::All())
            out.push_back(frame);
        return out;
    }
};

// Adds to the window fixture a host that lists its real data windows, so that automation objects
// made in a test find the frames the test opened.
class DataWindowObjects : public SplitFrameTest
{
protected:
    void SetUp() override
    {
        SplitFrameTest::SetUp();
        previousHost = automation::AutomationHost::Install(&host);
    }
    void TearDown() override
    {
        // The earlier host goes back before the base is torn down and before the host member is
        // destroyed, so the installed pointer never outlives its object.
        automation::AutomationHost::Install(previousHost);
        SplitFrameTest::TearDown();
    }

    // The data-window object of the frame, as DocFile.GetWindow makes it.
    static ComPtr<Dispatch> DocWindowOf(CSplitFrame* frame)
    {
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value; on
        // failure the caller gets whatever the call left in out.
        ComPtr<Dispatch> out;
        EXPECT_EQ(automation::CreateDocWindowFor(frame, out), com::S_OK);
        return out;
    }
    // Fetches an object through a property or a method call. Any other kind of result gives a null
    // pointer, which callers have to check.
    static ComPtr<Dispatch> ObjectFrom(Dispatch* owner, const char* member, bool property = false)
    {
        Variant v;
        const QString name = QLatin1String(member);
        EXPECT_EQ(property ? owner->Get(name, v) : owner->Call(name, {}, &v), com::S_OK) << member;
        return ComPtr<Dispatch>(v.IsObject() ? v.DispatchVal() : nullptr);
    }

    WindowListHost host;
    automation::IAutomationHost* previousHost = nullptr;
};

TEST_F(DataWindowObjects, ACursorObjectMovesTheWindowsCursorAndTellsTheMainWindow)
{
    CKxdDoc* doc = OpenData(64, 32, 3);
    ASSERT_NE(doc, nullptr);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    // The data-window object is a temporary released at the end of this statement; the cursor
    // object has to work without the test holding it.
    ComPtr<Dispatch> cursor = ObjectFrom(DocWindowOf(frame).Get(), "GetCursor");
    ASSERT_TRUE(cursor);

    NoticeWindow notices;
    ASSERT_TRUE(notices.Create(QString(), 0, QRect(0, 0, 10, 10), nullptr, 0));
    app->m_pMainWnd = &notices;
    EXPECT_EQ(cursor->Put(QStringLiteral("XPos"), Variant(10.0)), com::S_OK);
    EXPECT_EQ(cursor->Put(QStringLiteral("YPos"), Variant(7.0)), com::S_OK);
    app->m_pMainWnd = main;
    notices.DestroyWindow();

    const CDispInfo& state = *frame->GetDispInfo();
    EXPECT_EQ(state.GetCursorX(), 10);
    Variant x;
    ASSERT_EQ(cursor->Get(QStringLiteral("XPos"), x), com::S_OK) << "a real window has a display state";
    EXPECT_EQ(x, Variant(10.0));
    // One notice for each of the two puts, XPos and YPos.
    ASSERT_EQ(notices.senders.size(), 2u);
    EXPECT_EQ(notices.senders[0], static_cast<fw::CWnd*>(frame));
}

TEST_F(DataWindowObjects, AColourTableWritesTheImagesPaletteAndAGraphWindowHasNone)
{
    CKxdDoc* image = OpenData(64, 32, 1);
    ASSERT_NE(image, nullptr);
    CSplitFrame* frame = NewWindow(image);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->IsImageWindow());
    ComPtr<Dispatch> table = ObjectFrom(DocWindowOf(frame).Get(), "ColorTable", true);
    ASSERT_TRUE(table);

    // The palette index travels as an extra argument of the property: entry 5 gets red 200, as a
    // 16-bit value.
    ASSERT_EQ(table->Put(QStringLiteral("Red"), Variant(std::int16_t{200}), {Variant(5)}), com::S_OK);
    Variant red;
    ASSERT_EQ(table->Get(QStringLiteral("Red"), red, {Variant(5)}), com::S_OK);
    EXPECT_EQ(red, Variant(std::int16_t{200}));
    auto* view = dynamic_cast<CImageView*>(frame->GetDataView());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetDisplayDib(), nullptr);
    gdi::PALETTEENTRY entry;
    // Reads the one entry 5 straight from the view's bitmap; the Get above alone could be
    // satisfied by a copy kept in the object.
    view->GetDisplayDib()->GetPalette().GetPaletteEntries(5, 1, &entry);
    EXPECT_EQ(entry.peRed, 200) << "the object writes the bitmap the image view paints";
    EXPECT_EQ(table->Call(QStringLiteral("Realize")), com::S_OK) << "no colour bar: the image alone";

    // A single row of 64 pixels opens as a graph, where the 64 x 32 file above opens as an image.
    CKxdDoc* spectrum = OpenData(64, 1, 1, "line.kxd");
    ASSERT_NE(spectrum, nullptr);
    CSplitFrame* graph = NewWindow(spectrum);
    ASSERT_NE(graph, nullptr);
    ASSERT_FALSE(graph->IsImageWindow());
    // A graph window still hands out a colour-table object; the refusal comes only when a colour
    // is read from it.
    ComPtr<Dispatch> none = ObjectFrom(DocWindowOf(graph).Get(), "ColorTable", true);
    com::ExcepInfo error;
    Variant result;
    std::vector<Variant> args{Variant(0)};
    const QString item = QStringLiteral("Red");
    // Invoked by name with an error record, since the text of the exception is checked as well as
    // its code.
    EXPECT_EQ(none->InvokeByName(item, com::DISPATCH_PROPERTYGET, args, &result, &error), com::DISP_E_EXCEPTION);
    EXPECT_EQ(error.description, QStringLiteral("This is not an image window"));
}

TEST_F(DataWindowObjects, CalibrationCopiesOutOfAndIntoTheWindowsRecord)
{
    CKxdDoc* doc = OpenData(64, 32, 1);
    ASSERT_NE(doc, nullptr);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    // Written straight into the window's record, so the value read through the object can only
    // have come from there.
    frame->GetDispInfo()->Calibration().laserLine = 514.5;
    ComPtr<Dispatch> window = DocWindowOf(frame);
    ComPtr<Dispatch> calib = ObjectFrom(window.Get(), "GetCalibration");
    ASSERT_TRUE(calib) << "a real window answers with its own record";
    Variant laser;
    ASSERT_EQ(calib->Get(QStringLiteral("LaserPosition"), laser), com::S_OK);
    EXPECT_EQ(laser, Variant(514.5));

    ASSERT_EQ(calib->Put(QStringLiteral("LaserPosition"), Variant(632.8)), com::S_OK);
    EXPECT_EQ(frame->GetDispInfo()->Calibration().laserLine, 514.5) << "a copy until it is stored";
    // Only this call carries the changed copy back into the window's record.
    ASSERT_EQ(window->Call(QStringLiteral("SetCalibration"), {Variant(calib.Get())}), com::S_OK);
    EXPECT_EQ(frame->GetDispInfo()->Calibration().laserLine, 632.8);
}

// Qt tells the sub-window of its first placement only after the initial update:
// that is no step of the user's, and a recorded line would declare the window
// before the command that made it (a run's window before "Start2").
TEST_F(DataWindowObjects, ANewWindowRecordsNoPlacementOfItsOwnButAUsersMove)
{
    CKxdDoc* doc = OpenData(64, 32, 1);
    ASSERT_NE(doc, nullptr);
    // Recording has to run before the window is made, or its first placement could not show up in
    // the macro at all.
    automation::CMacroDoc* macro = StartRecording();
    ASSERT_NE(macro, nullptr);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    // Lets Qt deliver the late placement; without it the check below would pass before the event
    // had come.
    Pump();
    EXPECT_TRUE(Lines(macro, true).isEmpty()) << Lines(macro, true).join(QLatin1Char('|')).toStdString();

    QMdiSubWindow* sub = frame->GetSubWindow();
    ASSERT_NE(sub, nullptr);
    // Moves relative to the present position, so it is a real change wherever Qt placed the
    // window; moving to the same spot would send no event.
    sub->move(sub->pos() + QPoint(30, 20));
    Pump();
    const QStringList lines = Lines(macro, true);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(QLatin1String(".SetPosition "))) << lines.last().toStdString();
}

TEST_F(DataWindowObjects, AScriptReadsOutValuesOfDataFilesWindowsAndTheApplication)
{
    // The script makes its objects by name with CreateObject, so the classes must be registered
    // and the server started before it runs.
    automation::RegisterDocumentObjectClasses();
    ASSERT_TRUE(automation::PellamServerModule::Instance().StartServer());
    CKxdDoc* doc = OpenData(64, 32, 3);
    ASSERT_NE(doc, nullptr);
    CSplitFrame* frame = NewWindow(doc);
    ASSERT_NE(frame, nullptr);
    frame->SetPosition(10, 20, 310, 420);
    int top = 0, left = 0, bottom = 0, right = 0;
    // The script is compared with what the frame reports and not with the numbers just set, so the
    // test does not depend on the window taking them exactly.
    frame->GetPosition(top, left, bottom, right);

    // The variables start out empty, so each check also proves that the call wrote its out-value
    // back. SGetParam is tried both ways: as a function returning the value, and as a statement
    // filling a third argument. The bounds 63 and 31 are the last indexes of a 64 x 32 frame. Each
    // check raises its own number, 1001 to 1008, which tells the failing step.
    const QString macro = QStringLiteral(
        "Dim Docs, Doc1, Wnd1, Pellam, res, x, t, l, b, r, f, rect\r\n"
        "Set Docs = CreateObject(\"Pellam32.DocFiles\")\r\n"
        "Set Doc1 = Docs.GetAt(0)\r\n"
        "x = Doc1.SGetParam(DM_XDIM, res)\r\n"
        "If IsEmpty(res) Or res <> 1 Or x <> 64 Then Err.Raise 1001, , \"SGetParam \" & res & \" \" & x\r\n"
        "Doc1.SGetParam DM_YDIM, res, x\r\n"
        "If x <> 32 Then Err.Raise 1002, , \"pRetVal \" & x\r\n"
        "Doc1.GetFrame 2, f\r\n"
        "If UBound(f, 1) <> 63 Or UBound(f, 2) <> 31 Then Err.Raise 1003, , \"frame\"\r\n"
        "If f(5, 1) <> 69 Then Err.Raise 1004, , \"pixel \" & f(5, 1)\r\n"
        "Set Wnd1 = Doc1.GetWindow\r\n"
        "Wnd1.GetPosition t, l, b, r\r\n"
        "If t <> %1 Or l <> %2 Or b <> %3 Or r <> %4 Then Err.Raise 1005, , t & \",\" & l & \",\" & b & \",\" & r\r\n"
        "Wnd1.SGetParam DI_PICTURE_TYPE, res, x\r\n"
        "If res <> 1 Or x <> PELLAM_IMAGE Then Err.Raise 1006, , \"picture \" & res & \" \" & x\r\n"
        "Set Pellam = CreateObject(\"Pellam32.Pellam32App\")\r\n"
        "Pellam.SGetAppRect t, l, b, r\r\n"
        "If IsEmpty(t) Or IsEmpty(r) Then Err.Raise 1007, , \"app rect\"\r\n"
        "Pellam.GetAppRectangle rect\r\n"
        "If UBound(rect) <> 3 Then Err.Raise 1008, , \"app rectangle\"\r\n")
                              .arg(top)
                              .arg(left)
                              .arg(bottom)
                              .arg(right);
    QString shown;
    EXPECT_TRUE(com::SUCCEEDED(lumetra::test::RunVbScript(macro, &shown))) << shown.toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
}

} // namespace
