// The value objects: ROI rectangle, calibration and valid range.
#include "automation/documents/CalibObj.h"
#include "automation/documents/RoiRect.h"
#include "automation/setup/ValidRange.h"
#include "libs/ostrel/OstrelApi.h"

#include <gtest/gtest.h>

using namespace com;
using automation::CCalibObj;
using automation::CROIRect;
using automation::CValidRange;

namespace {

// Checks the automation objects that carry plain values, mostly through the by-name Get, Put and
// Call that a script would use. Rectangle and range tests set values and read them back, while the
// calibration tests also look at the record inside the object to see what a setter really stored.
// Objects are created fresh in each test, or for each table row where a previous setting could
// disturb the next. Expected status codes are compared exactly, because S_FALSE counts as success
// in COM and a plain success check would miss a refusal.
TEST(RoiRectObject, ANewRectangleIsEmptyWithUnitGroupsAndSystemUnits)
{
    ComPtr<CROIRect> roi(new CROIRect);
    const struct
    {
        const char* name;
        Variant expected;
    } cases[] = {
        {"top", Variant(0.0)},   {"left", Variant(0.0)}, {"bottom", Variant(0.0)}, {"right", Variant(0.0)},
        {"XGroup", Variant(1)},  {"YGroup", Variant(1)}, {"XUnits", Variant(1)},   {"YUnits", Variant(1)},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a value left by the previous name cannot satisfy the
        // next comparison.
        Variant v;
        EXPECT_EQ(roi->Get(QLatin1String(c.name), v), S_OK) << c.name;
        EXPECT_EQ(v, c.expected) << c.name;
    }
}

TEST(RoiRectObject, GetRectTruncatesAndGetFillsOnlyThePassedVariables)
{
    ComPtr<CROIRect> roi(new CROIRect);
    // The order is top, left, bottom, right, then the X and Y groups. The fractions are chosen to
    // tell truncation from rounding: 1.9 must become 1 and 30.99 must become 30.
    ASSERT_EQ(roi->Call(QStringLiteral("Set"), {Variant(1.9), Variant(2.5), Variant(30.99), Variant(40.0), Variant(2),
                                                Variant(4)}),
              S_OK);
    automation::RoiIntRect r;
    roi->GetRect(&r);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 30);
    EXPECT_EQ(r.right, 40);
    roi->GetRect(nullptr); // skipped

    Variant top, yGroup;
    // Arguments are matched by position, so the skipped ones need a Missing placeholder: the sixth
    // slot is the Y group. The top value comes back as 1.9, which shows that GetRect truncates its
    // copy and leaves the stored value alone.
    ASSERT_EQ(roi->Call(QStringLiteral("Get"), {Variant::Ref(&top), Variant::Missing(), Variant::Missing(),
                                                Variant::Missing(), Variant::Missing(), Variant::Ref(&yGroup)}),
              S_OK);
    EXPECT_EQ(top, Variant(1.9));
    EXPECT_EQ(yGroup, Variant(4));
}

// ---- calibration ----

struct CalibCase
{
    const char* member;
    std::vector<Variant> args; // index (when indexed), then the value
    HRESULT expected;
};

