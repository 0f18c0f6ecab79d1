// A script sets a delay sequence on the program's active pulser through the
// timing-generator object and runs an acquisition: the values document of the
// run holds the sequence the script set.
#include "tests/acquisition/RunTestSupport.h"

#include "acquisition/RunPulser.h"
#include "automation/application/ObjectClasses.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamServerModule.h"
#include "libs/qvtg/TgParams.h"
#include "tests/automation/RunScript.h"
#include "timing/ActivePulser.h"
#include "timing/TimingGenerator.h"

#include <QFileInfo>

namespace {

timing::ActivePulserRecord g_active;

class GatedScriptTest : public RunTest
{
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        ASSERT_TRUE(LoadTimingGeneratorDll(module));
        g_active = {};
        g_active.generator = TG().QVTG_CreateTimingGenerator(SRS_DG535);
        ASSERT_NE(g_active.generator, 0);
        TG().QVTG_Process(uint32_t(g_active.generator), TGP_CREATE_PORT);
        timing::SetActivePulserRecordProvider([] { return &g_active; });
        timing::SetStoredPulserTypeReader([](int32_t* type) {
            *type = SRS_DG535;
            return true;
        });
        SetRunPulserSource([] {
            RunPulserSource source;
            source.activeGenerator = [] { return g_active.generator; };
            source.notifyWhenSaved = false;
            return source;
        });
        automation::RegisterDocumentObjectClasses();
        ASSERT_TRUE(automation::PellamServerModule::Instance().StartServer());
    }
    void TearDown() override
    {
        RunTest::TearDown();
        SetRunPulserSource({});
        timing::SetActivePulserRecordProvider(nullptr);
        timing::SetStoredPulserTypeReader(nullptr);
        TG().QVTG_DestroyTimingGenerator(uint32_t(g_active.generator));
        UnloadTimingGeneratorDll(module);
    }
    // Runs a macro whose sweep run leaves the run document and its values
    // document; the latter is closed once written, so only the run stays listed.
    void RunSweepMacro(const QString& macro)
    {
        QString shown;
        const com::HRESULT hr = lumetra::test::RunVbScript(macro, &shown);
        ASSERT_TRUE(com::SUCCEEDED(hr)) << shown.toStdString();
        ASSERT_EQ(services.created.size(), 2u);
        services.created.pop_back();
    }
    void* module = nullptr;
};

TEST_F(GatedScriptTest, AScriptSequenceOnTheBorrowedPulserIsWhatTheValuesDocumentHolds)
{
    const QString macro =
        QStringLiteral("Dim tg, exp, doc, res\r\n"
                       "Set tg = CreateObject(\"Pellam32.QVTG.1\")\r\n"
                       "If tg.SetParam(TGC_PULSING_MODE, 1) <> 1 Then Err.Raise 1001, , \"pulsing\"\r\n"
                       "If tg.SetParam(TGC_SEQ_NUM_SHOTS, 4) <> 1 Then Err.Raise 1002, , \"shots\"\r\n"
                       "tg.SetParam TGC_SEQ_DELAY_START_UNITS, 2\r\n"
                       "tg.SetParam TGC_SEQ_DELAY_END_UNITS, 2\r\n"
                       "If tg.SetParam(TGC_SEQ_DELAY_START, 1) <> 1 Then Err.Raise 1003, , \"start\"\r\n"
                       "If tg.SetParam(TGC_SEQ_DELAY_END, 4) <> 1 Then Err.Raise 1004, , \"end\"\r\n"
                       "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                       "exp.SetParam EXP_SEQUENTS, 4\r\n"
                       "Set doc = exp.Start2(res)\r\n"
                       "If res <> -1 Then Err.Raise 1005, , \"run\"\r\n"
                       "If Not exp.WaitForExperiment Then Err.Raise 1006, , \"wait\"\r\n");
    ASSERT_NO_FATAL_FAILURE(RunSweepMacro(macro));
    const QString path = GetRunPulserSweep().lastDocumentPath;
    EXPECT_TRUE(QFileInfo(path).completeBaseName().endsWith(QLatin1String("_PDW"))) << path.toStdString();
    CKxdDoc values;
    ASSERT_TRUE(values.OnOpenDocument(path));
    ASSERT_EQ(Doc(&values, DM_XDIM), 4);
    const auto* delays = reinterpret_cast<const float*>(values.GetFramePointer(1, FALSE)->data);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(delays[i], float(i + 1)) << i; // milliseconds
}

// The script side and the run thread use the generator at once: the script
// reads and sets the gate while every frame of the run steps it. Run under the
// thread sanitizer this shows the two sides share no unguarded state.
TEST_F(GatedScriptTest, AScriptReadsAndSetsThePulserWhileTheRunStepsTheGate)
{
    const QString macro =
        QStringLiteral("Dim tg, exp, doc, res, t0, n, w\r\n"
                       "Set tg = CreateObject(\"Pellam32.QVTG.1\")\r\n"
                       "tg.SetParam TGC_PULSING_MODE, 1\r\n"
                       "tg.SetParam TGC_SEQ_NUM_SHOTS, 6\r\n"
                       "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                       "exp.SetParam EXP_SEQUENTS, 6\r\n"
                       "Set doc = exp.Start2(res)\r\n"
                       "If res <> -1 Then Err.Raise 1005, , \"run\"\r\n"
                       "t0 = Timer\r\n"
                       "n = 0\r\n"
                       "Do While Timer - t0 < 1\r\n"
                       "  w = tg.GetParam(TGC_PULSE_WIDTH)\r\n"
                       "  If tg.SetParam(TGC_PULSE_WIDTH, w) <> 1 Then Err.Raise 1007, , \"width\"\r\n"
                       "  If tg.GetParam(TGC_SEQ_NUM_SHOTS) <> 6 Then Err.Raise 1008, , \"shots\"\r\n"
                       "  n = n + 1\r\n"
                       "Loop\r\n"
                       "If n = 0 Then Err.Raise 1009, , \"no reads\"\r\n"
                       "If Not exp.WaitForExperiment Then Err.Raise 1006, , \"wait\"\r\n");
    ASSERT_NO_FATAL_FAILURE(RunSweepMacro(macro));
    EXPECT_EQ(Doc(services.created[0], DM_NUMFRAMES), 6);
}

} // namespace
