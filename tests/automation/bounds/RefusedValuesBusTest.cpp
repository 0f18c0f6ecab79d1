// What another program gets for values the program cannot use: a region it cannot
// acquire, an object that is no data file, statistics of a region or frames outside the
// file, an object reference nobody answers for, a dialog nobody can see. Each call answers
// at once with the reason, inside the bus's own time-out, and what was set before stays as
// it was, so a later run acquires what was asked.
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/FileHeader.h"
#include "tests/automation/bounds/ProgramOnBus.h"
#include "tests/common/BusWire.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace com;
using namespace lumetra::test;

namespace {

// How long a client waits by default before the bus ends its call.
constexpr qint64 kBusTimeoutMs = 25000;

Variant Object(Dispatch* d)
{
    return Variant(d);
}

// An object path whose calls are taken and never answered, as a program that hangs.
class Unanswering : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

// A client that would give up after 40 s (past the bus's 25 s, so a slow answer shows),
// holding the application, as a hidden program lives while a client holds something.
class RefusedValues : public ProgramOnBusTest
{
protected:
    RefusedValues() : ProgramOnBusTest(lumetra::test::PacedMs(40000)) {}
    void SetUp() override
    {
        ProgramOnBusTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        app = Create("Pellam32.Application");
    }
    void TearDown() override
    {
        app = nullptr;
        ProgramOnBusTest::TearDown();
    }
    // A native file of one frame of x by y 16-bit pixels in the program's folder.
    QString WriteFile(const QString& name, std::uint32_t x, std::uint32_t y)
    {
        FileHeader header;
        FileHeader::NewValues v;
        v.xdim = x;
        v.ydim = y;
        v.frames = 1;
        v.dataType = X_UINT16;
        v.swVersion = "test";
        header.InitNew(v);
        const QString path = root + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
        f.write(QByteArray(int(x * y * 2), '\0'));
        return path;
    }

    ComPtr<Dispatch> app;
};

// A region the detector cannot read is refused with S_FALSE and the reason; the list keeps
// the region set before it, and the run with regions on acquires exactly that region.
TEST_P(RefusedValues, ARegionTheDetectorCannotReadIsRefusedAndTheRunAcquiresTheRegionsKept)
{
    ComPtr<Dispatch> exp = Create("Pellam32.ExpSetup");
    ComPtr<Dispatch> roi = Create("Pellam32.ROIRect");
    ASSERT_TRUE(exp && roi);
    auto setRect = [&](double top, double left, double bottom, double right, int xGroup, int yGroup) {
        return roi->Call(QStringLiteral("Set"), {Variant(top), Variant(left), Variant(bottom), Variant(right),
                                                 Variant(xGroup), Variant(yGroup)});
    };
    ASSERT_EQ(exp->Call(QStringLiteral("ClearROIs")), S_OK);
    ASSERT_EQ(setRect(51, 101, 150, 300, 1, 1), S_OK);
    ASSERT_EQ(Ask(exp.Get(), QStringLiteral("SetROI"), {Object(roi.Get())}).hr, S_OK);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* what;
        double top, left, bottom, right;
        int xGroup, yGroup;
        const char* reason;
    } refused[] = {
        {"a rectangle of NaN", nan, nan, nan, nan, 1, 1, "is not a number"},
        {"a negative corner", -5, -10, 100, 100, 1, 1, "count from 1"},
        {"right before left", 10, 300, 100, 101, 1, 1, "lies before its left column"},
        {"bottom above top", 150, 10, 51, 100, 1, 1, "lies above its top row"},
        {"past the detector's last column", 1, 1, 100, 2000, 1, 1, "of a detector of 1024 x 1024"},
        {"beyond any detector", 1, 1, 1e12, 100, 1, 1, "outside any detector"},
        {"a bin group of 0", 1, 1, 100, 100, 0, 1, "must be 1 or more"},
        {"a negative bin group", 1, 1, 100, 100, 1, -2, "must be 1 or more"},
        {"a bin group wider than the region", 1, 1, 100, 100, 200, 1, "larger than the region"},
    };
    for (const auto& c : refused) {
        ASSERT_EQ(setRect(c.top, c.left, c.bottom, c.right, c.xGroup, c.yGroup), S_OK) << c.what;
        QElapsedTimer took;
        took.start();
        const Answer answer = Ask(exp.Get(), QStringLiteral("SetROI"), {Object(roi.Get())});
        EXPECT_EQ(answer.hr, S_FALSE) << c.what;
        EXPECT_TRUE(answer.description.contains(QLatin1String(c.reason)))
            << c.what << ": " << answer.description.toStdString();
        EXPECT_LT(took.elapsed(), lumetra::test::PacedMs(10000)) << c.what << ": the call waited on a box";
        Variant first, second;
        ASSERT_EQ(exp->Call(QStringLiteral("GetROI"), {Variant(1)}, &first), S_OK);
        ASSERT_EQ(exp->Call(QStringLiteral("GetROI"), {Variant(2)}, &second), S_OK);
        EXPECT_FALSE(second.DispatchVal()) << c.what << ": the refused region was stored";
        ASSERT_TRUE(first.DispatchVal()) << c.what;
        for (const auto& [side, value] :
             {std::pair{"top", 51.0}, {"left", 101.0}, {"bottom", 150.0}, {"right", 300.0}}) {
            Variant v;
            ASSERT_EQ(first.DispatchVal()->Get(QLatin1String(side), v), S_OK);
            EXPECT_EQ(v, Variant(value)) << c.what << ": " << side;
        }
    }

