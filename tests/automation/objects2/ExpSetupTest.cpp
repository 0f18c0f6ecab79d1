// The experiment-setup object on a simulated controller: parameters and their
// ranges, detector ROIs, setup-file names, the wait for a run's end and the
// controller's own acquisition; and a macro that drives it by ProgID.
#include "tests/experiment/ExpTestSupport.h"

#include "automation/application/ObjectClasses.h"
#include "automation/documents/RoiRect.h"
#include "automation/macros/PellamScriptEngine.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "automation/setup/ExpSetup.h"
#include "automation/setup/ValidRange.h"
#include "platform/com/SafeArray.h"
#include "platform/script/ActiveScript.h"
#include "tests/automation/RunScript.h"
#include "tests/common/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <ctime>

using namespace com;
using automation::CExpSetup;
using automation::CROIRect;
using automation::CValidRange;

namespace {

// Calls the experiment-setup object by member name, as a script would, and checks the outcome
// against the simulated controller and the settings read directly. A call gives up to three
// results: the HRESULT, the returned Variant, and values written through Variant::Ref arguments.
// The fixture needs its base set up before it makes the controller, and it creates the setup
// object last. Some tests destroy the controller midway to see what the object answers without
// one. The last test goes through the server and the script engine instead, and then reads the
// same settings.
class ExpSetupTest : public SimulatedController
{
protected:
    void SetUp() override
    {
        SimulatedController::SetUp();
        controller = MakeController(2);
        // A fatal failure here keeps the test body from running, so the tests use the controller
        // without checking it. TearDown still runs and copes with an empty setup pointer.
        ASSERT_NE(controller, nullptr);
        setup = ComPtr<CExpSetup>(new CExpSetup);
    }
    void TearDown() override
    {
        // The object is released before the base class takes down what it works on.
        setup = nullptr;
        SimulatedController::TearDown();
    }
    ControllerFunctionTable* controller = nullptr;
    ComPtr<CExpSetup> setup;
};

TEST_F(ExpSetupTest, IsAvailReportsTheRangeTheControllerGivesForAnId)
{
    // (Not the detector temperature: its current value moves between two reads.)
    for (std::int32_t id : {std::int32_t{ostrel::EXP_SEQUENTS}, std::int32_t{ostrel::EXP_EXPOSURE},
                            std::int32_t{ostrel::EXP_CONT_CLNS}}) {
        ::ParamInfo expected{};
        // The expected record comes straight from the controller, so the test holds whatever
        // limits the simulation has; only the copy into the range object is judged.
        ASSERT_NE(GetControllerParamInfo(controller, id, &expected), 0) << id;
        Variant rangeVar;
        Variant available;
        ASSERT_EQ(setup->Call(QStringLiteral("IsAvail"), {Variant(id), Variant::Ref(&rangeVar)}, &available), S_OK);
        // Availability is a 16-bit -1 for yes and 0 for no, not a Boolean variant.
        EXPECT_EQ(available, Variant(std::int16_t{-1})) << id;
        // Borrowed from rangeVar, which holds the reference until the end of this pass of the
        // loop.
        auto* range = dynamic_cast<CValidRange*>(rangeVar.DispatchVal());
        ASSERT_NE(range, nullptr) << id;
        EXPECT_EQ(range->minValue, expected.minimum) << id;
        EXPECT_EQ(range->maxValue, expected.maximum) << id;
        EXPECT_EQ(range->defaultValue, expected.defaultValue) << id;
        EXPECT_EQ(range->currentValue, expected.current) << id;
        EXPECT_EQ(range->increment, expected.increment) << id;
        EXPECT_EQ(range->readOrWrite, expected.readWrite) << id;
        EXPECT_EQ(range->count, expected.count) << id;
        EXPECT_EQ(range->dataType, expected.dataType) << id;
    }
}

TEST_F(ExpSetupTest, TheSettingsOwnIdsHaveNoRangeAndWithoutControllerNothingIsAnswered)
{
    Variant rangeVar = Variant(QStringLiteral("old"));
    Variant available;
    // An id without a range is a normal answer: the call succeeds and says 0.
    ASSERT_EQ(setup->Call(QStringLiteral("IsAvail"), {Variant(std::int32_t{EXP_ROICOUNT}), Variant::Ref(&rangeVar)},
                          &available),
              S_OK);
    EXPECT_EQ(available, Variant(std::int16_t{0}));
    EXPECT_EQ(rangeVar.DispatchVal(), nullptr) << "the out-variable is cleared, not left holding its old value";

    Variant res;
    Variant range2;
    // The same question with the results swapped: IsAvail2 returns the range and puts the
    // availability into the reference argument.
    ASSERT_EQ(setup->Call(QStringLiteral("IsAvail2"), {Variant(std::int32_t{ostrel::EXP_SEQUENTS}), Variant::Ref(&res)},
                          &range2),
              S_OK);
    EXPECT_EQ(res, Variant(std::int16_t{-1}));
    EXPECT_NE(range2.DispatchVal(), nullptr);

    // The fixture's controller pointer must not be used after this.
    DestroyController(controller);
    EXPECT_EQ(setup->Call(QStringLiteral("IsAvail"), {Variant(std::int32_t{ostrel::EXP_SEQUENTS})}), S_FALSE);
}

TEST_F(ExpSetupTest, AValueFallsThroughToTheNextTypeOnlyWhenTheIdIsNotOfThatType)
{
    Variant res;
    // 3.7 on an integer parameter rounds.
    ASSERT_EQ(setup->Call(QStringLiteral("SetParam"), {Variant(std::int32_t{ostrel::EXP_SEQUENTS}), Variant(3.7)}, &res),
              S_OK);
    EXPECT_EQ(res, Variant(std::int16_t{0}));
    std::int32_t frames = 0;
    // Read from the settings and not through the object, so a value that was only echoed back
    // would not pass. Cutting off 3.7 would give 3; rounding gives 4.
    EXPECT_EQ(settings->GetParam(ostrel::EXP_SEQUENTS, &frames), 0);
    EXPECT_EQ(frames, 4);

    // Text on a text parameter: the integer conversion fails with a type mismatch first.
    ASSERT_EQ(setup->Call(QStringLiteral("SetParam"),
                          {Variant(std::int32_t{EXP_SETUPNAME}), Variant(QStringLiteral("/tmp/a.exs"))}, &res),
              S_OK);
    EXPECT_EQ(res, Variant(std::int16_t{0}));
    QString name;
    settings->GetStringParam(EXP_SETUPNAME, name);
    EXPECT_EQ(name, QStringLiteral("/tmp/a.exs"));

    // A double parameter takes 0.25 as a double, not rounded to 0.
    ASSERT_EQ(setup->Call(QStringLiteral("SetParam"), {Variant(std::int32_t{EXP_EXPOSURETIME}), Variant(0.25)}, &res),
              S_OK);
    Variant value;
    ASSERT_EQ(setup->Call(QStringLiteral("GetParam"), {Variant(std::int32_t{EXP_EXPOSURETIME})}, &value), S_OK);
    // 0.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(value, Variant(0.25));
}

TEST_F(ExpSetupTest, GetParamConvertsIntoATypedReferenceAndRefusesOtherTypes)
{
    settings->SetParam(ostrel::EXP_SEQUENTS, 7);
    std::int16_t res = 99;
    Variant asText = Variant(QStringLiteral("x"));
    // With reference arguments, the second one receives the result code and the third the value.
    // The code starts at 99, so the 0 checked below must have been written.
    ASSERT_EQ(setup->Call(QStringLiteral("GetParam"),
                          {Variant(std::int32_t{ostrel::EXP_SEQUENTS}), Variant::Ref(VT_I2, &res), Variant::Ref(&asText)}),
              S_OK);
    EXPECT_EQ(res, 0);
    EXPECT_EQ(asText, Variant(7)) << "an untyped variable takes the value as read";

    // A variable that is itself a reference to a date.
    double serial = 0;
    // Passed by reference again below, so the call has to look through two levels to find the date
    // type. It then refuses the type with DISP_E_BADVARTYPE instead of converting 7 into a date.
    Variant dateRef = Variant::Ref(VT_DATE, &serial);
    EXPECT_EQ(setup->Call(QStringLiteral("GetParam"), {Variant(std::int32_t{ostrel::EXP_SEQUENTS}),
                                                       Variant::Ref(VT_I2, &res), Variant::Ref(&dateRef)}),
              DISP_E_BADVARTYPE);

    Variant code;
    // The HRESULT is left unchecked on purpose of the next line: for an unknown id the reason
    // arrives in the reference argument.
    setup->Call(QStringLiteral("SGetParam"), {Variant(std::int32_t{799999}), Variant::Ref(&code)});
    EXPECT_EQ(code, Variant(std::int16_t{EXP_ERR_BADPARAM}));
}

TEST_F(ExpSetupTest, AnRoiStoredComesBackAsTheSameRectangleAndClearingEmptiesTheList)
{
    ComPtr<CROIRect> roi(new CROIRect);
    // The four edges all differ, so a mix-up of top, left, bottom and right would show. The 21.9
    // comes back as 21: ROI edges are cut to whole pixels, whereas an integer parameter rounds 3.7
    // up to 4.
    roi->Set(11.0, 21.9, 100.0, 200.0, 1, 1);
    ASSERT_EQ(setup->Call(QStringLiteral("SetROI"), {Variant(static_cast<Dispatch*>(roi.Get()))}), S_OK);
    std::int32_t count = 0;
    settings->GetParam(EXP_ROICOUNT, &count);
    EXPECT_EQ(count, 1);

    Variant back;
    // ROIs are numbered from 1.
    ASSERT_EQ(setup->Call(QStringLiteral("GetROI"), {Variant(1)}, &back), S_OK);
    auto* got = dynamic_cast<CROIRect*>(back.DispatchVal());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->top, 11.0);
    EXPECT_EQ(got->left, 21.0) << "coordinates are whole pixels";
    EXPECT_EQ(got->bottom, 100.0);
    EXPECT_EQ(got->right, 200.0);

