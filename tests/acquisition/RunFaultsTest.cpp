// The run under faults on the simulated camera, one row per fault: every row
// ends in a terminal state within a second of the fault, leaves a file whose
// header frame count is the frames it holds, counts every lost frame and tells
// the user once. Then the faults that need more than a knob: a stopped
// correction run, a full disk, the Double run type through every stage, the
// program ending while the run thread waits for the document.
#include "RunTestSupport.h"

#include "acquisition/FramePath.h"
#include "documents/DataType.h"
#include "experiment/BlemishFile.h"
#include "tests/common/SmallDisk.h"
#include "tests/common/TestEnv.h"

#include <QFile>
#include <QTemporaryDir>

#include <numeric>

namespace {

// Faults are injected into runs on the fixture's simulated controller: a parameterised table
// covers those a single knob can raise, and separate tests cover stopped corrections, full disks,
// refused starts, appended runs, a closed reference and the exit. A fault is set before StartRun
// or from a redraw hook, and after the end the header counters, frame contents, file sizes and
// message log are compared with what should be left. Where earlier runs come first and the log is
// checked, it is cleared in between, because its exact size matters. The last suite runs 32
// combinations of five processing stages for each of seven data types, using background files it
// records itself.
const QString kOverrunFocus = QStringLiteral("Data Overrun Due To Hardware Conflict");

// Size of one frame from the document's header. The cast comes first, so the whole product is
// formed in 64 bits; 512 x 512 pixels of 2 bytes give 524288.
int64_t FrameBytes(CPellamDoc* d)
{
    int32_t x = 0, y = 0, type = 0;
    d->GetParam(DM_XDIM, x);
    d->GetParam(DM_YDIM, y);
    d->GetParam(DM_DATATYPE, type);
    return int64_t(x) * y * GetElementSize(type);
}

// A frame that cannot be fetched counts as blank too, so expecting false from this checks both
// that the frame exists and that at least one of its bytes is not zero.
bool Blank(CPellamDoc* d, uint32_t frame)
{
    const CDataBlock* block = d->GetFramePointer(frame, FALSE);
    if (!block) return true;
    const int64_t bytes = FrameBytes(d);
    return std::count(block->data, block->data + bytes, uint8_t(0)) == bytes;
}

using lumetra::test::SmallDisk;

// The temporary folder of new run files, for one test.
class TempFolder
{
public:
    // The initialiser reads the old value before the body replaces it; the other order would lose
    // it.
    explicit TempFolder(const QString& path) : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", path.toUtf8()); }
    ~TempFolder()
    {
        // qgetenv gives an empty array both for an unset and for an empty variable, so either way
        // the variable is removed again.
        if (m_old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }

private:
    QByteArray m_old;
};

// One row of the table: what is done to the run, when, and what must be seen afterwards. The rows
// are filled by position, so the order of the fields must match kFaultRows.
struct FaultRow
{
    const char* name;
    OstrelFault fault;
    // Handed to setFault as it is. For the overrun at a frame it is the number of that frame; the
    // other faults in the table use 1 to switch the knob on.
    int32_t value;
    // Any other value is the redraw count at which the hook sets the fault.
    int atRedraw;     // 0: set before the start
    bool userStops;   // the user presses Stop 300 ms after the fault
    int32_t exposure; // ms
    // With nullptr the message log must stay empty.
    const char* told; // the one message, or none
    int dropped;      // exact lost frames; -1: at least one
    int stored;       // frames the run stores; -1: whatever it stored before the fault ended it
};

// GoogleTest prints a failing row through this operator; without it the message would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FaultRow& r)
{
    return out << r.name;
}

class RunFaultTable : public RunTest, public ::testing::WithParamInterface<FaultRow>
{
};

// Applies the row's fault before the start or at its redraw, lets the user stop the run where the
// row says so, and times the end from the fault or from that stop. Then four independent records
// must agree on the number of frames: the header, the progress numbers seen during the run, the
// frame contents and the length of the closed file.
TEST_P(RunFaultTable, EndsWithinASecondWithTheStoredFramesCountedAndOneMessage)
{
    const FaultRow& row = GetParam();
    FreeRunning();
    // Six rows expose for 80 ms. StopMidExposure takes 3000 ms, so its stop, some 300 ms after the
    // start, falls inside the first exposure.
    controller->SetExposureTimeAndUnits(controller, double(row.exposure), 2);
    controller->SetupExperiment(controller);
    QElapsedTimer sinceFault;
    // The timer starts even in a row without a fault, because the stop below waits for it to
    // become valid.
    auto applyFault = [&] {
        if (row.fault) setFault(controller, row.fault, row.value);
        sinceFault.start();
    };
    if (row.atRedraw == 0) applyFault();
    onRedraw = [&](CPellamDoc*) {
        // The counter is at least 1 here, so a row with atRedraw 0 never applies its fault a
        // second time.
        if (redraws == row.atRedraw) applyFault();
    };
    qint64 faultToEnd = -1;
    // Stays at -1 if the fault was never applied, and the check for a value of 0 or more then
    // fails instead of passing on a meaningless time.
    onRunDone = [&] { faultToEnd = sinceFault.isValid() ? sinceFault.elapsed() : -1; };
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    if (row.userStops) {
        QElapsedTimer t;
        t.start();
        // Skipped at once when the fault was set before the start. Otherwise it waits for the
        // hook, with a limit so that a missing redraw cannot hang the test.
        while (!sinceFault.isValid() && t.elapsed() < lumetra::test::PacedMs(5000))
            Pump(5);
        Pump(300);
        sinceFault.restart(); // the terminal state counts from the stop
        StopRun();
    }
    ASSERT_TRUE(WaitForRunDone());
    if (row.fault == OSTREL_FAULT_DEAD || row.fault == OSTREL_FAULT_LOCK_FAILURE)
        setFault(controller, row.fault, 0);
    EXPECT_GE(faultToEnd, 0);
    EXPECT_LT(faultToEnd, lumetra::test::PacedMs(1000)) << "ms from the fault to the end of the run";
    EXPECT_FALSE(IsAnyControllerRunning());

    // Told once, and only about this fault.
    const auto log = fw::MessageBoxService::Log();
    if (row.told) {
        // Stops the test on a wrong size, since the next line reads the first entry.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].text, QString::fromUtf8(row.told));
    } else {
        EXPECT_TRUE(log.empty());
    }
    if (row.dropped >= 0)
        EXPECT_EQ(GetRunDroppedFrames(), row.dropped);
    else
        EXPECT_GE(GetRunDroppedFrames(), 1);

    // The header counts exactly the frames the run stored (a run that stored
    // none leaves the one blank frame a document needs).
    ASSERT_EQ(services.created.size(), 1u);
    CPellamDoc* d = services.created[0];
    // A row with -1 has no number fixed in advance. The header's own count is taken, and the
    // checks below hold it against the last ready frame, the progress numbers and the file length.
    const int stored = row.stored >= 0 ? row.stored : Doc(d, DM_NUMFRAMES);
    // With nothing stored, the frame count is 1 but the last ready frame is 0, which is how the
    // blank frame can be told from a real one.
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), std::max(stored, 1));
    EXPECT_EQ(Doc(d, DM_LASTFRAMERDY), stored);
    for (int f = 1; f <= stored; ++f)
        EXPECT_FALSE(Blank(d, uint32_t(f))) << "frame " << f;
    std::vector<int32_t> expected;
    expected.resize(static_cast<std::size_t>(stored));
    std::iota(expected.begin(), expected.end(), 1);
    // A frame that could not be stored leaves the count where it was.
    framesInProgress.erase(std::unique(framesInProgress.begin(), framesInProgress.end()),
                           framesInProgress.end());
    // Only neighbouring repeats were removed: 1, 2, 2, 3 becomes 1, 2, 3 and passes, while a
    // number that is skipped or goes backwards still fails.
    EXPECT_EQ(framesInProgress, expected) << "every frame counted once, none skipped";
    // Size and path are read before the close, because d is not used after it.
    const int64_t frameBytes = FrameBytes(d);
    const QString path = d->GetPathName();
    d->OnCloseDocument();
    services.created.clear();
    EXPECT_EQ(QFile(path).size(), 4100 + std::max(stored, 1) * frameBytes);
}