    Variant res;
    ASSERT_EQ(exp->Call(QStringLiteral("SetParam"), {Variant(2), Variant(1)}, &res), S_OK);   // one frame
    ASSERT_EQ(exp->Call(QStringLiteral("SetParam"), {Variant(787), Variant(1)}, &res), S_OK); // regions on
    const Answer run = Ask(exp.Get(), QStringLiteral("Start"));
    ASSERT_EQ(run.hr, S_OK) << run.description.toStdString();
    Variant ended;
    ASSERT_EQ(exp->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_OK);
    Variant file;
    ASSERT_EQ(exp->Call(QStringLiteral("GetDocument"), {}, &file), S_OK);
    ASSERT_TRUE(file.DispatchVal());
    Variant width, height;
    ASSERT_EQ(file.DispatchVal()->Call(QStringLiteral("GetParam"), {Variant(DM_XDIM)}, &width), S_OK);
    ASSERT_EQ(file.DispatchVal()->Call(QStringLiteral("GetParam"), {Variant(DM_YDIM)}, &height), S_OK);
    EXPECT_EQ(width, Variant(200)) << "the run did not acquire the region kept";
    EXPECT_EQ(height, Variant(100)) << "the run did not acquire the region kept";
}

// GetFromDoc takes the DocFile of an open data file: anything else is refused with the
// reason there, and the input keeps the range it had.
TEST_P(RefusedValues, GetFromDocRefusesWhatIsNoOpenDataFileAndKeepsTheRange)
{
    ComPtr<Dispatch> input = Create("Pellam32.ProcInput");
    ComPtr<Dispatch> info = Create("Pellam32.DocInfo"), rect = Create("Pellam32.ROIRect");
    ComPtr<Dispatch> closed = Create("Pellam32.DocFile"), open = Create("Pellam32.DocFile");
    ASSERT_TRUE(input && info && rect && closed && open);
    ASSERT_EQ(input->Put(QStringLiteral("Value"), Variant(QStringLiteral("kept.kxd"))), S_OK);
    ASSERT_EQ(input->Put(QStringLiteral("XEND"), Variant(7)), S_OK);
    // No object at all keeps its own code and says what was expected.
    const struct
    {
        const char* what;
        Variant given;
        HRESULT hr;
        const char* reason;
    } refused[] = {
        {"a DocInfo", Object(info.Get()), DISP_E_EXCEPTION, "not an object of IDocInfo"},
        {"a ROIRect", Object(rect.Get()), DISP_E_EXCEPTION, "not an object of IROIRect"},
        {"the ProcInput itself", Object(input.Get()), DISP_E_EXCEPTION, "not an object of IProcInput"},
        {"a DocFile with nothing open", Object(closed.Get()), DISP_E_EXCEPTION, "has no data file open"},
        {"Nothing", Object(nullptr), E_POINTER,
         "GetFromDoc takes a DocFile object (argument 1, pDocFile), not Nothing"},
        {"Null", Variant::Null(), DISP_E_TYPEMISMATCH,
         "GetFromDoc takes a DocFile object (argument 1, pDocFile), not Null"},
    };
    for (const auto& c : refused) {
        const Answer answer = Ask(input.Get(), QStringLiteral("GetFromDoc"), {c.given});
        EXPECT_EQ(answer.hr, c.hr) << c.what;
        EXPECT_TRUE(answer.description.contains(QLatin1String(c.reason)))
            << c.what << ": " << answer.description.toStdString();
        Variant value, end;
        ASSERT_EQ(input->Get(QStringLiteral("Value"), value), S_OK);
        ASSERT_EQ(input->Get(QStringLiteral("XEND"), end), S_OK);
        EXPECT_EQ(value, Variant(QStringLiteral("kept.kxd"))) << c.what;
        EXPECT_EQ(end, Variant(7)) << c.what;
    }
    const QString path = WriteFile(QStringLiteral("in.kxd"), 6, 3);
    Variant opened;
    ASSERT_EQ(open->Call(QStringLiteral("Open"), {Variant(path)}, &opened), S_OK);
    const Answer taken = Ask(input.Get(), QStringLiteral("GetFromDoc"), {Object(open.Get())});
    EXPECT_EQ(taken.hr, S_OK) << taken.description.toStdString();
    Variant xEnd, yEnd;
    ASSERT_EQ(input->Get(QStringLiteral("XEND"), xEnd), S_OK);
    ASSERT_EQ(input->Get(QStringLiteral("YEND"), yEnd), S_OK);
    EXPECT_EQ(xEnd, Variant(6));
    EXPECT_EQ(yEnd, Variant(3));
}

