// The camera behind a second-line board. The firmware's readout command sets
// its seed, exposure and regions; from then on it sends frames of the
// simulation's formula (libs/ostrel/FrameGenerator), region after region, to
// the board's bus master. Configured under the machine's lock while the bus
// master is still; filled on the board's thread.
#pragma once

#include "drivers/vmm/FrameGenerator.h"
#include "drivers/vmm/VmmApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vmm {

class BoardCamera
{
public:
    // The readout command's data, big-endian: seed, exposure in us, region
    // count (16 bits), then data columns and rows (16 bits each) per region.
    // False (nothing changed) when malformed.
    bool Configure(const std::vector<uint8_t>& data);
    // The camera on the board's cable; none before a readout was set.
    VmmCameraFeed Feed();

private:
    static int32_t Fill(void* context, uint8_t* dst, uint64_t offset, uint32_t bytes);

    std::vector<ostrel::FrameGenerator> regions_;
    size_t frameBytes_ = 0;
};

} // namespace vmm