// The rows with userStops are those where the run would go on waiting after the fault; an overrun
// ends it by itself. The lock failure comes after eight redraws and costs one readout, yet ten
// frames are stored, since a free running camera delivers another in its place. The dead
// controller falls silent after the second redraw, so exactly two frames remain.
const FaultRow kFaultRows[] = {
    {"TimeOut", OSTREL_FAULT_TIMEOUT, 1, 0, true, 80, "The Controller Timed Out Waiting For Data", 0, 0},
    {"BadData", OSTREL_FAULT_BAD_DATA, 1, 0, true, 80, "Bad Data From The Controller, Frames Are Dropped", -1,
     0},
    {"OverrunMidRun", OSTREL_FAULT_OVERRUN, 1, 2, false, 80, "Data Overrun Due To Hardware Conflict", 1, -1},
    {"OverrunOnTheLastFrame", OSTREL_FAULT_OVERRUN_AT_FRAME, 10, 9, false, 80,
     "Data Overrun Due To Hardware Conflict", 1, 10},
    {"DeadController", OSTREL_FAULT_DEAD, 1, 2, true, 80, "Controller Not Responding", 0, 2},
    {"StopMidExposure", OstrelFault(0), 0, 0, true, 3000, nullptr, 0, 0},
    {"LockFailure", OSTREL_FAULT_LOCK_FAILURE, 1, 8, false, 80, "LockCurrentFrame Failed ( NULL Pointer )", 1,
     10},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Faults, RunFaultTable, ::testing::ValuesIn(kFaultRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, AnOverrunOnTheLastFrameIsFlaggedAndSaid)
{
    // Acquire mode 0 ends with its last frame: the overrun on it is still said.
    controller->SetAcquireMode(controller, 0);
    (controller->*ostrel::alias::SetFrameCount)(controller, 3);
    // Three is also the frame count, so the overrun hits the frame that ends the run anyway.
    setFault(controller, OSTREL_FAULT_OVERRUN_AT_FRAME, 3);
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    intptr_t overrun = 0;
    ASSERT_TRUE(GetRunInfo(8, &overrun));
    EXPECT_EQ(overrun, 1);
    // The wording differs from kOverrunFocus, which is the message seen when the camera runs free.
    EXPECT_EQ(Boxes(QStringLiteral("Data Overrun Has Occurred")), 1);
    EXPECT_EQ(GetRunDroppedFrames(), 1);
    // One frame is counted as lost although all three are stored; the two counters are
    // independent.
    EXPECT_EQ(Doc(services.created[0], DM_NUMFRAMES), 3);
}

// Records a complete background first, then stops a second one that would go to the same file, and
// checks that the file, its name in the settings and the subtraction switch are as they were
// before the second run.
TEST_F(RunTest, AStoppedBackgroundRunKeepsTheEarlierBackgroundFileAndSwitch)
{
    FreeRunning();
    controller->SetAccumulations(controller, 10);
    const QString back = dir.filePath(QStringLiteral("Back"));
    ASSERT_TRUE(AcquireBackground(controller, back.toUtf8().constData()));
    ASSERT_TRUE(WaitForRunDone());
    for (CPellamDoc* d : services.created)
        d->OnCloseDocument();
    services.created.clear();
    const QString file = back + QStringLiteral(".kxd");
    QString dark;
    settings->GetStringParam(EXP_DARKNAME, dark);
    // Shows that the first run was adopted; otherwise the comparison at the end would prove
    // nothing.
    ASSERT_EQ(dark, file);
    QFile earlier(file);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    // The whole content is kept, since a rewritten file of equal length would pass a check of the
    // size. Closing the file here lets the later open read from the start.
    const QByteArray before = earlier.readAll();
    earlier.close();
    // The user switched the subtraction off since, and runs another background.
    settings->SetParam(EXP_BBACKSUBTRACT, 0);
    fw::MessageBoxService::ClearLog();

    QElapsedTimer sinceStop;
    onRedraw = [&](CPellamDoc*) {
        // The counter runs on over both runs. The first gave ten redraws, so 13 is the third
        // accumulation of the second run.
        if (redraws == 13) {
            sinceStop.start();
            StopRun();
        }
    };
    qint64 stopToEnd = -1;
    // Set only after the first run has ended, so it times the end of the second.
    onRunDone = [&] { stopToEnd = sinceStop.elapsed(); };
    ASSERT_TRUE(AcquireBackground(controller, back.toUtf8().constData()));
    ASSERT_TRUE(WaitForRunDone(2));
    EXPECT_LT(stopToEnd, lumetra::test::PacedMs(1000));
    int32_t subtract = -1;
    settings->GetParam(EXP_BBACKSUBTRACT, &subtract);
    EXPECT_EQ(subtract, 0) << "the switch as the user left it";
    settings->GetStringParam(EXP_DARKNAME, dark);
    EXPECT_EQ(dark, file);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), before) << "the earlier background is untouched";
    const auto log = fw::MessageBoxService::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].text.startsWith(QStringLiteral("The background run did not complete")))
        << log[0].text.toStdString();
    QString data;
    settings->GetStringParam(EXP_DATFILENAME, data);
    // The data file name is put back after a stopped run just as after a complete one.
    EXPECT_EQ(data, dir.filePath(QStringLiteral("run")));
}

