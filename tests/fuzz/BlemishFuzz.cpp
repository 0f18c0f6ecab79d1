// Feeds arbitrary bytes to the blemish-file reader as the run's blemish stage
// reads it, for a few detector widths: a file either gives exactly the flags
// asked for or is refused, and the destination is untouched when refused.
#include "experiment/BlemishFile.h"
#include "tests/fuzz/FuzzEnv.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    lumetra::fuzz::Init();
    const QString path = lumetra::fuzz::WriteInput(QStringLiteral("chip.BLE"), data, size);
    for (uint32_t width : {1u, 8u, 512u}) {
        std::vector<int32_t> flags(width, 7);
        const uint32_t n = ReadBlemishFile(path, flags.data(), width);
        for (int32_t f : flags)
            if (n ? (f != 0 && f != 1) : f != 7) __builtin_trap();
    }
    return 0;
}
