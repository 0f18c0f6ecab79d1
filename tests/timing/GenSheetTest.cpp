// The generator sheet base: limit checks with their reset prompt, the automation
// setters and the macro value getters the model sheets record with.
#include "TimingTestSupport.h"

#include "automation/server/PellamTypeLib.h"
#include "automation/server/ServerRegistration.h"
#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ActivePulser.h"
#include "timing/GenSheet.h"
#include "ui/MacroRecorder.h"

#include <QLineEdit>
#include <cstring>

using namespace fw;
using timing::CTGGenSheet;

namespace {

// A dialog holding a single edit control. It gives CheckLimit a real control to write a corrected
// number into, so the tests can read the visible text as well as the variable.
class LimitDialog : public CDialog
{
public:
    static constexpr UINT kEdit = 100;

protected:
    void CreateControls() override { AddControl(kEdit, new QLineEdit(GetClientArea())); }
};

// At namespace scope because the provider is a lambda without captures and can reach nothing
// narrower. SetUp clears it, so no value survives from one test to the next.
timing::ActivePulserRecord g_frame;

// Runs the getter of a setter's entry as the recorder would.
struct Recorded
{
    ui::MacroValue value;
    const char* enumName = nullptr;
    QString comment;
};
// Looks the entry up by method name, calls its getter on the sheet and gathers value, enum name
// and comment. argNumber picks which argument of a setter with several is fetched.
Recorded Record(CTGGenSheet& sheet, const char* method, int argNumber = 0)
{
    const ui::MacroMapEntry* e = CTGGenSheet::GenSheetMacroEntry(method);
    EXPECT_NE(e, nullptr) << method;
    Recorded r;
    // ASSERT_NE cannot be used in a function that returns a value, so a missing entry is reported
    // above and an empty result goes back instead of a null dereference.
    if (!e) return r;
    ui::MacroFetch fetch{*e, 0, argNumber, 0, e->argCount};
    // The getter returns false in these fetches even though it fills r.value, so the return value
    // must not be read as success.
    EXPECT_FALSE(e->argumentProvider(sheet, fetch, r.value)) << method;
    // A getter may name an enumeration in the fetch, and that name takes precedence over the one
    // in the table entry.
    r.enumName = fetch.enumName ? fetch.enumName : e->enumName;
    // Read after the getter has run, because one entry's text depends on the sheet:
    // SetPulseDelayFrom gives "Pulse Delay From Unknown" without a generator and "Set to ..." with
    // one. The QString keeps a copy that a later getter call cannot change.
    r.comment = QString::fromLatin1(e->helpText);
    return r;
}

TEST(GenSheetLimits, OutOfRangeAsksWithTheFullSentenceAndResetsOnlyOnYes)
{
    CTGGenSheet sheet;
    auto* dialog = new LimitDialog;
    ASSERT_TRUE(dialog->Create(nullptr, false));
    dialog->GetDlgItem(LimitDialog::kEdit)->SetWindowText("12");
    {
        // The No answer must leave both the variable and the edit text at 12, although 12 is above
        // the limit of 10.
        ScopedMessageBoxPolicy policy({IDNO});
        double value = 12;
        sheet.CheckLimit(dialog, &value, 1, 10, "%g", "Number Of Shots", LimitDialog::kEdit);
        EXPECT_EQ(value, 12);
        ASSERT_EQ(policy.Log().size(), 1u);
        const MessageBoxRecord box = policy.Log()[0];
        EXPECT_EQ(box.text, "The Number Of Shots Of 12 Is Greater Than The Maximum Of 10 !  Do You Want To Reset "
                            "This Value To The Maximum?");
        EXPECT_EQ(box.type & MB_TYPEMASK, MB_YESNO);
        EXPECT_EQ(box.severity, Severity::Question);
        EXPECT_EQ(dialog->GetDlgItem(LimitDialog::kEdit)->GetWindowText(), "12");
    }
    {
        ScopedMessageBoxPolicy policy({IDYES});
        double value = 12;
        sheet.CheckLimit(dialog, &value, 1, 10, "%g", "Number Of Shots", LimitDialog::kEdit);
        EXPECT_EQ(value, 10);
        EXPECT_EQ(dialog->GetDlgItem(LimitDialog::kEdit)->GetWindowText(), "10");
    }
    {
        ScopedMessageBoxPolicy policy({IDYES});
        // The lower side, with a signed integer and "%d": -3 is below 1, so Yes moves the value up
        // to 1 and the sentence changes to its "Less Than The Minimum" form.
        std::int32_t value = -3;
        sheet.CheckLimit(dialog, &value, 1, 10, "%d", "Gates Per Exposure", LimitDialog::kEdit);
        EXPECT_EQ(value, 1);
        ASSERT_EQ(policy.Log().size(), 1u);
        EXPECT_EQ(policy.Log()[0].text, "The Gates Per Exposure Of -3 Is Less Than The Minimum Of 1 !  Do You Want "
                                        "To Reset This Value To The Minimum?");
    }
    dialog->DestroyWindow();
}

TEST(GenSheetLimits, EveryVariantComparesInItsOwnTypeAndStaysSilentAtTheLimits)
{
    CTGGenSheet sheet;
    // The three checks that follow sit exactly on a limit (10, 1 and 10 within 1 to 10) and must
    // use up no answer. The four after them each use one, so one of the five is left over.
    ScopedMessageBoxPolicy policy({IDYES, IDYES, IDYES, IDYES, IDYES});
    double d = 10;
    // With no dialog and control 0 there is no edit text to update, and the checks work on the
    // variable alone.
    sheet.CheckLimit(nullptr, &d, 1, 10, "%g", "A", 0);
    std::uint32_t u = 1;
    sheet.CheckLimit(nullptr, &u, 1, 10, "%ld", "A", 0);
    std::int16_t s = 10;
    sheet.CheckLimit(nullptr, &s, 1, 10, "%d", "A", 0);
    EXPECT_TRUE(policy.Log().empty());

    std::uint32_t big = 4000000000u; // unsigned: above, not a negative number below
    sheet.CheckLimit(nullptr, &big, 1, 70000, "%d", "A", 0);
    EXPECT_EQ(big, 70000u);
    // 65535 read as a signed 16-bit number would be -1 and would be reset to the minimum of 1.
    // Compared unsigned, it is one above 65534 and goes to the maximum.
    std::uint16_t word = 65535;
    sheet.CheckLimit(nullptr, &word, 1, 65534, "%d", "A", 0);
    EXPECT_EQ(word, 65534);
    // A negative minimum needs a signed comparison: -5 is below -2 and is raised to -2.
    std::int16_t neg = -5;
    sheet.CheckLimit(nullptr, &neg, -2, 10, "%d", "A", 0);
    EXPECT_EQ(neg, -2);
    std::int32_t i = 11;
    sheet.CheckLimit(nullptr, &i, 1, 10, "%d", "A", 0);
    EXPECT_EQ(i, 10);
    ASSERT_EQ(policy.Log().size(), 4u);
    // The caller passed "%d", yet the sentence has to show 4000000000 and not the negative number
    // that a signed 32-bit print of the same bits gives.
    EXPECT_TRUE(policy.Log()[0].text.contains("Of 4000000000 Is Greater Than The Maximum Of 70000"));
    EXPECT_TRUE(policy.Log()[1].text.contains("Of 65535 Is Greater"));
}

class GenSheetMacro : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        g_frame = {};
        // Installed after the record is cleared, so the sheets cannot see a previous test's frame
        // through it.
        timing::SetActivePulserRecordProvider([] { return &g_frame; });
    }
    void TearDown() override
    {
        // The provider goes before the base class takes its own set-up down, in the reverse of the
        // order in SetUp.
        timing::SetActivePulserRecordProvider(nullptr);
        BoundLibraryBase::TearDown();
    }
};

