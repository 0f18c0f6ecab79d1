// Runs on the simulated camera from start to finish: frames stored, messages
// sent, stop, accumulation, the mutex time-out, the background run and the
// fault knobs, each ending in a consistent document without a deadlock.
#include "RunTestSupport.h"

#include "documents/DataType.h"
#include "tests/common/TestEnv.h"

#include <QFile>

namespace {

// Tests here start a run with StartRun or AcquireBackground on the fixture's simulated controller,
// wait in WaitForRunDone, then compare the fixture's counters, the run state and the documents in
// services.created with what the run should leave. Hooks such as onRedraw act in the middle of a
// run and are keyed on the redraws count, so a stop or a fault lands after a known frame. A test
// that closes a document itself also clears services.created, so no closed pointer stays in the
// list.
const QString kOverrunFocus = QStringLiteral("Data Overrun Due To Hardware Conflict");

} // namespace

TEST_F(RunTest, TenFramesBecomeANativeDocumentOfTenFramesThatReadsBack)
{
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    // Redraws and dropped frames depend on timing, so they are checked only where KeepsPace holds;
    // the stored frame counts must be right at any speed.
    if (lumetra::test::KeepsPace()) EXPECT_EQ(redraws, 10);
    EXPECT_EQ(runDones, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(IsAnyControllerRunning());
    ASSERT_EQ(services.created.size(), 1u);
    CPellamDoc* d = services.created[0];
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), 10);
    EXPECT_EQ(Doc(d, DM_LASTFRAMERDY), 10);
    if (lumetra::test::KeepsPace()) EXPECT_EQ(GetRunDroppedFrames(), 0);
    const QString path = d->GetPathName();
    // Taken from the document's own header, so the checks below follow whatever data type the run
    // chose.
    const int32_t bytes = Doc(d, DM_XDIM) * Doc(d, DM_YDIM) * GetElementSize(Doc(d, DM_DATATYPE));
    // A frame stored is the frame the camera gave: never all zero.
    const uint8_t* last = d->GetFramePointer(10, FALSE)->data;
    // A blank frame would give exactly as many zero bytes as the frame is long; a single other
    // byte is enough to pass.
    EXPECT_NE(std::count(last, last + bytes, uint8_t(0)), bytes);
    d->FlushFile();
    d->OnCloseDocument();
    services.created.clear();
    // Path and frame size were copied before the close, as d is not used after it. With 512 KB
    // frames the file is 4100 + 10 x 524288 = 5246980 bytes, so one frame too many or too few
    // shows here.
    EXPECT_EQ(QFile(path).size(), 4100 + 10 * bytes);
    CKxdDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(Doc(&reopened, DM_NUMFRAMES), 10);
    EXPECT_EQ(Doc(&reopened, DM_XDIM), 512);
}

TEST_F(RunTest, ASecondStartWhileRunningIsRefusedAndLeavesTheRunAlone)
{
    FreeRunning();
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    // Kept to prove that the refused starts do not swap the running document.
    CPellamDoc* const first = GetRunState().document;
    EXPECT_FALSE(StartRun(nullptr, nullptr));
    EXPECT_FALSE(StartRun(controller, nullptr));
    EXPECT_EQ(GetRunState().document, first);
    EXPECT_EQ(services.created.size(), 1u);
    EXPECT_TRUE(IsAnyControllerRunning());
    StopRun();
    ASSERT_TRUE(WaitForRunDone());
    // Only the first run ends; a refused start must not report an end of its own.
    EXPECT_EQ(runDones, 1);
}

TEST_F(RunTest, AStopRightAfterTheStartIsNotLost)
{
    // The run thread may not have made its cancel event yet when Stop comes.
    FreeRunning();
    // Repeated because the outcome depends on which thread gets there first. The count of finished
    // runs goes on from round to round, so round n waits for the n-th end.
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(StartRun(nullptr, nullptr));
        StopRun();
        ASSERT_TRUE(WaitForRunDone(n)) << "run " << n;
        EXPECT_FALSE(IsAnyControllerRunning());
    }
}

TEST_F(RunTest, StopAfterSevenOfTenFramesLeavesSevenFrames)
{
    onRedraw = [this](CPellamDoc*) {
        // The counter already includes the frame being redrawn when the hook is called, so at 7
        // the seventh frame is stored and no eighth may follow.
        if (redraws == 7) StopRun();
    };
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    EXPECT_EQ(redraws, 7);
    EXPECT_EQ(Doc(services.created[0], DM_NUMFRAMES), 7);
}

