// "Sequential Gating Setup", its sequence list and the "Sequence Values File" dialog,
// over a test sheet and the simulated generator library.
#include "TimingTestSupport.h"

#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ActivePulser.h"
#include "timing/GenSheet.h"
#include "timing/PulseSeqSetup.h"
#include "timing/PulserHelpers.h"
#include "timing/SeqFileSetupDlg.h"
#include "ui/MessageReporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>

using timing::CSeqFileSetupDlg;
using timing::CTGGenPulseSeqSetup;
using timing::CTGGenSheet;
using S = CTGGenPulseSeqSetup;

namespace {

// Stands for the frame's record, which holds options such as checkWidthAndDelay apart from the
// sheet's own record.
timing::ActivePulserRecord g_frame;

class PulseSeqSetup : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        g_frame = {};
        timing::SetActivePulserRecordProvider([] { return &g_frame; });
        m_sheet = std::make_unique<CTGGenSheet>(QStringLiteral("Test"));
    }
    void TearDown() override
    {
        // A test may have closed the dialog itself. This check relies on the owner pointer set in
        // Open to null m_dialog then. The dialog also has to go before the sheet it was built on.
        if (m_dialog) m_dialog->DestroyWindow();
        if (m_generator) TG().QVTG_DestroyTimingGenerator(uint32_t(m_generator));
        m_sheet.reset();
        timing::SetActivePulserRecordProvider(nullptr);
        BoundLibraryBase::TearDown();
    }
    // Fills the sheet's own record and returns a reference to it, so a test sees what the dialog
    // writes. The numbers make the steps easy to follow: 11 shots have 10 steps between them, so
    // widths from 10 to 110 rise by 10.
    timing::PulserInstance& Make(int32_t type)
    {
        timing::PulserInstance& r = m_sheet->Record();
        m_generator = intptr_t(TG().QVTG_CreateTimingGenerator(type));
        r.generator = m_generator;
        r.numberOfShots = 11;
        r.seqWidthStart = 10;
        r.seqWidthEnd = 110;
        // Nine decimals here and seven digits in the end value would expose a display that rounds.
        r.seqDelayStart = 0.123456789;
        r.seqDelayEnd = 1234567;
        // Code 7 is nanoseconds and code 1 microseconds: a width of 10 with code 7 is listed as
        // 0.010 us further down.
        r.seqWidthStartUnits = r.seqWidthEndUnits = 7;
        r.seqDelayStartUnits = 1;
        r.seqDelayEndUnits = 7;
        r.incrementType = 1;
        r.fastTimeConstant = 1;
        r.fastTimeConstantUnits = 1;
        r.fastAmplitude = 1;
        r.slowTimeConstant = 10;
        r.slowTimeConstantUnits = 1;
        r.slowAmplitude = 1;
        r.repeatPerWidthDelay = 1;
        r.repeatSequence = 1;
        r.onChipAccumulations = 1;
        r.gateWidthIncrement = 1;
        r.gateDelayIncrement = 1;
        return r;
    }
    void Open()
    {
        m_dialog = new CTGGenPulseSeqSetup(m_sheet.get());
        // Gives the dialog the address of m_dialog to clear when it closes, which lets a test call
        // Open again after OK or Cancel.
        m_dialog->SetOwnerPointer(&m_dialog);
        ASSERT_TRUE(m_dialog->Create(nullptr, false));
    }
    std::unique_ptr<CTGGenSheet> m_sheet;
    CTGGenPulseSeqSetup* m_dialog = nullptr;
    intptr_t m_generator = 0;
};