TEST_F(RunTest, AStoppedFlatFieldRunIsNotAdopted)
{
    FreeRunning();
    controller->SetAccumulations(controller, 10);
    onRedraw = [&](CPellamDoc*) {
        // Two of the ten accumulations are in, so the flat field is still incomplete at the stop.
        if (redraws == 2) StopRun();
    };
    ASSERT_TRUE(AcquireFlatField(controller, dir.filePath(QStringLiteral("Flat")).toUtf8().constData()));
    ASSERT_TRUE(WaitForRunDone());
    // Starts at -1, so that 0 can only have come from the settings.
    int32_t flat = -1;
    settings->GetParam(EXP_BDOFLATFIELD, &flat);
    EXPECT_EQ(flat, 0);
    QString name;
    settings->GetStringParam(EXP_FLATFLDNAME, name);
    EXPECT_TRUE(name.isEmpty()) << name.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Flat.kxd"))))
        << "nothing saved as the flat field";
    EXPECT_EQ(fw::MessageBoxService::Log().size(), 1u);
}

TEST_F(RunTest, AFullDiskRefusesANewRunWithOneMessage)
{
    // Ten frames of 512 KB need 5 MB, five times what this disk holds.
    SmallDisk disk("1m");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    // New run files start in the temporary folder, so that has to be on the small disk too. Being
    // declared after the disk, this object goes first and restores TMPDIR before the disk is
    // released.
    TempFolder temp(disk.Path());
    settings->SetStringParam(EXP_DATFILENAME, disk.File("run"));
    EXPECT_FALSE(StartRun(nullptr, nullptr)) << "ten frames of 512 KB do not fit";
    EXPECT_FALSE(IsAnyControllerRunning());
    const auto log = fw::MessageBoxService::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, QStringLiteral("There is not enough space on the disk."));
    EXPECT_TRUE(services.created.empty());
    // A refused start must not leave the run state pointing at a document.
    EXPECT_EQ(GetRunState().document, nullptr);
}

