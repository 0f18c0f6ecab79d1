// The pulse counter over the simulated Strobix: reads, the overflow flag, the activity
// picture and the reads while a run goes and once after it.
#include "TimingTestSupport.h"

#include "hardware/CommandEnable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "timing/ActivePulser.h"
#include "timing/PulseCounterDlg.h"

#include <QLabel>

using namespace timing;

namespace {

// Lives at file level so that the captureless provider lambda can return its address. It outlives
// each test, which is why SetUp empties it.
ActivePulserRecord g_active;

class RunningFlag : public hw::IExperimentSettings
{
public:
    // Answers the running query alone, with 0 for success. Any other id gets 1 and leaves *value
    // unwritten.
    int32_t GetParam(int32_t id, int32_t* value) override
    {
        if (id != EXP_RUNNING_EXPERIMENT) return 1;
        *value = running;
        return 0;
    }
    int32_t SetParam(int32_t, int32_t) override { return 0; }
    int32_t SetDoubleParam(int32_t, double) override { return 0; }
    int32_t SetStringParamFromText(int32_t, const char*) override { return 0; }
    bool StoreRoi(const int32_t[6], int16_t, bool, bool) override { return false; }
    int32_t running = 0;
};

class PulseCounter : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        g_active = {};
        SetActivePulserRecordProvider([] { return &g_active; });
        hw::HardwareServices s;
        s.settings = &settings;
        hw::SetHardwareServices(s);
        g_active.generator = TG().QVTG_CreateTimingGenerator(QV_STROBIX);
        g = uint32_t(g_active.generator);
        // At 100 triggers a second the expected counts follow from the simulated time: advancing
        // 1.5 seconds adds 150.
        TG().QVTG_SetDoubleParam(g, TGC_TRIG_FREQUENCY, 100, 0);
        TG().QVTG_Start(g);
        advance = reinterpret_cast<void (*)(uint32_t, double)>(win32::GetProcAddress(m_module, "QvtgSim_AdvanceSeconds"));
        overflow = reinterpret_cast<void (*)(uint32_t, int32_t)>(
            win32::GetProcAddress(m_module, "QvtgSim_SetCountOverflow"));
        dialog = CPulseCounterDlg::Open(nullptr);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        // Asks Current() instead of using the dialog member, because a test may already have
        // closed the dialog and left that pointer stale.
        if (CPulseCounterDlg* d = CPulseCounterDlg::Current()) d->DestroyWindow();
        TG().QVTG_DestroyTimingGenerator(g);
        // The services hold a pointer to the settings member, so they are cleared before the
        // fixture goes.
        hw::SetHardwareServices({});
        SetActivePulserRecordProvider(nullptr);
        BoundLibraryBase::TearDown();
    }
    QString Count() const { return dialog->GetDlgItemText(CPulseCounterDlg::IDC_COUNT); }
    bool StateShown() const { return !dialog->GetControl(CPulseCounterDlg::IDC_STATE)->isHidden(); }

    RunningFlag settings;
    uint32_t g = 0;
    CPulseCounterDlg* dialog = nullptr;
    void (*advance)(uint32_t, double) = nullptr;
    void (*overflow)(uint32_t, int32_t) = nullptr;
};

TEST_F(PulseCounter, ReadsAlternateThePicturesAndAnOverflowShowsUntilAGoodRead)
{
    EXPECT_FALSE(IsCommandEnabled(CPulseCounterDlg::kMenuCommand));
    EXPECT_FALSE(IsCommandEnabled(CPulseCounterDlg::kToolbarCommand));
    // While one dialog is open a second Open gives null, not the existing dialog.
    EXPECT_EQ(CPulseCounterDlg::Open(nullptr), nullptr);
    const int first = dialog->Indicator();
    advance(g, 1.5);
    dialog->ClickControl(CPulseCounterDlg::IDC_READ);
    EXPECT_EQ(Count(), QStringLiteral("150"));
    EXPECT_NE(dialog->Indicator(), first);
    dialog->ClickControl(CPulseCounterDlg::IDC_READ);
    // Two reads bring the first picture back, so the indicator has just two states.
    EXPECT_EQ(dialog->Indicator(), first);

    overflow(g, 1);
    advance(g, 1);
    dialog->ClickControl(CPulseCounterDlg::IDC_READ);
    // The count accumulates and is still shown on overflow: 150 from before plus 1 second at 100
    // gives 250.
    EXPECT_EQ(Count(), QStringLiteral("250"));
    EXPECT_TRUE(StateShown());
    EXPECT_EQ(dialog->GetDlgItemText(CPulseCounterDlg::IDC_STATE), QStringLiteral("Overflow"));
    overflow(g, 0);
    // No time passes before this read, so it is the cleared overflow alone that hides the state
    // text.
    dialog->ClickControl(CPulseCounterDlg::IDC_READ);
    EXPECT_FALSE(StateShown());

    dialog->ClickControl(fw::IDCANCEL);
    EXPECT_EQ(CPulseCounterDlg::Current(), nullptr);
    EXPECT_TRUE(IsCommandEnabled(CPulseCounterDlg::kMenuCommand));
    EXPECT_TRUE(IsCommandEnabled(CPulseCounterDlg::kToolbarCommand));
}

TEST_F(PulseCounter, TicksReadWhileARunGoesAndExactlyOnceAfterIt)
{
    // Calls the timer handler directly and returns whether it read. Each read flips the picture,
    // so a changed indicator means exactly that.
    auto tick = [this] {
        const int before = dialog->Indicator();
        dialog->OnTimer(CPulseCounterDlg::kTimer);
        return dialog->Indicator() != before;
    };
    EXPECT_FALSE(tick()) << "no run, no read";
    settings.running = 1;
    advance(g, 2);
    EXPECT_TRUE(tick());
    EXPECT_EQ(Count(), QStringLiteral("200"));
    // No pulses came since the last tick, yet it reads: the running flag decides, not a changed
    // count.
    EXPECT_TRUE(tick());
    settings.running = 0;
    advance(g, 1);
    // The first tick after the run picks up the pulses that came since the last read: 200 + 100 =
    // 300. The next tick finds nothing left to do.
    EXPECT_TRUE(tick()) << "one read after the run";
    EXPECT_EQ(Count(), QStringLiteral("300"));
    EXPECT_FALSE(tick());
}

TEST_F(PulseCounter, ACountTheGeneratorCannotGiveShowsReadError)
{
    TG().QVTG_DestroyTimingGenerator(g);
    g_active.generator = TG().QVTG_CreateTimingGenerator(SRS_DG535); // no trigger count
    // g follows the replacement, so TearDown destroys the generator that is alive now.
    g = uint32_t(g_active.generator);
    dialog->ClickControl(CPulseCounterDlg::IDC_READ);
    EXPECT_TRUE(StateShown());
    EXPECT_EQ(dialog->GetDlgItemText(CPulseCounterDlg::IDC_STATE), QStringLiteral("Read Error"));
}

} // namespace
