// The "Gating" page in a test sheet over the simulated generator library.
#include "TimingTestSupport.h"

#include "platform/framework/dialogs/Controls.h"
#include "timing/GenPulsing.h"
#include "timing/GenSheet.h"
#include "timing/PulserHelpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>

using timing::CTGGenPulsing;
using timing::CTGGenSheet;
using P = CTGGenPulsing;

namespace {

// At file scope because the camera callback in the bracket test captures nothing. 0 makes that
// callback report no camera at all.
int32_t g_fastPulse = 0;

// Shows the page on a sheet with a generator of a chosen type. A test calls Make, fills in the
// record and only then calls Open, because creating the page reads the record and may correct it.
class GatingPage : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        g_fastPulse = 0;
    }
    void TearDown() override
    {
        if (m_sheet) m_sheet->DestroyWindow();
        m_sheet.reset();
        m_page.reset();
        // One test calls Make once per case, so all generators are collected and destroyed
        // together at the end.
        for (intptr_t g : m_generators) TG().QVTG_DestroyTimingGenerator(uint32_t(g));
        timing::SetCameraAccess({});
        BoundLibraryBase::TearDown();
    }
    timing::PulserInstance& Make(int32_t type)
    {
        m_page = std::make_unique<CTGGenPulsing>();
        m_sheet = std::make_unique<CTGGenSheet>(QStringLiteral("Test"));
        m_sheet->SetOwnedByClient();
        m_sheet->SetDeleteOnDestroy(false);
        m_sheet->AddPage(m_page.get());
        timing::PulserInstance& r = m_sheet->Record();
        r.generator = intptr_t(TG().QVTG_CreateTimingGenerator(type));
        m_generators.push_back(r.generator);
        r.type = int16_t(type);
        return r;
    }
    void Open() { ASSERT_TRUE(m_sheet->Create(nullptr, false)); }
    // isHidden tells whether the control itself was hidden, so the answer does not depend on the
    // sheet being visible on screen.
    bool Hidden(fw::UINT id) const { return m_page->GetControl(id)->isHidden(); }
    bool Enabled(fw::UINT id) const { return m_page->GetControl(id)->isEnabled(); }
    bool Checked(fw::UINT id) const { return m_page->Control<QRadioButton>(id)->isChecked(); }

    std::unique_ptr<CTGGenPulsing> m_page;
    std::unique_ptr<CTGGenSheet> m_sheet;
    std::vector<intptr_t> m_generators;
};

// Type 0 has no gating parameters, so the page must hide the groups that depend on them and keep
// the controls that work for every generator.
TEST_F(GatingPage, AGeneratorWithoutGatingParametersShowsOnlyTheModeAndSetup)
{
    Make(0);
    Open();
    for (fw::UINT id : {P::IDC_REPETITIVE, P::IDC_SEQUENTIAL, P::IDC_SETUP})
        EXPECT_FALSE(Hidden(id)) << id;
    for (fw::UINT id : {P::IDC_GATING_GROUP, P::IDC_BRACKET_GROUP, P::IDC_BRACKET_ON, P::IDC_START_GROUP,
                        P::IDC_START_MAIN, P::IDC_ANTICIPATE_TIME, P::IDC_BURST_GROUP, P::IDC_BURST_ON,
                        P::IDC_BURST_COUNT, P::IDC_BURST_PERIOD_SPIN})
        EXPECT_TRUE(Hidden(id)) << id;
}

