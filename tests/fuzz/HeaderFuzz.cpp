// Feeds arbitrary 4100-byte headers (and the calibration record stored in a
// profile) to the readers: every rule, every id and index must answer without
// touching memory outside the header or reaching undefined behaviour.
#include "documents/CalibRecord.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/DocReport.h"
#include "documents/FileHeader.h"
#include "documents/HeaderParams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Discards each report, so the thousands of header calls made per input produce no output.
void Quiet(DocReport::Kind, const std::string&) {}

// The setters write back what the getters just returned, so later ids and the block test see the
// header as already rewritten.
void ExerciseHeader(FileHeader& h)
{
    (void)h.IsValid();
    (void)h.FrameCount();
    (void)h.DataFileSize();
    (void)h.CompleteFrames(UINT64_MAX);
    (void)h.DataType();
    (void)h.ControllerType();
    (void)h.CreationDate();

    char buffer[256];
    for (int32_t id = -1; id <= 175; ++id) {
        // Both sides of the 9/10 boundary are tried, plus a negative index and the largest
        // int16_t.
        for (int16_t index : {int16_t{-1}, int16_t{0}, int16_t{3}, int16_t{9}, int16_t{10}, int16_t{32767}}) {
            int32_t i = 0;
            double d = 0;
            if (HeaderParams::GetParam(h, id, i, index) == DOC_DONE) HeaderParams::SetParam(h, id, i, index);
            if (HeaderParams::GetParamDouble(h, id, d, index) == DOC_DONE)
                HeaderParams::SetParamDouble(h, id, d, index);
        }
        for (uint16_t size : {uint16_t{0}, uint16_t{1}, uint16_t{16}, uint16_t{sizeof buffer}}) {
            // The view covers exactly size bytes rather than ending at a terminator, so the setter
            // also meets embedded zeros and an empty string.
            if (HeaderParams::GetParamString(h, id, buffer, size) == DOC_DONE)
                HeaderParams::SetParamString(h, id, std::string_view(buffer, size), size);
        }
    }
    RoiRecord roi;
    for (int16_t index = -1; index <= 11; ++index)
        if (HeaderParams::GetRoi(h, index, roi) == DOC_DONE) HeaderParams::SetRoi(h, index, roi);

    if (!h.HasCurrentDimensionOrder()) h.FixDimensionOrder();
}

void ExerciseBlock(const FileHeader& h, const uint8_t* tail, std::size_t tailSize)
{
    // A block over whatever follows the header, sized as the header says but
    // never past what is there.
    CDataBlock block;
    // An exact-size heap copy lets ASan catch an access past the tail, and keeps SetPixel from
    // changing the fuzzer's input.
    std::vector<uint8_t> frame(tail, tail + tailSize);
    block.data = frame.data();
    block.pixelType = h.DataType();
    block.bytesPerPixel = h.Get<int16_t>(0);
    block.points = h.XDim();
    const uint64_t strip = block.StripBytes();
    // Only whole strips count: 65536 bytes with 2000-byte strips give at most 32, even if YDim is
    // 512. A zero strip size would otherwise divide by zero.
    block.strips = strip ? static_cast<uint32_t>(std::min<uint64_t>(h.YDim(), frame.size() / strip)) : 0;
    for (int32_t s :
         {-1, 0, 1, 2, static_cast<int32_t>(block.strips), static_cast<int32_t>(block.strips) + 1}) {
        (void)Get_datablock_available(&block, s);
        // The last two columns lie just past the row's end.
        for (int32_t x : {0, 1, static_cast<int32_t>(block.points), static_cast<int32_t>(block.points) + 1}) {
            const double v = GetPixel(&block, x, s);
            // The factor pushes small pixels out of integer range: 1 becomes 3.5e9, above the
            // int32_t maximum, and 2 becomes 7e9, above the uint32_t one.
            SetPixel(&block, x, s, v * 3.5e9);
        }
    }
}

void ExerciseCalibration(const uint8_t* bytes)
{
    CalibRecord r = CalibRecord::FromBytes(
        std::span<const uint8_t, CalibRecord::kStoredSize>(bytes, CalibRecord::kStoredSize));
    // Bytes 8 to 39 of the record double as probes, so they can be NaN or infinite.
    double probe[4];
    std::memcpy(probe, bytes + 8, sizeof probe);
    for (double p : probe) {
        (void)r.PixelToUnit(p);
        (void)r.UnitToPixel(p);
        (void)r.ConvertValue(r.displayUnit, XW_SYSTEM, p);
        (void)r.ConvertValue(XW_SYSTEM, r.inputUnit, p);
        (void)r.PixelToWavelength(p);
        (void)r.WavelengthToPixel(p);
    }
    r.SetDisplayUnit(r.inputUnit);
    r.SetUnitLabel();
    r.CheckLaserLine();
    // Calibrating comes last so that the final conversions run on the recomputed state.
    r.Calibrate(true);
    (void)r.PixelToUnit(probe[0]);
    (void)r.UnitToPixel(probe[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool quiet = (DocReport::SetHandler(&Quiet), true);
    (void)quiet;
    if (size < FileHeader::kSize) return 0;
    // Borrowed, as the native document works on its mapping.
    std::vector<uint8_t> mapped(data, data + FileHeader::kSize);
    // The header works directly on this copy, which must outlive it.
    FileHeader h(mapped.data());
    ExerciseHeader(h);
    ExerciseBlock(h, data + FileHeader::kSize, std::min<std::size_t>(size - FileHeader::kSize, 1 << 16));
    // Taken from the untouched input, not from the copy the setters changed.
    ExerciseCalibration(data + 3000);
    return 0;
}