TEST_F(PulseSeqSetup, FixedIncrementsFollowShotsAndOkKeepsUntouchedValuesBitForBit)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    // A copy is needed because r refers to the live record, and comparing that with itself after
    // OK would prove nothing.
    const timing::PulserInstance before = r;
    Open();
    // The increment is the span over the steps, not over the shots: (110 - 10) / (11 - 1) = 10.
    EXPECT_EQ(m_dialog->GetDlgItemText(S::IDC_WINC), "10");
    EXPECT_EQ(m_dialog->GetDlgItemText(S::IDC_DSTART), "0.123456789");
    EXPECT_EQ(m_dialog->GetDlgItemText(S::IDC_DEND), "1234567");
    m_dialog->ClickControl(fw::IDOK);
    // Parsing the shown text again could change the last bit, so the bytes are compared.
    EXPECT_EQ(std::memcmp(&r.seqDelayStart, &before.seqDelayStart, sizeof(double)), 0);
    EXPECT_EQ(r.seqDelayEnd, 1234567);
    EXPECT_EQ(r.seqWidthEnd, 110);
    EXPECT_EQ(r.numberOfShots, 11u);
    // Make does not set the fixed increment. OK stores the one derived from start, end and shots,
    // in the width's unit.
    EXPECT_EQ(r.fixedWidthIncrement, 10);
    EXPECT_EQ(r.fixedWidthIncrementUnits, 7);

    Open();
    // One shot has no steps, and dividing the span by shots - 1 would divide by zero. Both
    // increments have to show 0 instead.
    m_dialog->SetDlgItemText(S::IDC_SHOTS, "1");
    EXPECT_EQ(m_dialog->GetDlgItemText(S::IDC_WINC), "0");
    EXPECT_EQ(m_dialog->GetDlgItemText(S::IDC_DINC), "0");
    m_dialog->ClickControl(fw::IDCANCEL);

    // Increments computed through the array units show without conversion noise.
    r.numberOfShots = 10;
    // Ten shots make nine steps: (950 - 500) / 9 = 50, which must appear as plain "50".
    r.seqDelayStart = 500;
    r.seqDelayEnd = 950;
    r.seqDelayStartUnits = r.seqDelayEndUnits = 7;
    Open();
    EXPECT_EQ(m_dialog->GetDlgItemText(S::IDC_DINC), "50");
}

TEST_F(PulseSeqSetup, UnitChangeKeepsTheNumberAndConvertsTheLimits)
{
    Make(QV_STROBIX);
    Open();
    // Taken before the unit changes, because the limits are expressed in whichever unit is
    // selected.
    const double min = m_dialog->Minimum(S::IDC_DEND), max = m_dialog->Maximum(S::IDC_DEND);
    fw::CComboBox units = m_dialog->ComboBox(S::IDC_DEND_UNITS);
    int micro = -1;
    // Finds microseconds by the item's data, so the test does not depend on the order of the list.
    // If no item matches, micro stays -1 and the assertion below stops the test.
    for (int i = 0; i < units.GetCount(); ++i)
        if (units.GetItemData(i) == 1) micro = i;
    ASSERT_GE(micro, 0);
    m_dialog->SelectControlItem(S::IDC_DEND_UNITS, micro);
    // The number stays while its meaning changes: 1234567 ns becomes 1234567 us. The limits are
    // physical, so in the larger unit their numbers shrink by 1000.
    EXPECT_EQ(m_dialog->Value(S::IDC_DEND), 1234567);
    EXPECT_DOUBLE_EQ(m_dialog->Minimum(S::IDC_DEND), min / 1000);
    EXPECT_DOUBLE_EQ(m_dialog->Maximum(S::IDC_DEND), max / 1000);
}

TEST_F(PulseSeqSetup, OkRefusesTooManyPointsToSaveAndTheVantorSum)
{
    timing::PulserInstance& r = Make(QV_VANTOR);
    Open();
    {
        fw::ScopedMessageBoxPolicy policy;
        // The point limit concerns saving, so the test first makes sure that the box is checked.
        ASSERT_TRUE(m_dialog->IsDlgButtonChecked(S::IDC_SAVE_TO_FILE)); // the frame's option
        m_dialog->SetDlgItemText(S::IDC_SHOTS, "70000");
        m_dialog->ClickControl(fw::IDOK);
        ASSERT_EQ(policy.Log().size(), 1u);
        const QString text = policy.Log()[0].text;
        EXPECT_TRUE(text.contains("(70000)") && text.contains("(65535)") && text.contains("Lower the Number of Images"))
            << text.toStdString();
        // A refused OK stores nothing and leaves the dialog open; the next block goes on with the
        // same one.
        EXPECT_EQ(r.numberOfShots, 11u);
    }
    {
        fw::ScopedMessageBoxPolicy policy;
        // Puts the count back within the limit, so that the sum of width and delay is what OK
        // refuses now: 500000000 + 600000000 = 1100000000 ns.
        m_dialog->SetDlgItemText(S::IDC_SHOTS, "11");
        m_dialog->SetDlgItemText(S::IDC_WEND, "500000000");
        m_dialog->SetDlgItemText(S::IDC_DEND, "600000000");
        m_dialog->ClickControl(fw::IDOK);
        ASSERT_EQ(policy.Log().size(), 1u);
        EXPECT_TRUE(policy.Log()[0].text.startsWith("Maximum width and delay cannot sum to a value greater than"));
        EXPECT_EQ(r.seqWidthEnd, 110);
    }
}

