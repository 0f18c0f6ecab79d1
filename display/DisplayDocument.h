// What the display parameters need of a data document: its size parameters by
// DM_CMD id, its labels, its x calibration and the block of one frame. The data
// document implements it; tests use small documents in memory. Called on the
// user-interface thread.
#pragma once

#include "documents/CalibRecord.h"
#include "documents/DataBlock.h"

#include <cstddef>
#include <cstdint>

class IDisplayDocument
{
public:
    // Status answers of GetParam.
    enum : int32_t
    {
        DOC_DONE = 1,
        DOC_BAD_INDEX = 5,
        DOC_NO_HEADER = 11,
        DOC_BUSY = 13
    };

    virtual ~IDisplayDocument() = default;

    // A long parameter by DM_CMD id; DOC_DONE when value was stored.
    virtual int32_t GetParam(int32_t id, int32_t* value) const = 0;
    // A string parameter copied into buffer (size bytes, terminated); an empty
    // first byte means the document has none.
    virtual void GetParamString(int32_t id, char* buffer, std::size_t size) const = 0;
    virtual void GetCalibration(CalibRecord& record) const = 0;
    // The block of frame `frame` (from 1); null when the document holds no such frame.
    virtual const CDataBlock* GetFrameBlock(int32_t frame) const = 0;
};
