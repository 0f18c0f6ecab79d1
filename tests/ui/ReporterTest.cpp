// The message reporter: captions, the formatter, the suppression mask and the fatal end.
#include "experiment/ExpReport.h"
#include "ui/MessageReporter.h"

#include "platform/framework/dialogs/MessageBox.h"

#include <gtest/gtest.h>

using namespace fw;

namespace {

// Sends messages through the reporter while the boxes are logged and answered from a script, and
// checks text, caption, return value and the fatal end. FatalExit is what the fixture's exit
// handler throws in place of ending the process, so a test can catch that moment with
// EXPECT_THROW. The category mask and the exit handler outlive a single test, so the fixture
// resets both before and after each one. Answers handed to ScopedMessageBoxPolicy are for the
// boxes that ask.
struct FatalExit
{
};

class Reporter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With 0 as the second argument the given bits are cleared; 0x1F covers all the bits that
        // the mask accepts.
        SetMessageCategoryMask(0x1F, 0);
        // The exception leaves the reporter from inside the handler, so nothing after the exit
        // call runs, much as if the process had ended.
        SetFatalExitHandler([] { throw FatalExit{}; });
    }
    void TearDown() override
    {
        SetMessageCategoryMask(0x1F, 0);
        // Without this the throwing handler would stay installed for tests outside this fixture.
        SetFatalExitHandler(nullptr);
    }
};

TEST_F(Reporter, ErrorShowsFormattedTextUnderTitleAndSeverityAndAnswersFalse)
{
    ScopedMessageBoxPolicy policy;
    // Handed over by address: the formatter reads the number through the pointer for %d.
    const int frames = 12;
    EXPECT_EQ(ReportMessage(SEV_ERROR, MSG_LITERAL, "%d frames", &frames), 0);
    const auto log = policy.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, QStringLiteral("12 frames"));
    EXPECT_EQ(log[0].caption, QStringLiteral("Lumetra/32  ERROR"));
}

TEST_F(Reporter, CaptionsPerSeverity)
{
    struct Case
    {
        int severity;
        const char* caption;
        int answer;
        int result;
    };
    // A warning is a question, and its answer decides the result. An information always gives 1. A
    // severe error answered with Yes gives 0 and the program goes on; the answer No is tested
    // further down, as it ends the program.
    const Case cases[] = {
        {SEV_INFORMATION, "Lumetra/32  INFORMATION", IDOK, 1},
        {SEV_WARNING, "Lumetra/32  WARNING", IDYES, 1},
        {SEV_WARNING, "Lumetra/32  WARNING", IDNO, 0},
        {SEV_SEVERE, "Lumetra/32  SEVERE ERROR", IDYES, 0},
    };
    for (const Case& c : cases) {
        ScopedMessageBoxPolicy policy{c.answer};
        EXPECT_EQ(ReportMessage(c.severity, MSG_LITERAL, "text"), c.result) << c.caption;
        ASSERT_EQ(policy.Log().size(), 1u);
        EXPECT_EQ(policy.Log()[0].caption, QString::fromLatin1(c.caption));
    }
}

// Boxes of one kind carry one title, whether the reporter or a lower layer shows them.
TEST_F(Reporter, EveryBoxOfAKindHasTheReportersTitle)
{
    InstallSeverityCaptions();
    // One answer for each box, in the order of the three reports.
    ScopedMessageBoxPolicy policy{IDOK, IDYES, IDOK};
    ReportExpMessage(1, QStringLiteral("told"));
    ReportExpMessage(2, QStringLiteral("asked"));
    ReportExpMessage(3, QStringLiteral("failed"));
    const auto log = policy.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].caption, QStringLiteral("Lumetra/32  INFORMATION"));
    EXPECT_EQ(log[1].caption, QStringLiteral("Lumetra/32  WARNING"));
    EXPECT_EQ(log[2].caption, QStringLiteral("Lumetra/32  ERROR"));
    // The captions are set for the whole message box service and the fixture does not reset them,
    // so the test removes them itself.
    fw::MessageBoxService::SetSeverityCaptions(nullptr);
}

