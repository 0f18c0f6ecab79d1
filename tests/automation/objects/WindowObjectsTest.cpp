// The data-window object and its collection over a fake data window: the
// display parameters by id, commands, and a window the user closed.
#include "ObjectTestHost.h"

#include "automation/documents/DocWindow.h"
#include "automation/documents/DocWindows.h"

#include <gtest/gtest.h>
#include <map>

using namespace com;
using automation::CDocWindow;
using automation::CDocWindows;
using automation::IDataWindow;
using lumetra::test::ObjectTestHost;
using lumetra::test::QuietDocumentHost;

namespace {

// A data window with one integer (id 1), one double (id 8) and one label (id 13).
class FakeWindow : public IDataWindow
{
public:
    // Each link is the address of a holder's own window pointer. Writing null through it tells the
    // holder that the window is gone, so a holder must remove its link before it dies itself, or
    // this loop would write into freed memory.
    ~FakeWindow() override
    {
        for (IDataWindow** link : links)
            *link = nullptr; // the window is destroyed
    }
    void AddObjectLink(IDataWindow** link) override { links.push_back(link); }
    void RemoveObjectLink(IDataWindow** link) override { std::erase(links, link); }
    CPellamDoc* GetDocument() override { return doc; }
    // The three getters each answer for one id and otherwise return false with v untouched. That
    // refusal is what lets a caller try the next type: id 8 is refused here and answered by the
    // double getter.
    bool GetDIParam(std::int32_t id, std::int32_t& v) override
    {
        if (id != 1)
            return false;
        v = integer;
        return true;
    }
    bool GetDIDoubleParam(std::int32_t id, double& v) override
    {
        if (id != 8)
            return false;
        v = real;
        return true;
    }
    bool GetDIStringParam(std::int32_t id, QString& v) override
    {
        if (id != 13)
            return false;
        v = label;
        return true;
    }
    // The comma expression stores the value and yields 1; any other id yields 0 and stores
    // nothing.
    int SetDIParam(std::int32_t id, std::int32_t v) override { return id == 1 ? (integer = v, 1) : 0; }
    int SetDIDoubleParam(std::int32_t id, double v) override { return id == 8 ? (real = v, 1) : 0; }
    int SetDIStringParam(std::int32_t id, const QString& v) override { return id == 13 ? (label = v, 1) : 0; }
    void GetPosition(int& t, int& l, int& b, int& r) override { t = 1, l = 2, b = 3, r = 4; }
    void SetPosition(int, int, int, int) override {}
    IDataWindow* CloneWindow(int) override { return nullptr; }
    void UpdateAllViews(std::intptr_t) override {}
    void Close() override {}
    // Posted and directly sent commands go into the same list, so a test sees which id arrived but
    // not by which route.
    void PostCommand(unsigned id) override { commands.push_back(id); }
    void ActivateAndSendMainCommand(unsigned id) override { commands.push_back(id); }
    bool IsVisible() override { return true; }
    void SetVisible(bool) override {}
    bool IsFloating() override { return false; }
    void SetFloating(bool) override {}
    std::int32_t WindowHandle() override { return 77; }
    QString Title() override { return QStringLiteral("run.KXD:1"); }
    void SetTitle(const QString&) override {}
    void ScrollTo(int, int) override {}
    void Activate() override {}
    void MoveCursor(double, double) override {}
    void SetROIPos(double, double, double, double) override {}
    std::int32_t IndexOfDataWindow() override { return 0; }