// Statistics of a window's region that leaves the frame (as SetROI keeps it and GetROI
// reads it back), or of frames past the file: Process fails with the reason and writes no
// report; a region inside the frame is reported.
TEST_P(RefusedValues, StatisticsOfAWindowRegionOutsideTheFrameFailWithTheReasonAndWriteNoReport)
{
    const QString path = WriteFile(QStringLiteral("frame.kxd"), 1024, 1024);
    const QString report = root + QStringLiteral("/report.txt");
    ComPtr<Dispatch> file = Create("Pellam32.DocFile"), rect = Create("Pellam32.ROIRect");
    ASSERT_TRUE(file && rect);
    Variant opened, window;
    ASSERT_EQ(file->Call(QStringLiteral("Open"), {Variant(path)}, &opened), S_OK);
    ASSERT_EQ(file->Call(QStringLiteral("GetWindow"), {}, &window), S_OK);
    ASSERT_TRUE(window.DispatchVal());
    const struct
    {
        const char* what;
        double top, left, bottom, right;
        int frame;
        const char* reason; // null: the statistics run
    } cases[] = {
        {"a region inside the frame", 10, 10, 30, 20, 1, nullptr},
        {"a region from column and row 0", 0, 0, 10, 10, 1, "Invalid Starting X Value: 0 (Range: 1 - 1024)"},
        {"a region past the frame", 10, 10, 3000, 2000, 1, "Invalid Ending X Value: 2000 (Range: 1 - 1024)"},
        {"frames past the file", 10, 10, 30, 20, 2, "Invalid Starting Frame Value: 2 (Range: 1 - 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(report);
        ASSERT_EQ(rect->Call(QStringLiteral("Set"), {Variant(c.top), Variant(c.left), Variant(c.bottom),
                                                     Variant(c.right), Variant(1), Variant(1)}),
                  S_OK);
        ASSERT_EQ(Ask(window.DispatchVal(), QStringLiteral("SetROI"), {Object(rect.Get())}).hr, S_OK);
        Variant region;
        ASSERT_EQ(window.DispatchVal()->Call(QStringLiteral("GetROI"), {}, &region), S_OK);
        ASSERT_TRUE(region.DispatchVal());
        ComPtr<Dispatch> stats = Create("Pellam32.ProcStatsUI");
        ASSERT_TRUE(stats);
        ASSERT_EQ(stats->Put(QStringLiteral("InputFileName"), Variant(path)), S_OK);
        for (const auto& [side, bound] :
             {std::pair{"XStart", "left"}, {"XEnd", "right"}, {"YStart", "top"}, {"YEnd", "bottom"}}) {
            Variant value;
            ASSERT_EQ(region.DispatchVal()->Get(QLatin1String(bound), value), S_OK);
            ASSERT_EQ(stats->Put(QLatin1String(side), value), S_OK) << side;
        }
        ASSERT_EQ(stats->Put(QStringLiteral("ZStart"), Variant(c.frame)), S_OK);
        ASSERT_EQ(stats->Put(QStringLiteral("ZEnd"), Variant(c.frame)), S_OK);
        ASSERT_EQ(stats->Put(QStringLiteral("OutputToWindow"), Variant::Bool(false)), S_OK);
        ASSERT_EQ(stats->Put(QStringLiteral("OutputToFile"), Variant::Bool(true)), S_OK);
        ASSERT_EQ(stats->Put(QStringLiteral("OutputFileName"), Variant(report)), S_OK);
        QElapsedTimer took;
        took.start();
        const Answer answer = Ask(stats.Get(), QStringLiteral("Process"));
        EXPECT_LT(took.elapsed(), lumetra::test::PacedMs(10000)) << "the call waited on a box";
        QFile written(report);
        if (!c.reason) {
            EXPECT_EQ(answer.hr, S_OK) << answer.description.toStdString();
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_TRUE(written.readAll().contains("Rectangular Region Area\t: ( 10, 10 ) to ( 20, 30 )"));
        } else {
            EXPECT_EQ(answer.hr, DISP_E_EXCEPTION);
            EXPECT_TRUE(answer.description.contains(QLatin1String(c.reason)))
                << answer.description.toStdString();
            EXPECT_FALSE(written.exists()) << "a refused run wrote a report";
        }
    }
}

// The dialogs a script runs modally: a hidden program refuses GoModal with the reason
// instead of a modal run nobody can see or end.
TEST_P(RefusedValues, AHiddenProgramRefusesGoModalWithTheReason)
{
    if (!GetParam()) GTEST_SKIP() << "a visible program's GoModal waits for the user";
    for (const char* progId : {"Pellam32.ASCIIOutputSetupUI", "Pellam32.DG535SetupUI",
                               "Pellam32.DisplayLayoutUI", "Pellam32.EasyBinUI"}) {
        ComPtr<Dispatch> dialog = Create(progId);
        if (!dialog) continue;
        QElapsedTimer took;
        took.start();
        const Answer answer = Ask(dialog.Get(), QStringLiteral("GoModal"));
        EXPECT_LT(took.elapsed(), lumetra::test::PacedMs(10000)) << progId;
        EXPECT_EQ(answer.hr, DISP_E_EXCEPTION) << progId;
        EXPECT_TRUE(answer.description.contains(QStringLiteral("runs hidden")))
            << progId << ": " << answer.description.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Program, RefusedValues, ::testing::Bool(), ProgramName);

// Timing sheets of generators the program does not have: creating one in a program the
// user sees tells "Active Pulser Not Found" without holding the client, and a hidden
// program's download to a missing generator answers.
class AbsentGenerators : public RefusedValues
{
};

TEST_P(AbsentGenerators, CreatingTheSheetOfAnAbsentGeneratorNeverHoldsTheClient)
{
    for (const char* progId : {"Pellam32.VantorSetupUI", "Pellam32.StrobixSetupUI", "Pellam32.VirtualChipUI",
                               "Pellam32.DG535SetupUI"}) {
        QElapsedTimer took;
        took.start();
        ComPtr<Dispatch> sheet;
        bridge->CreateRemoteObject(service, QLatin1String(progId), sheet);
        EXPECT_LT(took.elapsed(), lumetra::test::PacedMs(10000))
            << progId << ": the creation waited on a box";
    }
    ComPtr<Dispatch> vantor = Create("Pellam32.VantorSetupUI");
    if (vantor) {
        QElapsedTimer took;
        took.start();
        const Answer answer = Ask(vantor.Get(), QStringLiteral("DownloadAllSettings"));
        EXPECT_LT(took.elapsed(), lumetra::test::PacedMs(10000)) << answer.description.toStdString();
        EXPECT_TRUE(SUCCEEDED(answer.hr) || !answer.description.isEmpty())
            << answer.description.toStdString();
    }
}

// DownloadAllSettings with no Vantor of the user's answers within a bound whatever its
// arguments and whatever calls came before it, as a sweep of every member makes them
// (the state builds up from one step to the next), and the program answers the next call.
TEST_P(AbsentGenerators, DownloadAllSettingsAnswersWhateverItIsGivenAndWhateverCameBefore)
{
    constexpr int kMost = std::numeric_limits<int>::max(), kLeast = std::numeric_limits<int>::min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Variant> hostile = {
        Variant(),       Variant(kLeast), Variant(kMost), Variant(-1),
        Variant(-1e308), Variant(1e308),  Variant(nan),   Variant(QString(70000, QLatin1Char('x')))};
    std::vector<std::vector<Variant>> argumentLists = {
        {},
        {Variant(1), Variant(QStringLiteral("x")), Variant(3.5)},
        {Variant(static_cast<Dispatch*>(nullptr))}};
    for (const Variant& v : hostile)
        argumentLists.push_back({v});

    ComPtr<Dispatch> vantor = Create("Pellam32.VantorSetupUI");
    ComPtr<Dispatch> exp = Create("Pellam32.ExpSetup");
    ASSERT_TRUE(vantor && exp);
    auto download = [&](Dispatch* sheet, const std::string& after) {
        for (const auto& args : argumentLists) {
            QElapsedTimer took;
            took.start();
            const Answer answer = Ask(sheet, QStringLiteral("DownloadAllSettings"), args);
            EXPECT_LT(took.elapsed(), lumetra::test::PacedMs(10000))
                << after << ", " << args.size() << " arguments";
            // The member takes no arguments: more are refused as a wrong count.
            EXPECT_TRUE(args.empty() ? SUCCEEDED(answer.hr) || !answer.description.isEmpty()
                                     : answer.hr == DISP_E_BADPARAMCOUNT)
                << after << ", " << args.size() << " arguments: " << std::hex << answer.hr << " "
                << answer.description.toStdString();
        }
        Variant version;
        EXPECT_EQ(app->Get(QStringLiteral("Version"), version), S_OK)
            << after << ": the program no longer answers";
    };
    // Other clients at once, each on its own connection: one downloads from a sheet of its
    // own, one starts a focus run and waits for its end, which the user-interface thread
    // spends in the wait's message loop, serving the calls beside it.
    auto besideOtherClients = [&] {
        auto otherClient = [this](const QString& name, std::function<void(DBusBridge&)> body) {
            return std::thread([this, name, body] {
                {
                    QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), name);
                    DBusBridge otherBridge(connection);
                    otherBridge.SetCallTimeout(lumetra::test::PacedMs(40000));
                    body(otherBridge);
                }
                QDBusConnection::disconnectFromBus(name);
            });
        };
        std::atomic<qint64> downloadsTook{-1}, waitTook{-1};
        std::thread downloader = otherClient(QStringLiteral("downloader"), [&](DBusBridge& other) {
            ComPtr<Dispatch> sheet;
            if (other.CreateRemoteObject(service, QStringLiteral("Pellam32.VantorSetupUI"), sheet) != S_OK)
                return;
            QElapsedTimer took;
            took.start();
            for (int k = 0; k < 20; ++k)
                Ask(sheet.Get(), QStringLiteral("DownloadAllSettings"));
            downloadsTook = took.elapsed();
        });
        std::atomic<bool> focusing{false}, asked{false};
        std::thread waiter = otherClient(QStringLiteral("waiter"), [&](DBusBridge& other) {
            ComPtr<Dispatch> setup;
            if (other.CreateRemoteObject(service, QStringLiteral("Pellam32.ExpSetup"), setup) != S_OK) return;
            const Answer focus = Ask(setup.Get(), QStringLiteral("StartFocus"));
            focusing = SUCCEEDED(focus.hr) && focus.result.Type() == VT_BOOL && focus.result.BoolVal();
            asked = true;
            QElapsedTimer took;
            took.start();
            Ask(setup.Get(), QStringLiteral("WaitForExperiment"));
            waitTook = took.elapsed();
        });
        QElapsedTimer started;
        started.start();
        while (!asked && started.elapsed() < lumetra::test::PacedMs(10000))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int k = 0; k < 20; ++k)
            download(vantor.Get(), "beside other clients, one waiting for a focus run");
        downloader.join();
        EXPECT_TRUE(focusing.load()) << "the focus run did not start";
        EXPECT_EQ(exp->Call(QStringLiteral("Stop")), S_OK);
        waiter.join();
        EXPECT_GE(downloadsTook.load(), 0) << "the downloading client got no sheet";
        EXPECT_LT(downloadsTook.load(), lumetra::test::PacedMs(20000))
            << "the downloading client's downloads";
        EXPECT_GE(waitTook.load(), 0) << "the waiting client got no answer";
    };
    const struct
    {
        const char* what;
        std::function<void()> before;
    } steps[] = {
        {"nothing", [] {}},
        {"a GoModal of each generator's sheet, refused",
         [&] {
             if (!GetParam()) return; // a visible program's GoModal waits for the user
             // The other models' sheets are not made while the Vantor is the active pulser.
             for (const char* progId :
                  {"Pellam32.VantorSetupUI", "Pellam32.StrobixSetupUI", "Pellam32.DG535SetupUI"})
                 if (ComPtr<Dispatch> sheet = TryCreate(progId)) Ask(sheet.Get(), QStringLiteral("GoModal"));
             Ask(vantor.Get(), QStringLiteral("GoModal"), {Variant(kMost)});
         }},
        {"each of the sheet's setters given values out of range",
         [&] {
             for (const char* setter : {"SelectPort",
                                        "SetPortAddress",
                                        "SetGatingMode",
                                        "SetPulsingMode",
                                        "SetContPulseDelay",
                                        "SetContPulseWidth",
                                        "SetNumShots",
                                        "SetSeqPulseDelayStart",
                                        "SetSeqPulseDelayEnd",
                                        "SetSeqPulseWidthStart",
                                        "SetSeqPulseWidthEnd",
                                        "SetIncrementType",
                                        "SetExpFastTimeConst",
                                        "SetExpFastAmplitude",
                                        "SetExpSlowTimeConst",
                                        "SetExpSlowAmplitude",
                                        "SetAccumRepWidthDelay",
                                        "SetCheckWidthDelay",
                                        "SetSaveSeqToFile",
                                        "SetUseDefaultSeqFileName",
                                        "SetSequenceFileName",
                                        "SetDisplayOverwriteMsg",
                                        "SetDisplayFileSavedMsg",
                                        "SetTriggerMode",
                                        "SetIntTrigFrequency",
                                        "SetDelTrigSyncMode",
                                        "SetDelTrigToTrigVal",
                                        "SetDelTrigToGateVal",
                                        "SetAuxTrigSyncMode",
                                        "SetAuxTrigToTrigVal",
                                        "SetAuxTrigToGateVal"})
                 for (const Variant& v : hostile)
                     Ask(vantor.Get(), QLatin1String(setter), {v, v});
         }},
        {"a sequence of the most shots",
         [&] {
             Ask(vantor.Get(), QStringLiteral("SetPulsingMode"), {Variant(1)});
             Ask(vantor.Get(), QStringLiteral("SetIncrementType"), {Variant(2)});
             Ask(vantor.Get(), QStringLiteral("SetNumShots"), {Variant(kMost)});
         }},
        {"a sequence of as many shots as the generator takes",
         [&] { Ask(vantor.Get(), QStringLiteral("SetNumShots"), {Variant(1000000)}); }},
        {"other clients at once, one waiting for a focus run", besideOtherClients},
        {"every experiment parameter set to values out of range",
         [&] {
             for (int id = 0; id <= 900; ++id)
                 if (id != 856) // the set-up itself: a camera of the most pixels is another test's matter
                     for (const Variant& v : {Variant(-1), Variant(kMost), Variant(1e308), Variant(nan),
                                              Variant(QStringLiteral("x"))})
                         Ask(exp.Get(), QStringLiteral("SetParam"), {Variant(id), v});
         }},
        {"the other generators' sheets asked for twice, each finding the Vantor active",
         [&] {
             for (int twice = 0; twice < 2; ++twice)
                 for (const char* progId : {"Pellam32.StrobixSetupUI", "Pellam32.DG535SetupUI"})
                     if (ComPtr<Dispatch> sheet = TryCreate(progId))
                         Ask(sheet.Get(), QStringLiteral("DownloadAllSettings"));
         }},
        {"generators of every type made and let go by a QVTG object",
         [&] {
             ComPtr<Dispatch> generator = Create("Pellam32.QVTG");
             if (!generator) return;
             for (int type : {0, 1, 2, 3, 4, 5, -1, kMost}) {
                 Ask(generator.Get(), QStringLiteral("Create"), {Variant(type)});
                 Ask(generator.Get(), QStringLiteral("Process"), {Variant(101)});
                 Ask(generator.Get(), QStringLiteral("SetParam"), {Variant(102), Variant(kMost)});
             }
         }},
        {"the sheet let go and made again", [&] { vantor = Create("Pellam32.VantorSetupUI"); }},
    };
    for (const auto& step : steps) {
        step.before();
        ASSERT_TRUE(vantor) << step.what;
        download(vantor.Get(), std::string("after ") + step.what);
    }
}