TEST_F(GatingPage, BracketRefreshForcesBracketPulsingOffOnlyWhereTheStartCannotWork)
{
    struct Case
    {
        const char* name;
        double delayNs;
        int16_t start;
        int32_t burst;
        int16_t trigger;
        int32_t fastPulse;
        bool staysOn, notice, mainEnabled;
    };
    // The start types are 1 main + burst, 2 main, 3 pre-trigger and 4 anticipator. With the 500 ns
    // minimum, a main start at 100 ns is switched off with a notice, while the anticipator start
    // stays on at the same delay. A fast pulse replaces the delay, so even 1e6 ns counts as 2 ns
    // and fails. A missing burst or external trigger switches bracket pulsing off without the
    // notice.
    const Case cases[] = {
        {"main below the 500 ns default", 100, 2, 0, 0, 0, false, true, false},
        {"anticipator below the minimum", 100, 4, 0, 0, 0, true, false, false},
        {"main above the minimum", 1000, 2, 0, 0, 0, true, false, true},
        {"fast pulse counts as 2 ns", 1e6, 2, 0, 0, 1, false, true, false},
        {"main + burst without burst", 1000, 1, 0, 0, 0, false, false, true},
        {"main + burst with burst", 1000, 1, 1, 0, 0, true, false, true},
        {"pre-trigger without external trigger", 1000, 3, 0, 0, 0, false, false, true},
        {"pre-trigger with external trigger", 1000, 3, 0, 1, 0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_fastPulse = c.fastPulse;
        // Answers for one parameter id only, and only while a case has the fast pulse switched on.
        timing::SetCameraAccess({[](int32_t id, bool* readable, int32_t* value) {
                                     *readable = id == 233;
                                     *value = g_fastPulse;
                                     return g_fastPulse != 0;
                                 },
                                 nullptr});
        timing::PulserInstance& r = Make(QV_STROBIX);
        r.gateDelay = c.delayNs;
        // Unit 7 is nanoseconds, so the delays in the table are used as they stand.
        r.gateDelayUnits = 7;
        r.bracketPulse = 1;
        r.bracketStartType = c.start;
        r.burstActive = c.burst;
        r.triggerMode = c.trigger;
        // These three lie within their ranges, so replacing bad values by defaults plays no part
        // in the results.
        r.anticipatorTime = 5;
        r.burstPeriod = 1;
        r.burstCount = 1;
        Open();
        EXPECT_EQ(r.bracketPulse, c.staysOn ? 1 : 0);
        EXPECT_EQ(Checked(P::IDC_BRACKET_ON), c.staysOn);
        EXPECT_EQ(Checked(P::IDC_BRACKET_OFF), !c.staysOn);
        EXPECT_EQ(!Hidden(P::IDC_BELOW_MINIMUM), c.notice);
        // Checked only while bracket pulsing stays on, so mainEnabled has no effect in the rows
        // that switch it off.
        if (c.staysOn) EXPECT_EQ(Enabled(P::IDC_START_MAIN), c.mainEnabled);
        // Make replaces the page before the sheet in the next round, so the old window has to be
        // gone by then.
        m_sheet->DestroyWindow();
    }
}

TEST_F(GatingPage, ClicksChangeOnlyTheRecordAndBracketStartSetsTheAnticipator)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    // A delay of 1 us is 1000 ns, above the 500 ns minimum, so the main start can be clicked.
    r.gateDelay = 1;
    r.gateDelayUnits = 1;
    r.bracketPulse = 1;
    r.bracketStartType = 4;
    r.burstPeriod = 1;
    r.burstCount = 1;
    r.anticipatorTime = 5;
    Open();
    // Cleared after opening, so only calls caused by the clicks are counted. The clicks must
    // change the record and leave the generator alone.
    clearLog();
    m_page->ClickControl(P::IDC_SEQUENTIAL);
    EXPECT_EQ(r.pulsingMode, 1);
    m_page->ClickControl(P::IDC_START_MAIN);
    EXPECT_EQ(r.bracketStartType, 2);
    // Choosing the main start also switches the anticipator on, so one click changes two fields of
    // the record.
    EXPECT_EQ(r.anticipatorActive, 1);
    m_page->ClickControl(P::IDC_BURST_ON);
    EXPECT_EQ(r.burstActive, 1);
    EXPECT_TRUE(Enabled(P::IDC_BURST_COUNT));
    EXPECT_FALSE(Log().contains("SetParam")) << Log().toStdString();
}

