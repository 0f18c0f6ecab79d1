// Regions set while a run goes, from another program over the bus or from the macro that
// runs it (Macro > Execute Macro), and while a run waits at its save question: every run
// ends by itself, its file agrees with its header, and the next run takes the new region.
// User-interface thread; the other programs are threads with their own bus connections.
#include "acquisition/RunEngine.h"
#include "app/application/AppServices.h"
#include "automation/server/PellamServerModule.h"
#include "documents/FileHeader.h"
#include "experiment/ExpSettings.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/com/DBusBridge.h"
#include "tests/app/e2e/OtherProgram.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/PrivateBus.h"

#include <QFileInfo>
#include <atomic>
#include <thread>

namespace {

using program_test::ScriptedProgramTest;

// Corners count from 1 and both ends belong to the region, in the order ROIRect.Set takes them.
// {1, 1, 128, 512} is therefore 512 columns wide and 128 rows high.
struct Region
{
    int top, left, bottom, right;
};
// Its 256 x 256 frame differs from the full detector and from the 512 x 128 region, so the size
// stored in a file tells which region a run used.
constexpr Region kRunRegion{1, 1, 256, 256};
constexpr fw::UINT kAcquire = 32785; // Acquisition > Acquire

// What a native file says of itself and whether its size agrees.
struct StoredShape
{
    // These stay zero and false when the file is too short or its header cannot be read, so a
    // failed save shows up as a wrong shape in the caller's checks.
    uint32_t x = 0, y = 0, frames = 0;
    bool sizeAgrees = false;
};
StoredShape ShapeOf(const QString& path)
{
    const QByteArray bytes = program_test::ReadFile(path);
    StoredShape shape;
    // The span below covers kSize bytes whatever the array holds, so a shorter or empty file has
    // to be turned away first.
    if (bytes.size() < qsizetype(FileHeader::kSize)) return shape;
    const auto header = FileHeader::FromBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), FileHeader::kSize));
    if (!header) return shape;
    shape.x = header->XDim();
    shape.y = header->YDim();
    shape.frames = header->FrameCount();
    // The file must be the header plus 2 bytes a pixel and nothing more. For 40 frames of 256 x
    // 256 that is 5,242,880 bytes after the header. The cast comes first so that the whole product
    // is computed in qsizetype and not in 32 bits.
    shape.sizeAgrees =
        bytes.size() == qsizetype(FileHeader::kSize) + qsizetype(shape.x) * shape.y * 2 * shape.frames;
    return shape;
}

// The statements that set a region list: cleared, or cleared and given one region.
QString RegionStatements(const Region* r)
{
    // The text uses the script variables exp and roi, which the macro around it must have created.
    // A null region leaves the list cleared.
    QString text = QStringLiteral("exp.ClearROIs\r\n");
    if (r)
        text += QStringLiteral("roi.Set %1, %2, %3, %4, 1, 1\r\nexp.SetROI roi\r\n")
                    .arg(r->top)
                    .arg(r->left)
                    .arg(r->bottom)
                    .arg(r->right);
    return text;
}

// Each change is paired with the frame size expected of the run that takes it. A cleared list
// gives the whole 1024 x 1024 detector, even though EXP_USEROI stays on.
const struct Change
{
    const char* name;
    // When this is set, region is not read.
    bool clear;
    Region region;
    uint32_t nextX, nextY;
} kChanges[] = {
    {"cleared", true, {}, 1024, 1024},
    {"a new region", false, {1, 1, 128, 512}, 512, 128},
    {"the same region", false, kRunRegion, 256, 256},
};

