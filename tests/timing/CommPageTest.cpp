// The "Comm Port" page in a test sheet over the simulated library's call log.
#include "TimingTestSupport.h"

#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/GenComm.h"
#include "timing/GenPulsing.h"
#include "timing/GenSheet.h"

using timing::CTGGenComm;
using timing::CTGGenSheet;
using C = CTGGenComm;

namespace {

// Puts the page on a sheet together with a second page, so that a test can leave it, and watches
// the port through the call log and the sheet's record. The sheet gets plain pointers to both
// pages, which stay owned by the fixture.
class CommPage : public timingtest::BoundLibraryBase
{
protected:
    void TearDown() override
    {
        // The window goes first, then the sheet, then the pages it points to. The generator is
        // destroyed while the library is still bound, before the base class tears down.
        if (m_sheet) m_sheet->DestroyWindow();
        m_sheet.reset();
        m_comm.reset();
        m_other.reset();
        if (m_generator) TG().QVTG_DestroyTimingGenerator(uint32_t(m_generator));
        BoundLibraryBase::TearDown();
    }
    timing::PulserInstance& Open(int16_t portType, int32_t address)
    {
        m_sheet = std::make_unique<CTGGenSheet>(QStringLiteral("Test"));
        m_sheet->SetOwnedByClient();
        // The fixture's unique_ptr owns the sheet, so destroying its window must not delete the
        // object as well.
        m_sheet->SetDeleteOnDestroy(false);
        m_comm = std::make_unique<CTGGenComm>(0);
        m_other = std::make_unique<timing::CTGGenPulsing>(0);
        m_sheet->AddPage(m_comm.get());
        m_sheet->AddPage(m_other.get());
        timing::PulserInstance& r = m_sheet->Record();
        m_generator = intptr_t(TG().QVTG_CreateTimingGenerator(QV_VANTOR));
        r.generator = m_generator;
        r.portType = portType;
        r.portAddress = address;
        // The generator gets the same port type as the record before the page is created, so the
        // page starts with a type that is already applied.
        TG().QVTG_SetULongParam(uint32_t(m_generator), TGC_PORT_TYPE, uintptr_t(portType), 0);
        // ASSERT_TRUE needs a function returning void, so a failed creation is only recorded here.
        EXPECT_TRUE(m_sheet->Create(nullptr, false));
        return r;
    }
    // Counts occurrences of a piece of text in the log, so "Process" alone matches such calls for
    // every generator and code.
    int Count(const QString& what) const { return int(Log().count(what)); }
    // Finds the entry by its item data, so the tests do not depend on the order of the list. Gives
    // -1 for a type that is not offered.
    int IndexOf(int16_t type) const
    {
        fw::CComboBox combo = m_comm->ComboBox(C::IDC_TYPE);
        for (int i = 0; i < combo.GetCount(); ++i)
            if (combo.GetItemData(i) == type) return i;
        return -1;
    }
    std::unique_ptr<CTGGenSheet> m_sheet;
    std::unique_ptr<CTGGenComm> m_comm;
    std::unique_ptr<timing::CTGGenPulsing> m_other;
    intptr_t m_generator = 0;
};

TEST_F(CommPage, TheAppliedTypeTouchesNoPortAndAnotherTypeIsAppliedAtOnce)
{
    timing::PulserInstance& r = Open(6, 1);
    EXPECT_FALSE(m_comm->GetControl(C::IDC_ADDRESS)->isHidden());
    clearLog();
    m_comm->SelectControlItem(C::IDC_TYPE, IndexOf(6));
    EXPECT_EQ(Count("Process"), 0) << Log().toStdString();
    m_comm->SelectControlItem(C::IDC_TYPE, IndexOf(15));
    EXPECT_EQ(r.portType, 15);
    EXPECT_EQ(Count(QStringLiteral("Process %1 2002").arg(m_generator)), 1);
    EXPECT_EQ(Count(QStringLiteral("Process %1 2001").arg(m_generator)), 1);
    EXPECT_TRUE(m_comm->GetControl(C::IDC_ADDRESS)->isHidden());
    m_comm->SelectControlItem(C::IDC_TYPE, IndexOf(5));
    EXPECT_FALSE(m_comm->GetControl(C::IDC_ADDRESS)->isHidden());
}

// Typing only marks the port as pending, with portFailed as the mark: the stored address 1 leaves
// it at 0, and 3 sets it to 1 without any port call. Leaving the page applies the address and
// clears the mark.
TEST_F(CommPage, ATypedAddressIsAppliedOnceWhenThePageIsLeft)
{
    timing::PulserInstance& r = Open(6, 1);
    clearLog();
    m_comm->SetDlgItemText(C::IDC_ADDRESS, "1");
    EXPECT_EQ(r.portFailed, 0);
    m_comm->SetDlgItemText(C::IDC_ADDRESS, "3");
    EXPECT_EQ(r.portFailed, 1);
    EXPECT_EQ(Count("Process"), 0);
    // Page 1 is the second page added in Open, so activating it leaves the comm page.
    ASSERT_TRUE(m_sheet->SetActivePage(1));
    EXPECT_EQ(Count(QStringLiteral("Process %1 2002").arg(m_generator)), 1) << Log().toStdString();
    EXPECT_EQ(Count(QStringLiteral("Process %1 2001").arg(m_generator)), 1);
    EXPECT_EQ(r.portFailed, 0);
    EXPECT_EQ(r.portAddress, 3);
}

TEST_F(CommPage, APortThatCannotBeCreatedSaysSoAndStaysPending)
{
    timing::PulserInstance& r = Open(6, 1);
    auto setPortFails = reinterpret_cast<void (*)(int32_t)>(win32::GetProcAddress(m_module, "QvtgSim_SetPortFails"));
    ASSERT_NE(setPortFails, nullptr);
    setPortFails(1);
    fw::ScopedMessageBoxPolicy policy;
    m_comm->SetDlgItemText(C::IDC_ADDRESS, "4");
    m_comm->ClickControl(C::IDC_INITIALIZE);
    // Switched back before the first ASSERT that follows, because a failing ASSERT ends the test
    // and the simulated failure would stay on.
    setPortFails(0);
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_TRUE(policy.Log()[0].text.startsWith("Unable To Create ")) << policy.Log()[0].text.toStdString();
    EXPECT_EQ(r.portFailed, 1);
}

} // namespace