TEST_F(RunTest, AFullDiskRefusesAnAppendedRunAndLeavesTheDocumentAsItWas)
{
    // Sized so that two frames of 512 KB and the header fit, ten more (5 MB) do not, and one more,
    // about 1.5 MB in all, fits again.
    SmallDisk disk("2m");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    TempFolder temp(disk.Path());
    settings->SetStringParam(EXP_DATFILENAME, disk.File("run"));
    (controller->*ostrel::alias::SetFrameCount)(controller, 2);
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    CPellamDoc* d = services.created.at(0);
    const int64_t frameBytes = FrameBytes(d);
    // QByteArray copies the bytes, so this stays as it was whatever the append does to the
    // document. Both frames are read from the pointer to frame 1, which relies on their lying one
    // after the other in memory.
    const QByteArray frames(reinterpret_cast<const char*>(d->GetFramePointer(1, FALSE)->data),
                            2 * frameBytes);
    const QString file = d->DataFilePath();
    const qint64 size = QFile(file).size();
    fw::MessageBoxService::ClearLog();

    // This setting, together with a document passed to StartRun, makes the run append to that
    // document.
    settings->SetParam(EXP_FILEACCESS, 2);
    (controller->*ostrel::alias::SetFrameCount)(controller, 10);
    EXPECT_FALSE(StartRun(controller, d));
    EXPECT_FALSE(IsAnyControllerRunning());
    const auto log = fw::MessageBoxService::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, QStringLiteral("There is not enough space on the disk."));
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), 2);
    EXPECT_EQ(QFile(file).size(), size);
    // The second frame must still be reachable before both are read through the pointer to the
    // first.
    ASSERT_NE(d->GetFramePointer(2, FALSE), nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d->GetFramePointer(1, FALSE)->data), 2 * frameBytes),
              frames);
    // Still usable: a run that fits is appended.
    (controller->*ostrel::alias::SetFrameCount)(controller, 1);
    ASSERT_TRUE(StartRun(controller, d));
    // The refused start does not count as a finished run, so this one is the second.
    ASSERT_TRUE(WaitForRunDone(2));
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), 3);
    EXPECT_FALSE(Blank(d, 3));
}

