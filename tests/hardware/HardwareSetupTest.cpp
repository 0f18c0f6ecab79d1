// The hardware set-up persistence against the simulated controllers, and
// against a gated controller in memory (reached through a stub second-line
// adapter) where the test is about the "Camera State" question.
#include "hardware/HardwareSetup.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "platform/win32/Paths.h"
#include "platform/win32/RegKey.h"
#include "platform/win32/Registry.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ostrel;
using CFT = ControllerFunctionTable;
using win32::HKEY;

// The experiment settings and the rest of the program as the set-up sees them.
struct FakeProgram : hw::ICommandEnable,
                     hw::IMessageSink,
                     hw::IExperimentSettings,
                     hw::IRunServices,
                     hw::ISetupSettings,
                     hw::ISetupHost,
                     hw::IFamilySwitch
{
    // Ids 805 and 806 are present from the start because GetParam reports an error for an id that
    // is not in this map. Restart puts the same two entries back.
    std::map<int32_t, int32_t> values{{805, 1024}, {806, 1024}};
    std::map<int32_t, double> doubles;
    std::map<int32_t, std::string> texts;
    std::vector<std::array<int32_t, 6>> regions;
    // Kept in the order shown, so a test can clear the list before a step and then look at the
    // last entry for what that step reported.
    std::vector<std::pair<uint32_t, std::string>> messages;
    std::map<uint32_t, bool> toggles;
    bool hidden = false;
    bool zenlux = false;
    // The reply AskCameraState gives; asked counts how often it was requested, so a test can tell
    // "not asked" from "asked and answered with the default".
    hw::CameraStateChoice answer = hw::kKeepInSafeMode;
    int asked = 0;

    void SetCommandEnable(uint32_t, bool) override {}
    void ShowMessage(int, uint32_t id, const char* text) override { messages.emplace_back(id, text); }
    int32_t GetParam(int32_t id, int32_t* value) override
    {
        // The region count comes from the regions themselves. A number written to 846 through
        // SetParam lands in values but is not what this returns.
        if (id == 846) { // the region count
            *value = int32_t(regions.size());
            return 0;
        }
        const auto it = values.find(id);
        // An unknown id returns 1 and leaves *value as the caller had it; 0 means success. The
        // controllers' own GetParam uses the opposite sense.
        if (it == values.end()) return 1;
        *value = it->second;
        return 0;
    }
    int32_t SetParam(int32_t id, int32_t value) override
    {
        values[id] = value;
        return 0;
    }
    int32_t SetDoubleParam(int32_t id, double value) override
    {
        doubles[id] = value;
        return 0;
    }
    int32_t SetStringParamFromText(int32_t id, const char* text) override
    {
        texts[id] = text;
        return 0;
    }
    bool StoreRoi(const int32_t r[6], int16_t, bool, bool) override
    {
        // The six numbers are kept in the order they arrive and the other arguments are ignored.
        // Nothing is rejected, so duplicates and overlapping regions are kept as well.
        regions.push_back({r[0], r[1], r[2], r[3], r[4], r[5]});
        return true;
    }
    bool IsAnyControllerRunning() override { return false; }
    int32_t GetRunFrameCount(CFT*) override { return 1; }
    void CheckRunFrameCount(CFT*, int32_t) override {}
    // Unlike GetParam, an id that was not set succeeds and gives 0.0. The count check comes first
    // because operator[] on its own would add the id to the map.
    int32_t GetDoubleParam(int32_t id, double* value) override
    {
        *value = doubles.count(id) ? doubles[id] : 0.0;
        return 0;
    }
    bool GetStringParam(int32_t id, std::string& text) override
    {
        text = texts.count(id) ? texts[id] : "";
        return true;
    }
    bool GetRoi(int32_t n, int32_t r[6]) override
    {
        // Region numbers start at 1. With two regions, 1 and 2 give regions[0] and regions[1],
        // while 0 and 3 return false and leave r untouched.
        if (n < 1 || n > int32_t(regions.size())) return false;
        std::copy(regions[n - 1].begin(), regions[n - 1].end(), r);
        return true;
    }
    void ClearRois() override { regions.clear(); }
    bool IsHidden() override { return hidden; }
    hw::CameraStateChoice AskCameraState() override
    {
        ++asked;
        return answer;
    }
    void SetToggleState(uint32_t id, bool checked) override { toggles[id] = checked; }
    bool IsZenluxMode() override { return zenlux; }
};

// The stored set-up as text: "key\value" -> bytes, for comparing two saves.
void Flatten(HKEY key, const std::string& path, std::map<std::string, std::vector<uint8_t>>& out)
{
    // Wraps a handle that belongs to the caller. It is let go by Release below, because the key is
    // still needed after that to open the subkeys.
    win32::RegKey view(key);
    for (const std::string& name : view.ValueNames()) {
        std::vector<uint8_t> data;
        win32::DWORD type = 0, size = 0;
        // The first query passes no buffer and learns the size and the second one fills the
        // buffer, so values of any width can be read.
        win32::RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size);
        data.resize(size);
        win32::RegQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size);
        // The root is entered with an empty path, so its values are named "\name" and those of a
        // subkey "\sub\name". The registry type is not kept: two saves that differ in nothing but
        // a value's type compare as equal.
        out[path + "\\" + name] = data;
    }
    const auto subKeys = view.SubKeyNames();
    view.Release();
    for (const std::string& sub : subKeys) {
        win32::RegKey k;
        // A subkey that does not open is left out without an error, so it shows up later as
        // missing names in the comparison.
        if (k.Open(key, sub) == win32::ERROR_SUCCESS) Flatten(k.Get(), path + "\\" + sub, out);
    }
}

// Returns an empty map when the hardware key does not exist. Tests that compare two snapshots
// therefore check first that the earlier one holds something.
std::map<std::string, std::vector<uint8_t>> StoredSetup()
{
    std::map<std::string, std::vector<uint8_t>> out;
    win32::RegKey root;
    if (root.Open(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath) == win32::ERROR_SUCCESS)
        Flatten(root.Get(), "", out);
    return out;
}