    // With one ROI stored, 0 and 2 are the indices just outside the valid range. Both calls
    // succeed and return a null object, so a client has to test the object and not the HRESULT.
    for (int index : {0, 2}) {
        Variant none;
        EXPECT_EQ(setup->Call(QStringLiteral("GetROI"), {Variant(index)}, &none), S_OK);
        EXPECT_EQ(none.DispatchVal(), nullptr) << index;
    }
    ASSERT_EQ(setup->Call(QStringLiteral("ClearROIs")), S_OK);
    settings->GetParam(EXP_ROICOUNT, &count);
    EXPECT_EQ(count, 0);
    // A null object is refused with S_FALSE, in contrast to GetROI, which answers S_OK when it has
    // nothing to return.
    EXPECT_EQ(setup->Call(QStringLiteral("SetROI"), {Variant(static_cast<Dispatch*>(nullptr))}), S_FALSE);
}

TEST_F(ExpSetupTest, LoadWithoutASetupNameAnswersFalseWithTheReasonAndChangesNothing)
{
    settings->SetStringParam(EXP_SETUPNAME, QString());
    // A marker value: if Load touched the settings in spite of the missing name, the 3 would be
    // likely to change.
    settings->SetParam(ostrel::EXP_SEQUENTS, 3);
    Variant ok = Variant::Bool(true);
    ExcepInfo why;
    // InvokeByName is used here because it also takes the ExcepInfo that carries the reason.
    // S_FALSE counts as success for the SUCCEEDED test, so the description is what explains the
    // refusal.
    ASSERT_EQ(setup->InvokeByName(QStringLiteral("Load"), DISPATCH_METHOD, {}, &ok, &why), S_FALSE);
    EXPECT_EQ(ok, Variant::Bool(false));
    EXPECT_TRUE(why.description.contains(QLatin1String("EXP_SETUPNAME"))) << why.description.toStdString();
    std::int32_t frames = 0;
    settings->GetParam(ostrel::EXP_SEQUENTS, &frames);
    EXPECT_EQ(frames, 3);
}