// A controller that cannot run under the run thread: its status lacks the
// threaded bit, which the start finds only after the run's document was chosen.
class CannotRun
{
public:
    // Swaps one entry of the live function table and keeps the original. The lambda captures
    // nothing, which is what lets it convert to a plain function pointer; it returns 0, so no
    // status bit is set.
    explicit CannotRun(ControllerFunctionTable* c) : m_c(c), m_status(c->GetStatus)
    {
        c->GetStatus = [](ControllerFunctionTable*) -> int32_t { return 0; };
    }
    // Puts the entry back at the end of the scope, so the same controller can run again. The table
    // must outlive this object.
    ~CannotRun() { m_c->GetStatus = m_status; }

private:
    ControllerFunctionTable* m_c;
    decltype(ControllerFunctionTable::GetStatus) m_status;
};

TEST_F(RunTest, ARunRefusedAtItsStartSaysWhyAndLeavesNoEmptyWindowBehind)
{
    // Watched, so the test sees the new run document go.
    CPellamDoc* opened = nullptr;
    // AddWatcher registers the address of this pointer, which becomes null when the document goes.
    // The plain copy in opened keeps the old value and may only be compared, not followed.
    CPellamDoc* watched = nullptr;
    services.onCreated = [&](CPellamDoc* d) {
        opened = watched = d;
        d->AddWatcher(&watched);
    };
    {
        // The inner scope limits the refusal to this one start; the later start needs the real
        // status.
        CannotRun refusing(controller);
        EXPECT_FALSE(StartRun(controller, nullptr));
    }
    EXPECT_FALSE(IsAnyControllerRunning());
    const auto log = fw::MessageBoxService::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FALSE(log[0].text.isEmpty());
    ASSERT_NE(opened, nullptr) << "the refusal comes after the run's document was opened";
    EXPECT_EQ(watched, nullptr) << "the empty run document is closed again";
    // The services still list the document that is gone. Erasing compares pointer values only and
    // does not touch the object.
    if (!watched) std::erase(services.created, opened);
    EXPECT_EQ(GetRunState().document, nullptr);
    // The hook holds references to locals of this test, and the next start creates another
    // document that would register the same watcher.
    services.onCreated = nullptr;

    // The next start is not refused.
    (controller->*ostrel::alias::SetFrameCount)(controller, 1);
    ASSERT_TRUE(StartRun(controller, nullptr));
    ASSERT_TRUE(WaitForRunDone());
}

TEST_F(RunTest, ARunRefusedAtItsStartLeavesTheDocumentItAppendsToAsItWas)
{
    (controller->*ostrel::alias::SetFrameCount)(controller, 2);
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    CPellamDoc* d = services.created.at(0);
    const QString file = d->DataFilePath();
    const qint64 size = QFile(file).size();
    ASSERT_GT(size, 0) << file.toStdString();
    fw::MessageBoxService::ClearLog();

    // From here StartRun is asked to append to d.
    settings->SetParam(EXP_FILEACCESS, 2);
    {
        // The refusal comes only after the document was chosen, so any preparation for the new
        // frames has to be undone.
        CannotRun refusing(controller);
        EXPECT_FALSE(StartRun(controller, d));
    }
    EXPECT_EQ(fw::MessageBoxService::Log().size(), 1u);
    ASSERT_EQ(services.created.size(), 1u);
    // Unlike a document opened for the refused run, one that was there before must not be closed.
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), 2) << "the document is still open, with its frames";
    const QString saved = d->GetPathName();
    services.created.clear();
    d->OnCloseDocument();
    // Checked after the close, when the final length is settled. Room left over for the two
    // refused frames would show as a longer file.
    EXPECT_EQ(QFile(saved).size(), size) << "the file keeps its length";
}