// Writes a value of the stored set-up (little-endian, the width of `bytes`).
void Poke(const std::string& subKey, uint32_t textId, int32_t value, int bytes)
{
    // The key must exist already, so a save has to come before a poke. A failed assertion here
    // leaves this helper but not the test that called it.
    win32::RegKey k;
    const std::string path = std::string(hw::kHardwareKeyPath) + (subKey.empty() ? "" : "\\" + subKey);
    ASSERT_EQ(k.Open(win32::HKEY_CURRENT_USER, path), win32::ERROR_SUCCESS) << path;
    // Holds the value low byte first, so a shorter width just drops the high bytes: 33 with a
    // width of 2 writes 21 00 in hex. The width must not exceed the 4 bytes prepared here.
    uint8_t le[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    ASSERT_EQ(k.SetBinary(hw::HardwareValueName(textId), le, win32::DWORD(bytes)), win32::ERROR_SUCCESS);
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a caller that
// compares two reads should first make sure the first one has content.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HardwareSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Values left behind by an earlier, interrupted run would otherwise be loaded by a test
        // that expects no stored set-up.
        DropHardwareKey();
        hw::ResetControllerTableForTests();
        hw::HardwareServices s;
        s.family = &program;
        s.commands = &program;
        s.messages = &program;
        s.settings = &program;
        s.run = &program;
        hw::SetHardwareServices(s);
        // The second entry is the timing-generator side, absent here and supplied by the pulser
        // test. The last one is the list of declared settings, empty unless a test declares some.
        hw::SetHardwareSetupServices({&program, nullptr, &program, {}});
        ASSERT_NE(LoadControllerManager(), 0);
    }
    void TearDown() override
    {
        // The controllers are destroyed while the manager that made them is still loaded.
        ForgetControllers();
        UnloadControllerManager();
        // Both sets of services hold pointers to program, which dies with the fixture, so they are
        // emptied before the test object goes away.
        hw::SetHardwareSetupServices({});
        hw::SetHardwareServices({});
        hw::ResetControllerTableForTests();
        DropHardwareKey();
    }
    static void DropHardwareKey()
    {
        win32::RegKey root;
        if (root.Open(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath) != win32::ERROR_SUCCESS) return;
        // A key with subkeys cannot be removed by RegDeleteKey, so the tree is emptied from the
        // leaves upwards. It is a std::function because the lambda has to call itself.
        std::function<void(HKEY)> empty = [&](HKEY key) {
            win32::RegKey view(key);
            // The names are collected before anything is deleted, since removing subkeys during an
            // enumeration would shift the ones still to come.
            const auto subKeys = view.SubKeyNames();
            view.Release();
            for (const auto& sub : subKeys) {
                win32::RegKey k;
                k.Open(key, sub);
                empty(k.Get());
                // The subkey's own handle is closed before the key is deleted through its parent.
                k.Close();
                win32::RegDeleteKey(key, sub.c_str());
            }
        };
        empty(root.Get());
        root.Close();
        win32::RegDeleteKey(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath);
        // Brings the removal to the hive file too, so a later reload from disk does not bring the
        // old set-up back.
        win32::RegFlushAll();
    }
    // Destroys the controllers, as the exit of a run of the program would.
    void ForgetControllers()
    {
        // In zenlux mode the table can point to stubs owned by a test's local adapter. Those may
        // be gone when TearDown runs, so they are not touched here.
        if (!program.zenlux)
            for (int32_t n = 1; n <= 10; ++n) {
                // Controllers are reached through the current number, so this walk changes the
                // selection. A caller has to select a controller again afterwards.
                SetCurrentController(n);
                if (CFT* c = GetCurrentController()) DestroyController(c);
            }
    }
    // A fresh start of the program: empty table, the manager bound again, settings at rest.
    void Restart()
    {
        // Pointers to controllers obtained before this call are dead after it; tests fetch them
        // anew from the table. The card count is not set here, so each caller sets it again before
        // loading.
        ForgetControllers();
        UnloadControllerManager();
        hw::ResetControllerTableForTests();
        // Drops the registry held in memory, so that the next load reads what really reached the
        // hive file.
        win32::RegUnloadHives();
        ASSERT_NE(LoadControllerManager(), 0);
        // With the settings back at rest, a value found after the load must have come from the
        // stored set-up. Messages, toggles and the dialog counter are left as they are.
        program.values = {{805, 1024}, {806, 1024}};
        program.doubles.clear();
        program.texts.clear();
        program.regions.clear();
    }
    CFT* Create(int32_t number, int32_t type)
    {
        // CreateController works on the current number, so the number is chosen first. It stays
        // selected afterwards: after creating 1 and then 2, controller 2 is current.
        SetCurrentController(number);
        return CreateController(type);
    }
    FakeProgram program;
};