// Puts the program's automation server on a private bus, so that client threads and macros act on
// the same experiment settings.
class RegionDuringRun : public ScriptedProgramTest
{
protected:
    void SetUp() override
    {
        ScriptedProgramTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the program is used.
        if (HasFatalFailure()) return;
        CExpSettings* settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_ADC_RATE, 4), 0); // the fastest readout
        if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        ASSERT_TRUE(automation::PellamServerModule::Instance().StartBusServer(bus.Connection()));
    }

    // The macro that sets the run's region and runs `frames` frames of 50 ms, doing
    // `during` once the first frame is stored and saving the run to `path`.
    QStringList RunMacro(int frames, const QString& during, const QString& path, bool setRegion = true)
    {
        // The macro starts the run, waits for its first frame, does the extra statements, waits
        // for the end, saves, and reports in one message. The 120 s limit keeps both waiting loops
        // from hanging the test.
        QString text = QStringLiteral("Dim exp, roi, doc, limit, firstFrame\r\n"
                                      "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                      "Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n");
        // Without setRegion the macro touches neither the regions nor EXP_USEROI, so the run shows
        // what the macro or client before it left behind.
        if (setRegion) {
            text += RegionStatements(&kRunRegion);
            text += QStringLiteral("exp.SetParam EXP_USEROI, 1\r\n");
        }
        text += QStringLiteral("exp.SetParam EXP_SEQUENTS, %1\r\n"
                               "exp.SetParam EXP_EXPOSURE, 0.05\r\n"
                               "limit = DateAdd(\"s\", 120, Now)\r\n"
                               "Set doc = exp.Start2()\r\n"
                               "Do While doc.GetParam(DM_LASTFRAMERDY) < 1 And Now < limit : Loop\r\n")
                    .arg(frames);
        text += during;
        // The message says False if the time limit, and not the end of the run, stopped the loops.
        // A text shown earlier by the extra statements comes back in the list as well, so callers
        // compare the whole list.
        text += QStringLiteral("Do While exp.GetParam(EXP_RUNNING) <> 0 And Now < limit : Loop\r\n"
                               "doc.SaveAs \"%1\", 1\r\n"
                               "MsgBox \"ended by itself \" & (Now < limit) & \", frames \" & "
                               "doc.GetParam(DM_NUMFRAMES)\r\n")
                    .arg(path);
        return RunMacroText(text);
    }

    lumetra::test::PrivateBus bus;
};

// Sets the regions over the bus as another program does: cleared, or cleared and one set.
bool SetRegionsOverBus(com::DBusBridge& bridge, com::Dispatch* exp, const Change& change)
{
    // Clearing comes first because the region is meant to be the only one in the list. The first
    // call that fails ends the function with false.
    if (exp->Call(QStringLiteral("ClearROIs")) != com::S_OK) return false;
    if (change.clear) return true;
    com::ComPtr<com::Dispatch> roi;
    const Region& r = change.region;
    // The region object is created in the serving program, filled with top, left, bottom, right
    // and two bin groups of 1, and then passed to SetROI. The && chain stops at the first failure,
    // so an unfilled region is not handed over.
    return bridge.CreateRemoteObject(QLatin1String(com::DBusBridge::kServiceName),
                                     QStringLiteral("Pellam32.ROIRect"), roi) == com::S_OK &&
           roi->Call(QStringLiteral("Set"), {com::Variant(double(r.top)), com::Variant(double(r.left)),
                                             com::Variant(double(r.bottom)), com::Variant(double(r.right)),
                                             com::Variant(1.0), com::Variant(1.0)}) == com::S_OK &&
           exp->Call(QStringLiteral("SetROI"), {com::Variant(static_cast<com::Dispatch*>(roi.Get()))}) ==
               com::S_OK;
}

// A failed call or a value that does not convert counts as not running, so a broken connection
// cannot pass for a run in progress.
bool Running(com::Dispatch* exp)
{
    com::Variant value;
    double on = 0;
    return exp->Call(QStringLiteral("GetParam"), {com::Variant(std::int32_t{EXP_RUNNING})}, &value) ==
               com::S_OK &&
           value.ToR8(on) == com::S_OK && on != 0;
}

