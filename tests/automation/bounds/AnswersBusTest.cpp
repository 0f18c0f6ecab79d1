// What another program is answered when a call did not do what it asked: a second start
// during a run, a close of the document the run writes, an exposure outside the range the
// program publishes, a frame, strip or pixel number outside the document. Each answers
// that it did not, says why, and leaves what was there as it was.
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/FileHeader.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/automation/bounds/ProgramOnBus.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace com;
using namespace lumetra::test;

namespace {

constexpr std::int16_t kBadValue = 4; // EXP_ERR_BADVALUE

class Answers : public ProgramOnBusTest
{
protected:
    Answers() : ProgramOnBusTest(40000) {}
    void SetUp() override
    {
        ProgramOnBusTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        exp = Create("Pellam32.ExpSetup");
        ASSERT_TRUE(exp);
    }
    void TearDown() override
    {
        if (exp) {
            exp->Call(QStringLiteral("Stop"));
            Variant ended;
            exp->Call(QStringLiteral("WaitForExperiment"), {}, &ended);
        }
        exp = nullptr;
        ProgramOnBusTest::TearDown();
    }
    Variant Exposure()
    {
        Variant value;
        EXPECT_EQ(
            exp->Call(QStringLiteral("GetParam"), {Variant(std::int32_t{ostrel::EXP_EXPOSURE})}, &value),
            S_OK);
        return value;
    }
    // A native file of one frame of x by y 16-bit pixels in the program's folder.
    QString WriteFile(const QString& name, std::uint32_t x, std::uint32_t y)
    {
        FileHeader header;
        FileHeader::NewValues v;
        v.xdim = x;
        v.ydim = y;
        v.frames = 1;
        v.dataType = X_UINT16;
        v.swVersion = "test";
        header.InitNew(v);
        const QString path = root + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
        f.write(QByteArray(int(x * y * 2), '\0'));
        return path;
    }