// Two controllers with values away from their defaults, and the settings that go with them.
void SetUpTwoControllers(FakeProgram& p, std::function<CFT*(int32_t, int32_t)> create)
{
    // The save derives the number of controller keys from the card count, so it has to cover both
    // controllers for the second one to be stored.
    SetInterfaceCardCount(2);
    CFT* a = create(1, 10);
    // A failed assertion ends this helper only; the calling test goes on with a half-made set-up.
    ASSERT_NE(a, nullptr);
    a->SetAdcRate(a, 3);
    a->SetReadoutMode(a, 1);
    a->SetShutterType(a, 2);
    a->SetBitAdjust(a, 1);
    a->SetExposureUnits(a, 2);
    a->SetExposureTime(a, 250.0);
    a->SetAccumulations(a, 4);
    a->SetSequentials(a, 7);
    a->SetNumberOfCleans(a, 5);
    a->SetTargetTemperature(a, -40.0);
    a->SetParam(a, EXP_ANALOG_GAIN, 0);
    // The strip counts set just below are checked after the load as those of the custom chip, so
    // this flag goes with them.
    a->SetParam(a, EXP_USER_DEFINED_CHIP, 1);
    a->SetActiveStrips(a, 512);
    a->SetPreStrips(a, 3);
    a->SetParam(a, EXP_TIMING_MODE, 3);
    a->SetParam(a, EXP_ABSORBANCE_STRIPNUM, 17);
    a->SetParam(a, EXP_SETUP_STATUS, 0x80);
    a->SetMinBlock(a, 9);
    CFT* b = create(2, 3);
    ASSERT_NE(b, nullptr);
    // Settings that both controllers have get different values, such as ADC rate 3 and 4 or
    // exposure 250.0 and 1.5, so data stored under the wrong controller's key would be noticed.
    b->SetAdcRate(b, 4);
    b->SetGain(b, 1);
    b->SetExposureUnits(b, 3);
    b->SetExposureTime(b, 1.5);
    b->SetParam(b, EXP_KINETICS_WINDOWSIZE, 64);
    b->SetParam(b, EXP_HW_ACCUM, 1);
    b->SetHwAccumulationCount(b, 6);
    p.values[839] = 1; // rotate
    p.values[840] = 1; // flip
    p.values[828] = 1; // background subtraction
    p.values[838] = 2; // data file type
    p.values[793] = 3; // data type
    p.values[790] = 1; // cosmic-ray removal
    p.values[842] = 1; // software binning
    p.doubles[791] = 0.5;
    p.doubles[835] = 0.25;
    p.texts[777] = "dark.kxd";
    p.texts[780] = "run.kxd";
    p.texts[781] = "absorb.kxd";
    p.texts[785] = "yt.txt";
    // The order within a region is x start, x end, x group, y start, y end, y group. The second
    // one covers x 10 to 600 ungrouped and y 200 to 300 in groups of 4. The stored record uses
    // another order.
    p.regions = {{1, 512, 2, 1, 100, 1}, {10, 600, 1, 200, 300, 4}};
}

TEST_F(HardwareSetupTest, TwoControllersComeBackWithEveryStoredValue)
{
    SetUpTwoControllers(program, [this](int32_t n, int32_t type) { return Create(n, type); });
    // The helper leaves controller 2 selected. Choosing 1 makes the stored current number differ
    // from the last one created, which the check after the load relies on.
    SetCurrentController(1);
    ASSERT_TRUE(hw::SaveHardwareSetup());
    const auto first = StoredSetup();
    ASSERT_FALSE(first.empty());

    Restart();
    SetInterfaceCardCount(2);
    ASSERT_TRUE(hw::LoadHardwareSetup());
    EXPECT_EQ(GetControllerCount(), 2);
    EXPECT_EQ(GetCurrentControllerNumber(), 1);

    // What the controllers and settings hold after the load.
    struct Expect
    {
        int32_t number;
        const char* what;
        // Integer and floating-point getters both return double here, so one table and one
        // comparison serve them all.
        std::function<double(CFT*)> get;
        double value;
    } expects[] = {
        {1, "type", [](CFT* c) { return c->GetControllerType(c); }, 10},
        {1, "ADC rate", [](CFT* c) { return c->GetAdcRate(c); }, 3},
        {1, "shutter type", [](CFT* c) { return c->GetShutterType(c); }, 2},
        {1, "bit adjust", [](CFT* c) { return c->GetBitAdjust(c); }, 1},
        {1, "exposure units", [](CFT* c) { return c->GetExposureUnits(c); }, 2},
        {1, "exposure", [](CFT* c) { return c->GetExposureTime(c); }, 250.0},
        {1, "accumulations", [](CFT* c) { return c->GetAccumulations(c); }, 4},
        {1, "frames", [](CFT* c) { return c->GetSequentials(c); }, 7},
        {1, "cleans", [](CFT* c) { return c->GetNumberOfCleans(c); }, 5},
        {1, "target temperature", [](CFT* c) { return c->GetTargetTemperature(c); }, -40.0},
        {1, "custom chip strips", [](CFT* c) { return c->GetActiveStrips(c); }, 512},
        {1, "custom chip pre-strips", [](CFT* c) { return c->GetPreStrips(c); }, 3},
        {1, "timing mode",
         [](CFT* c) {
             // Starts at 0, so a GetParam that fails and writes nothing shows up as a wrong value
             // instead of leaving the result undefined. The other parameter rows do the same.
             int32_t v = 0;
             c->GetParam(c, EXP_TIMING_MODE, &v);
             return v;
         },
         3},
        {1, "absorbance strip",
         [](CFT* c) {
             int32_t v = 0;
             c->GetParam(c, EXP_ABSORBANCE_STRIPNUM, &v);
             return v;
         },
         17},
        {1, "status bit",
         [](CFT* c) {
             int32_t v = 0;
             c->GetParam(c, EXP_SETUP_STATUS, &v);
             // Just the bit that was set is compared, as other status bits may have changed since.
             return v & 0x80;
         },
         0x80},
        {1, "min block", [](CFT* c) { return c->GetMinBlock(c); }, 9},
        {2, "type", [](CFT* c) { return c->GetControllerType(c); }, 3},
        {2, "ADC rate", [](CFT* c) { return c->GetAdcRate(c); }, 4},
        {2, "gain", [](CFT* c) { return c->GetGain(c); }, 1},
        {2, "exposure units", [](CFT* c) { return c->GetExposureUnits(c); }, 3},
        {2, "exposure", [](CFT* c) { return c->GetExposureTime(c); }, 1.5},
        {2, "kinetics window",
         [](CFT* c) {
             int32_t v = 0;
             c->GetParam(c, EXP_KINETICS_WINDOWSIZE, &v);
             return v;
         },
         64},
        {2, "hardware accumulation", [](CFT* c) { return c->GetHwAccumulation(c); }, 1},
        {2, "hardware accumulation count", [](CFT* c) { return c->GetHwAccumulationCount(c); }, 6},
    };
    for (const Expect& e : expects) {
        // The getters need the controller of this row, and the table hands out the current one, so
        // the number is selected first.
        SetCurrentController(e.number);
        CFT* c = GetCurrentController();
        ASSERT_NE(c, nullptr) << e.number;
        EXPECT_DOUBLE_EQ(e.get(c), e.value) << "controller " << e.number << " " << e.what;
    }
    EXPECT_EQ(program.values[839], 1);
    EXPECT_EQ(program.values[840], 1);
    EXPECT_EQ(program.values[838], 2);
    EXPECT_EQ(program.values[793], 3);
    EXPECT_EQ(program.texts[777], "dark.kxd");
    EXPECT_EQ(program.texts[780], "run.kxd");
    EXPECT_EQ(program.texts[781], "absorb.kxd");
    EXPECT_EQ(program.texts[785], "yt.txt");
    // Compared at float precision, so a value narrowed to float on its way still matches; 0.5 is
    // exact in both types.
    EXPECT_FLOAT_EQ(float(program.doubles[791]), 0.5f);
    // Has to stop the test on a wrong count, because the next line indexes the second region.
    ASSERT_EQ(program.regions.size(), 2u);
    EXPECT_EQ(program.regions[1], (std::array<int32_t, 6>{10, 600, 1, 200, 300, 4}));

    // Every value of every group is stored again as it was.
    SetCurrentController(1);
    // The loop over the expectations left controller 2 selected. Without going back to 1, the
    // stored current number would differ from the first save.
    ASSERT_TRUE(hw::SaveHardwareSetup());
    const auto second = StoredSetup();
    for (const auto& [name, bytes] : first) {
        const auto it = second.find(name);
        ASSERT_NE(it, second.end()) << name << " is not stored again";
        EXPECT_EQ(it->second, bytes) << name;
    }
    // The loop finds values that are missing or changed; equal sizes then rule out additional ones
    // in the second save.
    EXPECT_EQ(second.size(), first.size());
}

