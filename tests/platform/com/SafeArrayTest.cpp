// Automation arrays: bounds, element order, locks, static memory and resizing.
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <array>
#include <gtest/gtest.h>

using namespace com;

namespace {

// Checks automation arrays from creation to resizing: sizes, element order, conversion on writes,
// memory supplied by the caller and the lock count. Elements are addressed by an index list with
// one entry per dimension and pass in and out as Variants, while Data exposes the raw elements in
// storage order. A refused creation gives a result that tests false; the other operations report
// an HRESULT.
TEST(SafeArray, EveryDataTypeMakesAnArrayOfItsSize)
{
    const struct
    {
        VARTYPE vt;
        std::uint32_t size;
    } kTypes[] = {{VT_I2, 2}, {VT_I4, 4}, {VT_R4, 4}, {VT_R8, 8}, {VT_UI1, 1}, {VT_UI2, 2}, {VT_UI4, 4}};
    for (const auto& t : kTypes) {
        // A bound is an element count followed by a lower bound, so these are 1 To 3 and -1 To 0,
        // and 3 * 2 gives the six elements.
        const SafeArrayBound b[] = {{3, 1}, {2, -1}};
        auto a = SafeArray::Create(t.vt, b);
        ASSERT_TRUE(a) << t.vt;
        EXPECT_EQ(a->ElementSize(), t.size);
        EXPECT_EQ(a->ElementCount(), 6u);
    }
    // VT_NULL has no element storage, and an array needs at least one dimension.
    EXPECT_FALSE(SafeArray::Create(VT_NULL, std::array{SafeArrayBound{1, 0}}));
    EXPECT_FALSE(SafeArray::Create(VT_I2, std::span<const SafeArrayBound>{}));
}

TEST(SafeArray, FirstDimensionVariesFastestWithLowerBounds)
{
    const SafeArrayBound b[] = {{3, 1}, {2, 1}}; // (1 To 3, 1 To 2)
    auto a = SafeArray::Create(VT_I2, b);
    for (std::int32_t y = 1; y <= 2; ++y)
        for (std::int32_t x = 1; x <= 3; ++x) {
            const std::int32_t idx[] = {x, y};
            ASSERT_EQ(a->PutElement(idx, Variant(static_cast<std::int16_t>(10 * y + x))), S_OK);
        }
    const auto* data = static_cast<const std::int16_t*>(a->Data());
    // Element (x, y) lies at (x - 1) + 3 * (y - 1), so (1, 2) with value 21 comes fourth.
    EXPECT_EQ(std::vector<std::int16_t>(data, data + 6), (std::vector<std::int16_t>{11, 12, 13, 21, 22, 23}));
    std::int32_t lo = 0, hi = 0;
    EXPECT_EQ(a->GetLBound(2, lo), S_OK);
    EXPECT_EQ(a->GetUBound(1, hi), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    // Dimensions are numbered from 1, so 3 is past the end here.
    EXPECT_EQ(a->GetUBound(3, hi), DISP_E_BADINDEX);
    const std::int32_t outside[] = {0, 1};
    Variant v;
    EXPECT_EQ(a->GetElement(outside, v), DISP_E_BADINDEX);
    const std::int32_t tooFew[] = {1};
    EXPECT_EQ(a->GetElement(tooFew, v), DISP_E_BADINDEX);
}

TEST(SafeArray, PutConvertsAndReportsOverflow)
{
    auto a = SafeArray::CreateVector(VT_UI1, 0, 1);
    const std::int32_t i[] = {0};
    EXPECT_EQ(a->PutElement(i, Variant(std::int32_t{300})), DISP_E_OVERFLOW);
    EXPECT_EQ(a->PutElement(i, Variant("200")), S_OK);
    Variant v;
    a->GetElement(i, v);
    EXPECT_TRUE(v == Variant::UI1(200));
}

TEST(SafeArray, StaticArrayLiesOverTheCallersMemory)
{
    std::array<std::uint16_t, 6> pixels{1, 2, 3, 4, 5, 6};
    const SafeArrayBound b[] = {{3, 0}, {2, 0}};
    {
        auto a = SafeArray::CreateOver(VT_UI2, b, pixels.data());
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->Features() & FADF_STATIC);
        EXPECT_TRUE(a->Features() & FADF_FIXEDSIZE);
        // Index (2, 1) is 2 + 3 * 1 = 5, the last pixel.
        const std::int32_t idx[] = {2, 1};
        ASSERT_EQ(a->PutElement(idx, Variant(std::int32_t{60})), S_OK);
        EXPECT_EQ(pixels[5], 60); // written into the caller's memory, no copy
        EXPECT_EQ(a->Redim({4, 0}), E_INVALIDARG);
    }
    EXPECT_EQ(pixels[0], 1); // the array's end leaves the memory alone
}

TEST(SafeArray, LocksGuardResizeAndAccess)
{
    auto a = SafeArray::CreateVector(VT_BSTR, 0, 2);
    void* data = nullptr;
    // AccessData takes a lock as well as giving the pointer; UnaccessData releases it, which
    // leaves nothing for the extra Unlock.
    ASSERT_EQ(a->AccessData(&data), S_OK);
    EXPECT_EQ(a->LockCount(), 1u);
    EXPECT_EQ(a->Redim({5, 0}), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(a->UnaccessData(), S_OK);
    EXPECT_EQ(a->Unlock(), E_UNEXPECTED);
    static_cast<QString*>(data)[1] = QStringLiteral("kept");
    // Growing must carry the existing strings over, which element 1 proves.
    ASSERT_EQ(a->Redim({5, 0}), S_OK);
    const std::int32_t i[] = {1};
    Variant v;
    a->GetElement(i, v);
    EXPECT_TRUE(v == Variant("kept"));
    EXPECT_EQ(a->ElementCount(), 5u);
}

} // namespace