    ComPtr<Dispatch> exp;
};

// While a run goes on, Start and Start2 start nothing and say so; Close of the run's
// document is refused with the reason, and the object keeps its document: after the run
// the same object reads it and closes it.
TEST_P(Answers, ASecondStartAndACloseOfTheRunsDocumentDuringARunAnswerThatTheyDidNot)
{
    // A small region, so the run's 200 frames of half a second make a small file.
    ComPtr<Dispatch> roi = Create("Pellam32.ROIRect");
    ASSERT_TRUE(roi);
    ASSERT_EQ(exp->Call(QStringLiteral("ClearROIs")), S_OK);
    ASSERT_EQ(roi->Call(QStringLiteral("Set"),
                        {Variant(1.0), Variant(1.0), Variant(16.0), Variant(16.0), Variant(1), Variant(1)}),
              S_OK);
    ASSERT_EQ(Ask(exp.Get(), QStringLiteral("SetROI"), {Variant(roi.Get())}).hr, S_OK);
    Variant res;
    ASSERT_EQ(exp->Call(QStringLiteral("SetParam"), {Variant(787), Variant(1)}, &res), S_OK); // regions on
    ASSERT_EQ(exp->Call(QStringLiteral("SetParam"),
                        {Variant(std::int32_t{ostrel::EXP_SEQUENTS}), Variant(200)}, &res),
              S_OK);
    ASSERT_EQ(exp->Call(QStringLiteral("SetParam"),
                        {Variant(std::int32_t{ostrel::EXP_EXPOSURE}), Variant(0.5)}, &res),
              S_OK);
    const Answer first = Ask(exp.Get(), QStringLiteral("Start"));
    ASSERT_EQ(first.hr, S_OK) << first.description.toStdString();
    ASSERT_EQ(first.result, Variant::Bool(true));

    const Answer again = Ask(exp.Get(), QStringLiteral("Start"));
    EXPECT_EQ(again.hr, DISP_E_EXCEPTION) << "a second Start during the run answered success";
    EXPECT_TRUE(again.description.contains(QLatin1String("an acquisition is running")))
        << again.description.toStdString();
    Variant started = Variant::Bool(true);
    const Answer again2 = Ask(exp.Get(), QStringLiteral("Start2"), {Variant::Ref(&started)});
    EXPECT_EQ(again2.hr, DISP_E_EXCEPTION) << "Start2 during the run answered success";
    EXPECT_FALSE(again2.result.IsObject() && again2.result.DispatchVal()) << "Start2 handed back a data file";

    Variant doc;
    ASSERT_EQ(exp->Call(QStringLiteral("GetDocument"), {}, &doc), S_OK);
    ASSERT_TRUE(doc.DispatchVal());
    const Answer close = Ask(doc.DispatchVal(), QStringLiteral("Close"));
    EXPECT_TRUE(FAILED(close.hr)) << "the close of the run's document answered success";
    EXPECT_TRUE(close.description.contains(QLatin1String("in use by a running acquisition")))
        << close.description.toStdString();
    Variant width;
    EXPECT_EQ(doc.DispatchVal()->Call(QStringLiteral("GetParam"), {Variant(DM_XDIM)}, &width), S_OK)
        << "the object lost its document";
    std::int32_t columns = 0;
    EXPECT_EQ(width.ToI4(columns), S_OK);
    EXPECT_EQ(columns, 16);

    ASSERT_EQ(exp->Call(QStringLiteral("Stop")), S_OK);
    Variant ended;
    ASSERT_EQ(exp->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_OK);
    Variant closed;
    EXPECT_EQ(doc.DispatchVal()->Call(QStringLiteral("GetParam"), {Variant(DM_XDIM)}, &width), S_OK);
    EXPECT_EQ(width, Variant(columns));
    EXPECT_EQ(doc.DispatchVal()->Call(QStringLiteral("Close"), {}, &closed), S_OK);
    EXPECT_EQ(closed, Variant(std::int16_t{1}));
}

// An exposure the controller refuses or outside the seconds range the program publishes
// answers EXP_ERR_BADVALUE, as a number of either type, and the exposure set before stays;
// the range's own ends are taken.
TEST_P(Answers, AnExposureOutsideThePublishedRangeAnswersBadValueAndKeepsTheOldOne)
{
    Variant available;
    const Answer published = Ask(exp.Get(), QStringLiteral("IsAvail2"),
                                 {Variant(std::int32_t{ostrel::EXP_SEC_UNITS}), Variant::Ref(&available)});
    ASSERT_EQ(published.hr, S_OK);
    ASSERT_TRUE(published.result.DispatchVal());
    Variant minimum, maximum;
    ASSERT_EQ(published.result.DispatchVal()->Get(QStringLiteral("MinValue"), minimum), S_OK);
    ASSERT_EQ(published.result.DispatchVal()->Get(QStringLiteral("MaxValue"), maximum), S_OK);
    ASSERT_EQ(minimum, Variant(0.001));
    ASSERT_EQ(maximum, Variant(10000.0));

    const struct
    {
        const char* what;
        Variant value;
    } refused[] = {
        {"-1", Variant(-1)},           {"-1.0", Variant(-1.0)},
        {"1e9", Variant(1e9)},         {"0", Variant(0)},
        {"0.0", Variant(0.0)},         {"99999", Variant(99999)},
        {"10000.5", Variant(10000.5)}, {"0.0009", Variant(0.0009)},
    };
    for (const auto& c : refused) {
        Variant res;
        ASSERT_EQ(exp->Call(QStringLiteral("SetParam"),
                            {Variant(std::int32_t{ostrel::EXP_EXPOSURE}), Variant(0.25)}, &res),
                  S_OK);
        ASSERT_EQ(res, Variant(std::int16_t{0}));
        EXPECT_EQ(exp->Call(QStringLiteral("SetParam"),
                            {Variant(std::int32_t{ostrel::EXP_EXPOSURE}), c.value}, &res),
                  S_OK)
            << c.what;
        EXPECT_EQ(res, Variant(kBadValue)) << c.what;
        EXPECT_EQ(Exposure(), Variant(0.25)) << c.what << " changed the exposure";
    }
    for (const Variant& end : {minimum, maximum}) {
        Variant res;
        EXPECT_EQ(
            exp->Call(QStringLiteral("SetParam"), {Variant(std::int32_t{ostrel::EXP_EXPOSURE}), end}, &res),
            S_OK);
        EXPECT_EQ(res, Variant(std::int16_t{0}));
        EXPECT_EQ(Exposure(), end);
    }
}

// A frame, strip or pixel number outside the document keeps its error code and says which
// argument, the number given and the numbers there are; an unknown file type for SaveAs
// keeps its S_FALSE and says which types there are.
TEST_P(Answers, IndexErrorsNameTheArgumentTheNumberGivenAndTheRange)
{
    ComPtr<Dispatch> file = Create("Pellam32.DocFile");
    ASSERT_TRUE(file);
    Variant opened;
    ASSERT_EQ(
        file->Call(QStringLiteral("Open"), {Variant(WriteFile(QStringLiteral("idx.kxd"), 6, 3))}, &opened),
        S_OK);
    ASSERT_EQ(opened, Variant::Bool(true));
    const auto i2 = [](int v) { return Variant(std::int16_t(v)); };
    Variant out;
    const struct
    {
        const char* member;
        std::vector<Variant> args;
        HRESULT hr;
        const char* said;
    } cases[] = {
        {"GetFrame",
         {i2(99), Variant::Ref(&out)},
         E_INVALIDARG,
         "GetFrame takes a frame (argument 1) from 1 to 1, not 99; frames count from 1."},
        {"GetFrame2",
         {Variant(0), Variant::Ref(&out)},
         E_INVALIDARG,
         "GetFrame2 takes a frame (argument 1) from 1 to 1, not 0; frames count from 1."},
        {"GetPixel",
         {i2(1), i2(0), i2(0)},
         E_INVALIDARG,
         "GetPixel takes a strip (argument 2) from 1 to 3, not 0; strips count from 1."},
        {"GetPixel",
         {i2(1), i2(3), i2(7)},
         E_INVALIDARG,
         "GetPixel takes a pixel (argument 3) from 1 to 6, not 7; pixels count from 1."},
        {"GetStrip",
         {i2(1), i2(2000), Variant::Ref(&out)},
         E_INVALIDARG,
         "GetStrip takes a strip (argument 2) from 1 to 3, not 2000; strips count from 1."},
        {"PutPixel",
         {i2(5), i2(1), i2(1), Variant(7)},
         E_INVALIDARG,
         "PutPixel takes a frame (argument 1) from 1 to 1, not 5; frames count from 1."},
        {"SaveAs",
         {Variant(root + QStringLiteral("/never.kxd")), Variant(99)},
         S_FALSE,
         "SaveAs takes a file type (argument 2, nType) from 1 to 4, not 99."},
    };
    for (const auto& c : cases) {
        const Answer answer = Ask(file.Get(), QLatin1String(c.member), c.args);
        EXPECT_EQ(answer.hr, c.hr) << c.member;
        EXPECT_EQ(answer.description.toStdString(), c.said) << c.member;
    }
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/never.kxd")));
    Variant pixel;
    ASSERT_EQ(file->Call(QStringLiteral("GetPixel"), {i2(1), i2(1), i2(1)}, &pixel), S_OK);
    EXPECT_EQ(pixel, Variant(0.0)) << "the refused PutPixel wrote";
}

INSTANTIATE_TEST_SUITE_P(Program, Answers, ::testing::Bool(), ProgramName);

} // namespace
