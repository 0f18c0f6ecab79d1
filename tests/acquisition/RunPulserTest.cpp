// Gated runs on the simulated camera with the simulated timing generator: the
// per-frame gate sweep, the sweep values document, the gate record of a
// repetitive run, the 16-bit limit of the values document and the Vantor check.
#include "RunTestSupport.h"

#include "acquisition/RunPulser.h"
#include "documents/RunHeader.h"
#include "libs/qvtg/TgParams.h"
#include "platform/win32/Module.h"
#include "timing/TimingGenerator.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The header's view of the test's generator, read through the bound library
// as the program's timing side reads its active generator.
class GeneratorHeaderPulser : public IHeaderPulser
{
public:
    explicit GeneratorHeaderPulser(const uint32_t& generator) : m_generator(generator) {}
    int32_t ActiveGeneratorType() override { return m_generator ? TG().QVTG_GetType(m_generator) : 0; }
    bool GetULongParam(int32_t id, uint32_t* value) override
    {
        return m_generator && TG().QVTG_GetULongParam(m_generator, id, value, 0) != 0;
    }
    bool GetDoubleParam(int32_t id, double* value) override
    {
        return m_generator && TG().QVTG_GetDoubleParam(m_generator, id, value, 0) != 0;
    }

private:
    const uint32_t& m_generator;
};

class GatedRunTest : public RunTest
{
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        ASSERT_TRUE(LoadTimingGeneratorDll(module));
        getLog =
            reinterpret_cast<int32_t (*)(char*, int32_t)>(win32::GetProcAddress(module, "QvtgSim_GetLog"));
        clearLog = reinterpret_cast<void (*)()>(win32::GetProcAddress(module, "QvtgSim_ClearLog"));
        ASSERT_TRUE(getLog && clearLog);
        SetRunPulserSource([this] {
            RunPulserSource source;
            source.activeGenerator = [this] { return intptr_t(generator); };
            source.vantorDownloaded = [this] { return vantorDownloaded; };
            return source;
        });
        SetRunHeaderSources([this] { return RunHeaderSources{settings.get(), &headerPulser}; });
        SetRunHeaderFill([](ControllerFunctionTable* controller) { return CaptureRunHeader(nullptr, controller); });
    }
    void TearDown() override
    {
        RunTest::TearDown();
        SetRunHeaderFill(nullptr);
        SetRunHeaderSources({});
        SetRunPulserSource({});
        if (generator) TG().QVTG_DestroyTimingGenerator(generator);
        UnloadTimingGeneratorDll(module);
    }
    void MakeGenerator(int32_t type)
    {
        generator = TG().QVTG_CreateTimingGenerator(type);
        ASSERT_NE(generator, 0u);
        ASSERT_TRUE(TG().QVTG_Process(generator, TGP_CREATE_PORT));
    }
    // A delay sweep of n shots from 0 to n - 1 ms at a width of 1 ms.
    void SetSweep(uint32_t n)
    {
        ASSERT_TRUE(TG().QVTG_SetULongParam(generator, TGC_PULSING_MODE, SEQUENTIAL_PULSE, 0));
        ASSERT_TRUE(TG().QVTG_SetULongParam(generator, TGC_SEQ_NUM_SHOTS, n, 0));
        for (int32_t units : {TGC_SEQ_DELAY_START_UNITS, TGC_SEQ_DELAY_END_UNITS, TGC_SEQ_WIDTH_START_UNITS,
                              TGC_SEQ_WIDTH_END_UNITS})
            ASSERT_TRUE(TG().QVTG_SetULongParam(generator, units, TG_UNITS_MILLISECONDS, 0));
        ASSERT_TRUE(TG().QVTG_SetDoubleParam(generator, TGC_SEQ_DELAY_START, 0, 0));
        ASSERT_TRUE(TG().QVTG_SetDoubleParam(generator, TGC_SEQ_DELAY_END, double(n - 1), 0));
        ASSERT_TRUE(TG().QVTG_SetDoubleParam(generator, TGC_SEQ_WIDTH_START, 1, 0));
        ASSERT_TRUE(TG().QVTG_SetDoubleParam(generator, TGC_SEQ_WIDTH_END, 1, 0));
    }
    QStringList LogLines(const char* name)
    {
        QByteArray text(getLog(nullptr, 0) + 1, '\0');
        getLog(text.data(), int32_t(text.size()));
        QStringList lines;
        for (const QString& line : QString::fromLatin1(text.constData()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String(name))) lines << line;
        return lines;
    }

    void* module = nullptr;
    uint32_t generator = 0;
    bool vantorDownloaded = false;
    GeneratorHeaderPulser headerPulser{generator};
    int32_t (*getLog)(char*, int32_t) = nullptr;
    void (*clearLog)() = nullptr;
};