// A Vantor sheet asked for while another model's generator is the active pulser would serve
// no generator: it is not made, and the client is answered at once; the box that tells the
// user holds no client, also once a client has made the hidden program visible.
TEST_P(AbsentGenerators, AVantorSheetWithAnotherModelActiveIsRefusedAtOnceAlsoOnceTheProgramIsShown)
{
    ComPtr<Dispatch> strobix = Create("Pellam32.StrobixSetupUI");
    ASSERT_TRUE(strobix);
    for (bool shown : {false, true}) {
        if (shown) {
            ASSERT_EQ(app->Put(QStringLiteral("Visible"), Variant::Bool(true)), S_OK);
        }
        for (int k = 0; k < 3; ++k) {
            QElapsedTimer took;
            took.start();
            ComPtr<Dispatch> vantor;
            const HRESULT hr =
                bridge->CreateRemoteObject(service, QStringLiteral("Pellam32.VantorSetupUI"), vantor);
            EXPECT_LT(took.elapsed(), lumetra::test::PacedMs(10000))
                << (shown ? "shown" : "as started") << ": the call waited on a box";
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
            EXPECT_FALSE(vantor);
        }
    }
    Variant version;
    EXPECT_EQ(app->Get(QStringLiteral("Version"), version), S_OK);
    // Shown, the program is the user's: it no longer ends with its client.
    if (GetParam()) {
        EXPECT_EQ(app->Call(QStringLiteral("Quit")), S_OK);
    }
}