TEST_F(RunTest, AccumulationsOfThreeAdvanceTheFrameEveryThirdEvent)
{
    FreeRunning();
    controller->SetAccumulations(controller, 3);
    (controller->*ostrel::alias::SetFrameCount)(controller, 2);
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    // Two frames of three accumulations give six events: events 1 to 3 belong to frame 1 and
    // events 4 to 6 to frame 2.
    EXPECT_EQ(framesInProgress, (std::vector<int32_t>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(Doc(services.created[0], DM_NUMFRAMES), 2);
    EXPECT_EQ(Doc(services.created[0], DM_ACCUMS), 3);
}

TEST_F(RunTest, AnAccumulatedAcquireEndsByItselfWithTheSumOfEachFramesReadouts)
{
    // Acquire mode 0: the camera reads out frames x accumulations times and stops.
    controller->SetAcquireMode(controller, 0);
    // Two frames of three accumulations make six readouts, after which the run must end with no
    // StopRun call.
    controller->SetAccumulations(controller, 3);
    (controller->*ostrel::alias::SetFrameCount)(controller, 2);
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    EXPECT_EQ(runDones, 1);
    EXPECT_EQ(framesInProgress, (std::vector<int32_t>{1, 1, 1, 2, 2, 2}));
    if (lumetra::test::KeepsPace()) EXPECT_EQ(GetRunDroppedFrames(), 0);
    CPellamDoc* d = services.created[0];
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), 2);
    EXPECT_EQ(Doc(d, DM_ACCUMS), 3);
    // An assertion that stops the test, because the cast to int32_t below is right only for this
    // type.
    ASSERT_EQ(Doc(d, DM_DATATYPE), X_LONG);
    // Pixel (0, 0) of one readout is 1000 plus noise below 16: each frame holds three.
    for (uint32_t frame : {1u, 2u}) {
        const int32_t v = reinterpret_cast<const int32_t*>(d->GetFramePointer(frame, FALSE)->data)[0];
        // Three readouts of 1000 to 1015 add up to 3000 to 3045. If one were missing the sum would
        // be at most 2030, and a fourth would lift it to 4000 or more.
        EXPECT_GE(v, 3000) << "frame " << frame;
        EXPECT_LT(v, 3048) << "frame " << frame;
    }
}

TEST_F(RunTest, AMutexHeldPastTheTimeOutEndsTheRunWithNothingWritten)
{
    FreeRunning();
    SetRunMutexTimeout(100);
    win32::HANDLE held = 0;
    // A Win32 mutex can be released only by the thread that owns it, so this relies on onRedraw
    // and onRunDone being called on the same thread, and on that not being the run thread, which
    // could take its own mutex again.
    onRedraw = [&](CPellamDoc* d) {
        if (redraws == 1) {
            held = d->GetFileMutex();
            win32::WaitForSingleObject(held, 0);
        }
    };
    onRunDone = [&] {
        // The handle is still 0 if no redraw ever came, and then there is nothing to release.
        if (held) win32::ReleaseMutex(held);
    };
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    EXPECT_EQ(Boxes(QStringLiteral("Get File Mutex Timed-out")), 1);
    EXPECT_EQ(redraws, 1);
    CPellamDoc* d = services.created[0];
    // Frame 1 was finished before the mutex was taken. The second frame must move neither counter.
    EXPECT_EQ(Doc(d, DM_LASTFRAMERDY), 1);
    EXPECT_EQ(Doc(d, DM_FRAMEINPROS), 1);
}