// Runs twice into one document, two frames each time, and checks that the first two frames are
// unchanged byte for byte and that the new ones follow them.
TEST_F(RunTest, AnAppendedRunAddsExactlyItsFramesAfterTheExistingOnes)
{
    (controller->*ostrel::alias::SetFrameCount)(controller, 2);
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    CPellamDoc* d = services.created.at(0);
    const int64_t frameBytes = FrameBytes(d);
    const QByteArray first(reinterpret_cast<const char*>(d->GetFramePointer(1, FALSE)->data), 2 * frameBytes);
    settings->SetParam(EXP_FILEACCESS, 2);
    setFault(controller, OSTREL_FAULT_SEED, 7); // other frames than the first run's
    controller->SetupExperiment(controller);
    ASSERT_TRUE(StartRun(controller, d));
    ASSERT_TRUE(WaitForRunDone(2));
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), 4);
    EXPECT_EQ(Doc(d, DM_LASTFRAMERDY), 4);
    // The list covers both runs: the appended one goes on at 3 and does not start again at 1.
    EXPECT_EQ(framesInProgress, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d->GetFramePointer(1, FALSE)->data), 2 * frameBytes),
              first);
    EXPECT_FALSE(Blank(d, 3));
    EXPECT_FALSE(Blank(d, 4));
    const QString path = d->GetPathName();
    d->OnCloseDocument();
    services.created.clear();
    EXPECT_EQ(QFile(path).size(), 4100 + 4 * frameBytes);
}

// Records a reference, names it in the settings for a second run and closes it at that run's first
// redraw. The watcher shows when the object really goes: not at the close, but once the run has
// let go of it.
TEST_F(RunTest, ClosingTheAbsorbanceReferenceDuringTheRunKeepsItUntilTheRunEnds)
{
    // A one-frame reference of the camera's size.
    (controller->*ostrel::alias::SetFrameCount)(controller, 1);
    settings->SetStringParam(EXP_DATFILENAME, dir.filePath(QStringLiteral("reference")));
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    CPellamDoc* reference = services.created.at(0);
    // Saved under its own path, because the second run is given the reference by file name.
    ASSERT_TRUE(reference->DoSave(reference->GetPathName(), TRUE));
    CPellamDoc* watched = reference;
    reference->AddWatcher(&watched);

    FreeRunning();
    (controller->*ostrel::alias::SetFrameCount)(controller, 4);
    // A name of its own keeps the second run from writing over the reference.
    settings->SetStringParam(EXP_DATFILENAME, dir.filePath(QStringLiteral("sample")));
    settings->SetStringParam(EXP_ABSORBFILENAME, reference->GetPathName());
    controller->SetParam(controller, ostrel::EXP_ABSORBANCE_FLAG, 1);
    controller->SetParam(controller, ostrel::EXP_ABSORBANCE_METHOD, 1);
    onRedraw = [&](CPellamDoc*) {
        // The reference run already gave one redraw, so 2 is the first frame of the sample run.
        if (redraws == 2) {
            // The reference was created first, so it is the first entry. It leaves the list before
            // the close, and nothing else closes it again.
            services.created.erase(services.created.begin()); // the user closes its window
            reference->OnCloseDocument();
            EXPECT_NE(watched, nullptr) << "held by the run";
        }
    };
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone(2));
    // One redraw from the reference and four from the sample: closing the reference did not cut
    // the run short.
    EXPECT_EQ(redraws, 1 + 4);
    EXPECT_EQ(watched, nullptr) << "freed once the run let it go";
    EXPECT_EQ(GetRunState().absorbanceReference, nullptr);
    controller->SetParam(controller, ostrel::EXP_ABSORBANCE_FLAG, 0);
}