TEST_F(HardwareSetupTest, TheStoredKeyFollowsTheLayout)
{
    SetInterfaceCardCount(1);
    ASSERT_NE(Create(1, 10), nullptr);
    program.regions = {{1, 512, 2, 1, 100, 1}};
    ASSERT_TRUE(hw::SaveHardwareSetup());
    const auto stored = StoredSetup();
    // A missing value comes back as an empty vector, so it fails the byte comparison below like a
    // wrong value would. An empty key stands for the root, giving "\name".
    auto value = [&](const std::string& key, uint32_t text) {
        const auto it = stored.find(key + "\\" + hw::HardwareValueName(text));
        return it == stored.end() ? std::vector<uint8_t>{} : it->second;
    };
    const std::string controller = "\\" + hw::HardwareControllerKeyName(1);
    struct Case
    {
        std::string key;
        uint32_t text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"", 1237, {37, 0}},      // layout version, SHORT
        {"", 1496, {0}},          // first line, BYTE
        {"", 1194, {1}},          // controller keys written
        {"", 1143, {1}},          // current controller
        {controller, 1139, {10}}, // controller type, BYTE
    };
    for (const Case& c : cases)
        EXPECT_EQ(value(c.key, c.text), c.bytes) << c.key << " " << c.text;
    // Widths of the kinds, and the one 12-byte region record in its own order.
    EXPECT_EQ(value(controller, 1153).size(), 2u) << "chip, SHORT";
    EXPECT_EQ(value(controller, 1208).size(), 4u) << "frames, LONG";
    EXPECT_EQ(value(controller, 1155).size(), 8u) << "exposure, DOUBLE";
    // Each region is a value named by its number, below a subkey of the controller. A missing
    // entry makes at() throw, which fails the test.
    const auto region = stored.at(controller + "\\" + hw::HardwareValueName(1091) + "\\1");
    // Six 16-bit numbers, low byte first. The x end of 512 is 0x0200 and so appears as 0, 2, and
    // the y end of 100 as 100, 0.
    EXPECT_EQ(region, (std::vector<uint8_t>{1, 0, 1, 0, 100, 0, 0, 2, 2, 0, 1, 0}))
        << "y start, x start, y end, x end, x group, y group";
}

TEST_F(HardwareSetupTest, ALayoutOlderThan33OrNoKeyLoadsNothing)
{
    struct Case
    {
        int32_t version; // 0: no key at all
        bool loads;
    } cases[] = {{0, false}, {32, false}, {33, true}, {37, true}};
    for (const Case& k : cases) {
        SetInterfaceCardCount(1);
        ASSERT_NE(Create(1, 10), nullptr);
        // Each round saves afresh, which writes the layout version again, so the number poked in
        // the round before does not carry over.
        ASSERT_TRUE(hw::SaveHardwareSetup());
        // Nothing but the version is changed, so the rest of the stored set-up is valid and the
        // version alone decides whether it loads.
        if (k.version)
            Poke("", 1237, k.version, 2);
        else
            DropHardwareKey();
        Restart();
        SetInterfaceCardCount(1);
        EXPECT_EQ(hw::LoadHardwareSetup() != 0, k.loads) << k.version;
        // A refused load must not leave a half-made table: the count stays 0, not just the return
        // value.
        EXPECT_EQ(GetControllerCount(), k.loads ? 1 : 0) << k.version;
        ForgetControllers();
    }
}

TEST_F(HardwareSetupTest, TheCurrentNumberMovesToAStoredController)
{
    struct Case
    {
        int32_t current;
        // Indexed by controller number minus one. A type of 0 makes that key count as holding no
        // controller.
        std::array<int32_t, 3> types;
        int32_t expected;
    } cases[] = {
        {5, {10, 10, 10}, 1}, // beyond the count
        {2, {10, 0, 10}, 3},  // its key holds no controller: the next one
        {3, {10, 10, 0}, 1},  // the last one is empty: the first created
    };
    for (const Case& k : cases) {
        SetInterfaceCardCount(3);
        for (int32_t n = 1; n <= 3; ++n)
            ASSERT_NE(Create(n, 10), nullptr);
        ASSERT_TRUE(hw::SaveHardwareSetup());
        // The current number is stored as one byte and is changed apart from the types. For a
        // stored 3 with types 10, 10, 0 the search does not step back to 2 but starts again at 1.
        Poke("", 1143, k.current, 1);
        for (int32_t n = 1; n <= 3; ++n)
            Poke(hw::HardwareControllerKeyName(n), 1139, k.types[n - 1], 1);
        Restart();
        SetInterfaceCardCount(3);
        ASSERT_TRUE(hw::LoadHardwareSetup()) << k.current;
        EXPECT_EQ(GetCurrentControllerNumber(), k.expected) << "stored current " << k.current;
        ForgetControllers();
    }
}

