/*
 * Checks how the timing generator library is loaded, bound and released, and how the Pulsers
 * dialog manages the one active generator on top of it. The plain tests use the binding functions
 * directly, while the fixtures bind the library first and unbind it after a test. In the dialog, a
 * click on a type puts a new generator into a variable shared with the test, and OK then writes
 * the type to the registry and switches the menu commands. Generators have to be destroyed before
 * the library is unloaded, since unloading clears the function table.
 */
#include "TimingTestSupport.h"

#include "hardware/CommandEnable.h"
#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/Registry.h"
#include "timing/PulserRegistry.h"
#include "timing/PulsersDlg.h"
#include "timing/TimingGenerator.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

namespace {

using fw::MessageBoxService;

TEST(TimingBinding, AMissingLibraryIsSilentAndAMissingExportSaysSoOnceAndReleasesIt)
{
    // Collects message boxes in a log, so that silence and a single message can both be checked.
    fw::ScopedMessageBoxPolicy policy;
    // A non-null start value shows that a failed load sets the module to null itself.
    void* module = reinterpret_cast<void*>(1);
    EXPECT_FALSE(LoadTimingGeneratorDll(module, "QVTGABSENT.DLL"));
    EXPECT_EQ(module, nullptr);
    EXPECT_TRUE(policy.Log().empty());

    // This file is found but lacks a needed export. The load then undoes itself: no module,
    // nothing bound and one message, whose text names QVTG.DLL whichever file was asked for.
    EXPECT_FALSE(LoadTimingGeneratorDll(module, "QVTGNOVERSION.DLL"));
    EXPECT_EQ(module, nullptr);
    EXPECT_FALSE(IsTimingGeneratorBound());
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log()[0].text, QStringLiteral("Error Loading Functions From QVTG.DLL"));
    // The type also carries other flags, so only the icon bits are compared.
    EXPECT_EQ(policy.Log()[0].type & fw::MB_ICONSTOP, fw::MB_ICONSTOP);
}

class BoundLibrary : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(LoadTimingGeneratorDll(m_module)); }
    void TearDown() override
    {
        EXPECT_TRUE(UnloadTimingGeneratorDll(m_module));
        // A cleared entry shows that unloading empties the function table, which is why derived
        // fixtures release their generators before calling this TearDown.
        EXPECT_EQ(TG().QVTG_Process, nullptr);
        timingtest::ClearPulsersKey();
    }
    void* m_module = nullptr;
};

TEST_F(BoundLibrary, TheNvramImageComesWholeAndOtherTextsStopAtTheirZero)
{
    const uint32_t strobix = TG().QVTG_CreateTimingGenerator(QV_STROBIX);
    QByteArray image;
    ASSERT_TRUE(GetTGStrParam(strobix, TGC_NVRAM, image));
    // The image is binary and may contain zero bytes, so its full 2048 bytes must come back and
    // not just those before the first zero.
    EXPECT_EQ(image.size(), 2048);
    const uint32_t dg535 = TG().QVTG_CreateTimingGenerator(SRS_DG535);
    ASSERT_TRUE(TG().QVTG_Process(dg535, TGP_CREATE_PORT));
    ASSERT_TRUE(TG().QVTG_SetStrParam(dg535, TGC_LL_STRING, "IS"));
    QByteArray line;
    ASSERT_TRUE(GetTGStrParam(dg535, TGC_LL_STRING, line));
    // Reading after the command "IS" gives the reply "0" and not the text that was sent. Comparing
    // whole arrays also shows that nothing follows that one character.
    EXPECT_EQ(line, QByteArray("0"));
    char version[20];
    EXPECT_TRUE(GetTGDllVersionString(20, version));
    // A length below 20 means that the closing zero fits inside the buffer.
    EXPECT_LT(qstrlen(version), 20u);
    QString key;
    ASSERT_TRUE(GetTGResourceString(key, 171));
    EXPECT_TRUE(key.contains(QLatin1String("%d")));
    TG().QVTG_DestroyTimingGenerator(strobix);
    TG().QVTG_DestroyTimingGenerator(dg535);
}

// Runs the dialog on m_active, which is both its input, a generator that may already exist, and
// its output, the generator chosen last.
class PulsersDialog : public BoundLibrary
{
protected:
    void Open()
    {
        m_dialog = std::make_unique<timing::CPulsersDlg>(&m_active, nullptr);
        // The unique_ptr owns the dialog. If the dialog also deleted itself with its window, it
        // would be freed twice.
        m_dialog->SetDeleteOnDestroy(false);
        ASSERT_TRUE(m_dialog->Create(nullptr, false));
    }
    // The dialog goes first because it holds the address of m_active. Then the port is closed, the
    // generator destroyed, and the base unloads the library those two calls need.
    void TearDown() override
    {
        if (m_dialog) m_dialog->DestroyWindow();
        m_dialog.reset();
        if (m_active) {
            TG().QVTG_Process(uint32_t(m_active), TGP_DESTROY_PORT);
            TG().QVTG_DestroyTimingGenerator(uint32_t(m_active));
        }
        BoundLibrary::TearDown();
    }
    intptr_t m_active = 0;
    std::unique_ptr<timing::CPulsersDlg> m_dialog;
};