// Blocks the run thread on the document's mutex and then ends the run as at program exit. The
// mutex stays held throughout, so the thread can get out only by being told to give up, not by
// getting its turn.
TEST_F(RunTest, EndingTheProgramWhileTheRunWaitsForTheDocumentFreesNothingItStillUses)
{
    FreeRunning();
    win32::HANDLE held = 0;
    onRedraw = [&](CPellamDoc* d) {
        if (redraws == 1) {
            held = d->GetFileMutex();
            win32::WaitForSingleObject(held, 0); // a long paint holds the document
        }
    };
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    QElapsedTimer t;
    t.start();
    while (redraws < 1 && t.elapsed() < lumetra::test::PacedMs(5000))
        Pump(5);
    Pump(300); // the next frame now waits for the mutex (60 s)
    QElapsedTimer exit;
    exit.start();
    // It may wait up to 10 s but must be back within 1 s, far less than the 60 s the run thread
    // would spend on the mutex.
    EXPECT_TRUE(EndRunForExit(lumetra::test::PacedMs(10000)));
    EXPECT_LT(exit.elapsed(), lumetra::test::PacedMs(1000));
    EXPECT_EQ(GetRunState().thread, win32::HANDLE(0));
    EXPECT_EQ(GetRunState().orientationA, 0);
    EXPECT_FALSE(IsAnyControllerRunning());
    EXPECT_TRUE(fw::MessageBoxService::Log().empty()) << "no box at exit";
    // Released only after the checks; an earlier release would let the thread go on in the
    // ordinary way and hide a failing exit.
    win32::ReleaseMutex(held);
    CPellamDoc* d = services.created.at(0);
    // The frame that was waiting for the mutex is not counted.
    EXPECT_EQ(Doc(d, DM_NUMFRAMES), 1);
    // The abandon event is shared by the runs of this process; left set, it could reach the run of
    // a later test.
    win32::ResetEvent(GetRunAbandonEvent());
}

// ---- the run type through every stage -------------------------------------------------------

struct StageSet
{
    // In the order of the mask bits in the stage test, lowest bit first; the set is filled by
    // position.
    bool blemish, absorbance, binning, background, accumulation;
};

// The parameter is the data type the run must store. Each type gets a fixture of its own and goes
// through all the stage combinations in it.
class RunTypeStages : public RunTest, public ::testing::WithParamInterface<int32_t>
{
protected:
    // A one-frame file of the camera's frames for the background.
    QString MakeReference(const char* name)
    {
        (controller->*ostrel::alias::SetFrameCount)(controller, 1);
        settings->SetStringParam(EXP_DATFILENAME, dir.filePath(QString::fromLatin1(name)));
        // finishes counts each run so far, so one more is the end of this run. On failure the path
        // comes back empty, which the callers assert against.
        if (!StartRun(nullptr, nullptr) || !WaitForRunDone(finishes + 1)) return {};
        CPellamDoc* d = services.created.back();
        const QString path = d->GetPathName();
        d->DoSave(path, TRUE);
        d->OnCloseDocument();
        // The new document was the last one added, so taking off the last entry removes exactly
        // the one just closed.
        services.created.pop_back();
        return path;
    }
};

