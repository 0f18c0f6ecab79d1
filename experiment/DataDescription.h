// The record that sizes a new data document (run document, processing
// results): geometry, type, full path and append flag. Filled and read on the
// user-interface thread.
#pragma once

#include <QString>
#include <cstdint>

struct DataDescription
{
    int32_t xSize = 0; // points per strip
    int32_t ySize = 0; // strips per frame
    int32_t frameCount = 0;
    int32_t dataType = 0; // dataType 1..7
    // Full path of the data file; the caller owns the text.
    const QString* path = nullptr;
    int32_t append = 0; // 1 when the file access is append
    int32_t reserved[3] = {0, 0, 0};
};

inline void ClearDataDescription(DataDescription& record)
{
    record = DataDescription{};
}