TEST_F(HardwareSetupTest, CountsBeyondTenSelectNoNumberAboveTen)
{
    SetInterfaceCardCount(1);
    ASSERT_NE(Create(1, 10), nullptr);
    ASSERT_TRUE(hw::SaveHardwareSetup());
    // 16 is above the ten numbers of the table but is not yet replaced by 1 as larger counts are,
    // so the load has to cope with keys that do not exist.
    Poke("", 1194, 16, 1);
    // Number 12 lies within the poked count of 16 but outside the table. The expected result is 1,
    // the single controller that was created.
    Poke("", 1143, 12, 1);
    Restart();
    SetInterfaceCardCount(1);
    ASSERT_TRUE(hw::LoadHardwareSetup());
    EXPECT_EQ(GetCurrentControllerNumber(), 1);

    SetInterfaceCardCount(40); // more cards than the table has numbers
    ASSERT_TRUE(hw::SaveHardwareSetup());
    EXPECT_EQ(StoredSetup().at("\\" + hw::HardwareValueName(1194)), std::vector<uint8_t>{1})
        << "counts above 16 are taken as 1";
    // 12 is not above 16, so it is not replaced by 1 but limited to 10. The count describes the
    // keys and not the controllers: 10 is stored although one controller exists.
    SetInterfaceCardCount(12);
    ASSERT_TRUE(hw::SaveHardwareSetup());
    EXPECT_EQ(StoredSetup().at("\\" + hw::HardwareValueName(1194)), std::vector<uint8_t>{10});
    // The limit must hold for the keys as well as for the stored count, so number 11 has no
    // controller type.
    EXPECT_EQ(
        StoredSetup().count("\\" + hw::HardwareControllerKeyName(11) + "\\" + hw::HardwareValueName(1139)),
        0u);
}

TEST_F(HardwareSetupTest, AMissingRegionIsSkippedAndTheLaterOnesKept)
{
    SetInterfaceCardCount(1);
    ASSERT_NE(Create(1, 10), nullptr);
    // The regions differ in their x end, 100, 200 and 300, so the checks below can tell which of
    // them survived.
    program.regions = {{1, 100, 1, 1, 10, 1}, {1, 200, 1, 20, 30, 1}, {1, 300, 1, 40, 50, 1}};
    ASSERT_TRUE(hw::SaveHardwareSetup());
    {
        // The block closes this key before Restart drops the registry from memory.
        win32::RegKey list;
        ASSERT_EQ(list.Open(win32::HKEY_CURRENT_USER, std::string(hw::kHardwareKeyPath) + "\\" +
                                                          hw::HardwareControllerKeyName(1) + "\\" +
                                                          hw::HardwareValueName(1091)),
                  win32::ERROR_SUCCESS);
        // Region values are named by their number, so this removes the middle one and leaves a gap
        // between "1" and "3".
        ASSERT_EQ(list.DeleteValue("2"), win32::ERROR_SUCCESS);
    }
    Restart();
    SetInterfaceCardCount(1);
    ASSERT_TRUE(hw::LoadHardwareSetup());
    ASSERT_EQ(program.regions.size(), 2u);
    EXPECT_EQ(program.regions[0], (std::array<int32_t, 6>{1, 100, 1, 1, 10, 1}));
    // The third region moves up to second place: the load must carry on past the gap and number
    // the remaining regions without it.
    EXPECT_EQ(program.regions[1], (std::array<int32_t, 6>{1, 300, 1, 40, 50, 1}));
}

TEST_F(HardwareSetupTest, AFailedWriteKeepsTheStoredSetupAndIsReported)
{
    SetInterfaceCardCount(1);
    CFT* c = Create(1, 10);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(hw::SaveHardwareSetup());
    // The file must hold the first save before it is read as the reference.
    win32::RegFlushAll();
    const std::string hive = win32::ConfigFolder() + "HKEY_CURRENT_USER.hive";
    const std::string before = ReadFile(hive);
    // Makes sure the reference really contains the set-up. A missing file would read as an empty
    // string, and two empty strings would compare as equal.
    ASSERT_NE(before.find(hw::HardwareValueName(1139)), std::string::npos);

    // The hive's lock file cannot be opened: the save of the hive fails as a whole.
    const std::string lock = hive + ".lock";
    // A lock file from the flush above has to go first, since a directory cannot be created under
    // a name already in use.
    std::filesystem::remove(lock);
    std::filesystem::create_directory(lock);
    // The stored set-up now differs from the controller, so a save that did get through would
    // change the file.
    c->SetAdcRate(c, 4);
    program.messages.clear();
    EXPECT_FALSE(hw::SaveHardwareSetup());
    EXPECT_EQ(ReadFile(hive), before);
    ASSERT_FALSE(program.messages.empty());
    EXPECT_NE(program.messages.back().second.find("RegFlushKey returned ERROR #"), std::string::npos)
        << program.messages.back().second;
    // The directory is removed again, otherwise the flush below and the one in TearDown would fail
    // for the same reason.
    std::filesystem::remove(lock);
    win32::RegFlushAll();
}