// Records a plain and a binned background and writes a blemish file, then runs two frames for each
// combination of stages. Whatever the stages do on the way, the document must have the requested
// type, both frames and the binned width, with no message shown.
TEST_P(RunTypeStages, EveryStageCombinationStoresEveryFrameInTheRunType)
{
    const int32_t type = GetParam();
    setFault(controller, OSTREL_FAULT_REALTIME, 2); // as fast as the run takes them
    FreeRunning();
    const QString background = MakeReference("dark");
    ASSERT_FALSE(background.isEmpty());
    // Binning by 2 x 2 turns 512 x 512 into 256 x 256, so a full-size background would not match a
    // binned run. The lambda switches binning off again but leaves the region stored, and the
    // binned rounds below use it.
    const QString binnedBackground = [&] {
        settings->SetParam(EXP_SWBINNING, 1);
        ExpRoi roi{};
        roi.xStart = 1;
        roi.xEnd = 512;
        roi.yStart = 1;
        roi.yEnd = 512;
        roi.xGroup = 2;
        roi.yGroup = 2;
        settings->StoreRoi(roi, 1, true, false);
        const QString path = MakeReference("darkbinned");
        settings->SetParam(EXP_SWBINNING, 0);
        return path;
    }();
    ASSERT_FALSE(binnedBackground.isEmpty());
    const QString blemish = dir.filePath(QStringLiteral("chip.ble"));
    // The length of the vector must equal the count passed to WriteBlemishFile, which gets only a
    // bare pointer.
    std::vector<int32_t> flags(512, 0);
    flags[10] = flags[200] = 1;
    ASSERT_TRUE(WriteBlemishFile(blemish, 512, flags.data(), false));
    // Each round expects an empty log and none clears it, so messages from the preparation must go
    // now.
    fw::MessageBoxService::ClearLog();

    settings->SetParam(EXP_AUTOD, 0);
    settings->SetParam(EXP_DATATYPE, type);
    settings->SetStringParam(EXP_BLEMISHFILENAME, blemish);
    (controller->*ostrel::alias::SetFrameCount)(controller, 2);
    int run = 0;
    // Five stages, one bit each, give 2^5 = 32 rounds. Mask 13 is 1 + 4 + 8: blemish, binning and
    // background on, absorbance and accumulation off.
    for (int mask = 0; mask < 32; ++mask) {
        const StageSet k{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0,
                         (mask & 16) != 0};
        SCOPED_TRACE(testing::Message() << "type " << type << " blemish " << k.blemish << " absorbance "
                                        << k.absorbance << " binning " << k.binning << " background "
                                        << k.background << " accumulation " << k.accumulation);
        settings->SetParam(EXP_DOBLEMISH, k.blemish);
        controller->SetParam(controller, ostrel::EXP_ABSORBANCE_FLAG, k.absorbance);
        controller->SetParam(controller, ostrel::EXP_ABSORBANCE_METHOD, 2);
        settings->SetParam(EXP_SWBINNING, k.binning);
        settings->SetParam(EXP_BBACKSUBTRACT, k.background);
        // The background has to have the size of the frames it is subtracted from, so it follows
        // the binning switch.
        settings->SetStringParam(EXP_DARKNAME, k.binning ? binnedBackground : background);
        // With accumulation on, two frames take four readouts; the frame count expected below
        // stays at 2.
        controller->SetAccumulations(controller, k.accumulation ? 2 : 1);
        controller->SetupExperiment(controller);
        // Each round writes a file of its own, so none meets the output of the round before.
        settings->SetStringParam(EXP_DATFILENAME, dir.filePath(QStringLiteral("stages%1").arg(mask)));
        redraws = 0;
        ASSERT_TRUE(StartRun(nullptr, nullptr));
        ASSERT_TRUE(WaitForRunDone(finishes + 1));
        ++run;
        CPellamDoc* d = services.created.back();
        EXPECT_EQ(Doc(d, DM_DATATYPE), type);
        EXPECT_EQ(Doc(d, DM_NUMFRAMES), 2);
        int32_t binnedX = 0;
        settings->GetParam(EXP_XBINNED, &binnedX);
        // The width comes from the settings and so holds for binned and unbinned rounds alike.
        EXPECT_EQ(Doc(d, DM_XDIM), binnedX);
        if (lumetra::test::KeepsPace()) EXPECT_EQ(GetRunDroppedFrames(), 0);
        EXPECT_TRUE(fw::MessageBoxService::Log().empty());
        // Closed in each round, so 32 documents do not pile up; only then is the pointer dropped
        // from the list.
        d->OnCloseDocument();
        services.created.pop_back();
    }
    EXPECT_EQ(run, 32);
    controller->SetParam(controller, ostrel::EXP_ABSORBANCE_FLAG, 0);
    // Removes the 2 x 2 region that was stored for the binned background.
    settings->ClearRois();
}

// The number of the type goes into the test's name, where a minus sign is not allowed, so the
// constants listed here must not be negative.
INSTANTIATE_TEST_SUITE_P(RunTypes, RunTypeStages,
                         ::testing::Values(X_SHORT, X_LONG, X_FLOAT, X_DOUBLE, X_BYTE, X_UINT16, X_ULONG),
                         [](const auto& info) { return "type" + std::to_string(info.param); });

} // namespace