// A pulser object's values outside its generator's range are refused with the reason; the
// sheet keeps what was set before, so its download sends that.
TEST_P(AbsentGenerators, ValuesOutsideTheGeneratorsRangeAreRefusedWithTheReason)
{
    ComPtr<Dispatch> vantor = Create("Pellam32.VantorSetupUI");
    ASSERT_TRUE(vantor);
    ASSERT_EQ(Ask(vantor.Get(), QStringLiteral("SetNumShots"), {Variant(4)}).hr, S_OK);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* member;
        Variant value;
        const char* reason;
    } refused[] = {
        {"SetContPulseWidth", Variant(-5.0), "outside the generator's range"},
        {"SetSeqPulseDelayEnd", Variant(1e12), "outside the generator's range"},
        {"SetNumShots", Variant(-3), "outside the generator's range"},
        {"SetIntTrigFrequency", Variant(nan), "is not a number"},
    };
    for (const auto& c : refused) {
        QElapsedTimer took;
        took.start();
        const Answer answer = Ask(vantor.Get(), QLatin1String(c.member), {c.value});
        EXPECT_LT(took.elapsed(), lumetra::test::PacedMs(10000)) << c.member << ": the call waited on a box";
        EXPECT_TRUE(FAILED(answer.hr)) << c.member << " " << std::hex << answer.hr;
        EXPECT_TRUE(answer.description.contains(QLatin1String(c.reason)))
            << c.member << ": " << answer.description.toStdString();
    }
    EXPECT_EQ(Ask(vantor.Get(), QStringLiteral("SetContPulseWidth"), {Variant(0.05)}).hr, S_OK);
    const Answer download = Ask(vantor.Get(), QStringLiteral("DownloadAllSettings"));
    EXPECT_EQ(download.hr, S_OK) << download.description.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, AbsentGenerators, ::testing::Bool(), ProgramName);