// Each row gives a member, its arguments and the status to expect. The accepted and refused values
// mark the limits: Order takes 5 but not 6, and PolyCoeffs takes index 4 but not 5. An
// out-of-range value yields S_FALSE, an out-of-range index DISP_E_BADINDEX.
TEST(CalibObject, RangesOfEverySetter)
{
    const CalibCase cases[] = {
        {"DisplayUnit", {Variant(0)}, S_FALSE},          {"DisplayUnit", {Variant(9)}, S_FALSE},
        {"DisplayUnit", {Variant(8)}, S_OK},             {"InputUnit", {Variant(0)}, S_FALSE},
        {"Order", {Variant::UI1(0)}, S_FALSE},           {"Order", {Variant::UI1(6)}, S_FALSE},
        {"Order", {Variant::UI1(5)}, S_OK},              {"PairCount", {Variant::UI1(12)}, S_OK},
        {"UsageFlag", {Variant(0)}, S_FALSE},            {"UsageFlag", {Variant(4)}, S_FALSE},
        {"UsageFlag", {Variant(2)}, S_OK},               {"PixelLoc", {Variant(10), Variant(1.0)}, DISP_E_BADINDEX},
        {"PixelLoc", {Variant(-1), Variant(1.0)}, DISP_E_BADINDEX}, {"CalibVal", {Variant(9), Variant(1.0)}, S_OK},
        {"PolyCoeffs", {Variant(5), Variant(1.0)}, DISP_E_BADINDEX}, {"PolyCoeffs", {Variant(4), Variant(1.0)}, S_OK},
    };
    for (const CalibCase& c : cases) {
        ComPtr<CCalibObj> calib(new CCalibObj);
        // A copy, not a reference, since it has to keep the state from before the Put.
        const CalibRecord before = calib->Record();
        // The last argument is the value and those before it are the index. For PixelLoc with 10
        // and 1.0, the value is 1.0 and the index list holds 10; for Order the index list is
        // empty.
        const HRESULT hr = calib->Put(QLatin1String(c.member), c.args.back(),
                                      std::vector<Variant>(c.args.begin(), c.args.end() - 1));
        EXPECT_EQ(hr, c.expected) << c.member << " " << c.args.size();
        // Compared with S_OK rather than tested for failure, so that the S_FALSE refusals are
        // checked for side effects too.
        if (hr != S_OK) {
            EXPECT_TRUE(calib->Record() == before) << c.member << ": a refused value changes nothing";
        }
    }
    ComPtr<CCalibObj> calib(new CCalibObj);
    // PairCount answers S_OK even for 12, so the status in the table above cannot show that the
    // value was dropped. Only the record can: the count stays 0.
    calib->Put(QStringLiteral("PairCount"), Variant::UI1(12));
    EXPECT_EQ(calib->Record().pairCount, 0) << "a count above 9 is ignored";
    Variant v;
    EXPECT_EQ(calib->Get(QStringLiteral("PolyCoeffs"), v, {Variant(5)}), DISP_E_BADINDEX);
}

// Units 1 and 3 replace the type with their own number. Units 2, 5, 6 and 7 leave the initial 4 in
// place, yet the input unit itself is stored in every case. A new object per row keeps the type
// from an earlier unit from carrying over.
TEST(CalibObject, TheInputUnitSetsTheCalibrationTypeForUnitsThatHaveOne)
{
    // input unit -> calibration type (4 to start with)
    const std::pair<int, int> cases[] = {{5, 4}, {4, 4}, {6, 4}, {1, 1}, {3, 3}, {2, 4}, {7, 4}};
    for (const auto& [unit, type] : cases) {
        ComPtr<CCalibObj> calib(new CCalibObj);
        EXPECT_EQ(calib->Put(QStringLiteral("InputUnit"), Variant(unit)), S_OK);
        EXPECT_EQ(calib->Record().polynomUnit, type) << unit;
        EXPECT_EQ(calib->Record().inputUnit, unit);
    }
}

TEST(CalibObject, ALongLabelIsCutTo39CharactersAndReadsBackForUserUnits)
{
    ComPtr<CCalibObj> calib(new CCalibObj);
    // The display unit decides what Label returns, so it is set before the text is written and
    // read.
    calib->Put(QStringLiteral("DisplayUnit"), Variant(XW_DATA));
    const QString text = QStringLiteral("0123456789012345678901234567890123456789ABCDEFGHIJ"); // 50
    ASSERT_EQ(calib->Put(QStringLiteral("Label"), Variant(text)), S_OK);
    Variant label;
    calib->Get(QStringLiteral("Label"), label);
    // The first 39 of the 50 characters end with the 8 of the fourth group of digits.
    EXPECT_EQ(label, Variant(text.left(39)));

    // A unit with a label of its own shows that label, not the text.
    calib->Put(QStringLiteral("DisplayUnit"), Variant(XW_SYSTEM));
    calib->Put(QStringLiteral("Label"), Variant(QStringLiteral("mine")));
    calib->Get(QStringLiteral("Label"), label);
    EXPECT_EQ(label, Variant(QStringLiteral("Pixel")));
}