TEST_F(ExpSetupTest, WaitingWithoutARunReturnsAtOnceAndWithoutControllerAnswersSFalse)
{
    Variant ended;
    ASSERT_EQ(setup->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_OK);
    EXPECT_EQ(ended, Variant::Bool(true));
    DestroyController(controller);
    // The variable still holds true from the first wait, so the false below shows that this call
    // wrote its answer even though it returned S_FALSE.
    EXPECT_EQ(setup->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_FALSE);
    EXPECT_EQ(ended, Variant::Bool(false));
}

// Counts processor time used by the process, not elapsed time, so a thread that sleeps adds almost
// nothing to it.
double ProcessCpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

TEST_F(ExpSetupTest, TheWaitSleepsInTheEventLoopUntilTheRunEnds)
{
    // The test itself switches the run state on and, from the timer, off again. The timer can fire
    // only if the wait serves events on this thread; a wait that blocked them would never see the
    // run end.
    controller->SetRunActive(controller, 1);
    bool timerRan = false;
    QTimer::singleShot(800, [&] {
        timerRan = true; // events are served during the wait
        controller->SetRunActive(controller, 0);
    });
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = ProcessCpuSeconds();
    Variant ended;
    ASSERT_EQ(setup->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_OK);
    const double cpu = ProcessCpuSeconds() - cpu0;
    // At about 0.8 s elapsed and a pace factor of 1, the limit below is 0.25 * 0.8 = 0.2 s of
    // processor time. A loop that polled without sleeping would use close to the full 0.8 s.
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    EXPECT_EQ(ended, Variant::Bool(true));
    EXPECT_TRUE(timerRan);
    // Slightly under the timer's 800 ms, to leave room for timer and clock differences.
    EXPECT_GE(seconds, 0.7);
    // A sanitized build spends more on each look at the controller.
    EXPECT_LT(cpu, 0.25 * lumetra::test::PaceFactor() * seconds) << "cpu " << cpu << " s over " << seconds << " s";
}

