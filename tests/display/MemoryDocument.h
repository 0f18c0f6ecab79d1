// A data document in memory for the display tests: frames of one pixel type, the
// size parameters, labels and a calibration.
#pragma once

#include "display/DisplayDocument.h"
#include "documents/DmCmd.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Tests fill the pixels through Set and change the public members directly; the display code reads
// the same data through the interface. One buffer holds frame after frame, each strip by strip.
class MemoryDocument : public IDisplayDocument
{
public:
    // All frames count as ready at first; lower lastReady to imitate a running acquisition.
    MemoryDocument(int points, int strips, int frames, int pixelType = X_UINT16)
        : points(points), strips(strips), frames(frames), lastReady(frames), pixelType(pixelType)
    {
        const std::size_t frameBytes = static_cast<std::size_t>(points) * strips * GetElementSize(pixelType);
        data.assign(frameBytes * static_cast<std::size_t>(frames), 0);
    }

    // Pixel (x, strip from 1) of frame f (from 1).
    template <class T> void Set(int f, int x, int strip, T value)
    {
        // T must have the size of the pixel type, or the copy touches the neighbouring pixel.
        std::memcpy(Address(f, x, strip), &value, sizeof(T));
    }
    uint8_t* Address(int f, int x, int strip)
    {
        // With 4 points, 3 strips and 2-byte pixels, frame 2, x 1, strip 2 lies at ((1 * 3 + 1) *
        // 4 + 0) * 2 = 32 bytes.
        const std::size_t bpp = GetElementSize(pixelType);
        return data.data() +
               ((static_cast<std::size_t>(f - 1) * strips + (strip - 1)) * points + (x - 1)) * bpp;
    }

    int32_t GetParam(int32_t id, int32_t* value) const override
    {
        switch (id) {
        case DM_XDIM:
            *value = points;
            return DOC_DONE;
        case DM_YDIM:
            *value = strips;
            return DOC_DONE;
        case DM_NUMFRAMES:
            *value = frames;
            return DOC_DONE;
        case DM_LASTFRAMERDY:
            *value = lastReady;
            return DOC_DONE;
        default:
            // The caller's value is left untouched.
            return DOC_BAD_INDEX;
        }
    }
    void GetParamString(int32_t id, char* buffer, std::size_t size) const override
    {
        auto it = labels.find(id);
        const std::string text = it == labels.end() ? std::string() : it->second;
        std::strncpy(buffer, text.c_str(), size);
        // strncpy adds no terminator when the text fills the buffer. The size test keeps size - 1
        // from wrapping at 0.
        if (size > 0) buffer[size - 1] = '\0';
    }
    void GetCalibration(CalibRecord& record) const override { record = calibration; }
    const CDataBlock* GetFrameBlock(int32_t frame) const override
    {
        // Frames count from 1, and lastReady is not consulted.
        if (frame < 1 || frame > frames) return nullptr;
        block.data = const_cast<uint8_t*>(data.data()) +
                     static_cast<std::size_t>(frame - 1) * points * strips * GetElementSize(pixelType);
        block.points = static_cast<uint32_t>(points);
        block.strips = static_cast<uint32_t>(strips);
        block.frames = static_cast<uint32_t>(frames);
        block.pixelType = pixelType;
        block.bytesPerPixel = GetElementSize(pixelType);
        return &block;
    }

    int points, strips, frames, lastReady, pixelType;
    std::vector<uint8_t> data;
    std::map<int32_t, std::string> labels;
    CalibRecord calibration = CalibRecord::MakeFresh();
    // Refilled and returned by each successful GetFrameBlock call, so an earlier pointer then
    // describes the newer frame.
    mutable CDataBlock block;
};
