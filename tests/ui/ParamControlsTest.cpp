// Controller-parameter controls over a controller object in memory.
#include "hardware/ParamControls.h"

#include <QComboBox>
#include <QSlider>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include <map>

namespace {

// Parameters the probe controller reports, by id.
std::map<std::int32_t, ParamInfo> g_params;
// Values of the enum parameters by id. The position in the vector is the index that ProbeEnumValue
// is asked for.
std::map<std::int32_t, std::vector<std::int32_t>> g_enums;

// Copies the stored description into info and answers 1. An unknown id answers 0 and leaves info
// as it was, which is how the tests present a parameter the controller does not have.
int32_t ProbeParamInfo(ControllerFunctionTable*, int32_t id, ParamInfo* info)
{
    auto it = g_params.find(id);
    if (it == g_params.end()) return 0;
    *info = it->second;
    return 1;
}

int32_t ProbeEnumValue(ControllerFunctionTable*, int32_t id, int32_t index, int32_t* value)
{
    auto it = g_enums.find(id);
    // An unknown id and an index at or past the end give the same answer, so a caller counting
    // upwards is stopped at the end of the list.
    if (it == g_enums.end() || index >= static_cast<int32_t>(it->second.size())) return 0;
    *value = it->second[index];
    return 1;
}

// The controller table takes plain function pointers, which cannot carry state, so the probes read
// global maps. SetUp empties them so that no parameter is left over from the test before.
class ParamControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_params.clear();
        g_enums.clear();
        m_controller.GetParamInfo = &ProbeParamInfo;
        m_controller.GetEnumValue = &ProbeEnumValue;
    }
    // Value-initialised, so the entries that SetUp does not fill hold zero and not garbage.
    ControllerFunctionTable m_controller{};
};

TEST(BinSizes, ListIndexToSize)
{
    // The pairs lie around the points where the step between sizes grows: 100 to 108 at index 26,
    // 228 to 244 at 42, 484 to 516 at 58, and 256 per index at the end of the table. Index 0 gives
    // 2, not 0.
    const std::pair<int, int> cases[] = {{0, 2},     {1, 4},     {25, 100},  {26, 108},
                                         {41, 228},  {42, 244},  {57, 484},  {58, 516},
                                         {85, 1764}, {95, 3044}, {96, 3300}, {97, 3556}};
    for (auto [index, size] : cases)
        EXPECT_EQ(BinSizeFromIndex(index), size) << index;
}

TEST_F(ParamControls, NumericParameterFillsOneEntryPerStep)
{
    // 0 to 4 in steps of 1 makes five entries, and each entry carries its value both as text and
    // as item data.
    g_params[100] = ParamInfo{5, OSTREL_TYPE_SHORT, 0.0, 4.0, 0.0, 2.0, 1.0, OSTREL_RDWR_READ_N_WRITE, 0};
    QComboBox box;
    EXPECT_TRUE(SetupParamControl(&box, &m_controller, 100));
    ASSERT_EQ(box.count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(box.itemText(i), QString::number(i));
        EXPECT_EQ(fw::CComboBox(&box).GetItemData(i), i);
    }
    EXPECT_TRUE(box.isEnabled());
}

TEST_F(ParamControls, VisibilityAndEnableFollowTheController)
{
    g_params[101] = ParamInfo{1, OSTREL_TYPE_LONG, 7.0, 7.0, 7.0, 7.0, 1.0, OSTREL_RDWR_READ_N_WRITE, 0};
    // 0.5 to 1.5 in steps of 0.5 makes three entries, so the entry at index 2 reads 1.5. Read-only
    // leaves the box filled but disabled.
    g_params[102] = ParamInfo{3, OSTREL_TYPE_FLOAT, 0.5, 1.5, 0.5, 0.5, 0.5, OSTREL_RDWR_READ_ONLY, 0};
    // A parameter that can only be checked for existence offers nothing to choose, so its control
    // is hidden like that of an unknown id.
    g_params[103] = ParamInfo{1, OSTREL_TYPE_SHORT, 0, 0, 0, 0, 1, OSTREL_RDWR_EXIST_CHECK, 0};
    QComboBox single, readOnly, other, unknown, untouched;
    single.show();
    EXPECT_TRUE(SetupParamControl(&single, &m_controller, 101));
    EXPECT_FALSE(single.isEnabled()); // shown and filled, but a single value is not a choice
    EXPECT_EQ(single.count(), 1);
    EXPECT_TRUE(SetupParamControl(&readOnly, &m_controller, 102));
    EXPECT_FALSE(readOnly.isEnabled());
    EXPECT_EQ(readOnly.itemText(2), QStringLiteral("1.5"));
    EXPECT_FALSE(SetupParamControl(&other, &m_controller, 103));
    EXPECT_TRUE(other.isHidden());
    EXPECT_FALSE(SetupParamControl(&unknown, &m_controller, 999));
    EXPECT_TRUE(unknown.isHidden());
    // Disabled beforehand, so that the checks below would notice if a call without a controller
    // enabled or filled the box.
    untouched.setEnabled(false);
    EXPECT_FALSE(SetupParamControl(&untouched, nullptr, 101));
    EXPECT_FALSE(untouched.isEnabled());
    EXPECT_EQ(untouched.count(), 0);
}