// Six rounds: three changes, each made by the run's own macro and by another program. The running
// file must keep 256 x 256 and all 40 frames, and a second run that sets no region must show the
// change.
TEST_F(RegionDuringRun, ARegionSetWhileARunGoesReachesTheNextRunAndTheRunningOneEndsWithItsGeometry)
{
    for (const bool fromMacro : {true, false}) {
        for (const Change& change : kChanges) {
            SCOPED_TRACE(std::string(change.name) +
                         (fromMacro ? " by the run's macro" : " by another program"));
            const QString running = folder.filePath(QStringLiteral("running.kxd"));
            const QString next = folder.filePath(QStringLiteral("next.kxd"));
            QFile::remove(running);
            QFile::remove(next);
            // Written on the client's thread and read here, hence atomic.
            std::atomic<bool> changedWhileRunning{false};
            std::unique_ptr<program_test::OtherProgram> other;
            QString during;
            // The added statement shows a message only if the run was already over. That extra
            // text breaks the comparison below, so a change made too late cannot pass as one made
            // during the run.
            if (fromMacro) {
                during =
                    RegionStatements(change.clear ? nullptr : &change.region) +
                    QStringLiteral("If exp.GetParam(EXP_RUNNING) = 0 Then MsgBox \"the run had ended\"\r\n");
            } else {
                other = std::make_unique<program_test::OtherProgram>(
                    bus.Address(), QStringLiteral("region-client"),
                    [&](com::DBusBridge& bridge, com::Dispatch* exp) {
                        // The client waits for the run to start, at most 12000 x 5 ms = 60 s,
                        // because it is launched before the macro that starts it.
                        for (int k = 0; k < 12000 && !Running(exp); ++k)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        // The run is checked after the regions are set: if it still goes then, the
                        // whole change fell within it.
                        if (SetRegionsOverBus(bridge, exp, change)) changedWhileRunning = Running(exp);
                    });
            }
            // Forty exposures of 50 ms make at least 2 s, which leaves room for the change to land
            // before the run ends.
            const QStringList shown = RunMacro(40, during, running);
            // The client refers to locals of this round, and it is let go before its flag is read
            // and before the next run starts.
            other.reset();
            ASSERT_EQ(shown.join(QLatin1Char('|')).toStdString(), "ended by itself True, frames 40");
            if (!fromMacro)
                EXPECT_TRUE(changedWhileRunning.load()) << "the region was not set during the run";
            const StoredShape ran = ShapeOf(running);
            EXPECT_EQ(ran.x, 256u);
            EXPECT_EQ(ran.y, 256u);
            EXPECT_EQ(ran.frames, 40u);
            EXPECT_TRUE(ran.sizeAgrees) << QFileInfo(running).size();

            // One frame with setRegion false: the regions are whatever the change left, so the
            // file's size shows whether it reached this run.
            ASSERT_EQ(RunMacro(1, {}, next, false).join(QLatin1Char('|')).toStdString(),
                      "ended by itself True, frames 1");
            const StoredShape after = ShapeOf(next);
            EXPECT_EQ(after.x, change.nextX);
            EXPECT_EQ(after.y, change.nextY);
            EXPECT_TRUE(after.sizeAgrees);
            // The next round starts without the documents of these two runs.
            app->CloseAllDocuments(TRUE);
            program_test::Pump(20);
        }
    }
}