TEST_F(HardwareSetupTest, ASaveReplacesTheHiveFileOnce)
{
    // A stored set-up of two controllers, saved again: the old controller keys
    // go and the new ones come in the same replacement of the file.
    SetUpTwoControllers(program, [this](int32_t n, int32_t t) { return Create(n, t); });
    ASSERT_TRUE(hw::SaveHardwareSetup());
    // Leaves no write pending from the first save, which would otherwise be counted once the watch
    // is set.
    win32::RegFlushAll();
    // Non-blocking, so the read loop ends when the queue is empty instead of waiting for a further
    // event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The first mask reports a file renamed into the folder, the second a file closed after being
    // open for writing. The folder is watched because a watch on the file itself would stay with
    // the old one after a replacement.
    ASSERT_GE(::inotify_add_watch(watch, win32::ConfigFolder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    ASSERT_TRUE(hw::SaveHardwareSetup());
    win32::RegFlushAll();
    // The writer holds its file until it has its final name, so the one replacement may
    // close under that name too; a close without a rename would be a write in place.
    int replacements = 0, closes = 0;
    // The events are read in place through a cast, so the buffer needs the alignment of the
    // structure.
    alignas(inotify_event) char buffer[16384];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // The folder also sees the lock file and the file being written, so events for other
            // names are skipped. The length is checked first because an event can come without a
            // name.
            if (event->len && std::string(event->name) == "HKEY_CURRENT_USER.hive")
                ++((event->mask & IN_MOVED_TO) ? replacements : closes);
            // Events vary in length: a fixed header followed by len bytes of name. Stepping by the
            // header alone would land inside the name.
            p += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_EQ(replacements, 1);
    EXPECT_LE(closes, replacements);
}

TEST_F(HardwareSetupTest, AStoredSetupWithoutAControllerCountsAsMissing)
{
    SetInterfaceCardCount(1);
    ASSERT_NE(Create(1, 10), nullptr);
    ASSERT_TRUE(hw::SaveHardwareSetup());
    Poke(hw::HardwareControllerKeyName(1), 1139, 0, 1); // controller type 0: no controller
    Restart();
    SetInterfaceCardCount(1);
    // The key and its version are in order here, yet the result must be 0, so a caller cannot take
    // a present key for a usable set-up.
    EXPECT_EQ(hw::LoadHardwareSetup(), 0) << "start-up falls back to the factory defaults";
    EXPECT_EQ(GetControllerCount(), 0);
}

TEST_F(HardwareSetupTest, ASaveWithoutACurrentControllerKeepsTheStoredSetup)
{
    SetInterfaceCardCount(1);
    ASSERT_NE(Create(1, 10), nullptr);
    ASSERT_TRUE(hw::SaveHardwareSetup());
    const auto stored = StoredSetup();
    // Empties the table but leaves the registry alone, so there is a stored set-up but no current
    // controller.
    ForgetControllers();
    // Having nothing to save counts as success and not as an error. The comparison below shows
    // that the old values were not removed on the way.
    EXPECT_TRUE(hw::SaveHardwareSetup());
    EXPECT_EQ(StoredSetup(), stored);
}

TEST_F(HardwareSetupTest, ASecondStartKeepsTheControllerTypeAndReadout)
{
    // At the level of the persistence: the exit's save, the hive written out and
    // forgotten, a fresh table, the start-up's load.
    SetInterfaceCardCount(1);
    CFT* c = Create(1, 3);
    ASSERT_NE(c, nullptr);
    c->SetReadoutMode(c, 2);
    c->SetAdcRate(c, 1);
    c->SetReadoutSetting(c, 1);
    ASSERT_TRUE(hw::SaveHardwareSetup());
    Restart();
    SetInterfaceCardCount(1);
    ASSERT_TRUE(hw::LoadHardwareSetup());
    // The earlier pointer died in Restart; the load has made a new controller, which has to be
    // fetched from the table.
    c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetControllerType(c), 3);
    EXPECT_EQ(c->GetReadoutMode(c), 2);
    EXPECT_EQ(c->GetAdcRate(c), 1);
    EXPECT_EQ(c->GetReadoutSetting(c), 1);
}

TEST_F(HardwareSetupTest, ADeclaredSettingIsKeptOnceUnderItsDeclaredName)
{
    // The preamplifier has no row of the list; the ADC offset has one (1258), which keeps it.
    const hw::DeclaredSetting declared[] = {{OSTREL_PARAM_PREAMP, "PreampDeclared"},
                                            {EXP_ADC_OFFSET, "AdcOffsetDeclared"}};
    // The same services as in SetUp with the declared list added. Restart does not replace them,
    // so the save and the load work with the same declarations.
    hw::SetHardwareSetupServices({&program, nullptr, &program, declared});
    EXPECT_FALSE(hw::HardwareRowsKeep(OSTREL_PARAM_PREAMP));
    EXPECT_TRUE(hw::HardwareRowsKeep(EXP_ADC_OFFSET));
    EXPECT_TRUE(hw::HardwareRowsKeep(EXP_ANALOG_GAIN)) << "kept by the list's code of its own";
    SetInterfaceCardCount(1);
    CFT* c = Create(1, 17);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->SetParam(c, OSTREL_PARAM_PREAMP, 3));
    // A negative value, so that the round trip also shows the sign to survive.
    ASSERT_TRUE(c->SetParam(c, EXP_ADC_OFFSET, -250));
    ASSERT_TRUE(hw::SaveHardwareSetup());
    const auto stored = StoredSetup();
    const std::string controller = "\\" + hw::HardwareControllerKeyName(1) + "\\";
    ASSERT_TRUE(stored.contains(controller + "PreampDeclared"));
    // A declared setting is stored as four bytes, low byte first, under the name given in the
    // declaration instead of a text number.
    EXPECT_EQ(stored.at(controller + "PreampDeclared"), (std::vector<uint8_t>{3, 0, 0, 0}));
    EXPECT_FALSE(stored.contains(controller + "AdcOffsetDeclared")) << "stored once, under the list's name";
    EXPECT_TRUE(stored.contains(controller + hw::HardwareValueName(1258)));

    Restart();
    SetInterfaceCardCount(1);
    ASSERT_TRUE(hw::LoadHardwareSetup());
    c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    // Both start at 0, which differs from 3 and -250, so a GetParam that fails cannot pass for a
    // restored value.
    int32_t preamp = 0, offset = 0;
    c->GetParam(c, OSTREL_PARAM_PREAMP, &preamp);
    c->GetParam(c, EXP_ADC_OFFSET, &offset);
    EXPECT_EQ(preamp, 3);
    EXPECT_EQ(offset, -250);
}

// ---- a gated controller in memory ----------------------------------------------------------------