TEST_F(GatingPage, OutOfRangeValuesTakeTheDefaultAndSpinsClampWide)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    r.anticipatorTime = -1;   // range 0..10000, default 0
    r.burstCount = 32767;     // at the maximum
    r.burstPeriod = 123456.7;  // in range (0.01..1e6): shown in full, kept
    r.burstActive = 1;
    Open();
    EXPECT_EQ(r.anticipatorTime, 0);
    EXPECT_EQ(m_page->GetDlgItemText(P::IDC_BURST_PERIOD), "123456.7");
    EXPECT_EQ(r.burstPeriod, 123456.7);
    m_page->Stepper(P::IDC_BURST_COUNT_SPIN)->Step(+1);
    EXPECT_EQ(r.burstCount, 32767);
    m_page->Stepper(P::IDC_BURST_PERIOD_SPIN)->Step(-1);
    // One step down is 0.01. The exact comparison also requires the result to be the double
    // nearest to 123456.69, without a rounding tail from the subtraction.
    EXPECT_EQ(r.burstPeriod, 123456.69);
    EXPECT_EQ(m_page->GetDlgItemText(P::IDC_BURST_PERIOD), "123456.69");

    fw::ScopedMessageBoxPolicy policy;
    m_page->SetDlgItemText(P::IDC_BURST_PERIOD, "abc");
    EXPECT_EQ(r.burstPeriod, 123456.69);
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log()[0].text, "INVALID INPUT !");
    // Empty text counts as 0 even though the range starts at 0.01: typing is not held to the
    // limits that apply when the page opens.
    m_page->SetDlgItemText(P::IDC_BURST_PERIOD, "");
    EXPECT_EQ(r.burstPeriod, 0);
}

// Presses a button of the modal window the Setup button opened, once it is shown.
void PressInModal(const QString& button, std::function<void(QWidget*)> before = {})
{
    // The click that opens the set-up does not return until the window closes, so this must be
    // queued before that click. The timer then fires inside the modal window's own event loop.
    // Both arguments are captured by value because this function has returned by then.
    QTimer::singleShot(0, [button, before] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        // Runs before the button is pressed, so a test can check or edit the window's contents
        // while it is open.
        if (before) before(modal);
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->text() == button) b->click();
    });
}

TEST_F(GatingPage, SetupOpensTheSetUpOfThePulsingMode)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    r.gateWidth = 100;
    r.gateWidthUnits = 1; // the Strobix's gate starts at 1 us: OK would refuse 100 ns
    r.numberOfShots = 10;
    Open();
    // OK must write the new width into the sheet's record, which is the one r refers to.
    PressInModal("OK", [](QWidget* modal) {
        QList<QLineEdit*> edits = modal->findChildren<QLineEdit*>();
        ASSERT_FALSE(edits.isEmpty());
        EXPECT_EQ(edits[0]->text(), "100"); // the repetitive set-up's gate width
        edits[0]->setText("250");
    });
    m_page->ClickControl(P::IDC_SETUP);
    EXPECT_EQ(r.gateWidth, 250);

    m_page->ClickControl(P::IDC_SEQUENTIAL);
    PressInModal("Cancel", [](QWidget* modal) {
        EXPECT_FALSE(modal->findChildren<QPushButton*>(QString()).isEmpty());
        bool sequential = false;
        // This button is what tells the sequential set-up from the repetitive one, so finding it
        // proves that the mode chosen by the click decides which window opens.
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            sequential |= b->text() == "View Width / Delay Sequence...";
        EXPECT_TRUE(sequential);
    });
    m_page->ClickControl(P::IDC_SETUP);
    EXPECT_EQ(r.numberOfShots, 10u);
}

// On a plain property sheet the page has no record to edit. The test passes if creating it and
// clicking its controls goes through without a crash; there is no value to compare.
TEST_F(GatingPage, APageOutsideASheetEditsNothing)
{
    CTGGenPulsing page;
    fw::CPropertySheet sheet(QStringLiteral("Plain"));
    // Sheet and page are local objects here, so destroying the window must not delete the sheet.
    sheet.SetDeleteOnDestroy(false);
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create(nullptr, false));
    page.ClickControl(P::IDC_SEQUENTIAL);
    page.ClickControl(P::IDC_BURST_ON);
    sheet.DestroyWindow();
}

} // namespace