    std::vector<IDataWindow**> links;
    std::vector<unsigned> commands;
    CPellamDoc* doc = nullptr;
    std::int32_t integer = 3;
    double real = 0.5;
    QString label = QStringLiteral("Pixel");
};

class WindowHost : public ObjectTestHost
{
public:
    // The pointers are borrowed: the tests put the addresses of local windows here.
    std::vector<IDataWindow*> DataWindows() const override { return windows; }
    std::vector<IDataWindow*> windows;
};

class WindowObjects : public testing::Test
{
protected:
    void SetUp() override
    {
        DocHost::Install(&docHost);
        automation::AutomationHost::Install(&host);
    }
    void TearDown() override
    {
        // Documents are closed while both hosts are still installed, so that anything closing asks
        // of them still finds an answer. The hosts are members of this fixture, so the global
        // pointers must be cleared before it is destroyed.
        host.CloseEverything();
        automation::AutomationHost::Install(nullptr);
        DocHost::Install(nullptr);
    }
    QuietDocumentHost docHost;
    WindowHost host;
};

TEST_F(WindowObjects, ParametersComeAsIntegerDoubleOrTextAndSetInThatOrder)
{
    // Declared before the object that links to it, so at the end of the test the object goes first
    // and can still unlink from a live window.
    FakeWindow window;
    ComPtr<CDocWindow> w(new CDocWindow);
    w->SetWindow(&window);
    // One id per getter, so each row ends at a different type: 3 at the integer, 0.5 at the
    // double, the label at the text.
    const struct
    {
        std::int32_t id;
        Variant expected;
    } reads[] = {{1, Variant(3)}, {8, Variant(0.5)}, {13, Variant(QStringLiteral("Pixel"))}};
    for (const auto& r : reads) {
        Variant v;
        ASSERT_EQ(w->Call(QStringLiteral("GetParam"), {Variant(r.id)}, &v), S_OK) << r.id;
        EXPECT_EQ(v, r.expected) << r.id;
    }
    // No getter knows id 40. The result starts at -1, so the 5 proves that the code was written
    // through the reference although the call answers S_FALSE.
    std::int16_t res = -1;
    EXPECT_EQ(w->Call(QStringLiteral("GetParam"), {Variant(40), Variant::Ref(VT_I2, &res)}), S_FALSE);
    EXPECT_EQ(res, 5);

    Variant set;
    ASSERT_EQ(w->Call(QStringLiteral("SetParam"), {Variant(8), Variant(2.25)}, &set), S_OK);
    EXPECT_EQ(window.real, 2.25) << "the integer setter refused id 8, so the double went on";
    // Only the text setter takes id 13, so the value has to get past both numeric types.
    ASSERT_EQ(w->Call(QStringLiteral("SetParam"), {Variant(13), Variant(QStringLiteral("Wavelength"))}, &set), S_OK);
    EXPECT_EQ(window.label, QStringLiteral("Wavelength"));
    // When every setter refuses, the call answers S_FALSE and still returns a 16-bit 0.
    EXPECT_EQ(w->Call(QStringLiteral("SetParam"), {Variant(40), Variant(1)}, &set), S_FALSE);
    EXPECT_EQ(set, Variant(std::int16_t{0}));
}

TEST_F(WindowObjects, AWindowTheUserClosedAnswersFalse)
{
    // Lives outside the inner block on purpose: the window is destroyed at the closing brace while
    // this object goes on.
    ComPtr<CDocWindow> w(new CDocWindow);
    {
        FakeWindow window;
        w->SetWindow(&window);
        ASSERT_EQ(w->Call(QStringLiteral("Next")), S_OK);
        EXPECT_EQ(window.commands, (std::vector<unsigned>{987}));
    }
    // Null because the window's destructor cleared the pointer through the registered link.
    EXPECT_EQ(w->Window(), nullptr);
    // Without a window the members do not all answer alike: most give S_FALSE, ZoomIn and Update
    // succeed without doing anything to a window, and GetHWnd fails with E_POINTER. A macro that
    // relies on one of these codes would notice a change.
    const struct
    {
        const char* member;
        HRESULT expected;
    } cases[] = {{"Next", S_FALSE}, {"PrevSkip", S_FALSE}, {"Close", S_FALSE},   {"GetDocument", S_FALSE},
                 {"GetParam", S_FALSE}, {"ZoomIn", S_OK},  {"Update", S_OK},     {"GetHWnd", E_POINTER}};
    for (const auto& c : cases) {
        std::vector<Variant> args;
        // GetParam is the one member in the table that is given an argument, the parameter id.
        if (QLatin1String(c.member) == QLatin1String("GetParam"))
            args.push_back(Variant(1));
        EXPECT_EQ(w->Call(QLatin1String(c.member), args), c.expected) << c.member;
    }
    // Starts as true, so the false below must have been written by the call.
    Variant activated = Variant::Bool(true);
    ASSERT_EQ(w->Call(QStringLiteral("Activate"), {}, &activated), S_OK);
    EXPECT_EQ(activated, Variant::Bool(false));
}

TEST_F(WindowObjects, CollectionHandsOutANewObjectPerWindow)
{
    FakeWindow a, b;
    // GetAt counts from 0: index 0 is a, index 1 is b, and index 2 is the first one refused.
    host.windows = {&a, &b};
    ComPtr<CDocWindows> windows(new CDocWindows);
    Variant count;
    ASSERT_EQ(windows->Get(QStringLiteral("Count"), count), S_OK);
    EXPECT_EQ(count, Variant(std::int16_t{2}));
    Variant first, again, none;
    ASSERT_EQ(windows->Call(QStringLiteral("GetAt"), {Variant(std::int16_t{1})}, &first), S_OK);
    ASSERT_EQ(windows->Call(QStringLiteral("GetAt"), {Variant(std::int16_t{1})}, &again), S_OK);
    // Two calls for the same window give two separate objects, and each registers its own link,
    // which is why b holds two.
    EXPECT_NE(first.DispatchVal(), again.DispatchVal());
    EXPECT_EQ(b.links.size(), 2u);
    EXPECT_EQ(windows->Call(QStringLiteral("GetAt"), {Variant(std::int16_t{2})}, &none), DISP_E_BADINDEX);
    Variant title;
    ASSERT_EQ(first.DispatchVal()->Get(QStringLiteral("Title"), title), S_OK);
    EXPECT_EQ(title, Variant(QStringLiteral("run.KXD:1")));
    // Overwriting the variants drops the last references, so both objects are destroyed and take
    // their links off b while b is still alive.
    first = Variant();
    again = Variant();
    EXPECT_TRUE(b.links.empty()) << "released objects unlink themselves";

    // Item: -1 answers the integer -1, a text index is refused.
    Variant item;
    ASSERT_EQ(windows->Get(QStringLiteral("Item"), item, {Variant(std::int32_t{-1})}), S_OK);
    EXPECT_EQ(item, Variant(std::int32_t{-1}));
    EXPECT_EQ(windows->Get(QStringLiteral("Item"), item, {Variant(QStringLiteral("1"))}), DISP_E_TYPEMISMATCH);
}

} // namespace