// Object references nobody answers for: a program that hangs, and the client's own path it
// does not serve while it waits for its call. Each call fails with the reason within the
// bounded time of one call-out, well inside the bus's time-out, and nothing is set.
class UnansweredReferences : public RefusedValues
{
protected:
    void SetUp() override
    {
        RefusedValues::SetUp();
        if (IsSkipped()) return;
        buswire::RegisterBusWireTypes();
        hung = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("hung-peer"));
        ASSERT_TRUE(hung.isConnected());
        ASSERT_TRUE(hung.registerVirtualObject(QStringLiteral("/Hung"), &never, QDBusConnection::SubPath));
    }
    void TearDown() override
    {
        // What the raw calls created goes, so a hidden program ends with its client.
        for (const QString& path : created)
            Call(QLatin1String(DBusBridge::kRootPath), QStringLiteral("Release"),
                 {QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(quint32(1))},
                 QLatin1String(DBusBridge::kServerInterface));
        QDBusConnection::disconnectFromBus(QStringLiteral("hung-peer"));
        RefusedValues::TearDown();
    }
    // A raw call as a client that blocks on it (serving nothing meanwhile) makes it.
    QDBusMessage Call(const QString& path, const QString& member, const QList<QVariant>& args,
                      const QString& iface = QLatin1String(DBusBridge::kObjectInterface))
    {
        QDBusConnection client = bus.Connection();
        return client.call(buswire::BridgeCall(service, path, member, args, iface), QDBus::Block,
                           lumetra::test::PacedMs(40000));
    }
    QString CreateRaw(const char* progId)
    {
        QDBusConnection client = bus.Connection();
        const QString path = buswire::CreateBusObject(client, service, QLatin1String(progId));
        if (!path.isEmpty()) created << path;
        return path;
    }
    int MemberId(const QString& path, const QString& name)
    {
        const QDBusMessage r = Call(path, QStringLiteral("GetIDsOfNames"), {QStringList{name}});
        return r.arguments().size() == 2 ? qdbus_cast<QList<int>>(r.arguments()[1]).value(0, -1) : -1;
    }
    static QVariant Value(quint16 vt, const QVariant& payload)
    {
        return QVariant::fromValue(buswire::TV{vt, QDBusVariant(payload)});
    }
    static QVariant Reference(const QString& owner, const QString& path)
    {
        return Value(VT_DISPATCH, QVariant::fromValue(buswire::TO{owner, QDBusObjectPath(path)}));
    }

    QDBusConnection hung{QString()};
    Unanswering never;
    QStringList created;
};