struct GatedStub
{
    CFT table; // first: the controller pointer is the stub's address
    // This map also decides what the stub supports: GetParamInfo and GetParam both accept exactly
    // the ids it contains.
    std::map<int32_t, int32_t> params{
        {EXP_HD_TYPE, 1}, {EXP_EXPOSURE, 1}, {EXP_SHT_GATE_MODE, 2}, {EXP_INTENSIFER_GAIN, 50}};
    // These starting values, with the gain of 50 above, are what the cases expect back unless the
    // factory defaults are chosen: exposure 5.0 in units 3.
    double exposure = 5.0;
    int32_t units = 3;
};

GatedStub* Stub(CFT* c)
{
    // Valid for tables made by MakeGatedStub and no others; for a different controller the fields
    // behind the table would be read from foreign memory.
    return reinterpret_cast<GatedStub*>(c);
}

// Declared without a body, so using it for anything but a function pointer does not compile.
template <typename F> struct Zero;
template <typename R, typename... A> struct Zero<R (*)(A...)>
{
    // Accepts any arguments and returns the zero of the slot's result type, such as 0, 0.0 or a
    // null pointer.
    static R Call(A...) { return R{}; }
};

std::unique_ptr<GatedStub> MakeGatedStub()
{
    auto s = std::make_unique<GatedStub>();
    CFT& t = s->table;
// Takes the signature from the slot itself through decltype, so the result and parameter columns
// of the list are not needed. A slot added to the list is filled without a change here.
#define ZERO_FILL(index, name, result, params) t.name = &Zero<decltype(t.name)>::Call;
    // Must come before the assignments below, as it would overwrite them. Slots that are not
    // assigned again can still be called and give zero.
    OSTREL_SLOT_LIST(ZERO_FILL)
#undef ZERO_FILL
    t.GetControllerType = [](CFT*) { return 15; };
    // Reports whether the id exists but leaves the ParamInfo untouched, so its fields must not be
    // relied on with this stub.
    t.GetParamInfo = [](CFT* c, int32_t id, ParamInfo*) { return int32_t(Stub(c)->params.count(id)); };
    t.GetParam = [](CFT* c, int32_t id, int32_t* v) {
        const auto it = Stub(c)->params.find(id);
        if (it == Stub(c)->params.end()) return 0;
        *v = it->second;
        return 1;
    };
    // The comma stores the value first and then yields 1 for success. A new id is added to the map
    // and counts as supported from then on.
    t.SetParam = [](CFT* c, int32_t id, int32_t v) { return Stub(c)->params[id] = v, 1; };
    t.GetExposureTime = [](CFT* c) { return Stub(c)->exposure; };
    t.SetExposureTime = [](CFT* c, double v) { return Stub(c)->exposure = v, 1; };
    t.GetExposureUnits = [](CFT* c) { return Stub(c)->units; };
    t.SetExposureUnits = [](CFT* c, int32_t v) { return Stub(c)->units = v, 1; };
    t.SetupExperiment = [](CFT*) { return 1; };
    return s;
}

struct StubAdapter : hw::ISecondLineAdapter
{
    // Owns the stubs that the controller table points to. When the vector grows it moves the
    // pointers and not the stubs, so addresses handed out earlier stay valid.
    std::vector<std::unique_ptr<GatedStub>> made;
    int32_t Bind() override { return 1; }
    int32_t Unbind() override { return 1; }
    CFT* CreateController(int32_t, int32_t*) override { return &made.emplace_back(MakeGatedStub())->table; }
    // Does nothing because the stub stays in made until the test clears it; deleting it here would
    // free it twice.
    void FreeController(CFT*) override {}
    int32_t GetParamInfo(CFT*, int32_t, ParamInfo*) override { return 0; }
    int32_t GetEnumValue(CFT*, int32_t, int32_t, int32_t*) override { return 0; }
    int32_t GetEnumString(CFT*, int32_t, int32_t, char*, int32_t) override { return 0; }
};

TEST_F(HardwareSetupTest, AGatedCameraComesUpAsTheCameraStateChoiceSays)
{
    StubAdapter adapter;
    // Starts from the fixture's services and adds the adapter. The copy is kept because it is set
    // again after each reset of the controller table.
    hw::HardwareServices s = hw::Services();
    s.adapter = &adapter;
    hw::SetHardwareServices(s);
    program.zenlux = true;
    struct Case
    {
        bool hidden;
        hw::CameraStateChoice answer;
        // How often the dialog is expected. The fields after it are what the stub must hold once
        // the load is done.
        int asked;
        int32_t gate, units, gain;
        double exposure;
    } cases[] = {
        {true, hw::kRestoreDefaults, 0, 0, 3, 50, 5.0}, // hidden: safe mode, no dialog
        {false, hw::kKeepInSafeMode, 1, 0, 3, 50, 5.0},
        {false, hw::kRestoreLastSettings, 1, 2, 3, 50, 5.0}, // the gate mode it had before the save
        {false, hw::kRestoreDefaults, 1, 0, 2, 128, 10.0},
    };
    for (const Case& k : cases) {
        SetInterfaceCardCount(1);
        SetCurrentController(1);
        CFT* c = CreateController(15);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(hw::SaveHardwareSetup());
        // The save records the gate mode 2 before it switches the camera to 0; the case that
        // restores the last settings gets that 2 back.
        EXPECT_EQ(Stub(c)->params[EXP_SHT_GATE_MODE], 0) << "the save leaves the camera in safe mode";
        // The old controller is forgotten but not destroyed, so its stub lives on in the adapter
        // and can be compared with the new one.
        hw::ResetControllerTableForTests();
        hw::SetHardwareServices(s);
        // In the hidden case the prepared answer would set the gain to 128. A gain of 50 therefore
        // shows that the answer was not used.
        program.hidden = k.hidden;
        program.answer = k.answer;
        program.asked = 0;
        SetInterfaceCardCount(1);
        ASSERT_TRUE(hw::LoadHardwareSetup());
        c = GetCurrentController();
        ASSERT_NE(c, nullptr);
        // The first stub made in this round belongs to the save. As it is still alive its address
        // cannot be reused, so a different address proves a new controller.
        ASSERT_NE(c, &adapter.made.front()->table) << "a new controller was created";
        EXPECT_EQ(program.asked, k.asked) << k.hidden << " " << k.answer;
        EXPECT_EQ(Stub(c)->params[EXP_SHT_GATE_MODE], k.gate) << k.answer;
        EXPECT_EQ(Stub(c)->units, k.units) << k.answer;
        EXPECT_DOUBLE_EQ(Stub(c)->exposure, k.exposure) << k.answer;
        EXPECT_EQ(Stub(c)->params[EXP_INTENSIFER_GAIN], k.gain) << k.answer;
        // Frees the stubs of this round, which also makes front() the saved one again in the next
        // round. The reset that follows drops the table's pointers to them.
        adapter.made.clear();
        hw::ResetControllerTableForTests();
        hw::SetHardwareServices(s);
    }
    program.zenlux = false;
}

} // namespace