TEST_F(RunTest, ABackgroundRunOfTenAccumulationsStoresTheAverageAndSwitchesSubtractionOn)
{
    FreeRunning();
    controller->SetAccumulations(controller, 10);
    const QString back = dir.filePath(QStringLiteral("Back"));
    ASSERT_TRUE(AcquireBackground(controller, back.toUtf8().constData()));
    ASSERT_TRUE(WaitForRunDone());
    int32_t subtract = 0;
    settings->GetParam(EXP_BBACKSUBTRACT, &subtract);
    EXPECT_EQ(subtract, 1);
    QString dark;
    settings->GetStringParam(EXP_DARKNAME, dark);
    EXPECT_EQ(dark, back + QStringLiteral(".kxd"));
    QString data;
    settings->GetStringParam(EXP_DATFILENAME, data);
    EXPECT_EQ(data, dir.filePath(QStringLiteral("run"))); // put back after the run
    // The controller has its ten frames back, although the background run stores a single one.
    EXPECT_EQ((controller->*ostrel::alias::GetFrameCount)(controller), 10);
    // On disk: one float frame holding the mean of ten simulated frames, not their sum.
    for (CPellamDoc* d : services.created)
        d->OnCloseDocument();
    services.created.clear();
    CKxdDoc file;
    // The run's documents were closed first, so these pixels come from the file and not from a
    // document still open.
    ASSERT_TRUE(file.OnOpenDocument(dark));
    ASSERT_EQ(Doc(&file, DM_DATATYPE), X_FLOAT);
    EXPECT_EQ(redraws, 10);
    const float* pixels = reinterpret_cast<const float*>(file.GetFramePointer(1, FALSE)->data);
    // The mean of ten readouts of 1000 to 1015 stays in that range, while their sum would be at
    // least 10000, so the wide upper limit still tells the two apart.
    EXPECT_GE(pixels[0], 1000.0f);
    EXPECT_LT(pixels[0], 1500.0f);
}

TEST_F(RunTest, AnOverrunEndsTheRunWithItsMessageAndKeepsTheStoredFrames)
{
    FreeRunning();
    onRedraw = [this](CPellamDoc*) {
        if (redraws == 2) setFault(controller, OSTREL_FAULT_OVERRUN, 1);
    };
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    EXPECT_EQ(Boxes(kOverrunFocus), 1); // free running is acquire mode 1
    intptr_t overrun = 0;
    ASSERT_TRUE(GetRunInfo(8, &overrun));
    EXPECT_EQ(overrun, 1);
    EXPECT_GE(GetRunDroppedFrames(), 1);
    CPellamDoc* d = services.created[0];
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), Doc(d, DM_FRAMEINPROS));
    // The count is compared with the redraws and not with a fixed number, since further frames may
    // be stored before the overrun takes effect.
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), redraws);
}

TEST_F(RunTest, FaultyFramesAreSkippedAndStopEndsTheRunCleanly)
{
    struct Case
    {
        OstrelFault fault;
        const char* what;
    };
    for (const Case& k : {Case{OSTREL_FAULT_BAD_DATA, "bad data"}, Case{OSTREL_FAULT_TIMEOUT, "time-out"}}) {
        SCOPED_TRACE(k.what);
        // Both cases share one fixture, so the counters start again from zero, while
        // services.created keeps the first document; hence back() below.
        redraws = runDones = finishes = 0;
        FreeRunning();
        setFault(controller, k.fault, 1);
        ASSERT_TRUE(StartRun(nullptr, nullptr));
        Pump(200);
        EXPECT_EQ(redraws, 0);
        EXPECT_TRUE(IsAnyControllerRunning());
        StopRun();
        ASSERT_TRUE(WaitForRunDone());
        EXPECT_FALSE(IsAnyControllerRunning());
        // No frame was stored, yet the header says 1, because a document cannot have zero frames.
        EXPECT_EQ(Doc(services.created.back(), DM_NUMFRAMES), 1);
        setFault(controller, k.fault, 0);
        controller->SetupExperiment(controller);
    }
}

TEST_F(RunTest, ADeadControllerIsReportedOnceAndStopEndsTheRun)
{
    FreeRunning();
    onRedraw = [this](CPellamDoc*) {
        if (redraws == 2) setFault(controller, OSTREL_FAULT_DEAD, 1);
    };
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    const QString dead = QStringLiteral("Controller Not Responding");
    QElapsedTimer watchdog;
    watchdog.start();
    // The loop ends at the first message, or after the time limit so that a missing message fails
    // the test and does not hang it.
    while (Boxes(dead) == 0 && watchdog.elapsed() < lumetra::test::PacedMs(5000))
        Pump(10);
    Pump(100); // many more waits time out on the silent controller
    StopRun();
    ASSERT_TRUE(WaitForRunDone());
    EXPECT_EQ(Boxes(dead), 1);
    CPellamDoc* d = services.created[0];
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), Doc(d, DM_FRAMEINPROS));
    setFault(controller, OSTREL_FAULT_DEAD, 0);
}

TEST_F(RunTest, GetRunInfoAnswersItsTenItemsOnly)
{
    // 42 is a marker: a refused item must leave the caller's value alone, so it still stands after
    // item 10 and is replaced only by item 1.
    intptr_t v = 42;
    EXPECT_FALSE(GetRunInfo(10, &v));
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(GetRunInfo(1, &v));
    EXPECT_EQ(v, 1);
}
