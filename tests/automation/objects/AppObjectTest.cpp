// The application object over the test shell: rectangle answers, documents
// counted and closed, visibility, the status bar, quitting and the sinks.
#include "ObjectTestHost.h"

#include "automation/application/Pellam32App.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>

using namespace com;
using automation::CPellam32App;
using lumetra::test::ObjectTestHost;
using lumetra::test::QuietDocumentHost;

namespace {

// A client's sink: counts closed-window calls, or answers as a client that has gone.
class Sink : public DispatchImpl<Sink>
{
public:
    // The answer is fixed when the sink is made, so one class can play a living client with S_OK
    // and, with a failure code, one that no longer answers.
    explicit Sink(HRESULT answer = S_OK)
        : DispatchImpl(automation::LibraryInterface("IQVNotify"), kBindings, false), m_answer(answer)
    {
    }
    // The index is stored before the answer goes back, so a sink that reports failure still shows
    // how often it was called.
    HRESULT ClosedWindow(CallArgs& a)
    {
        indexes.push_back(a.I4(0));
        return m_answer;
    }
    std::vector<std::int32_t> indexes;
    static constexpr MemberBinding<Sink> kBindings[] = {{"ClosedWindow", INVOKE_FUNC, &Sink::ClosedWindow}};

private:
    HRESULT m_answer;
};

class AppObject : public testing::Test
{
protected:
    // The fixture's members are built before SetUp runs, so the app object already exists when the
    // hosts are installed. Its members are called from the test bodies, after that.
    void SetUp() override
    {
        DocHost::Install(&docHost);
        automation::AutomationHost::Install(&host);
        // The sink list is static and shared by the CPellam32App objects, so it would carry over
        // from one test to the next. It is cleared at both ends.
        CPellam32App::ClearSinks();
    }
    // Documents are closed while both hosts are still installed. The host pointers are then set to
    // null because the hosts are members of the fixture and die with it.
    void TearDown() override
    {
        CPellam32App::ClearSinks();
        host.CloseEverything();
        automation::AutomationHost::Install(nullptr);
        DocHost::Install(nullptr);
    }
    // Opens n new 2 x 2 documents of one frame, from a description instead of a path. With n = 0
    // it opens nothing.
    void OpenDocs(int n)
    {
        for (int i = 0; i < n; ++i) {
            NewFileInfo info;
            info.xdim = 2;
            info.ydim = 2;
            info.frames = 1;
            host.OpenDataDocument(QString(), &info, true);
        }
    }
    QuietDocumentHost docHost;
    ObjectTestHost host;
    ComPtr<CPellam32App> app{new CPellam32App};
};

TEST_F(AppObject, RectangleIsReportedWithItsDocumentedFalseResult)
{
    std::int32_t r[4] = {};
    Variant res;
    ASSERT_EQ(app->Call(QStringLiteral("GetAppRect"), {Variant::Ref(VT_I4, &r[0]), Variant::Ref(VT_I4, &r[1]),
                                                       Variant::Ref(VT_I4, &r[2]), Variant::Ref(VT_I4, &r[3])},
                        &res),
              S_OK);
    EXPECT_EQ(res, Variant::Bool(false));
    EXPECT_EQ(r[0], 10);
    EXPECT_EQ(r[3], 400);

    Variant rect;
    // The caller passes one plain variable and gets a new array of 32-bit integers in it. The type
    // is asserted first, because the cast of the raw data depends on it.
    ASSERT_EQ(app->Call(QStringLiteral("GetAppRectangle"), {Variant::Ref(&rect)}, &res), S_OK);
    EXPECT_EQ(res, Variant::Bool(false));
    ASSERT_EQ(rect.Type(), VT_ARRAY | VT_I4);
    const auto* v = static_cast<const std::int32_t*>(rect.ArrayVal()->Data());
    EXPECT_EQ(v[1], 20);
    EXPECT_EQ(v[2], 300);
    // With no variable to fill, the call fails with E_POINTER instead of answering false.
    EXPECT_EQ(app->Call(QStringLiteral("GetAppRectangle"), {}, &res), E_POINTER);

    Variant left;
    // rectLeft answers 20, which is the second number of the array above, so the left edge does
    // not come first in it.
    ASSERT_EQ(app->Get(QStringLiteral("rectLeft"), left), S_OK);
    EXPECT_EQ(left, Variant(20));
    Variant version;
    ASSERT_EQ(app->Get(QStringLiteral("Version"), version), S_OK);
    EXPECT_EQ(version, Variant(QStringLiteral("2.5.8.1")));
}

TEST_F(AppObject, CloseOpenDocsReportsHowManyClosedAndWhetherAllWent)
{
    // With nothing open, closing counts as a success with 0 closed. With two open and the save
    // cancelled, 0 are closed and the answer is false.
    const struct
    {
        int open;
        bool cancel;
        std::int16_t closed;
        bool success;
    } cases[] = {{0, false, 0, true}, {2, false, 2, true}, {2, true, 0, false}};
    for (const auto& c : cases) {
        OpenDocs(c.open);
        host.cancelSave = c.cancel;
        Variant count;
        ASSERT_EQ(app->Call(QStringLiteral("CountOpenDocs"), {}, &count), S_OK);
        EXPECT_EQ(count, Variant(c.open));
        Variant closed;
        Variant ok;
        ASSERT_EQ(app->Call(QStringLiteral("SCloseOpenDocs"), {Variant::Ref(&closed)}, &ok), S_OK);
        EXPECT_EQ(closed, Variant(c.closed)) << c.open << c.cancel;
        EXPECT_EQ(ok, Variant::Bool(c.success)) << c.open << c.cancel;
        host.cancelSave = false;
        // The cancelled row leaves its two documents open. Without this they would be counted in a
        // row added after it.
        host.CloseEverything();
    }
}

TEST_F(AppObject, HideAndVisibleShowOrHideTheMainWindow)
{
    host.visible = false;
    // Hide takes a flag, and false means show. The window starts hidden so that the change can be
    // seen.
    ASSERT_EQ(app->Call(QStringLiteral("Hide"), {Variant::Bool(false)}), S_OK);
    EXPECT_TRUE(host.visible);
    EXPECT_EQ(automation::PellamServerModule::Instance().VisibilityRequest(), 1);
    ASSERT_EQ(app->Put(QStringLiteral("Visible"), Variant::Bool(false)), S_OK);
    EXPECT_FALSE(host.visible);
    Variant v;
    ASSERT_EQ(app->Get(QStringLiteral("Visible"), v), S_OK);
    EXPECT_EQ(v, Variant::Bool(false));
    // The server module is a single instance that outlives the fixture, and TearDown does not
    // touch its request, so the test puts it back by hand.
    automation::PellamServerModule::Instance().SetVisibilityRequest(-1);
}

TEST_F(AppObject, StatusBarMessageNeedsAPaneAndAColourOfTheTable)
{
    // Pane 0 takes colour 10 but refuses 11, and panes 3 and -1 are refused with a colour that is
    // in range, so each failing row has one bad number.
    const struct
    {
        std::int16_t pane, colour;
        bool ok;
    } cases[] = {{0, 10, true}, {0, 11, false}, {3, 1, false}, {-1, 1, false}, {2, -1, false}};
    for (const auto& c : cases) {
        // Cleared for each row, so text left by an accepted message cannot pass for the result of
        // a refused one.
        host.paneText.clear();
        Variant res;
        // A refused message is no call error: the HRESULT is S_OK in each row and the refusal
        // shows in the returned Boolean.
        ASSERT_EQ(app->Call(QStringLiteral("StatusBarMsg"), {Variant(c.pane), Variant(c.colour), Variant("Busy")}, &res),
                  S_OK);
        EXPECT_EQ(res, Variant::Bool(c.ok)) << c.pane << "/" << c.colour;
        EXPECT_EQ(host.paneText.isEmpty(), !c.ok);
    }
}

TEST_F(AppObject, QuitIsTrueOnlyWhenTheWindowClosed)
{
    Variant res;
    host.cancelSave = true;
    ASSERT_EQ(app->Call(QStringLiteral("Quit"), {}, &res), S_OK);
    EXPECT_EQ(res, Variant::Bool(false));
    host.cancelSave = false;
    ASSERT_EQ(app->Call(QStringLiteral("Quit"), {}, &res), S_OK);
    EXPECT_EQ(res, Variant::Bool(true));
}

TEST_F(AppObject, SinksHearClosedWindowsAndGoneClientsAreDropped)
{
    // The list becomes first, gone, first. NotifyClosedWindow(4) reaches first twice and gone
    // once; gone answers RPC_E_DISCONNECTED and is taken out, which leaves two entries.
    // NotifyClosedWindow(0) then no longer reaches gone, whose count stays at 1.
    ComPtr<Sink> first(new Sink);
    ComPtr<Sink> gone(new Sink(RPC_E_DISCONNECTED));
    ComPtr<CPellam32App> notASink(new CPellam32App);
    // An object without the notify interface is refused and not stored, so the count below is 3
    // and not 4.
    EXPECT_EQ(app->Call(QStringLiteral("SetNotify"), {Variant::Unknown(notASink.Get())}), E_NOINTERFACE);
    ASSERT_EQ(app->Call(QStringLiteral("SetNotify"), {Variant::Unknown(first.Get())}), S_OK);
    ASSERT_EQ(app->Call(QStringLiteral("SetNotify"), {Variant::Unknown(gone.Get())}), S_OK);
    ASSERT_EQ(app->Call(QStringLiteral("SetNotify"), {Variant::Unknown(first.Get())}), S_OK);
    EXPECT_EQ(CPellam32App::SinkCount(), 3u);
    CPellam32App::NotifyClosedWindow(4);
    EXPECT_EQ(first->indexes, (std::vector<std::int32_t>{4, 4})) << "a sink installed twice hears twice";
    EXPECT_EQ(CPellam32App::SinkCount(), 2u);
    CPellam32App::NotifyClosedWindow(0);
    EXPECT_EQ(gone->indexes.size(), 1u);
}

} // namespace