TEST_F(GatedRunTest, ADg535SweepOfFiveStepsTheGateEveryFrameAndWritesItsValues)
{
    MakeGenerator(SRS_DG535);
    SetSweep(5);
    // Each gate for two exposures, summed in one frame of two accumulations.
    ASSERT_TRUE(TG().QVTG_SetULongParam(generator, TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY, 2, 0));
    (controller->*ostrel::alias::SetFrameCount)(controller, 5);
    controller->SetAccumulations(controller, 2);
    clearLog();
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    // The start sets index 0, then each frame's second exposure the next one.
    QStringList delays;
    for (const QString& line : LogLines("SetGateLive"))
        delays << line.section(QLatin1Char(' '), -1);
    EXPECT_EQ(delays, QStringList({"0", "1", "2", "3", "4", "0"}));
    ASSERT_FALSE(LogLines("Start").isEmpty());
    EXPECT_EQ(LogLines("Stop").size(), 1);
    // The arrays were handed back before they were freed.
    const QStringList handles = LogLines("SetULong");
    for (int32_t id :
         {TGC_SEQ_CIRCUIT_ARRAY_HANDLE, TGC_SEQ_DELAY_ARRAY_HANDLE, TGC_SEQ_WIDTH_ARRAY_HANDLE}) {
        QString last;
        for (const QString& line : handles)
            if (line.section(QLatin1Char(' '), 2, 2) == QString::number(id)) last = line;
        EXPECT_TRUE(last.endsWith(QLatin1String(" 0"))) << qPrintable(last);
    }

    ASSERT_EQ(services.created.size(), 2u); // the run document and the values document
    services.created.pop_back();            // closed once written
    CPellamDoc* run = services.created[0];
    EXPECT_EQ(Doc(run, DM_NUMFRAMES), 5);
    const QString valuesPath = GetRunPulserSweep().lastDocumentPath;
    EXPECT_EQ(QFileInfo(valuesPath).completeBaseName(), QStringLiteral("run_PDW"));
    CKxdDoc values;
    ASSERT_TRUE(values.OnOpenDocument(valuesPath));
    EXPECT_EQ(Doc(&values, DM_XDIM), 5);
    EXPECT_EQ(Doc(&values, DM_YDIM), 2);
    const auto* data = reinterpret_cast<const float*>(values.GetFramePointer(1, FALSE)->data);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(data[i], float(i)) << i; // delays
        EXPECT_FLOAT_EQ(data[5 + i], 1.0f) << i; // widths
    }
    char name[121] = {};
    run->GetParamString(DM_PULSEFILENAME, name, sizeof name);
    EXPECT_STREQ(name, "run"); // the Z profile adds "_PDW"
    EXPECT_EQ(Boxes(QStringLiteral("Pulse Delay/Width Data Saved In %1").arg(valuesPath)), 1);
}

// The sequence times of the header are microseconds whatever units the
// generator keeps them in; one run per fixture (each run writes run.kxd).
struct HeaderCase
{
    int32_t pulsingMode;
    int32_t units;
    double delayEnd, width; // in those units
    double delayEndUs, widthUs;
};

class GatedRunHeaderTest : public GatedRunTest, public ::testing::WithParamInterface<HeaderCase>
{};

