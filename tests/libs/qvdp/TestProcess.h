// A process of the data-processing library owned for the length of a test.
#pragma once

#include "libs/qvdp/Qvdp.h"

#include <gtest/gtest.h>

#include <vector>

namespace qvdp::test {

class TestProcess
{
public:
    explicit TestProcess(int32_t type) : handle_(QVDP_Create(type)) {}
    ~TestProcess()
    {
        if (handle_) QVDP_Destroy(handle_);
    }
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    QVDP_HANDLE handle() const { return handle_; }

    int32_t Set(int32_t id, QVDP_LONG value) { return QVDP_SetLongParam(handle_, id, value); }
    int32_t SetAddress(int32_t id, const void* address)
    {
        return QVDP_SetLongParam(handle_, id, reinterpret_cast<QVDP_LONG>(address));
    }
    int32_t SetDouble(int32_t id, double value) { return QVDP_SetDoubleParam(handle_, id, value); }

    // The long value of id; fails the test when it is not delivered.
    QVDP_LONG Long(int32_t id)
    {
        QVDP_LONG v = -12345;
        EXPECT_EQ(QVDP_GetLongParam(handle_, id, &v), 1) << "id " << id;
        return v;
    }
    double Double(int32_t id)
    {
        double v = -12345.0;
        EXPECT_EQ(QVDP_GetDoubleParam(handle_, id, &v), 1) << "id " << id;
        return v;
    }

    int32_t Run(const void* source)
    {
        void* cell = const_cast<void*>(source);
        return QVDP_Process(handle_, &cell);
    }

    // Geometry and types in the order the callers set them.
    void Frame(int32_t width, int32_t height, int32_t srcType, int32_t destType)
    {
        ASSERT_EQ(Set(XPIXELS, width), 1);
        ASSERT_EQ(Set(YPIXELS, height), 1);
        if (srcType) {
            ASSERT_EQ(Set(SRC_DATATYPE, srcType), 1);
        }
        if (destType) {
            ASSERT_EQ(Set(DEST_DATATYPE, destType), 1);
        }
    }

private:
    QVDP_HANDLE handle_;
};

} // namespace qvdp::test
