// What a process of the data-processing and of the image-processing library share: each
// parameter call checked against the library's table by kind, the generic ids (the two
// buffers, their pixel types and the frame window) and the source a frame reads. A process
// derives from ProcessParams<itself> and answers its own ids through the hooks below.
// Header-only and internal to the two libraries.
#pragma once

#include "libs/common/ParamTable.h"
#include "libs/qvdp/PixelIo.h"
#include "libs/qvdp/Qvdp.h"

#include <cmath>
#include <cstdint>

namespace qvdp {

// The hooks a process P gives, each answering 1 when it took the id:
//   static const libcommon::ParamEntry* Param(int32_t type, int32_t id);  its library's table
//   int32_t Type() const; int32_t SourceType() const; int32_t DestType() const;
//   bool TakesDestType(int32_t type) const;
//   static auto& Window(auto& process);  the holder of xStart, xEnd, xLength, yStart, yEnd, yLength
//   int32_t SetOwnLong(int32_t id, QVDP_LONG value);  QVDP_LONG arrives checked as a long or address
//   int32_t GetOwnLong(int32_t id, QVDP_LONG& value) const;
//   int32_t SetOwnDouble(int32_t id, double value);  never NaN
//   int32_t GetOwnDouble(int32_t id, double& value) const;
template <typename P> class ProcessParams
{
public:
    int32_t SetLong(int32_t id, QVDP_LONG value)
    {
        const libcommon::ParamEntry* entry = P::Param(Self().Type(), id);
        if (!entry || (entry->kind != QVDP_KIND_LONG && entry->kind != QVDP_KIND_ADDRESS)) return 0;
        void* address = reinterpret_cast<void*>(value);
        const auto v32 = static_cast<int32_t>(value);
        if (auto* field = WindowField(P::Window(Self()), id)) {
            if (!libcommon::InRange(value, 0, INT32_MAX)) return 0;
            *field = v32;
            return 1;
        }
        switch (id) {
        case DEST_DATATYPE:
            if (!IsPixelType(value) || !Self().TakesDestType(v32)) return 0;
            destType = v32;
            return 1;
        case SRC_DATATYPE:
            if (!IsPixelType(value)) return 0;
            srcType = v32;
            return 1;
        case DEST_PTR:
            destPtr = address;
            return 1;
        case SRC_PTR:
            srcPtr = address;
            return 1;
        default:
            return Self().SetOwnLong(id, value);
        }
    }

    int32_t GetLong(int32_t id, QVDP_LONG* value) const
    {
        const libcommon::ParamEntry* entry = P::Param(Self().Type(), id);
        if (!value || !entry ||
            (entry->kind != QVDP_KIND_LONG && entry->kind != QVDP_KIND_ADDRESS &&
             entry->kind != QVDP_KIND_LONG_RESULT))
            return 0;
        QVDP_LONG v = 0;
        if (const auto* field = WindowField(P::Window(Self()), id)) {
            *value = *field;
            return 1;
        }
        switch (id) {
        case DEST_DATATYPE:
            v = Self().DestType();
            break;
        case SRC_DATATYPE:
            v = Self().SourceType();
            break;
        case DEST_PTR:
            v = reinterpret_cast<QVDP_LONG>(destPtr);
            break;
        case SRC_PTR:
            v = reinterpret_cast<QVDP_LONG>(srcPtr);
            break;
        default:
            if (!Self().GetOwnLong(id, v)) return 0;
        }
        *value = v;
        return 1;
    }

    int32_t SetDouble(int32_t id, double value)
    {
        const libcommon::ParamEntry* entry = P::Param(Self().Type(), id);
        if (!entry || entry->kind != QVDP_KIND_DOUBLE || std::isnan(value)) return 0;
        return Self().SetOwnDouble(id, value);
    }

    int32_t GetDouble(int32_t id, double* value) const
    {
        const libcommon::ParamEntry* entry = P::Param(Self().Type(), id);
        if (!value || !entry || (entry->kind != QVDP_KIND_DOUBLE && entry->kind != QVDP_KIND_DOUBLE_RESULT))
            return 0;
        double v = 0.0;
        if (!Self().GetOwnDouble(id, v)) return 0;
        *value = v;
        return 1;
    }

    // The frame a process call reads: the cell's address, else SRC_PTR.
    void* FrameSource(void* const* sourceCell) const
    {
        return sourceCell && *sourceCell ? *sourceCell : srcPtr;
    }

    int32_t destType = 0;
    int32_t srcType = 0;
    void* destPtr = nullptr;
    void* srcPtr = nullptr;

private:
    P& Self() { return static_cast<P&>(*this); }
    const P& Self() const { return static_cast<const P&>(*this); }

    // The field of a window id (XSTART .. YLENGTH), null for any other id.
    template <typename Window> static auto* WindowField(Window& w, int32_t id)
    {
        switch (id) {
        case XSTART:
            return &w.xStart;
        case XEND:
            return &w.xEnd;
        case XLENGTH:
            return &w.xLength;
        case YSTART:
            return &w.yStart;
        case YEND:
            return &w.yEnd;
        case YLENGTH:
            return &w.yLength;
        default:
            return static_cast<decltype(&w.yLength)>(nullptr);
        }
    }
};

} // namespace qvdp