TEST_F(Reporter, FormatterConversionsAndArgumentList)
{
    struct Case
    {
        const char* format;
        MsgArg a1, a2, a3;
        const char* expected;
    };
    // 3.5 and 0.5 are exact in binary, so the expected digits do not depend on rounding.
    const double pi = 3.5;
    const float half = 0.5f;
    // %lf writes six decimals while %g drops trailing zeros. %r takes a string id and writes the
    // text behind it. A percent sign at the very end has no conversion after it and is copied as
    // it stands.
    const Case cases[] = {
        {"%s at %d", "cam", 4, {}, "cam at 4"},
        {"%c%c", 'o', 'k', {}, "ok"},
        {"%lf|%lg|%g", pi, pi, half, "3.500000|3.5|0.5"},
        {"%ld items", 7, {}, {}, "7 items"},
        {"%r", MsgArg::Id(1013), {}, {}, "WARNING"},
        // a null second argument ends the list: the later conversion stays as written
        {"%d and %d", 5, nullptr, 7, "5 and %d"},
        // unknown conversions use up an argument and write nothing
        {"[%q]%d", 1, 2, {}, "[]2"},
        // a null argument writes nothing
        {"<%s>", nullptr, {}, {}, "<>"},
        {"100%", {}, {}, {}, "100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMessageText(QString::fromLatin1(c.format), c.a1, c.a2, c.a3),
                  QString::fromLatin1(c.expected))
            << c.format;
}

TEST_F(Reporter, TextIsCutAt199Characters)
{
    const QString longText(300, QLatin1Char('x'));
    // The format has only two characters, so the limit applies to the finished text, after the
    // argument has been put in.
    EXPECT_EQ(FormatMessageText(QStringLiteral("%s"), longText).size(), kMaxMessageChars);
}

TEST_F(Reporter, MaskSevenShowsNothingAndCountsWarningsAsYes)
{
    // The scripted answer is No, so a warning that did reach a box would give 0. The 1 expected
    // below shows that it was never asked.
    ScopedMessageBoxPolicy policy{IDNO};
    ASSERT_TRUE(SetMessageCategoryMask(0x07, 1));
    EXPECT_EQ(ReportMessage(SEV_INFORMATION, MSG_LITERAL, "info"), 1);
    EXPECT_EQ(ReportMessage(SEV_ERROR, MSG_LITERAL, "error"), 0);
    EXPECT_EQ(ReportMessage(SEV_WARNING, MSG_LITERAL, "warning"), 1);
    EXPECT_TRUE(policy.Log().empty());
}

TEST_F(Reporter, MaskOneSilencesOkBoxesButWarningsStillAsk)
{
    ScopedMessageBoxPolicy policy{IDNO};
    ASSERT_TRUE(SetMessageCategoryMask(1, 1));
    ReportMessage(SEV_INFORMATION, MSG_LITERAL, "info");
    ReportMessage(SEV_ERROR, MSG_LITERAL, "error");
    EXPECT_TRUE(policy.Log().empty());
    // The answer No comes through as 0, which proves that the box was shown in spite of the mask.
    EXPECT_EQ(ReportMessage(SEV_WARNING, MSG_LITERAL, "Overwrite %s?", "run.kxd"), 0);
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log()[0].text, QStringLiteral("Overwrite run.kxd?"));
    // MB_TYPEMASK keeps only the button bits, so the icon flags in the same number do not disturb
    // the comparison.
    EXPECT_EQ(policy.Log()[0].type & MB_TYPEMASK, MB_YESNO);
}

TEST_F(Reporter, MaskRefusesEmptyAndHighBits)
{
    ASSERT_TRUE(SetMessageCategoryMask(0x02, 1));
    // The first bit above 0x1F. A refused call, like the one with 0 below, leaves the mask at
    // 0x02.
    EXPECT_FALSE(SetMessageCategoryMask(0x20, 1));
    EXPECT_FALSE(SetMessageCategoryMask(0, 1));
    EXPECT_EQ(GetMessageCategoryMask(), 0x02);
    EXPECT_TRUE(SetMessageCategoryMask(0x02, 0));
    EXPECT_EQ(GetMessageCategoryMask(), 0);
}

TEST_F(Reporter, SevereErrorAnsweredNoAndFatalErrorEndTheProgram)
{
    {
        // No to a severe error means not to continue, so the exit handler runs.
        ScopedMessageBoxPolicy policy{IDNO};
        EXPECT_THROW(ReportMessage(SEV_SEVERE, MSG_LITERAL, "severe"), FatalExit);
    }
    {
        ScopedMessageBoxPolicy policy;
        EXPECT_THROW(ReportMessage(SEV_FATAL, MSG_LITERAL, "fatal"), FatalExit);
        ASSERT_EQ(policy.Log().size(), 1u); // the message, no fatal box after it
    }
}