namespace {

// The timing-generator side as a log of the calls the load makes.
struct PulserLog : hw::IPulserServices
{
    bool loaded = true;
    int32_t activeType = 2, kind = 2, instances = 0;
    bool settingsFound = true;
    intptr_t generator = 0;
    // Compared as a whole, so a missing, additional or reordered call fails the test.
    std::vector<std::string> calls;

    bool IsTimingLibraryLoaded() override { return loaded; }
    // Gives the type 2 in all cases, hence "create 2" throughout.
    bool ReadActivePulserType(int32_t* type) override { return *type = activeType, true; }
    intptr_t GetActiveGenerator() override { return generator; }
    void SetActiveGenerator(intptr_t g) override { generator = g; }
    intptr_t CreateTimingGenerator(int32_t type) override
    {
        // A fixed handle that differs from 0. It turns up again as "write 77" when the load has
        // put it into the pulser record.
        return calls.push_back("create " + std::to_string(type)), 77;
    }
    int32_t Process(intptr_t, int32_t id) override
    {
        return calls.push_back("process " + std::to_string(id)), 1;
    }
    // Set apart from the type passed to the create call, so a test can tell which of the two the
    // load goes by: kind 4 leads to "create 2" but "sheet 4".
    int32_t GetType(intptr_t) override { return kind; }
    int32_t SetULongParam(intptr_t, int32_t id, uint32_t v) override
    {
        return calls.push_back("set " + std::to_string(id) + "=" + std::to_string(v)), 1;
    }
    bool GetParamDefault(intptr_t, int32_t, double*) override { return false; }
    // With 0 the expected path assigns an instance and saves it; with 3 it loads stored settings
    // instead.
    int32_t GetPulserInstanceCount(int32_t) override { return instances; }
    void AssignPulserInstance(hw::PulserRecord&, int32_t, bool save) override
    {
        // The flag is part of the text, so assigning without saving would not match the expected
        // log.
        calls.push_back(save ? "assign and save" : "assign");
    }
    bool LoadPulserSettings(int32_t, hw::PulserRecord&, uint32_t id) override
    {
        calls.push_back("load " + std::to_string(id));
        return settingsFound;
    }
    void SavePulserSettings(int32_t, const hw::PulserRecord&) override { calls.push_back("save"); }
    void WritePulserSettingsToGenerator(hw::PulserRecord& r) override
    {
        // Logs the handle from the record and not the generator member, which shows that the
        // record was filled in before the write.
        calls.push_back("write " + std::to_string(r.generator));
    }
    void DownloadSheetSettings(int32_t kind, hw::PulserRecord&) override
    {
        calls.push_back("sheet " + std::to_string(kind));
    }
    void ClearSettingsDownloaded() override { calls.push_back("clear downloaded"); }
    void SetPulserNvramCalibration(bool, bool) override { calls.push_back("calibration"); }
    void ApplyNonGatedExposureOfActivePulser() override { calls.push_back("non-gated"); }
    void DownloadPulserByType(int32_t, hw::PulserRecord&) override { calls.push_back("download"); }
};

TEST_F(HardwareSetupTest, TheActivePulserIsRestoredWithItsSettings)
{
    struct Case
    {
        const char* what;
        bool loaded;
        int32_t kind, instances;
        bool found;
        // The exact sequence of calls. When the stored settings are incomplete, a save has to come
        // between the load and the write to the generator.
        std::vector<std::string> calls;
    } cases[] = {
        {"first instance of a programmable generator",
         true,
         2,
         0,
         true,
         {"create 2", "process 2001", "assign and save", "write 77", "sheet 2"}},
        {"stored settings incomplete",
         true,
         1,
         3,
         false,
         {"create 2", "process 2001", "load 7517", "save", "write 77", "clear downloaded"}},
        {"stored settings found",
         true,
         4,
         3,
         true,
         {"create 2", "process 2001", "load 7517", "write 77", "sheet 4"}},
        {"no timing-generator library", false, 2, 0, true, {}},
    };
    for (const Case& k : cases) {
        SetInterfaceCardCount(1);
        ASSERT_NE(Create(1, 10), nullptr);
        // Saved while no pulser services are set, so the log below holds calls of the load and
        // none of the save.
        ASSERT_TRUE(hw::SaveHardwareSetup());
        Restart();
        PulserLog pulser;
        pulser.loaded = k.loaded;
        pulser.kind = k.kind;
        pulser.instances = k.instances;
        pulser.settingsFound = k.found;
        hw::SetHardwareSetupServices({&program, &pulser, &program, {}});
        SetInterfaceCardCount(1);
        // A missing library skips the pulser but must not fail the load, as the controller can
        // still be restored.
        ASSERT_TRUE(hw::LoadHardwareSetup()) << k.what;
        EXPECT_EQ(pulser.calls, k.calls) << k.what;
        // The load has to pass the created handle on through SetActiveGenerator. Without the
        // library nothing is created and the handle stays 0.
        EXPECT_EQ(pulser.generator, k.loaded ? 77 : 0) << "the main frame keeps the generator: " << k.what;
        // The log is local to this round, so the services must let go of it before it is
        // destroyed.
        hw::SetHardwareSetupServices({&program, nullptr, &program, {}});
        ForgetControllers();
    }
}

} // namespace
