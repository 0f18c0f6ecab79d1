// Feeds arbitrary bytes as "LUT.bin" to the run's look-up-table stage: the
// table is read as the stage reads it and mapped over a small frame of each
// pixel type; anything but a whole table is refused.
#include "libs/qvdp/Qvdp.h"
#include "libs/qvip/Qvip.h"
#include "processing/CustomFilterFiles.h"
#include "tests/fuzz/FuzzEnv.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    lumetra::fuzz::Init();
    lumetra::fuzz::WriteFile(QString::fromStdString(custfilt::WritePathOf(custfilt::kLookUpTableNameId)),
                             data, size);
    std::unique_ptr<uint8_t[]> table = LoadLookUpTableFile();
    if (!table) return 0;
    constexpr int32_t kSide = 8;
    for (int32_t type = QVDP_X_SHORT; type <= QVDP_X_ULONG; ++type) {
        std::vector<double> frame(kSide * kSide, 0.0);
        for (int i = 0; i < kSide * kSide * 8; ++i)
            reinterpret_cast<uint8_t*>(frame.data())[i] = data[i % size];
        const QVIP_HANDLE h = QVIP_Create(LOOKUPTABLE);
        QVIP_SetLongParam(h, XLENGTH, kSide);
        QVIP_SetLongParam(h, YLENGTH, kSide);
        QVIP_SetLongParam(h, DEST_DATATYPE, type);
        QVIP_SetLongParam(h, LUT_PROCESS_MODE, LUT_PROCESS_BINARY);
        QVIP_SetLongParam(h, LUT_BINARY_PTR, reinterpret_cast<QVDP_LONG>(table.get()));
        QVIP_SetLongParam(h, DEST_PTR, reinterpret_cast<QVDP_LONG>(frame.data()));
        void* cell = frame.data();
        QVIP_Process(h, &cell);
        QVIP_Destroy(h);
    }
    return 0;
}
