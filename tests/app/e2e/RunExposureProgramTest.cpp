// What a run's header says of its exposure against the pixels of its frames, in the
// program with the simulated camera: a value set while an acquisition runs (from a macro
// run through Macro > Execute Macro, or from the toolbar's exposure dialog) reaches the
// next run and leaves the running one's header alone; an exposure set from either
// exposure dialog while focusing is taken by the frames that follow, and the header of
// what the focus run stored names it. User-interface thread.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "acquisition/dialogs/ExposureIntensityDlg.h"
#include "acquisition/dialogs/OnlineExposureDlg.h"
#include "app/application/AppServices.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/SplashWindow.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <QToolButton>
#include <cmath>
#include <cstring>

namespace {

using namespace program_test;

constexpr fw::UINT kAcquire = 32785;
constexpr fw::UINT kFocus = 32780;
constexpr fw::UINT kStopAcquisition = 32787;
constexpr fw::UINT kStartStorage = 32788;
constexpr fw::UINT kExposureIntensity = 32777;
constexpr fw::UINT kOnlineExposure = 983;

// The step from pixel 0 to pixel 1 of a frame's first row: the simulated camera's
// pattern grows by 3 x (1 + exposure in ms / 10) there, under noise of at most 15.
int ExpectedStep(double seconds)
{
    return 3 * (1 + int(std::floor(seconds * 1000.0 / 10.0 + 1e-9)));
}
bool StepIs(int step, double seconds)
{
    return std::abs(step - ExpectedStep(seconds)) <= 15;
}

int StepOf(const uint8_t* frame)
{
    uint16_t p[2];
    std::memcpy(p, frame, sizeof p);
    return int(p[1]) - int(p[0]);
}

// The step of a frame of the document as it holds it now; -1 without one.
int DocStep(CPellamDoc* doc, uint32_t frame)
{
    const CDataBlock* block = doc ? doc->GetFramePointer(frame, FALSE) : nullptr;
    return block && block->data ? StepOf(block->data) : -1;
}

// A native file as written: its exposure in seconds and the step of each frame.
struct StoredRun
{
    double exposure = -1;
    std::vector<int> steps;
};
StoredRun ReadRun(const QString& path)
{
    StoredRun run;
    const QByteArray bytes = ReadFile(path);
    if (bytes.size() < qsizetype(FileHeader::kSize)) return run;
    const auto header = FileHeader::FromBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), FileHeader::kSize));
    if (!header) return run;
    run.exposure = header->Get<float>(10);
    const qsizetype frameBytes = qsizetype(header->XDim()) * header->YDim() * 2;
    for (uint32_t k = 0; k < header->FrameCount(); ++k) {
        const qsizetype at = qsizetype(FileHeader::kSize) + qsizetype(k) * frameBytes;
        if (at + frameBytes > bytes.size()) break;
        run.steps.push_back(StepOf(reinterpret_cast<const uint8_t*>(bytes.constData()) + at));
    }
    return run;
}