TEST_F(GenSheetMacro, SettersStoreAndGettersRecordMicrosecondsEnumsAndComments)
{
    CTGGenSheet sheet;
    // The setter takes microseconds and stores unit code 1 with the number, so the getter returns
    // exactly 0.05 with no conversion.
    sheet.SetContPulseWidth(0.05);
    EXPECT_EQ(sheet.Record().gateWidth, 0.05);
    EXPECT_EQ(sheet.Record().gateWidthUnits, 1);
    EXPECT_EQ(Record(sheet, "SetContPulseWidth").value.d, 0.05);

    // Unit code 7 is nanoseconds, and the getter must still record microseconds: 50 / 1000 = 0.05.
    // The comparison allows for rounding because a conversion took place.
    sheet.Record().gateWidth = 50;
    sheet.Record().gateWidthUnits = 7;
    EXPECT_DOUBLE_EQ(Record(sheet, "SetContPulseWidth").value.d, 0.05);

    sheet.SetTriggerMode(2);
    Recorded r = Record(sheet, "SetTriggerMode");
    EXPECT_EQ(r.value.i, 2);
    EXPECT_STREQ(r.enumName, "QVTG_TRIGMODES");
    EXPECT_EQ(r.comment, "Set Trigger Mode To Internal");
    // The library is registered before the lookup below, which turns the enumeration's name and
    // the value 2 into the constant a macro would show.
    automation::ServerRegistration::SetExecutablePath(QStringLiteral("/opt/lumetra/bin/lumetra"));
    automation::ServerRegistration::RegisterTypeLibrary(automation::PellamTypeLib());
    EXPECT_EQ(ui::EnumConstantName(r.enumName, 2), "USE_SINGLESHOT");

    // 65537 is 65536 + 1, and the 16-bit port type keeps the low half, which is 1.
    sheet.SelectPort(65537);
    EXPECT_EQ(sheet.Record().portType, 1);
    // No generator: the library has no text.
    EXPECT_EQ(Record(sheet, "SelectPort").comment, "Unknown Port");
    sheet.SetPulseDelayFrom(1601);
    EXPECT_EQ(Record(sheet, "SetPulseDelayFrom").comment, "Pulse Delay From Unknown");

    // The setter applies no range check: -1 lands in the unsigned field as 0xFFFFFFFF.
    sheet.SetPulsesPerExposure(-1);
    EXPECT_EQ(sheet.Record().onChipAccumulations, 0xFFFFFFFFu);
    sheet.SetExtTrigTerm(1);
    EXPECT_EQ(Record(sheet, "SetExtTrigTerm").comment, "Set External Trigger Termination To High");
    sheet.SetBurstMode(1);
    EXPECT_EQ(Record(sheet, "SetBurstMode").comment, "Set Burst Mode ON");
}

