/*
 * Turns a readout command into a set of frame generators and renders stretches of an endless frame
 * stream from them. Configure parses and stores the regions, Feed hands out Fill with this object
 * as its context, and Fill works out frame and region from the stream offset alone, keeping no
 * position between calls. The object must therefore stay in place while a feed is in use.
 */
#include "drivers/vmm/BoardCamera.h"

#include <algorithm>

namespace vmm {

namespace {
uint32_t Word(const std::vector<uint8_t>& d, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | d[at + size_t(i)];
    return v;
}
} // namespace

bool BoardCamera::Configure(const std::vector<uint8_t>& data)
{
    if (data.size() < 10) return false;
    const uint32_t seed = Word(data, 0, 4), exposureUs = Word(data, 4, 4), count = Word(data, 8, 2);
    // The length must match exactly: two regions need 10 + 4 * 2 = 18 bytes.
    if (count == 0 || data.size() != 10 + 4 * size_t(count)) return false;
    std::vector<ostrel::FrameGenerator> regions(count);
    uint64_t frameBytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t columns = int32_t(Word(data, 10 + 4 * i, 2)), rows = int32_t(Word(data, 12 + 4 * i, 2));
        if (columns == 0 || rows == 0) return false;
        regions[i].Configure(columns, rows, 2, exposureUs / 1000.0, seed);
        frameBytes += regions[i].FrameBytes();
    }
    if (frameBytes > UINT32_MAX) return false;
    // Stored only after every region has passed, so a refused command leaves the previous set-up
    // working.
    regions_ = std::move(regions);
    frameBytes_ = size_t(frameBytes);
    return true;
}

VmmCameraFeed BoardCamera::Feed()
{
    // Fill divides by frameBytes_, so no feed is given out while it is zero.
    return frameBytes_ ? VmmCameraFeed{this, &BoardCamera::Fill} : VmmCameraFeed{nullptr, nullptr};
}

// A piece of the stream may start inside a frame and a region; it is rendered
// region piece by region piece, on into the next frame when it runs past one.
int32_t BoardCamera::Fill(void* context, uint8_t* dst, uint64_t offset, uint32_t bytes)
{
    const auto& self = *static_cast<const BoardCamera*>(context);
    while (bytes > 0) {
        const auto frame = uint32_t(offset / self.frameBytes_);
        // With regions of 60 and 40 bytes, offset 150 and 70 bytes wanted: frame 1, within 50, so
        // 10 bytes of the first region, 40 of the second, then 20 from the start of frame 2.
        size_t within = size_t(offset % self.frameBytes_), start = 0;
        for (const ostrel::FrameGenerator& g : self.regions_) {
            const size_t end = start + g.FrameBytes();
            if (bytes > 0 && within < end) {
                const size_t take = std::min<size_t>(end - within, bytes);
                g.RenderBytes(frame, within - start, take, dst);
                dst += take;
                offset += take;
                within += take;
                bytes -= uint32_t(take);
            }
            start = end;
        }
    }
    return 1;
}

} // namespace vmm