TEST(CalibObject, ANewObjectIsAnUncalibratedPixelAxisOverOneBin)
{
    ComPtr<CCalibObj> calib(new CCalibObj);
    const CalibRecord& r = calib->Record();
    EXPECT_EQ(r.offset, 0.0);
    EXPECT_EQ(r.factor, 1.0);
    EXPECT_EQ(r.displayUnit, XW_SYSTEM);
    EXPECT_EQ(r.inputUnit, XW_SYSTEM);
    EXPECT_EQ(r.polynomUnit, 4);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.usage, CALIB_OFF);
    EXPECT_EQ(r.bins[0], (CalibRecord::Bin{1, 4096, 1}));
    Variant lambda, pixel;
    // Without a calibration both directions give the input back: pixel 17 is 17.0 as a unit value,
    // and 17.0 is pixel 17. The expected results differ in type, a double for Lambda and an
    // integer for pixel.
    calib->Get(QStringLiteral("Lambda"), lambda, {Variant(17)});
    calib->Get(QStringLiteral("pixel"), pixel, {Variant(17.0), Variant(0), Variant(0)});
    EXPECT_EQ(lambda, Variant(17.0));
    EXPECT_EQ(pixel, Variant(17));
}

TEST(CalibObject, AFitFromTwoPairsIsComputedWhenStored)
{
    ComPtr<CCalibObj> calib(new CCalibObj);
    calib->Put(QStringLiteral("InputUnit"), Variant(XW_WAVELENGTH));
    calib->Put(QStringLiteral("DisplayUnit"), Variant(XW_WAVELENGTH));
    calib->Put(QStringLiteral("UsageFlag"), Variant(CALIB_MANUAL));
    calib->Put(QStringLiteral("Order"), Variant::UI1(1));
    calib->Put(QStringLiteral("PairCount"), Variant::UI1(2));
    // The same index ties a pixel position to its unit value, so the pairs here are 100 with 500
    // and 200 with 600.
    calib->Put(QStringLiteral("PixelLoc"), Variant(100.0), {Variant(0)});
    calib->Put(QStringLiteral("CalibVal"), Variant(500.0), {Variant(0)});
    calib->Put(QStringLiteral("PixelLoc"), Variant(200.0), {Variant(1)});
    calib->Put(QStringLiteral("CalibVal"), Variant(600.0), {Variant(1)});
    CalibRecord target = CalibRecord::MakeFresh();
    // Storing is the step that works out the fit. The line through the pairs rises by 100 units
    // over 100 pixels, a slope of 1 with an offset of 400, so pixel 150 becomes 550.
    ASSERT_EQ(automation::StoreCalibObjInto(calib.Get(), target), S_OK);
    EXPECT_NEAR(target.PixelToUnit(150.0), 550.0, 1e-6);
    EXPECT_EQ(automation::StoreCalibObjInto(nullptr, target), E_INVALIDARG);
}

// ---- valid range ----

TEST(ValidRangeObject, ARangeFromAControllerRecordCarriesEveryField)
{
    ::ParamInfo info{};
    info.count = 3;
    info.dataType = 9;
    // The five floating-point fields get five different numbers, so two fields swapped inside Fill
    // would show up as a wrong value below.
    info.minimum = 1.0;
    info.maximum = 10.0;
    info.defaultValue = 2.0;
    info.current = 5.0;
    info.increment = 0.5;
    info.readWrite = 2;
    ComPtr<CValidRange> range(new CValidRange);
    range->Fill(info);
    const struct
    {
        const char* name;
        Variant expected;
    } cases[] = {
        {"MinValue", Variant(1.0)},         {"MaxValue", Variant(10.0)}, {"DefaultValue", Variant(2.0)},
        {"CurrentValue", Variant(5.0)},     {"Increment", Variant(0.5)}, {"ReadOrWrite", Variant(2)},
        {"Count", Variant(std::int16_t{3})}, {"dataType", Variant(std::int16_t{9})},
    };
    for (const auto& c : cases) {
        Variant v;
        EXPECT_EQ(range->Get(QLatin1String(c.name), v), S_OK) << c.name;
        EXPECT_EQ(v, c.expected) << c.name;
    }
}

TEST(ValidRangeObject, ATimingGeneratorRangeHasNoReadWriteKind)
{
    ComPtr<CValidRange> range(new CValidRange);
    // This overload takes no read/write kind. Asking for one gives E_NOTIMPL, but the result
    // variable is still set, to -1.
    range->Fill(0, 4, 0.0, 1.0, 0.0, 0.5, 0.1);
    Variant v;
    EXPECT_EQ(range->Get(QStringLiteral("ReadOrWrite"), v), E_NOTIMPL);
    EXPECT_EQ(v, Variant(-1));
}

} // namespace