TEST_F(Reporter, InternalErrorKeepsPrefixAndShowsAtMost199Characters)
{
    ScopedMessageBoxPolicy policy;
    const QString longText(400, QLatin1Char('y'));
    // Prefix and text together are far over the limit. The cut is made to the whole, so the prefix
    // survives and the end of the text is lost.
    EXPECT_THROW(InternalError(QStringLiteral("%s"), longText), FatalExit);
    ASSERT_EQ(policy.Log().size(), 1u);
    const QString shown = policy.Log()[0].text;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Lumetra/32 INTERNAL ERROR: yyy")));
    EXPECT_EQ(shown.size(), kMaxMessageChars);
}

// The text and both notices come to 105 characters, which is under the limit, so nothing is cut
// here.
TEST_F(Reporter, FatalNoticesFollowAShortText)
{
    ScopedMessageBoxPolicy policy;
    EXPECT_THROW(FatalErrorExit(QStringLiteral("Disk gone")), FatalExit);
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log()[0].text,
              QStringLiteral("Disk gone\nPlease report this problem to Technical Support."
                             "\nThe system will now terminate the application."));
}

TEST_F(Reporter, AFatalErrorIsShownWhateverTheMaskAndTheHiddenMode)
{
    struct Case
    {
        short mask;
        bool hidden;
    };
    // Mask 0x01 silences plain OK boxes, 0x07 silences warnings too, and the last case combines
    // the full mask with the hidden mode. A fatal message has to appear in each of them, since the
    // program ends right after it.
    for (const Case c : {Case{0x01, false}, Case{0x07, false}, Case{0x1F, true}}) {
        ScopedMessageBoxPolicy policy;
        ASSERT_TRUE(SetMessageCategoryMask(c.mask, 1));
        MessageBoxService::SetHiddenMode(c.hidden);
        EXPECT_THROW(ReportMessage(SEV_FATAL, MSG_LITERAL, "camera lost"), FatalExit);
        ASSERT_EQ(policy.Log().size(), 1u) << c.mask;
        EXPECT_TRUE(policy.Log()[0].text.startsWith(QStringLiteral("camera lost\nPlease report")));
        EXPECT_FALSE(policy.Log()[0].hidden);
        EXPECT_THROW(InternalError(QStringLiteral("bad state")), FatalExit);
        // The same policy is still in force, so the internal error is the second entry in the log.
        ASSERT_EQ(policy.Log().size(), 2u) << c.mask;
        EXPECT_TRUE(policy.Log()[1].text.startsWith(QStringLiteral("Lumetra/32 INTERNAL ERROR: bad state")));
        // Clears the bits so that the next case runs with its own mask only.
        ASSERT_TRUE(SetMessageCategoryMask(0x1F, 0));
    }
}

TEST_F(Reporter, HiddenModeSilencesBoxesThatOnlyTellAndKeepsQuestions)
{
    ScopedMessageBoxPolicy policy{IDNO};
    MessageBoxService::SetHiddenMode(true);
    // An OK box has just one possible answer, so the hidden mode can give it without showing
    // anything. The scripted No is kept for the question that follows.
    EXPECT_EQ(MessageBox(QStringLiteral("saved"), QString(), MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(MessageBox(QStringLiteral("Replace?"), QString(), MB_YESNO | MB_ICONQUESTION), IDNO);
    // A silenced box is logged as well, and its hidden flag tells it from one that was shown.
    ASSERT_EQ(policy.Log().size(), 2u);
    EXPECT_TRUE(policy.Log()[0].hidden);
    EXPECT_FALSE(policy.Log()[1].hidden) << "the question reached the answer";
}

TEST_F(Reporter, MissingStringIdIsAnInternalError)
{
    ScopedMessageBoxPolicy policy;
    // The wrong id ends in the fatal exit and not in an empty string, and the message names the
    // id.
    EXPECT_THROW(Get_resource_string(4242), FatalExit);
    EXPECT_TRUE(policy.Log()[0].text.contains(QStringLiteral("Get_resource_string: Wrong ID 4242")));
    EXPECT_EQ(Get_resource_value(89), 1.0);
    EXPECT_EQ(Get_resource_value(90), 0.0);
}

} // namespace