class RunExposureProgram : public ScriptedProgramTest
{
protected:
    void SetUp() override
    {
        ScriptedProgramTest::SetUp();
        if (HasFatalFailure()) return;
        settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        // The fastest readout: a frame takes its exposure and a tenth of a second.
        ASSERT_EQ(settings->SetParam(ostrel::EXP_ADC_RATE, 4), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.1), 0);
        ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    }
    void TearDown() override
    {
        if (COnlineExposureDlg* d = COnlineExposureDlg::Current()) d->DestroyWindow();
        if (CExposureIntensityDlg* d = CExposureIntensityDlg::Current()) d->DestroyWindow();
        Pump(10);
        ScriptedProgramTest::TearDown();
    }
    static bool Trigger(fw::UINT id)
    {
        QAction* item = MenuItem(id);
        if (!item || !item->isEnabled()) return false;
        item->trigger();
        return true;
    }
    // The toolbar button of the command, clicked as the user does.
    static bool ClickToolButton(fw::UINT id)
    {
        MainFrame->SendMessage(fw::WM_IDLEUPDATECMDUI, TRUE, 0);
        for (QToolButton* b : MainFrame->widget()->findChildren<QToolButton*>())
            if (b->isVisible() && b->isEnabled() && b->defaultAction() &&
                fw::ActionCommandId(b->defaultAction()) == id) {
                b->click();
                Pump(10);
                return true;
            }
        return false;
    }
    // The run's document while it runs; the run's end waited for.
    static CPellamDoc* RunningDocument()
    {
        if (!PumpUntil([] { return IsAnyControllerRunning() != 0 && GetRunState().document; }, 10000))
            return nullptr;
        return GetRunState().document;
    }
    static bool WaitForTheEnd()
    {
        return PumpUntil(
            [] {
                const RunState& s = GetRunState();
                return !IsAnyControllerRunning() && s.thread == 0 && !s.documentHeld;
            },
            60000);
    }
    // The online exposure dialog from the toolbar: the exposure typed in seconds, Apply.
    static bool ApplyOnline(double seconds)
    {
        if (!COnlineExposureDlg::Current() && !ClickToolButton(kOnlineExposure)) {
            AddCustomToolButton(kOnlineExposure);
            if (!ClickToolButton(kOnlineExposure)) return false;
        }
        COnlineExposureDlg* d = COnlineExposureDlg::Current();
        if (!d || d->Unit() != 3) return false;
        d->SetDlgItemText(COnlineExposureDlg::IDC_EXPOSURE, QString::number(seconds, 'f', 3));
        d->ClickControl(fw::IDOK); // Apply
        Pump(10);
        return COnlineExposureDlg::Current() == d;
    }
    // Acquisition > Exposure / Intensity: the exposure typed, SET.
    static bool SetFromExposureIntensity(double seconds)
    {
        if (!CExposureIntensityDlg::Current() && !Trigger(kExposureIntensity)) return false;
        Pump(10);
        CExposureIntensityDlg* d = CExposureIntensityDlg::Current();
        if (!d) return false;
        d->SetDlgItemText(CExposureIntensityDlg::IDC_EXPOSURE, QString::number(seconds, 'f', 3));
        d->ClickControl(CExposureIntensityDlg::IDC_SET);
        Pump(10);
        return CExposureIntensityDlg::Current() == d;
    }
    static void CloseDialogs()
    {
        if (COnlineExposureDlg* d = COnlineExposureDlg::Current()) d->ClickControl(fw::IDCANCEL);
        if (CExposureIntensityDlg* d = CExposureIntensityDlg::Current())
            d->ClickControl(CExposureIntensityDlg::IDC_CLOSE);
        Pump(10);
    }
    static bool SaveAs(CPellamDoc* doc, const QString& path) { return doc && doc->DoSave(path, TRUE); }

    CExpSettings* settings = nullptr;
};

// A macro sets a new exposure while its run goes: the call is taken, the run's frames and
// header stay those of 0.1 s, and the next run is taken and described with 3 s.
TEST_F(RunExposureProgram, AnExposureAMacroSetsWhileItsRunGoesReachesTheNextRunsFramesAndHeader)
{
    const QString first = folder.filePath(QStringLiteral("first.kxd"));
    const QString next = folder.filePath(QStringLiteral("next.kxd"));
    // The first run's last frame waits until the macro has said what it set while running.
    HeldRun held(4);
    const std::size_t before = boxes.Log().size();
    QTimer release;
    release.setInterval(5);
    QObject::connect(&release, &QTimer::timeout, [&] {
        if (boxes.Log().size() == before) return;
        held.Release();
        release.stop();
    });
    release.start();
    const QStringList shown = RunMacroText(
        QStringLiteral("Dim exp, doc, r\r\n"
                       "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                       "exp.SetParam EXP_SEQUENTS, 4\r\n"
                       "Set doc = exp.Start2(r)\r\n"
                       "r = exp.SetParam(EXP_EXPOSURE, 3.0)\r\n"
                       "MsgBox \"set \" & r & \" while running \" & exp.GetParam(EXP_RUNNING)\r\n"
                       "exp.WaitForExperiment\r\n"
                       "doc.SaveAs \"%1\", 1\r\n"
                       "exp.SetParam EXP_SEQUENTS, 1\r\n"
                       "Set doc = exp.Start2(r)\r\n"
                       "exp.WaitForExperiment\r\n"
                       "doc.SaveAs \"%2\", 1\r\n"
                       "MsgBox \"done\"\r\n")
            .arg(first, next));
    EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), "set 0 while running 1|done");

    const StoredRun run = ReadRun(first);
    EXPECT_FLOAT_EQ(run.exposure, 0.1f);
    ASSERT_EQ(run.steps.size(), 4u);
    for (int step : run.steps)
        EXPECT_TRUE(StepIs(step, 0.1)) << "a frame of the first run was taken with " << step;
    const StoredRun after = ReadRun(next);
    EXPECT_FLOAT_EQ(after.exposure, 3.0f);
    ASSERT_EQ(after.steps.size(), 1u);
    EXPECT_TRUE(StepIs(after.steps[0], 3.0)) << after.steps[0];
}

