// Every boolean member of the type library, called by another program over a
// private session bus in the real program started for automation, answers the
// automation booleans: True is -1, never an integer 1.
#include "automation/server/PellamTypeLib.h"
#include "platform/com/DBusBridge.h"
#include "platform/com/SafeArray.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QDir>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using lumetra::test::PrivateBus;
using namespace com;

namespace {

// The one bus name that both the start of the program and every CreateRemoteObject call below use,
// so the bridge talks to the program this test started.
const QString kService = QLatin1String(DBusBridge::kServiceName);

// Print takes its text as an array of variants, so a single line has to be wrapped into one.
Variant StuffArray(const QString& text)
{
    // Lower bound 0 and one element, which leaves 0 as the only valid index.
    auto array = SafeArray::CreateVector(VT_VARIANT, 0, 1);
    const std::int32_t index[] = {0};
    array->PutElement(index, Variant(text));
    // The array's ownership moves into the variant, which the caller then holds alone.
    return Variant(std::move(array));
}

// The interface a later version extends: "IDocFile" for "IDocFile3".
QString Family(QString name)
{
    // A digit goes only while the shorter name is itself an interface of the library. "IDocFile3"
    // becomes "IDocFile" if that exists; a name whose shorter form is unknown keeps its digit, and
    // "IPellam32App" ends in a letter and stays whole.
    while (!name.isEmpty() && name.back().isDigit() &&
           automation::PellamTypeLib().FindInterface(name.chopped(1)))
        name.chop(1);
    return name;
}

// Runs a table of calls in order against one program, checks the type and value of each answer,
// then compares the members called with those the type library declares, so a boolean member added
// there without a row here fails the test.
TEST(BooleanMembersBus, EveryBooleanMemberAnswersTrueAsMinusOne)
{
    // Declared before the process, the bridge and the objects, so it is destroyed after them and
    // the bus outlives everything that talks over it.
    PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    const QString root = QString::fromStdString(lumetra::test::MakeTempDir("boolbus"));
    QProcess program;
    ASSERT_TRUE(bus.StartHiddenProgram(
        program, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"), root, kService));
    DBusBridge bridge(bus.Connection());
    const QString dataFile = root + QStringLiteral("/bool.kxd");
    const QString printFile = root + QStringLiteral("/bool.txt");

    // Keyed by the interface name the table's rows carry, not by ProgID, so a row finds its object
    // through its first column.
    std::map<QString, ComPtr<Dispatch>> objects;
    auto create = [&](const char* key, const char* progId) {
        ASSERT_EQ(bridge.CreateRemoteObject(kService, QLatin1String(progId), objects[QLatin1String(key)]),
                  S_OK)
            << progId;
    };
    create("IPellam32App", "Pellam32.Application");
    create("IDocInfo", "Pellam32.DocInfo");
    create("IDocFile", "Pellam32.DocFile");
    create("IPrintWindow", "Pellam32.PrintWindow");
    create("IExpSetup", "Pellam32.ExpSetup");
    create("IArrayConverter", "Pellam32.ArrayConverter");
    // The window has to be open before the rows that move, size, print into and save it.
    ASSERT_EQ(objects[QStringLiteral("IPrintWindow")]->Call(QStringLiteral("Open"), {}), S_OK);
    // A plain pointer: the map's entry keeps the object, so that entry must stay until the rows
    // have run.
    Dispatch* info = objects[QStringLiteral("IDocInfo")].Get();
    // The OpenNew row passes this object along, so the sizes have to be set before the loop
    // starts.
    for (const auto& [name, value] : {std::pair{"X", 16}, {"Y", 8}, {"Z", 1}})
        ASSERT_EQ(info->Put(QLatin1String(name), Variant(value)), S_OK);

    // The reference arguments in the table point at these locals, which therefore must outlive the
    // calls. Their types have to match the tags given there: 32-bit integers for VT_I4, and the
    // 16-bit one for VT_I2.
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    Variant vTop, vLeft, vBottom, vRight, rect, docCount;
    std::int16_t closed = 0;
    Variant runFile(objects[QStringLiteral("IDocFile")].Get());
    // The order of the rows matters: OpenNew makes the document that SaveAs, Open and the window
    // rows work on, the print file is saved before OpenFile names it, each run is followed by a
    // wait, and Quit comes last because nothing can answer after it.
    const struct
    {
        const char* object; // the interface whose object answers
        const char* member;
        // Passed on to InvokeByName: a property is read with DISPATCH_PROPERTYGET, a method is
        // called with DISPATCH_METHOD.
        std::uint16_t flags;
        // A function rather than a list, so each call gets a fresh vector, built when its row's
        // turn comes.
        std::function<std::vector<Variant>()> args;
        // 1 True, 0 False, 2 either (the answer depends on the run or the window's state);
        // -1 a step between calls whose answer is not boolean.
        int expected;
    } cases[] = {
        {"IDocInfo", "bAppend", DISPATCH_PROPERTYGET, [] { return std::vector<Variant>{}; }, 0},
        {"IDocInfo", "bShowWindow", DISPATCH_PROPERTYGET, [] { return std::vector<Variant>{}; }, 1},
        {"IDocFile", "OpenNew", DISPATCH_METHOD,
         [&] {
             return std::vector<Variant>{Variant(dataFile), Variant(info)};
         },
         1},
        {"IDocFile", "SaveAs", DISPATCH_METHOD, [&] { return std::vector<Variant>{Variant(dataFile)}; }, 1},
        {"IDocFile", "Open", DISPATCH_METHOD, [&] { return std::vector<Variant>{Variant(dataFile)}; }, 1},
        {"IDocWindow", "Visible", DISPATCH_PROPERTYGET, [] { return std::vector<Variant>{}; }, 2},
        {"IDocWindow", "Activate", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 1},
        {"IDocWindow", "Floating", DISPATCH_PROPERTYGET, [] { return std::vector<Variant>{}; }, 0},
        {"IPrintWindow", "SetPosition", DISPATCH_METHOD,
         [] {
             return std::vector<Variant>{Variant(10), Variant(20)};
         },
         1},
        {"IPrintWindow", "SetSize", DISPATCH_METHOD,
         [] {
             return std::vector<Variant>{Variant(300), Variant(200)};
         },
         1},
        {"IPrintWindow", "Print", DISPATCH_METHOD,
         [] {
             return std::vector<Variant>{Variant(0), Variant(0), Variant(0),
                                         StuffArray(QStringLiteral("line"))};
         },
         1},
        {"IPrintWindow", "SetFont", DISPATCH_METHOD,
         [] {
             return std::vector<Variant>{Variant(QStringLiteral("Arial")), Variant(10)};
         },
         1},
        {"IPrintWindow", "SaveAs", DISPATCH_METHOD, [&] { return std::vector<Variant>{Variant(printFile)}; },
         1},
        {"IPrintWindow", "OpenFile", DISPATCH_METHOD,
         [&] { return std::vector<Variant>{Variant(printFile)}; }, 0},
        {"IArrayConverter", "UnsignedInput", DISPATCH_PROPERTYGET, [] { return std::vector<Variant>{}; }, 0},
        {"IExpSetup", "Save", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 2},
        {"IExpSetup", "Load", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 2},
        // The runs go into the open, named document, so that none asks where to save its data.
        {"IExpSetup", "Start", DISPATCH_METHOD, [&] { return std::vector<Variant>{Variant::Ref(&runFile)}; },
         2},
        {"IExpSetup", "WaitForExperiment", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 2},
        {"IExpSetup", "StartNoGUI", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 2},
        {"IExpSetup", "StopNoGUI", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 2},
        {"IExpSetup", "WaitForExperiment", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 2},
        {"IExpSetup", "AcquireBackground", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 2},
        {"IExpSetup", "WaitForExperiment", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 2},
        {"IExpSetup", "AcquireFlatfield", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 2},
        {"IExpSetup", "WaitForExperiment", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 2},
        {"IPellam32App", "Visible", DISPATCH_PROPERTYGET, [] { return std::vector<Variant>{}; }, 2},
        {"IPellam32App", "GetAppRectangle", DISPATCH_METHOD,
         [&] { return std::vector<Variant>{Variant::Ref(&rect)}; }, 2},
        {"IPellam32App", "GetAppRect", DISPATCH_METHOD,
         [&] {
             return std::vector<Variant>{Variant::Ref(VT_I4, &top), Variant::Ref(VT_I4, &left),
                                         Variant::Ref(VT_I4, &bottom), Variant::Ref(VT_I4, &right)};
         },
         2},
        {"IPellam32App", "SGetAppRect", DISPATCH_METHOD,
         [&] {
             // References to whole variants, where GetAppRect above gets typed VT_I4 references.
             return std::vector<Variant>{Variant::Ref(&vTop), Variant::Ref(&vLeft), Variant::Ref(&vBottom),
                                         Variant::Ref(&vRight)};
         },
         2},
        {"IPellam32App", "InfoBox", DISPATCH_METHOD,
         [] { return std::vector<Variant>{Variant::Bool(false)}; }, 2},
        {"IPellam32App", "StatusBar", DISPATCH_METHOD,
         [] { return std::vector<Variant>{Variant::Bool(true)}; }, 2},
        {"IPellam32App", "StatusBarMsg", DISPATCH_METHOD,
         [] {
             return std::vector<Variant>{Variant(std::int16_t(0)), Variant(std::int16_t(0)), Variant("x")};
         },
         2},
        {"IPellam32App", "SCloseOpenDocs", DISPATCH_METHOD,
         [&] { return std::vector<Variant>{Variant::Ref(&docCount)}; }, 2},
        {"IPellam32App", "CloseOpenDocs", DISPATCH_METHOD,
         [&] { return std::vector<Variant>{Variant::Ref(VT_I2, &closed)}; }, 2},
        // A focus run goes on until the program quits.
        {"IExpSetup", "StartFocus", DISPATCH_METHOD,
         [&] { return std::vector<Variant>{Variant::Ref(&runFile)}; }, 2},
        {"IPellam32App", "Quit", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, 2},
    };

    // Holds "Interface.Member" keys. A set, because a member may have several rows:
    // WaitForExperiment has four and leaves one entry.
    std::set<QString> called;
    for (const auto& c : cases) {
        const QString key = QLatin1String(c.object);
        // The document window is not created by ProgID but asked of the IDocFile object, which has
        // its document only after the OpenNew row. The first IDocWindow row fetches it and the
        // later ones find it in the map.
        if (key == QLatin1String("IDocWindow") && !objects[key]) {
            Variant window;
            ASSERT_EQ(objects[QStringLiteral("IDocFile")]->Call(QStringLiteral("GetWindow"), {}, &window),
                      S_OK);
            ASSERT_TRUE(window.DispatchVal());
            objects[key] = window.DispatchVal();
        }
        // Indexing the map with a key nobody filled adds an empty entry, so a row naming an
        // interface without an object stops at the assertion below instead of calling through
        // null.
        Dispatch* object = objects[key].Get();
        ASSERT_TRUE(object) << c.object;
        std::vector<Variant> args = c.args();
        Variant result;
        // A refusal carries its reason (a failure, or S_FALSE where the member declines) and
        // still answers the boolean.
        const HRESULT hr = object->InvokeByName(QLatin1String(c.member), c.flags, args, &result);
        // Only a row marked 2 may be refused. OpenNew, marked 1, fails here on S_FALSE even if its
        // answer is True.
        EXPECT_TRUE(hr == S_OK || ((hr == DISP_E_EXCEPTION || hr == S_FALSE) && c.expected == 2))
            << c.member << " " << hr;
        if (c.expected < 0) continue;
        // The type is checked apart from the value, since an integer answer could carry the right
        // number and still not be a boolean.
        EXPECT_EQ(result.Type(), VT_BOOL) << c.object << "." << c.member;
        // The raw number must be -1 or 0. A VT_BOOL holding 1 has the right type and is caught
        // here, also in rows marked 2, whose value is not compared further.
        EXPECT_TRUE(result.BoolVal() == VARIANT_TRUE || result.BoolVal() == VARIANT_FALSE)
            << c.object << "." << c.member << " answered " << result.BoolVal();
        if (c.expected != 2) {
            EXPECT_EQ(result, Variant::Bool(c.expected != 0)) << c.object << "." << c.member;
        }
        // Recorded even when a check above has failed, so a wrong answer is not reported a second
        // time as a member that was not called.
        called.insert(QLatin1String(c.object) + QLatin1Char('.') + QLatin1String(c.member));
    }

    // The table above covers every boolean answer the type library declares.
    for (const InterfaceInfo* i : automation::PellamTypeLib().Info().interfaces) {
        for (const MemberInfo& m : i->members) {
            // A property put returns no boolean to its caller, so the members that count are
            // methods and property gets.
            if (m.returnType != VT_BOOL || m.kind == INVOKE_PROPERTYPUT) continue;
            // A later version's members count as called through the first interface: "Open" of
            // "IDocFile3" is looked up as "IDocFile.Open".
            EXPECT_TRUE(
                called.count(Family(QLatin1String(i->name)) + QLatin1Char('.') + QLatin1String(m.name)))
                << i->name << "." << m.name << " is not called";
        }
    }

    // The map's references go before the wait, because a hidden program stays while a client holds
    // its objects.
    objects.clear();
    program.waitForFinished(15000);
    // A program still running after 15 seconds is killed, so it does not outlive the test; this
    // alone does not fail the test.
    if (program.state() != QProcess::NotRunning) program.kill();
}

} // namespace