TEST_F(PulseSeqSetup, RepeatSpinsStopAtOneAndZeroAndCancelLeavesEverything)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    // Starts at the lower end so that one step down tests the floor. The other repeat already
    // stands at 1 from Make, and its floor is 1, not 0.
    r.repeatSequence = 0;
    g_frame.checkWidthAndDelay = 1;
    Open();
    m_dialog->Stepper(S::IDC_REPEAT_SPIN)->Step(-1);
    m_dialog->Stepper(S::IDC_REPEAT_SEQ_SPIN)->Step(-1);
    EXPECT_EQ(m_dialog->GetDlgItemText(S::IDC_REPEAT), "1");
    EXPECT_EQ(m_dialog->GetDlgItemText(S::IDC_REPEAT_SEQ), "0");
    // This option belongs to the frame's record and the width to the sheet's. Cancel has to leave
    // both as they were.
    m_dialog->ClickControl(S::IDC_CHECK_LIMITS);
    m_dialog->SetDlgItemText(S::IDC_WSTART, "99");
    m_dialog->ClickControl(fw::IDCANCEL);
    EXPECT_EQ(r.seqWidthStart, 10);
    EXPECT_EQ(g_frame.checkWidthAndDelay, 1);
}

TEST_F(PulseSeqSetup, TheSequenceListsWidthsAndDelaysInMicrosecondsWithTwelveDecimals)
{
    timing::PulserInstance& r = Make(QV_STROBIX);
    // With start and end in nanoseconds, 0 to 100 over 11 shots rises by 10 ns a shot.
    r.seqDelayStart = 0;
    r.seqDelayStartUnits = 7;
    r.seqDelayEnd = 100;
    Open();
    // Cleared after Open, so a "Destroy" found below can come only from ViewSequence.
    clearLog();
    std::vector<double> widths, delays;
    ASSERT_TRUE(m_dialog->ViewSequence(false, &widths, &delays));
    ASSERT_EQ(widths.size(), 11u);
    // The lists are in microseconds whatever the record's units: 10 ns is 0.010, and index 10 is
    // the last of the 11 shots.
    EXPECT_NEAR(widths[0], 0.010, 1e-12);
    EXPECT_NEAR(widths[10], 0.110, 1e-12);
    EXPECT_NEAR(delays[10], 0.100, 1e-12);
    // The private generator and its port go on every path.
    EXPECT_TRUE(Log().contains("Destroy")) << Log().toStdString();

    timing::CTwoColumnListDlg* list = new timing::CTwoColumnListDlg("Width / Delay Sequence", 2, "Width ( us )",
                                                                    widths.data(), "Delay ( us )", delays.data());
    ASSERT_TRUE(list->Create(nullptr, false));
    // Row 1 is the second shot, 10 + 10 = 20 ns. The text carries a leading space that belongs to
    // the expected format.
    EXPECT_EQ(list->ListCtrl(timing::CTwoColumnListDlg::IDC_LIST).GetItemText(1, 0), " 0.020000000000");
    list->DestroyWindow();
}

TEST_F(PulseSeqSetup, VantorWithSyncCollectionHidesTheRepeatOfEachWidthAndDelay)
{
    Make(QV_VANTOR);
    // Reports id 162 as readable with the value 0 and marks every other id unreadable. That answer
    // is enough for the dialog to take the collection as sync.
    timing::SetCameraAccess({[](int32_t id, bool* readable, int32_t* value) {
                                 *readable = id == 162;
                                 *value = 0;
                                 return true;
                             },
                             nullptr});
    Open();
    // The stub is removed before the checks, so what they see was settled while the dialog was
    // being created.
    timing::SetCameraAccess({});
    EXPECT_TRUE(m_dialog->GetControl(S::IDC_REPEAT)->isHidden());
    EXPECT_EQ(m_dialog->GetDlgItemText(S::IDC_REPEAT_LABEL), "Not supported with full speed (sync) data collection.");
}

TEST_F(PulseSeqSetup, NoPrivateGeneratorShowsOnlyErrorCreatingList)
{
    Make(QV_STROBIX);
    Open();
    auto setCreateFails =
        reinterpret_cast<void (*)(int32_t)>(win32::GetProcAddress(m_module, "QvtgSim_SetCreateFails"));
    ASSERT_NE(setCreateFails, nullptr);
    // Switched on only now, because Make needs a working create call for the sheet's own
    // generator.
    setCreateFails(1);
    fw::ScopedMessageBoxPolicy policy;
    EXPECT_FALSE(m_dialog->ViewSequence(true));
    // Switched back before the ASSERT below, which would leave the test at once and keep creation
    // failing in the library.
    setCreateFails(0);
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log()[0].text, "Error Creating List");
}