TEST_F(ExpSetupTest, NoGuiFrameBeforeNewDataGivesTheStatusAndLeavesTheFrame)
{
    Variant frame = Variant(QStringLiteral("untouched"));
    Variant status;
    ASSERT_EQ(setup->Call(QStringLiteral("GetFrameNoGUI"), {Variant::Ref(&frame)}, &status), S_OK);
    // Bit 16 is the one the type library calls DCNG_NEWDATARDY. While it is clear, the frame
    // variable must keep what the caller had in it.
    EXPECT_EQ(status.I4Val() & 16, 0);
    EXPECT_EQ(frame, Variant(QStringLiteral("untouched")));
}

TEST_F(ExpSetupTest, NoGuiAcquisitionDeliversAFrameOfTheControllersSize)
{
    Variant ok;
    ASSERT_EQ(setup->Call(QStringLiteral("StartNoGUI"), {}, &ok), S_OK);
    ASSERT_EQ(ok, Variant::Bool(true));
    Variant frame;
    Variant status;
    QElapsedTimer t;
    t.start();
    // Asks at least once, then lets events run for up to 10 ms between tries, and gives up after 5
    // s. The status is a set of bits, so new data is tested with a mask and not by equality.
    do {
        ASSERT_EQ(setup->Call(QStringLiteral("GetFrameNoGUI"), {Variant::Ref(&frame)}, &status), S_OK);
        if (status.I4Val() & 16)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < 5000);
    // Stopped before the check for a frame, because a failed ASSERT leaves the test at once and
    // would otherwise leave the acquisition running.
    setup->Call(QStringLiteral("StopNoGUI"), {}, &ok);
    ASSERT_NE(status.I4Val() & 16, 0) << "no frame within 5 s";
    // The mask is 12: a status of 16 passes, while 20 has bit 4 set and fails.
    EXPECT_EQ(status.I4Val() & (4 | 8), 0) << "no error bits on a good frame";
    ASSERT_TRUE(frame.IsArray());
    const SafeArray* a = frame.ArrayVal();
    ASSERT_EQ(a->Dims(), 2u);
    // SafeArray dimensions are numbered from 1 and upper bounds are inclusive, so a width of 100
    // has bounds 0 and 99; hence the + 1 below. The lower bound starts at -1 to show that it was
    // really read.
    std::int32_t lower = -1, upperX = 0, upperY = 0;
    a->GetLBound(1, lower);
    a->GetUBound(1, upperX);
    a->GetUBound(2, upperY);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upperX + 1, controller->GetDataXDim(controller));
    EXPECT_EQ(upperY + 1, controller->GetDataYDim(controller));
}