// The toolbar's exposure dialog applied during an acquisition: the setting reads the new
// value at once; the frames that follow and the run's header stay as the run started; the
// next run takes the new one.
TEST_F(RunExposureProgram, AnExposureAppliedDuringAnAcquisitionReachesTheNextRun)
{
    // More frames than the test waits for: it stops the run once the frames after Apply are in.
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 100), 0);
    ASSERT_TRUE(Trigger(kAcquire));
    CPellamDoc* doc = RunningDocument();
    ASSERT_NE(doc, nullptr);
    const auto ready = [doc] {
        int32_t n = 0;
        doc->GetParam(DM_LASTFRAMERDY, n);
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return ready() >= 1; }, 10000));
    ASSERT_TRUE(ApplyOnline(0.05));
    ControllerFunctionTable* c = GetCurrentController();
    EXPECT_DOUBLE_EQ(c->GetExposureTime(c), 0.05);
    const int32_t applied = ready();
    ASSERT_TRUE(PumpUntil([&] { return ready() >= applied + 2; }, 10000)) << "no frames came after Apply";
    ASSERT_TRUE(Trigger(kStopAcquisition));
    ASSERT_TRUE(WaitForTheEnd());
    const QString first = folder.filePath(QStringLiteral("acquired.kxd"));
    ASSERT_TRUE(SaveAs(doc, first));
    const StoredRun run = ReadRun(first);
    EXPECT_FLOAT_EQ(run.exposure, 0.1f);
    ASSERT_GE(run.steps.size(), std::size_t(applied + 2));
    for (int step : run.steps)
        EXPECT_TRUE(StepIs(step, 0.1)) << step;

    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 2), 0);
    ASSERT_TRUE(Trigger(kAcquire));
    doc = RunningDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(WaitForTheEnd());
    const QString next = folder.filePath(QStringLiteral("next.kxd"));
    ASSERT_TRUE(SaveAs(doc, next));
    const StoredRun after = ReadRun(next);
    EXPECT_FLOAT_EQ(after.exposure, 0.05f);
    ASSERT_EQ(after.steps.size(), 2u);
    for (int step : after.steps)
        EXPECT_TRUE(StepIs(step, 0.05)) << step;
}

// Focus at 0.1 s; each exposure dialog sets a new exposure: the live frames take it from
// then on, and the frames stored after it carry it in their header as in their pixels.
TEST_F(RunExposureProgram, AnExposureSetFromEitherDialogWhileFocusingIsTakenByTheFramesThatFollow)
{
    const struct
    {
        const char* route;
        double seconds;
        bool (*set)(double);
    } routes[] = {
        {"the toolbar's Online Exposure, Apply", 0.05, &ApplyOnline},
        {"Acquisition > Exposure / Intensity, SET", 0.2, &SetFromExposureIntensity},
    };
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 3), 0);
    int stored = 0;
    for (const auto& r : routes) {
        SCOPED_TRACE(r.route);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.1), 0);
        ASSERT_TRUE(Trigger(kFocus));
        CPellamDoc* doc = RunningDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return StepIs(DocStep(doc, 1), 0.1); }, 10000)) << DocStep(doc, 1);

        ASSERT_TRUE(r.set(r.seconds));
        ControllerFunctionTable* c = GetCurrentController();
        EXPECT_DOUBLE_EQ(c->GetExposureTime(c), r.seconds) << "the setting did not read the new value";
        EXPECT_EQ(c->GetExposureUnits(c), 3);
        ASSERT_TRUE(PumpUntil([&] { return StepIs(DocStep(doc, 1), r.seconds); }, 10000))
            << "the live frames stayed at " << DocStep(doc, 1);

        // Storage started now keeps frames taken after the new exposure only.
        ASSERT_TRUE(Trigger(kStartStorage));
        ASSERT_TRUE(PumpUntil(
            [&] {
                int32_t ready = 0;
                doc->GetParam(DM_LASTFRAMERDY, ready);
                return ready >= 2;
            },
            10000));
        ASSERT_TRUE(Trigger(kStopAcquisition));
        ASSERT_TRUE(WaitForTheEnd());
        CloseDialogs();
        const QString path = folder.filePath(QStringLiteral("focus%1.kxd").arg(++stored));
        ASSERT_TRUE(SaveAs(doc, path));
        const StoredRun run = ReadRun(path);
        EXPECT_FLOAT_EQ(run.exposure, float(r.seconds));
        ASSERT_FALSE(run.steps.empty());
        for (int step : run.steps)
            EXPECT_TRUE(StepIs(step, r.seconds)) << "a stored frame was taken with " << step;
    }
}

