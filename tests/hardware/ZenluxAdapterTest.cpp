// The second line's adapter over the library loaded by name: binding, which
// camera a number opens, the filled table and each controller's own state.
#include "hardware/adapter/ZenluxAdapter.h"

#include "libs/zenlux/ZenluxApi.h"
#include "platform/win32/Paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

class ZenluxAdapterTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::ofstream(win32::DataFolder() + "zenlux.ini")
        << "[Camera_1]\nName=One\nColumns=300\nRows=20\n[Camera_2]\nName=Two\nColumns=120\nRows=40\n"
           "[Camera_3]\nName=Three\nOpenRefused=1\n";
  }
  void TearDown() override {
    adapter.Unbind();
    adapter.SetModuleName(nullptr);
    std::remove((win32::DataFolder() + "zenlux.ini").c_str());
  }
  hw::ZenluxAdapter adapter;
};

TEST_F(ZenluxAdapterTest, ALibraryWithoutTheLatestFrameExportIsNotBound) {
  adapter.SetModuleName("zenlux32nolatest.dll");
  EXPECT_EQ(adapter.Bind(), 0);
  int32_t error = 0;
  EXPECT_EQ(adapter.CreateController(1, &error), nullptr);
  adapter.Unbind();
  adapter.SetModuleName("nosuchlibrary.dll");
  EXPECT_EQ(adapter.Bind(), 0);
}

TEST_F(ZenluxAdapterTest, NumbersAndTypesOpenTheirCameraAndOthersAreRefused) {
  ASSERT_EQ(adapter.Bind(), 1);
  struct Row {
    int32_t given, type;
  } rows[] = {{1, 101}, {2, 102}, {102, 102}, {101, 101}, {11, 0}, {0, 0}, {111, 0}, {-1, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.given);
    EXPECT_EQ(hw::ZenluxAdapter::ControllerTypeFor(r.given), r.type);
    int32_t error = 0;
    ControllerFunctionTable* c = adapter.CreateController(r.given, &error);
    EXPECT_EQ(c != nullptr, r.type != 0);
    if (!c) continue;
    EXPECT_EQ(c->GetControllerType(c), r.type);
    EXPECT_EQ(c->GetDetectorXDim(c), r.type == 101 ? 300 : 120);
    c->Close(c);
    adapter.FreeController(c);
  }
  int32_t error = 0;
  EXPECT_EQ(adapter.CreateController(3, &error), nullptr); // the camera refuses to open
  EXPECT_EQ(error, ZL_ERR_OPEN_REFUSED);
  ControllerFunctionTable* one = adapter.CreateController(1, &error);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(adapter.CreateController(101, &error), nullptr); // already open
  EXPECT_EQ(error, ZL_ERR_CAMERA_OPEN);
  one->Close(one);
  adapter.FreeController(one);
}

TEST_F(ZenluxAdapterTest, EveryEntryIsFilledAndEachControllerKeepsItsOwnState) {
  ASSERT_EQ(adapter.Bind(), 1);
  int32_t error = 0;
  ControllerFunctionTable* a = adapter.CreateController(1, &error);
  ControllerFunctionTable* b = adapter.CreateController(2, &error);
  ASSERT_TRUE(a && b);
  void* const* entries = reinterpret_cast<void* const*>(a);
  for (int i = 0; i < OSTREL_SLOT_COUNT; ++i)
    EXPECT_NE(entries[i], nullptr) << i;
  EXPECT_STREQ(a->GetLibraryName(a), "zenlux");
  EXPECT_EQ(a->GetDataPathKind(a), 2);
  EXPECT_EQ(a->SetAsynchronous(a, 2), 1);
  EXPECT_EQ(a->SetSequentials(a, 7), 1);
  EXPECT_EQ(a->GetAsynchronous(a), 2);
  EXPECT_EQ(b->GetAsynchronous(b), 1);
  EXPECT_EQ(a->GetSequentials(a), 7);
  EXPECT_EQ(b->GetSequentials(b), 0);
  EXPECT_EQ(a->GetControllerType(a), 101);
  EXPECT_EQ(b->GetControllerType(b), 102);
  a->Close(a);
  adapter.FreeController(a);
  EXPECT_EQ(b->GetControllerType(b), 102);
  EXPECT_EQ(b->GetDetectorYDim(b), 40);
  b->Close(b);
  adapter.FreeController(b);
}

} // namespace