TEST_F(ParamControls, ReadoutModesBecomeFlags)
{
    g_params[ostrel::EXP_READOUT_MODE] =
        ParamInfo{6, OSTREL_TYPE_ENUM, 0, 0, 0, 0, 1, OSTREL_RDWR_READ_N_WRITE, 0};
    g_enums[ostrel::EXP_READOUT_MODE] = {1, 3, 4, 8, 5, 7};
    // Starts with all low bits set, to show that the result replaces the old flags and is not
    // merged into them.
    std::uint32_t flags = 0xFF;
    bool b5 = false, b6 = false, b7 = false;
    ASSERT_TRUE(GetParamBitFlags(&m_controller, flags, b5, b6, b7));
    // Together 0x1D. Modes 5 and 7 are reported through b5 and b7, and b6 stays false because the
    // list has no 6.
    EXPECT_EQ(flags, 0x01u | 0x08u | 0x04u | 0x10u);
    EXPECT_TRUE(b5);
    EXPECT_FALSE(b6);
    EXPECT_TRUE(b7);
    EXPECT_FALSE(GetParamBitFlags(nullptr, flags, b5, b6, b7));
}

TEST(Sliders, RangesPagesAndPositions)
{
    QSlider slider;
    fw::CSliderCtrl ctrl(&slider);
    // The increment comes first, then the maximum and the minimum: 100 / 20 gives five positions
    // above zero.
    SetSliderRange(20.0, 100.0, 0.0, ctrl);
    EXPECT_EQ(ctrl.GetPageSize(), 1);
    EXPECT_EQ(ctrl.GetRangeMax(), 5);
    // An increment just above 20 changes the page size from 1 to 10.
    SetSliderRange(20.5, 100.0, 0.0, ctrl);
    EXPECT_EQ(ctrl.GetPageSize(), 10);

    // The slider counts steps from the minimum: -10 to 10 becomes 0 to 20, and the value 0 lies in
    // the middle at 10.
    ParamInfo centred{0, OSTREL_TYPE_DOUBLE, -10.0, 10.0, 0.0, 0.0, 1.0, OSTREL_RDWR_READ_N_WRITE, 0};
    ASSERT_TRUE(SetSliderFromRange(&centred, ctrl));
    EXPECT_EQ(ctrl.GetRangeMin(), 0);
    EXPECT_EQ(ctrl.GetRangeMax(), 20);
    EXPECT_EQ(ctrl.GetPos(), 10);
    ParamInfo positive{0, OSTREL_TYPE_DOUBLE, 5.0, 15.0, 0.0, 10.0, 1.0, OSTREL_RDWR_READ_N_WRITE, 0};
    ASSERT_TRUE(SetSliderFromRange(&positive, ctrl));
    EXPECT_EQ(ctrl.GetRangeMax(), 10);
    EXPECT_EQ(ctrl.GetPos(), 10);

    // Above the maximum of 20. The call corrects the caller's variable as well, and the position
    // follows from the corrected value: 20 / 2 = 10.
    double value = 50.0;
    SetSliderFromValue(value, 2.0, 20.0, 0.0, ctrl);
    EXPECT_EQ(value, 20.0);
    EXPECT_EQ(ctrl.GetPos(), 10);
}

TEST(Sliders, IncrementsThatCannotStepAndHugeSpansStayInsideTheSlidersRange)
{
    QSlider slider;
    fw::CSliderCtrl ctrl(&slider);
    // Zero would divide by zero, a negative step would count backwards, and NaN fails every
    // ordinary comparison. Each must give a slider with the single position 0, even for the value
    // 50.
    for (double increment : {0.0, -1.0, std::nan("")}) {
        SetSliderRange(increment, 100.0, 0.0, ctrl);
        EXPECT_EQ(ctrl.GetRangeMax(), 0) << increment;
        double value = 50.0;
        SetSliderFromValue(value, increment, 100.0, 0.0, ctrl);
        EXPECT_EQ(ctrl.GetPos(), 0) << increment;
        ParamInfo info{0, OSTREL_TYPE_DOUBLE, 0.0, 100.0, 0.0, 50.0, increment, OSTREL_RDWR_READ_N_WRITE, 0};
        EXPECT_TRUE(SetSliderFromRange(&info, ctrl));
        EXPECT_EQ(ctrl.GetPos(), 0) << increment;
    }
    // 1e9 / 1e-9 is 1e18 steps, far more than an int holds, and converting such a double to int is
    // undefined in C++, so the count has to be limited before the conversion.
    SetSliderRange(1e-9, 1e9, 0.0, ctrl);
    EXPECT_EQ(ctrl.GetRangeMax(), std::numeric_limits<int>::max()) << "the step count is cut to the slider's range";
    double value = 5e8;
    // Half of the span is still 5e17 steps, so this value also sits at the very end of the slider.
    SetSliderFromValue(value, 1e-9, 1e9, 0.0, ctrl);
    EXPECT_EQ(ctrl.GetPos(), std::numeric_limits<int>::max());
}

TEST(SpeedControls, TimeUnitsToExposureParameters)
{
    // Indexed by the unit code: 1 to 5 map to the consecutive ids 156 to 160, and the codes on
    // either side give 0.
    const std::int32_t expected[] = {0, 156, 157, 158, 159, 160, 0};
    for (std::int16_t unit = 0; unit <= 6; ++unit)
        EXPECT_EQ(GetSpeedControlId(unit), expected[unit]) << unit;
}

} // namespace