uint32_t XorShift32(uint32_t t)
{
    t ^= t << 13;
    t ^= t >> 17;
    t ^= t << 5;
    return t;
}

// The camera's 1-based number of a 16-bit frame of the simulated camera (seed 1), found
// from its first row's noise (docs/simulated-hardware.md); 0 when none up to `limit` fits.
uint32_t CameraFrameNumber(const uint16_t* row, double exposureMs, uint32_t limit)
{
    static const std::vector<uint16_t> noise = [] {
        std::vector<uint16_t> n(4096);
        uint32_t t = 0x2545F491u ^ 1u;
        for (auto& v : n) v = uint16_t(((t = XorShift32(t)) >> 16) & 15u);
        return n;
    }();
    const uint32_t gain = 1 + uint32_t(exposureMs / 10.0);
    for (uint32_t k = 0; k < limit; ++k) {
        const uint32_t o = XorShift32((1u * 0x9E3779B9u) ^ ((k + 1u) * 0x85EBCA6Bu)) & 4095u;
        bool fits = true;
        for (uint32_t x = 0; x < 32 && fits; ++x)
            fits = row[x] == 1000 + 3 * (x % 64) * gain + noise[(o + x) & 4095u];
        if (fits) return k + 1;
    }
    return 0;
}

// Focus, then Start Storage: the stored frames are the camera's consecutive frames, the
// first taken wholly after the press (the one in progress then is the one dropped).
TEST_F(RunExposureProgram, StartStorageAfterFocusStoresConsecutiveFramesAllTakenAfterThePress)
{
    // Storage ends the focus run once it has stored the frame count.
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 5), 0);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(Trigger(kFocus));
        CPellamDoc* doc = RunningDocument();
        ASSERT_NE(doc, nullptr);
        ControllerFunctionTable* c = GetCurrentController();
        ASSERT_NE(c, nullptr);
        // Frames come, and the display is some frames behind the camera or not.
        ASSERT_TRUE(PumpUntil(
            [&] {
                return RunControllerStart() == 1 && (c->*ostrel::alias::GetCompletedSequentials)(c) >= 2 + attempt;
            },
            20000));
        const int32_t doneAtPress = (c->*ostrel::alias::GetCompletedSequentials)(c);
        ASSERT_TRUE(Trigger(kStartStorage));
        ASSERT_TRUE(WaitForTheEnd());
        const QString path = folder.filePath(QStringLiteral("stored%1.kxd").arg(attempt));
        ASSERT_TRUE(SaveAs(doc, path));
        const QByteArray bytes = ReadFile(path);
        const auto header = FileHeader::FromBytes(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), FileHeader::kSize));
        ASSERT_TRUE(header);
        ASSERT_EQ(header->FrameCount(), 5u);
        const qsizetype frameBytes = qsizetype(header->XDim()) * header->YDim() * 2;
        std::vector<uint32_t> numbers;
        for (uint32_t k = 0; k < header->FrameCount(); ++k) {
            const qsizetype at = qsizetype(FileHeader::kSize) + qsizetype(k) * frameBytes;
            ASSERT_LE(at + frameBytes, bytes.size());
            std::vector<uint16_t> row(32);
            std::memcpy(row.data(), bytes.constData() + at, row.size() * 2);
            numbers.push_back(CameraFrameNumber(row.data(), 100.0, uint32_t(doneAtPress) + 2000));
        }
        QStringList shown;
        for (uint32_t n : numbers) shown << QString::number(n);
        SCOPED_TRACE("camera frames " + shown.join(QLatin1Char(' ')).toStdString() + ", " +
                     std::to_string(doneAtPress) + " read out at the press");
        EXPECT_GE(numbers.front(), uint32_t(doneAtPress) + 2) << "a frame taken before the press was stored";
        for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
        app->CloseAllDocuments(TRUE);
        Pump(10);
    }
}

} // namespace
