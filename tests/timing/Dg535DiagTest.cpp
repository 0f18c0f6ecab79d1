// The DG535 / GPIB diagnostics over the simulated DG535: raw lines, the status bytes
// explained by their highest set bit, the port address range and the repeats.
#include "TimingTestSupport.h"

#include "hardware/CommandEnable.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ActivePulser.h"
#include "timing/Dg535DiagDlg.h"

using namespace timing;
using D = CDg535DiagDlg;

namespace {

// Stands in for the program's active pulser. It lives at file scope because the provider hands out
// its address and the dialog writes the generator it creates into it.
ActivePulserRecord g_active;

// Supplies the dialog with an active pulser record and lets the tests choose the status bytes that
// the simulated DG535 returns. The record is shared by the tests, so SetUp clears it before each
// one.
class Dg535Diagnostics : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        g_active = {};
        SetActivePulserRecordProvider([] { return &g_active; });
        statusBytes = reinterpret_cast<void (*)(uint32_t, int32_t, int32_t)>(
            win32::GetProcAddress(m_module, "QvtgSim_SetStatusBytes"));
    }
    void TearDown() override
    {
        // The dialog must go before the generator it talks to, and the provider is withdrawn only
        // once nothing asks for the record any more.
        if (D* d = D::Current()) d->DestroyWindow();
        if (g_active.generator) TG().QVTG_DestroyTimingGenerator(uint32_t(g_active.generator));
        SetActivePulserRecordProvider(nullptr);
        BoundLibraryBase::TearDown();
    }
    // The reply box shows line breaks as "\n".
    QString Reply(D* d) const { return d->GetDlgItemText(D::IDC_REPLY).replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }
    void (*statusBytes)(uint32_t, int32_t, int32_t) = nullptr;
};

TEST_F(Dg535Diagnostics, StatusBytesExplainTheirHighestListedBit)
{
    // The command is enabled by hand first, so that the dialog's own switching can be seen: off
    // while it is open, on again after it closes.
    SetCommandEnable(D::kCommand, TRUE);
    D* d = D::Open(nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(g_active.generator, 0) << "the dialog made a DG535 the active pulser";
    EXPECT_FALSE(IsCommandEnabled(D::kCommand));
    // Only one dialog can be open at a time; a second Open gives null and leaves the first in
    // place.
    EXPECT_EQ(D::Open(nullptr), nullptr);
    const uint32_t g = uint32_t(g_active.generator);
    struct Case
    {
        int es, is;
        bool error;
        const char* reply;
    };
    // 12 is 8 + 4, so bits 3 and 2 are set and only bit 3 is explained. 32 is reported without any
    // explanation line.
    const Case cases[] = {
        {12, 0, true, "ES returned value : 12\r\n Bit 3: Wrong Mode For The Command"},
        {0, 32, false, "IS Returned Value : 32"},
        {0, 66, false, "IS Returned Value : 66\r\n Bit 5: Service Request"},
    };
    for (const Case& c : cases) {
        statusBytes(g, c.es, c.is);
        d->ClickControl(c.error ? D::IDC_ERROR_STATUS : D::IDC_INSTRUMENT_STATUS);
        EXPECT_EQ(Reply(d), QString::fromLatin1(c.reply));
    }
    // An unknown command fails to write and leaves bit 0 in the error status.
    statusBytes(g, 0, 0);
    d->SetDlgItemText(D::IDC_COMMAND, QStringLiteral("XY 1"));
    d->ClickControl(D::IDC_SEND);
    EXPECT_EQ(Reply(d), QStringLiteral("Write Operation Failed"));
    d->ClickControl(D::IDC_ERROR_STATUS);
    EXPECT_EQ(Reply(d), QStringLiteral("ES returned value : 1\r\n Bit 0: Unrecognized Command"));
    d->SetDlgItemText(D::IDC_COMMAND, QStringLiteral("IS"));
    d->ClickControl(D::IDC_SEND);
    EXPECT_EQ(Reply(d), QStringLiteral("Write The String To DG535"));
    // Sending and receiving are separate steps. The first receive takes the waiting reply, so the
    // second finds nothing and says that a command has to be sent first.
    d->ClickControl(D::IDC_RECEIVE);
    EXPECT_EQ(Reply(d), QStringLiteral("0"));
    d->ClickControl(D::IDC_RECEIVE);
    EXPECT_EQ(Reply(d), QStringLiteral("Nothing To Receive.  Send A Command First."));

    d->ClickControl(fw::IDCANCEL);
    EXPECT_EQ(D::Current(), nullptr);
    EXPECT_TRUE(IsCommandEnabled(D::kCommand));
}

TEST_F(Dg535Diagnostics, RepeatsStayAtZeroAnAddressOutsideTheRangeTakesTheDefaultAndWrongDigitsAreRefused)
{
    g_active.generator = TG().QVTG_CreateTimingGenerator(SRS_DG535);
    // The port is created before the dialog opens, so the dialog finds a generator that is already
    // in use.
    TG().QVTG_Process(uint32_t(g_active.generator), TGP_CREATE_PORT);
    {
        // A stored address of 40 where the generator takes 0..30.
        D* first = D::Open(nullptr);
        ASSERT_NE(first, nullptr);
        // Limited to this block, so messages raised here do not count among those checked at the
        // end of the test.
        fw::ScopedMessageBoxPolicy boxes;
        first->SetDlgItemText(D::IDC_ADDRESS, QStringLiteral("40"));
        first->ClickControl(fw::IDCANCEL);
    }
    D* d = D::Open(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Record().portAddress, 15) << "the library's default GPIB address";
    EXPECT_EQ(d->GetDlgItemText(D::IDC_ADDRESS), QStringLiteral("15"));

    d->CheckDlgButton(D::IDC_CHECKING, 1);
    d->ClickControl(D::IDC_CHECKING);
    d->CheckDlgButton(D::IDC_CHECKING, 1);
    d->SetDlgItemText(D::IDC_REPEATS, QStringLiteral("0"));
    fw::CSpinStepper* spin = d->Stepper(D::IDC_REPEATS_SPIN);
    ASSERT_NE(spin, nullptr);
    // Puts the spin below zero and sends the scroll message by hand, as a click on its lower arrow
    // would. Both the text and the record must stay at 0.
    spin->SetPos32(-1);
    // reinterpret_cast does not adjust a pointer, so the spin is first converted to QWidget* to
    // pass the address of the widget itself.
    d->SendMessage(fw::WM_VSCROLL, fw::SB_THUMBPOSITION, reinterpret_cast<fw::LPARAM>(static_cast<QWidget*>(spin)));
    EXPECT_EQ(d->GetDlgItemText(D::IDC_REPEATS), QStringLiteral("0"));
    EXPECT_EQ(d->Record().commandRepeats, 0);

    fw::ScopedMessageBoxPolicy boxes;
    d->SetDlgItemText(D::IDC_REPEATS, QStringLiteral("99999"));
    d->SetDlgItemText(D::IDC_REPEATS, QStringLiteral("2x"));
    // One message for the number that is too large and one for the text with a letter. Both come
    // as soon as the text is set, and the record keeps its 0.
    ASSERT_EQ(boxes.Log().size(), 2u);
    EXPECT_EQ(boxes.Log()[0].text, QStringLiteral("INVALID INPUT !"));
    EXPECT_EQ(d->Record().commandRepeats, 0);
}

} // namespace