TEST_F(PulsersDialog, ChoosingTypesReplacesTheActiveGeneratorAndOkStoresTheType)
{
    fw::ScopedMessageBoxPolicy policy;
    // With no stored type and no active generator the dialog has nothing to start from and must
    // show "None".
    timingtest::ClearPulsersKey();
    Open();
    // Nothing stored: "None", no generator, the setup button hidden.
    EXPECT_EQ(m_dialog->SelectedType(), 0);
    EXPECT_EQ(m_active, 0);
    EXPECT_TRUE(m_dialog->IsDlgButtonChecked(timing::IDC_RADIO_NONE));

    struct Step
    {
        fw::UINT radio;
        int32_t type;
        const char* setupText;
    };
    // Strobix appears twice in a row to cover choosing the type that is already active.
    const Step steps[] = {{timing::IDC_RADIO_DG535, SRS_DG535, "Setup DG535..."},
                          {timing::IDC_RADIO_STROBIX, QV_STROBIX, "Setup Strobix..."},
                          {timing::IDC_RADIO_STROBIX, QV_STROBIX, "Setup Strobix..."},
                          {timing::IDC_RADIO_KESTRA, QV_KESTRA, "Setup Kestra..."},
                          {timing::IDC_RADIO_VANTOR, QV_VANTOR, "Setup Vantor..."}};
    intptr_t previous = 0;
    for (const Step& s : steps) {
        ASSERT_TRUE(m_dialog->ClickControl(s.radio));
        // Even the type already chosen gets a new generator; the old one is gone.
        EXPECT_NE(m_active, 0);
        EXPECT_NE(m_active, previous);
        // The handle from the previous step must answer type 0, which shows that replacing a
        // generator also destroys it. The first step has no predecessor and skips this.
        if (previous) EXPECT_EQ(TG().QVTG_GetType(uint32_t(previous)), 0);
        EXPECT_EQ(TG().QVTG_GetType(uint32_t(m_active)), s.type);
        EXPECT_EQ(m_dialog->GetDlgItemText(timing::IDC_SETUP_PULSER), QString::fromLatin1(s.setupText));
        previous = m_active;
    }
    m_dialog->OnOK();
    int32_t stored = 0;
    // OK stores the type of the last step, not the generator handle, which would mean nothing in a
    // later run.
    ASSERT_TRUE(timing::ReadPulserRegValue(timing::kActivePulserValue, &stored));
    EXPECT_EQ(stored, QV_VANTOR);
    EXPECT_FALSE(IsCommandEnabled(2179)); // a Vantor: TG Trigger and TG Pulse off
    EXPECT_FALSE(IsCommandEnabled(2178));
    for (UINT id : {32956u, 32958u, 32961u})
        EXPECT_FALSE(IsCommandEnabled(id)) << id;
    // A Strobix: the three Strobix commands on, TG Trigger on, TG Pulse for continuous pulsing.
    m_dialog->DestroyWindow();
    // m_active outlives the closed dialog, so the second one starts from the Vantor generator
    // instead of creating another.
    Open();
    EXPECT_EQ(m_dialog->SelectedType(), QV_VANTOR);
    ASSERT_TRUE(m_dialog->ClickControl(timing::IDC_RADIO_STROBIX));
    m_dialog->OnOK();
    for (UINT id : {32956u, 32958u, 32961u})
        EXPECT_TRUE(IsCommandEnabled(id)) << id;
    EXPECT_TRUE(IsCommandEnabled(2179));
    EXPECT_TRUE(IsCommandEnabled(2178));
    EXPECT_TRUE(policy.Log().empty());
}

TEST_F(PulsersDialog, OpeningWithAnActivePulserMakesNoGeneratorAndNoneStoresZero)
{
    // The stored type and the active generator disagree on purpose: the dialog has to follow the
    // existing Strobix and leave the stored DG535 alone.
    ASSERT_TRUE(timing::WritePulserRegValue(timing::kActivePulserValue, SRS_DG535));
    m_active = TG().QVTG_CreateTimingGenerator(QV_STROBIX);
    const intptr_t existing = m_active;
    Open();
    EXPECT_EQ(m_active, existing);
    EXPECT_EQ(m_dialog->SelectedType(), QV_STROBIX);
    // The button keeps its general text here; the type's name appears only after a click on a
    // type.
    EXPECT_EQ(m_dialog->GetDlgItemText(timing::IDC_SETUP_PULSER), QStringLiteral("Setup Pulser..."));
    ASSERT_TRUE(m_dialog->ClickControl(timing::IDC_RADIO_NONE));
    EXPECT_EQ(m_active, 0);
    EXPECT_EQ(TG().QVTG_GetType(uint32_t(existing)), 0);
    // isVisibleTo asks whether the button would show along with its dialog, so the answer does not
    // depend on the dialog itself being on the screen.
    EXPECT_FALSE(m_dialog->GetControl(timing::IDC_SETUP_PULSER)->isVisibleTo(m_dialog->GetSafeHwnd()));
    m_dialog->OnOK();
    // Starts at -1 so that the 0 checked below must have come from the registry.
    int32_t stored = -1;
    ASSERT_TRUE(timing::ReadPulserRegValue(timing::kActivePulserValue, &stored));
    EXPECT_EQ(stored, 0);
}

TEST_F(PulsersDialog, AStoredTypeWithoutActivePulserIsCreatedOnOpening)
{
    ASSERT_TRUE(timing::WritePulserRegValue(timing::kActivePulserValue, SRS_DG535));
    // Opening alone creates the generator and writes it to m_active; no button has been clicked.
    Open();
    EXPECT_EQ(m_dialog->SelectedType(), SRS_DG535);
    EXPECT_EQ(TG().QVTG_GetType(uint32_t(m_active)), SRS_DG535);
    EXPECT_TRUE(m_dialog->IsDlgButtonChecked(timing::IDC_RADIO_DG535));
}

} // namespace