// Needs no generator library, so it builds on the plain test class. The dialog works on the
// fixture's members: after OK the results are read from m_name and m_useDefault.
class SeqFileDialog : public ::testing::Test
{
protected:
    void Open()
    {
        m_dialog = new CSeqFileSetupDlg(m_name, m_useDefault, m_ask, m_notify);
        m_dialog->SetOwnerPointer(&m_dialog);
        ASSERT_TRUE(m_dialog->Create(nullptr, false));
    }
    // Stands for a user's edit. Text set by code is flagged as modified by hand, and the name is
    // then committed explicitly.
    void Type(const QString& text)
    {
        m_dialog->SetDlgItemText(CSeqFileSetupDlg::IDC_NAME, text);
        m_dialog->SetModify(CSeqFileSetupDlg::IDC_NAME, true);
        m_dialog->CommitName();
    }
    void TearDown() override
    {
        if (m_dialog) m_dialog->DestroyWindow();
        timing::SetDefaultDataExtensionProvider(nullptr);
    }
    QString m_name;
    int32_t m_useDefault = 0, m_ask = 0, m_notify = 0;
    CSeqFileSetupDlg* m_dialog = nullptr;
};

TEST_F(SeqFileDialog, NamesSplitIntoFolderAndBaseAndWildcardsAreCut)
{
    m_name = "/data/RUN1";
    Open();
    EXPECT_EQ(m_dialog->GetDlgItemText(CSeqFileSetupDlg::IDC_NAME), "RUN1");
    EXPECT_EQ(m_dialog->GetDlgItemText(CSeqFileSetupDlg::IDC_FOLDER), "/data/");
    // A bare name keeps the folder already shown; only a name with a path replaces it.
    Type("SEQ2");
    EXPECT_EQ(m_dialog->GetDlgItemText(CSeqFileSetupDlg::IDC_FOLDER), "/data/");
    // The name is cut at the first wildcard, so the extension behind it goes too: "SEQ?.X" becomes
    // "SEQ".
    Type("/tmp/SEQ?.X");
    EXPECT_EQ(m_dialog->GetDlgItemText(CSeqFileSetupDlg::IDC_NAME), "SEQ");
    EXPECT_EQ(m_dialog->GetDlgItemText(CSeqFileSetupDlg::IDC_FOLDER), "/tmp/");
    m_dialog->ClickControl(fw::IDOK);
    EXPECT_EQ(m_name, "/tmp/SEQ");
}

TEST_F(SeqFileDialog, AnExistingFileAsksAndNoStoresNothingWhileAnEmptyNameNeedsTheDefault)
{
    QTemporaryDir dir;
    // The file has the extension, but the name typed below has none. The check finds it only by
    // adding the provider's ".KXD".
    QFile file(dir.path() + "/OLD.KXD");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    timing::SetDefaultDataExtensionProvider([] { return QStringLiteral(".KXD"); });
    m_name = "/data/RUN1";
    m_ask = 1;
    Open();
    {
        // Scripts No as the answer to the overwrite question.
        fw::ScopedMessageBoxPolicy policy({fw::IDNO});
        Type(dir.path() + "/OLD");
        ASSERT_EQ(policy.Log().size(), 1u);
        // The reporter asks, as a warning of the program.
        EXPECT_EQ(policy.Log()[0].severity, fw::Severity::Warning);
        EXPECT_EQ(policy.Log()[0].caption, SeverityCaption(SEV_WARNING));
        EXPECT_EQ(policy.Log()[0].text, "Data File " + QFileInfo(dir.path() + "/OLD.KXD").absoluteFilePath() +
                                            " Exists!  Do You Want To Overwrite It?");
        // No empties the folder field; it does not go back to "/data/". The stored name survives
        // even so, as the OK below shows.
        EXPECT_EQ(m_dialog->GetDlgItemText(CSeqFileSetupDlg::IDC_FOLDER), "");
    }
    m_dialog->ClickControl(fw::IDOK);
    EXPECT_EQ(m_name, "/data/RUN1"); // the old names were kept

    m_name.clear();
    m_ask = 0;
    Open();
    {
        fw::ScopedMessageBoxPolicy policy;
        // Refused with an empty name and the default off, and the dialog stays open. Once the
        // default box is clicked, the same OK with the same empty name is accepted.
        m_dialog->ClickControl(fw::IDOK);
        ASSERT_EQ(policy.Log().size(), 1u);
        EXPECT_EQ(policy.Log()[0].text, "If Not Using The Default, A Valid File Name Must Be Provided");
        m_dialog->ClickControl(CSeqFileSetupDlg::IDC_USE_DEFAULT);
        m_dialog->ClickControl(fw::IDOK);
    }
    EXPECT_EQ(m_useDefault, 1);
    EXPECT_EQ(m_name, "");
}

} // namespace