TEST(ExpTypeLibrary, ExperimentAndDisplayConstantsHaveTheirNames)
{
    automation::PellamServerModule::Instance().StartServer(); // registers the type library
    // The value 4 stands in two rows with different names, so the lookup has to go by enumeration
    // as well as by value. The last row has a value without a name, which comes back as its own
    // digits.
    const struct
    {
        const char* enumeration;
        std::int32_t value;
        const char* name;
    } cases[] = {
        {"EXP_CMD", 817, "EXP_ROICOUNT"},     {"EXP_CMD", 2, "EXP_SEQUENTS"},
        {"EXP_CMD", 858, "EXP_CELL_Y_SIZE"},  {"EXP_ERR", 4, "EXP_ERR_BADVALUE"},
        {"DI_PARAM", 38, "DI_BROIBOXON"},     {"PICTURE_TYPE", 4, "PELLAM_3D_GRAPH"},
        {"ExpRdWrType", 3, "EXP_EXIST_CHECK"}, {"DC_NO_GUI", 16, "DCNG_NEWDATARDY"},
        {"EXP_CMD", 792, "792"},
    };
    for (const auto& c : cases) {
        QString name;
        automation::GetTypeLibConstantName(QLatin1String(c.enumeration), c.value, name);
        EXPECT_EQ(name, QLatin1String(c.name)) << c.enumeration << " " << c.value;
    }
}

TEST_F(ExpSetupTest, AMacroSetsFramesAndAnRoiThroughTheProgIdsAndReadsThemBack)
{
    // Registration and server start come before the script, which creates its objects by ProgID
    // and uses the constants by name.
    automation::RegisterDocumentObjectClasses();
    ASSERT_TRUE(automation::PellamServerModule::Instance().StartServer());
    // Stays in scope through the whole run, so that its log can supply the text of a failure
    // below.
    fw::ScopedMessageBoxPolicy boxes;
    // Each check raises its own number from 1001 to 1006, so a failure tells which step broke.
    // IsEmpty(res) is tested separately because an unset VBScript variable compares equal to 0,
    // the same as the success code, and would otherwise pass as written. The ROI runs from 1, 1 to
    // 64, 128, which gives the right edge of 128 and the top of 1.
    const QString macro = QStringLiteral(
        "Dim exp, roi, res, range, frames, avail, top\r\n"
        "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
        "If exp.SetParam(EXP_SEQUENTS, 5) <> EXP_ERR_NONE Then Err.Raise 1001, , \"set\"\r\n"
        "frames = exp.SGetParam(EXP_SEQUENTS, res)\r\n"
        "If frames <> 5 Or IsEmpty(res) Or res <> EXP_ERR_NONE Then Err.Raise 1002, , \"frames \" & frames\r\n"
        "If exp.IsAvail(EXP_SEQUENTS, range) <> -1 Then Err.Raise 1003, , \"available\"\r\n"
        "If range.MaxValue < 5 Or range.ReadOrWrite <> EXP_READ_N_WRITE Then Err.Raise 1004, , \"range\"\r\n"
        "Set range = exp.IsAvail2(EXP_ROICOUNT, res)\r\n"
        "If res <> 0 Or Not range Is Nothing Then Err.Raise 1005, , \"own id\"\r\n"
        "Set roi = CreateObject(\"Pellam32.ROIRect\")\r\n"
        "roi.Set 1, 1, 64, 128, 1, 1\r\n"
        "exp.ClearROIs\r\n"
        "exp.SetROI roi\r\n"
        "exp.GetROI(1).Get top\r\n"
        "If exp.GetROI(1).right <> 128 Or top <> 1 Then Err.Raise 1006, , \"roi\"\r\n");
    const com::HRESULT hr = lumetra::test::RunVbScript(macro);
    std::string shown;
    for (const auto& b : boxes.Log())
        shown += b.text.toStdString() + "\n";
    EXPECT_TRUE(com::SUCCEEDED(hr)) << shown;
    std::int32_t frames = 0;
    // The macro made its own setup object, so finding 5 here shows that it worked on the same
    // settings as the fixture.
    settings->GetParam(ostrel::EXP_SEQUENTS, &frames);
    EXPECT_EQ(frames, 5);
}

} // namespace