TEST_P(UnansweredReferences, AValueNobodyAnswersForFailsTheCallWithTheReasonInsideTheBusTimeOut)
{
    const QString input = CreateRaw("Pellam32.ProcInput");
    const QString filter = CreateRaw("Pellam32.ProcFilter");
    const QString generator = CreateRaw("Pellam32.QVTG");
    const QString exp = CreateRaw("Pellam32.ExpSetup");
    ASSERT_FALSE(input.isEmpty() || filter.isEmpty() || generator.isEmpty() || exp.isEmpty());
    const QString kept = QStringLiteral("kept.kxd");
    const int valueId = MemberId(input, QStringLiteral("Value"));
    Call(input, QStringLiteral("Invoke"),
         {valueId, QVariant::fromValue(quint16(DISPATCH_PROPERTYPUT)),
          QVariant::fromValue(QList<buswire::TV>{Value(VT_BSTR, kept).value<buswire::TV>()})});

    const QVariant hungObject = Reference(hung.baseService(), QStringLiteral("/Hung/1"));
    const QVariant notServed =
        Reference(bus.Connection().baseService(), QStringLiteral("/Automation/obj/4242"));
    const struct
    {
        const char* what;
        QString path;
        const char* member;
        std::uint16_t flags;
        QList<QVariant> args;
    } cases[] = {
        {"GetFromDoc of a hung program's object", input, "GetFromDoc", DISPATCH_METHOD, {hungObject}},
        {"GetFromDoc of a path the blocked client does not serve",
         input,
         "GetFromDoc",
         DISPATCH_METHOD,
         {notServed}},
        {"ProcInput.Value put from a hung object", input, "Value", DISPATCH_PROPERTYPUT, {hungObject}},
        {"a filter's SetParam", filter, "SetParam", DISPATCH_METHOD, {Value(VT_I4, 1), hungObject}},
        {"a filter's SetProcParam", filter, "SetProcParam", DISPATCH_METHOD, {Value(VT_I4, 1), hungObject}},
        {"the generator's SetParam", generator, "SetParam", DISPATCH_METHOD, {Value(VT_I4, 1), hungObject}},
        {"SetROI of a hung object", exp, "SetROI", DISPATCH_METHOD, {hungObject}},
    };
    for (const auto& c : cases) {
        QList<buswire::TV> args;
        for (const QVariant& a : c.args)
            args << a.value<buswire::TV>();
        const int memid = MemberId(c.path, QLatin1String(c.member));
        ASSERT_GE(memid, 0) << c.what;
        QElapsedTimer took;
        took.start();
        const QDBusMessage reply =
            Call(c.path, QStringLiteral("Invoke"),
                 {memid, QVariant::fromValue(quint16(c.flags)), QVariant::fromValue(args)});
        const qint64 ms = took.elapsed();
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << c.what << ": " << reply.errorMessage().toStdString();
        ASSERT_EQ(reply.arguments().size(), 4) << c.what;
        EXPECT_TRUE(FAILED(reply.arguments()[0].toInt())) << c.what;
        const QString why = reply.arguments()[3].toString();
        EXPECT_TRUE(why.contains(QStringLiteral("did not answer")) ||
                    why.contains(QStringLiteral("not asked")))
            << c.what << ": " << why.toStdString();
        // One call-out's bound and the call's own work; never near the bus's time-out.
        EXPECT_LT(ms, DBusBridge::kCallOutTimeoutMs + lumetra::test::PacedMs(3000)) << c.what;
        EXPECT_LT(ms, kBusTimeoutMs) << c.what;
    }
    const QDBusMessage value = Call(input, QStringLiteral("Invoke"),
                                    {valueId, QVariant::fromValue(quint16(DISPATCH_PROPERTYGET)),
                                     QVariant::fromValue(QList<buswire::TV>{})});
    ASSERT_EQ(value.arguments().size(), 4);
    const auto result = qdbus_cast<buswire::TV>(value.arguments()[1]);
    EXPECT_EQ(result.value.variant().toString(), kept) << "a refused call changed the input";
}

