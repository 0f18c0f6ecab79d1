// Feeds arbitrary bytes as "CustFilt.dat" to the readers of the run's custom
// filter stage (a kernel of each side, run over a small frame as the stage
// runs it) and of the kernel pages (each page's slot).
#include "libs/qvdp/Qvdp.h"
#include "libs/qvip/Qvip.h"
#include "platform/win32/Paths.h"
#include "processing/CustomFilterFiles.h"
#include "tests/fuzz/FuzzEnv.h"

#include <array>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    lumetra::fuzz::Init();
    lumetra::fuzz::WriteFile(QString::fromStdString(custfilt::WritePathOf(custfilt::kKernelFileNameId)), data,
                             size);
    constexpr int32_t kSide = 16;
    for (int32_t n : {3, 5, 7, 9, 11}) {
        std::unique_ptr<double[]> kernel = LoadCustomKernel(n);
        if (!kernel) continue;
        for (int32_t type : {QVDP_X_UINT16, QVDP_X_FLOAT, QVDP_X_LONG}) {
            std::vector<double> frame(kSide * kSide, 0.0); // room for the widest pixel
            std::vector<double> filtered(kSide * kSide, 0.0);
            for (int i = 0; i < kSide * kSide; ++i)
                reinterpret_cast<uint8_t*>(frame.data())[i] = uint8_t(i * 37);
            const QVIP_HANDLE h = QVIP_Create(FILTERING);
            QVIP_SetLongParam(h, XLENGTH, kSide);
            QVIP_SetLongParam(h, YLENGTH, kSide);
            QVIP_SetLongParam(h, DEST_DATATYPE, type);
            QVIP_SetLongParam(h, KERNELX, n);
            QVIP_SetLongParam(h, KERNELY, n);
            QVIP_SetLongParam(h, KERNEL, reinterpret_cast<QVDP_LONG>(kernel.get()));
            QVIP_SetLongParam(h, DEST_PTR, reinterpret_cast<QVDP_LONG>(filtered.data()));
            void* cell = frame.data();
            QVIP_Process(h, &cell);
            QVIP_Destroy(h);
        }
    }
    for (uint32_t page : {custfilt::kCustomFilterCommand, 32834u, 32833u, 32827u, 32831u, 1u}) {
        std::array<uint8_t, custfilt::kKernelFileBytes> slot{};
        ReadKernelSlot(slot.data(), page);
    }
    return 0;
}