TEST_P(GatedRunHeaderTest, TheRunHeaderHoldsThePulserSequenceTimesInMicroseconds)
{
    const HeaderCase& c = GetParam();
    MakeGenerator(SRS_DG535);
    if (c.pulsingMode == SEQUENTIAL_PULSE) {
        SetSweep(5);
        (controller->*ostrel::alias::SetFrameCount)(controller, 5);
    }
    ASSERT_TRUE(TG().QVTG_SetULongParam(generator, TGC_PULSING_MODE, uint32_t(c.pulsingMode), 0));
    for (int32_t units :
         {TGC_SEQ_DELAY_START_UNITS, TGC_SEQ_DELAY_END_UNITS, TGC_SEQ_WIDTH_START_UNITS, TGC_SEQ_WIDTH_END_UNITS})
        ASSERT_TRUE(TG().QVTG_SetULongParam(generator, units, uint32_t(c.units), 0));
    ASSERT_TRUE(TG().QVTG_SetDoubleParam(generator, TGC_SEQ_DELAY_START, 0, 0));
    ASSERT_TRUE(TG().QVTG_SetDoubleParam(generator, TGC_SEQ_DELAY_END, c.delayEnd, 0));
    ASSERT_TRUE(TG().QVTG_SetDoubleParam(generator, TGC_SEQ_WIDTH_START, c.width, 0));
    ASSERT_TRUE(TG().QVTG_SetDoubleParam(generator, TGC_SEQ_WIDTH_END, c.width, 0));
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    // The run document, and after a sweep its values document (closed once written).
    ASSERT_EQ(services.created.size(), c.pulsingMode == SEQUENTIAL_PULSE ? 2u : 1u);
    if (c.pulsingMode == SEQUENTIAL_PULSE) services.created.pop_back();
    CPellamDoc* run = services.created[0];
    EXPECT_EQ(Doc(run, DM_PULSERTYPE), SRS_DG535);
    EXPECT_EQ(Doc(run, DM_PULSERMODE), c.pulsingMode);
    const std::pair<int32_t, double> fields[] = {{DM_PULSESEQSTARTDELAY, 0.0},
                                                 {DM_PULSESEQENDDELAY, c.delayEndUs},
                                                 {DM_PULSESEQSTARTWIDTH, c.widthUs},
                                                 {DM_PULSESEQENDWIDTH, c.widthUs}};
    for (const auto& [dm, us] : fields) {
        double value = -1;
        run->GetParamDouble(dm, value);
        EXPECT_FLOAT_EQ(float(value), float(us)) << dm;
    }
}

INSTANTIATE_TEST_SUITE_P(SweepAndRepetitive, GatedRunHeaderTest,
                         ::testing::Values(HeaderCase{SEQUENTIAL_PULSE, TG_UNITS_MILLISECONDS, 4, 1, 4000, 1000},
                                           HeaderCase{SEQUENTIAL_PULSE, TG_UNITS_NANOSECONDS, 400, 50, 0.4, 0.05},
                                           HeaderCase{CONTINUOUS_PULSE, TG_UNITS_MICROSECONDS, 12, 3, 12, 3}));

TEST_F(GatedRunTest, ARepetitiveRunRecordsTheGateInMicroseconds)
{
    MakeGenerator(SRS_DG535);
    ASSERT_TRUE(TG().QVTG_SetDoubleParam(generator, TGC_PULSE_WIDTH, 250, 0)); // ns
    ASSERT_TRUE(TG().QVTG_SetDoubleParam(generator, TGC_PULSE_DELAY, 2000, 0));
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
    ASSERT_EQ(services.created.size(), 1u);
    double width = 0, delay = 0;
    services.created[0]->GetParamDouble(DM_PULSEREPWIDTH, width);
    services.created[0]->GetParamDouble(DM_PULSEREPDELAY, delay);
    EXPECT_FLOAT_EQ(float(width), 0.25f); // as File Information names them
    EXPECT_FLOAT_EQ(float(delay), 2.0f);
}

// A sweep of more points than the run takes frames would leave a values file naming gates
// never taken (65536 points could not even be written): the run is refused with the counts.
TEST_F(GatedRunTest, ASweepOf65536PointsOverATenFrameRunIsRefusedWithTheCounts)
{
    MakeGenerator(SRS_DG535);
    SetSweep(65536);
    EXPECT_FALSE(StartRun(nullptr, nullptr));
    EXPECT_TRUE(services.created.empty());
    EXPECT_EQ(Boxes(QStringLiteral(
                  "The pulser's sweep of 65536 points takes 65536 frames, but the run takes 10. Set "
                  "the number of frames in Experiment Setup, or the sweep's shots in Setup > "
                  "Pulsers..., before acquiring data.")),
              1);
}

TEST_F(GatedRunTest, AVantorNotDownloadedIsRefusedWithItsText)
{
    MakeGenerator(QV_VANTOR);
    EXPECT_FALSE(StartRun(nullptr, nullptr));
    EXPECT_EQ(
        Boxes(QStringLiteral("You must manually download the Vantor settings or unselect the Vantor from the "
                             "pulser menu before acquiring data.")),
        1);
    EXPECT_TRUE(services.created.empty());
    vantorDownloaded = true;
    ASSERT_TRUE(StartRun(nullptr, nullptr));
    ASSERT_TRUE(WaitForRunDone());
}

} // namespace
