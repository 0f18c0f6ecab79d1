// The interactive trigger dialog over the simulated library: "Apply" stores and downloads
// the whole record, external keeps the frequency, and without a set-up pulser it closes.
#include "TimingTestSupport.h"

#include "hardware/CommandEnable.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ActivePulser.h"
#include "timing/InteractiveTriggerDlg.h"
#include "timing/PulserSettings.h"

#include <QApplication>

using namespace timing;
using T = CTGInteractiveTriggerDlg;

namespace {

// Each test puts its own generator in here, and TearDown releases whatever it finds.
ActivePulserRecord g_active;

class InteractiveTrigger : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        g_active = {};
        SetActivePulserRecordProvider([] { return &g_active; });
    }
    void TearDown() override
    {
        // The dialog goes before the generator it works on, and the provider and the library after
        // both.
        if (T* t = T::Current()) t->DestroyWindow();
        // The handle is zero if a test stopped before creating a generator.
        if (g_active.generator) TG().QVTG_DestroyTimingGenerator(uint32_t(g_active.generator));
        SetActivePulserRecordProvider(nullptr);
        BoundLibraryBase::TearDown();
    }
};

TEST_F(InteractiveTrigger, ExternalKeepsTheFrequencyWhichApplyStoresAndDownloads)
{
    g_active.generator = TG().QVTG_CreateTimingGenerator(SRS_DG535);
    const uint32_t g = uint32_t(g_active.generator);
    TG().QVTG_Process(g, TGP_CREATE_PORT);
    PulserInstance stored;
    stored.generator = g_active.generator;
    AssignPulserInstance(stored, SRS_DG535, true);

    SetCommandEnable(T::kCommand, TRUE);
    T* t = T::Open();
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(IsCommandEnabled(T::kCommand));
    EXPECT_EQ(T::Open(), nullptr);
    // Typed before External is clicked: the click disables the field, but the 250 must stay in the
    // record.
    t->SetDlgItemText(T::IDC_FREQ, QStringLiteral("250"));
    t->ClickControl(T::IDC_EXTERNAL);
    EXPECT_FALSE(t->GetControl(T::IDC_FREQ)->isEnabled());
    EXPECT_EQ(t->Record().triggerFrequency, 250);
    clearLog();
    t->ClickControl(fw::IDOK);
    // Parameter 11 carries the trigger mode, 1 for external, and command 11 sends it.
    EXPECT_TRUE(Log().contains(QStringLiteral("SetULong %1 11 1").arg(g))) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Process %1 11").arg(g)));
    EXPECT_EQ(t->GetDlgItemText(fw::IDCANCEL), QStringLiteral("Close"));
    // A fresh instance that knows only its generator, so the mode and the 250 can come from
    // nowhere but the settings store.
    PulserInstance reloaded;
    reloaded.generator = g_active.generator;
    LoadPulserSettings(SRS_DG535, reloaded, nullptr);
    EXPECT_EQ(reloaded.triggerMode, 1);
    EXPECT_EQ(reloaded.triggerFrequency, 250);

    t->ClickControl(fw::IDCANCEL);
    // Cancel closes the dialog at once. No events need to be processed first, unlike the dialog
    // that closes itself in the next test.
    EXPECT_EQ(T::Current(), nullptr);
    EXPECT_TRUE(IsCommandEnabled(T::kCommand));
}

TEST_F(InteractiveTrigger, WithoutASetUpPulserItSaysSoAndClosesGivingTheCommandBack)
{
    g_active.generator = TG().QVTG_CreateTimingGenerator(QV_STROBIX); // no stored instance
    fw::ScopedMessageBoxPolicy boxes;
    SetCommandEnable(T::kCommand, TRUE);
    // The message appears during Open, but the window survives until events run, so the pointer
    // returned is not null.
    ASSERT_NE(T::Open(), nullptr);
    ASSERT_EQ(boxes.Log().size(), 1u);
    EXPECT_EQ(boxes.Log()[0].text, QStringLiteral("No Pulser Has Been Setup"));
    // Bounded, so a dialog that fails to close ends in a failed check and not in an endless loop.
    for (int i = 0; i < 5 && T::Current(); ++i) QApplication::processEvents();
    EXPECT_EQ(T::Current(), nullptr);
    EXPECT_TRUE(IsCommandEnabled(T::kCommand));
}

} // namespace