// An unsaved run document open, the user's Acquire waits at "Save changes to ...?" (a
// script's or client's run asks nothing), another program sets the regions, No. The run takes the regions it
// finds after its question, and its document, header and file agree.
TEST_F(RegionDuringRun, ARegionSetWhileARunWaitsAtItsSaveQuestionIsTheRunsOwnAndItsFileAgrees)
{
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        app->CloseAllDocuments(TRUE);
        // The unsaved document of a run of the same size and frames.
        ASSERT_EQ(
            RunMacroText(QStringLiteral("Dim exp, roi, doc, limit\r\n"
                                        "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                        "Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n") +
                         RegionStatements(&kRunRegion) +
                         QStringLiteral("exp.SetParam EXP_USEROI, 1\r\n"
                                        "exp.SetParam EXP_SEQUENTS, 10\r\n"
                                        "exp.SetParam EXP_EXPOSURE, 0.05\r\n"
                                        "limit = DateAdd(\"s\", 120, Now)\r\n"
                                        "Set doc = exp.Start2()\r\n"
                                        "Do While exp.GetParam(EXP_RUNNING) <> 0 And Now < limit : Loop\r\n"
                                        "MsgBox \"unsaved \" & (doc.GetParam(DM_NUMFRAMES) = 10)\r\n")),
            QStringList{QStringLiteral("unsaved True")});

        bool asked = false, setDuringQuestion = false;
        // The handler is called while Acquire waits for its answer, which places the change
        // exactly between the command and the run. Boxes other than the save question get their
        // default answer.
        fw::MessageBoxService::SetHandler([&](const fw::MessageBoxRecord& box) {
            if (!box.text.startsWith(QLatin1String("Save changes"))) return fw::DefaultAnswerOf(box.type);
            asked = true;
            std::atomic<bool> set{false};
            {
                // The inner block ends the client before its result is read. Waiting by PumpUntil
                // keeps events handled inside the question, so the client's calls can be answered;
                // a plain wait here would block them.
                program_test::OtherProgram third(bus.Address(), QStringLiteral("question-client"),
                                                 [&](com::DBusBridge& bridge, com::Dispatch* exp) {
                                                     set = SetRegionsOverBus(bridge, exp, change);
                                                 });
                EXPECT_TRUE(program_test::PumpUntil([&] { return third.done.load(); }, 60000));
            }
            setDuringQuestion = set;
            // No lets the run go on without saving the old document.
            return fw::IDNO;
        });
        const QString path = folder.filePath(QStringLiteral("asked.kxd"));
        QFile::remove(path);
        QAction* acquire = program_test::MenuItem(kAcquire);
        ASSERT_TRUE(acquire && acquire->isEnabled());
        // The save question comes up after this trigger, and the run that follows is then waited
        // for until it is finished.
        acquire->trigger();
        EXPECT_TRUE(program_test::PumpUntil([] { return !IsRunUnfinished(); }, 120000));
        program_test::Pump(20);
        // The document is reached through the active window, which is expected to be the new
        // run's. The shape checks below would expose the old 256 x 256 document in the two cases
        // whose size differs.
        const QStringList saved =
            RunMacroText(QStringLiteral("Dim Winds, doc\r\n"
                                        "Set Winds = CreateObject(\"Pellam32.DocWindows\")\r\n"
                                        "Set doc = Winds.GetActive.GetDocument\r\n"
                                        "MsgBox \"saved \" & doc.SaveAs(\"%1\", 1)\r\n")
                             .arg(path));
        // The handler refers to locals of this round, so it is taken out before the assertion
        // below can leave the test.
        fw::MessageBoxService::SetHandler({});
        EXPECT_TRUE(asked) << "no save question";
        EXPECT_TRUE(setDuringQuestion);
        ASSERT_EQ(saved, QStringList{QStringLiteral("saved True")});
        const StoredShape ran = ShapeOf(path);
        // Here the changed region belongs to the waiting run itself, unlike in the test above.
        // With the list cleared, the file must hold 10 frames of 1024 x 1024, or 20,971,520 bytes
        // after the header.
        EXPECT_EQ(ran.x, change.nextX);
        EXPECT_EQ(ran.y, change.nextY);
        EXPECT_EQ(ran.frames, 10u);
        EXPECT_TRUE(ran.sizeAgrees) << QFileInfo(path).size();
        EXPECT_EQ(IsAnyControllerRunning(), 0);
    }
    app->CloseAllDocuments(TRUE);
}

} // namespace