// A member that takes no arguments, given references nobody answers for, a released
// object of the program's own and the sheet itself, answers within the bound of one
// call-out and leaves the program answering.
TEST_P(UnansweredReferences, DownloadAllSettingsGivenReferencesNobodyAnswersForAnswersInsideTheBusTimeOut)
{
    const QString vantor = CreateRaw("Pellam32.VantorSetupUI");
    const QString released = CreateRaw("Pellam32.ROIRect");
    ASSERT_FALSE(vantor.isEmpty() || released.isEmpty());
    Call(QLatin1String(DBusBridge::kRootPath), QStringLiteral("Release"),
         {QVariant::fromValue(QDBusObjectPath(released)), QVariant::fromValue(quint32(1))},
         QLatin1String(DBusBridge::kServerInterface));
    created.removeAll(released);
    const QVariant program = Reference(QLatin1String(DBusBridge::kServiceName), released);
    const struct
    {
        const char* what;
        QList<QVariant> args;
    } cases[] = {
        {"a hung program's object", {Reference(hung.baseService(), QStringLiteral("/Hung/1"))}},
        {"a path the blocked client does not serve",
         {Reference(bus.Connection().baseService(), QStringLiteral("/Automation/obj/4242"))}},
        {"an object the program let go", {program}},
        {"the sheet itself", {Reference(QLatin1String(DBusBridge::kServiceName), vantor)}},
        {"a hung object twice and a number",
         {Reference(hung.baseService(), QStringLiteral("/Hung/2")),
          Reference(hung.baseService(), QStringLiteral("/Hung/3")), Value(VT_I4, -1)}},
    };
    const int memid = MemberId(vantor, QStringLiteral("DownloadAllSettings"));
    ASSERT_GE(memid, 0);
    for (const auto& c : cases) {
        QList<buswire::TV> args;
        for (const QVariant& a : c.args)
            args << a.value<buswire::TV>();
        QElapsedTimer took;
        took.start();
        const QDBusMessage reply =
            Call(vantor, QStringLiteral("Invoke"),
                 {memid, QVariant::fromValue(quint16(DISPATCH_METHOD)), QVariant::fromValue(args)});
        const qint64 ms = took.elapsed();
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << c.what << ": " << reply.errorMessage().toStdString();
        ASSERT_EQ(reply.arguments().size(), 4) << c.what;
        // Refused by their count before any reference is read.
        EXPECT_EQ(reply.arguments()[0].toInt(), int(DISP_E_BADPARAMCOUNT)) << c.what;
        EXPECT_LT(ms, DBusBridge::kCallOutTimeoutMs + lumetra::test::PacedMs(3000)) << c.what;
    }
    const QDBusMessage again = Call(
        vantor, QStringLiteral("Invoke"),
        {memid, QVariant::fromValue(quint16(DISPATCH_METHOD)), QVariant::fromValue(QList<buswire::TV>{})});
    ASSERT_EQ(again.type(), QDBusMessage::ReplyMessage) << again.errorMessage().toStdString();
    EXPECT_TRUE(SUCCEEDED(again.arguments().value(0).toInt()));
}

INSTANTIATE_TEST_SUITE_P(Program, UnansweredReferences, ::testing::Values(true),
                         [](const auto&) { return std::string("Hidden"); });

} // namespace