TEST_F(GenSheetMacro, PortCommentComesFromTheGeneratorsEnumerationText)
{
    CTGGenSheet sheet;
    // The same delay source, 1601, gave "Unknown" without a generator. With a handle in the record
    // the getter can ask the library for the text.
    sheet.Record().generator = intptr_t(TG().QVTG_CreateTimingGenerator(2));
    ASSERT_NE(sheet.Record().generator, 0);
    sheet.SetPulseDelayFrom(1601);
    const QString comment = Record(sheet, "SetPulseDelayFrom").comment;
    EXPECT_TRUE(comment.startsWith("Set to ")) << comment.toStdString();
    EXPECT_LE(comment.size(), 80);
    // The sheet does not release a handle that was put into its record by hand, so the test
    // destroys it while the library is still bound.
    TG().QVTG_DestroyTimingGenerator(uint32_t(sheet.Record().generator));
}

TEST_F(GenSheetMacro, SequenceFileNameSplitsIntoFolderAndNameAndFrameOptionsNeedAFrame)
{
    CTGGenSheet sheet;
    // Folder and name are joined as they are, so the folder must bring its own trailing slash. The
    // getter splits the path again: argument 0 gives the folder with the slash, argument 1 the
    // name.
    sheet.SetSequenceFileName("/data/", "SEQ.TXT");
    EXPECT_EQ(g_frame.sequenceFileName, "/data/SEQ.TXT");
    EXPECT_EQ(Record(sheet, "SetSequenceFileName", 0).value.text, "/data/");
    EXPECT_EQ(Record(sheet, "SetSequenceFileName", 1).value.text, "SEQ.TXT");
    // A name without an extension comes back unchanged, with nothing added.
    sheet.SetSequenceFileName("/data/", "RUN1");
    EXPECT_EQ(Record(sheet, "SetSequenceFileName", 1).value.text, "RUN1");

    sheet.SetSaveSeqToFile(0);
    EXPECT_EQ(g_frame.saveSequenceValues, 0);
    EXPECT_EQ(Record(sheet, "SetSaveSeqToFile").comment, "Save Width/Delay Values To File Flag = FALSE");

    // Without a frame both setters must do nothing. The frame keeps 0 and "/data/RUN1" although 1
    // and "/x/Y" were asked for.
    timing::SetActivePulserRecordProvider(nullptr);
    sheet.SetSaveSeqToFile(1);
    sheet.SetSequenceFileName("/x/", "Y");
    EXPECT_EQ(g_frame.saveSequenceValues, 0);
    EXPECT_EQ(g_frame.sequenceFileName, "/data/RUN1");
}

TEST(GenSheetMacroTable, EveryEntryNamesItsMethodOnceWithAGetter)
{
    int count = 0;
    const ui::MacroMapEntry* entries = CTGGenSheet::GenSheetMacroEntries(&count);
    // Adding or removing a macro method means changing this number too.
    EXPECT_EQ(count, 45);
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(entries[i].argumentProvider, nullptr) << entries[i].methodName;
        // Comparing addresses also finds duplicates: the lookup returns one entry for a name, so
        // if two entries shared a name, at least one of them would get the other's address back.
        EXPECT_EQ(CTGGenSheet::GenSheetMacroEntry(entries[i].methodName), &entries[i]);
    }
}

} // namespace
