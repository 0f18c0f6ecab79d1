// CProcRange: the box of a data file a processing run reads (its file name or constant,
// pixels, strips and frames counted from 1, both ends included) and the pixel type given
// with it. A plain value; any thread.
#pragma once

#include <QVariant>
#include <cstdint>

class CProcRange
{
public:
    virtual ~CProcRange() = default;

    QVariant value;
    int32_t xStart = 0, xEnd = 0, yStart = 0, yEnd = 0, zStart = 0, zEnd = 0;
    int32_t dataType = 0;

    // End - Start + 1 when neither is negative, else 0; End below Start gives 0 or less.
    static int32_t Count(int32_t start, int32_t end) { return start < 0 || end < 0 ? 0 : end - start + 1; }
    int32_t XCount() const { return Count(xStart, xEnd); }
    int32_t YCount() const { return Count(yStart, yEnd); }
    int32_t ZCount() const { return Count(zStart, zEnd); }
    // Start at least 1, end within the file's side, start not past end, on every axis.
    bool FitsFile(int32_t xDim, int32_t yDim, int32_t frames) const
    {
        return xStart >= 1 && yStart >= 1 && zStart >= 1 && xEnd <= xDim && yEnd <= yDim && zEnd <= frames &&
               xStart <= xEnd && yStart <= yEnd && zStart <= zEnd;
    }
};
