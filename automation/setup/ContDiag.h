// CContDiag ("Pellam32.ContDiag"): raw access for scripts and diagnostic programs to the
// current controller's registers, NVRAM, manual scan patterns and the head's serial
// controller (through its registers, or through the serial-controller library
// "qvscc32.dll", which each object loads for itself). User-interface thread.
#pragma once

#include "libs/qvscc/QvsccApi.h"
#include "platform/com/Dispatch.h"
#include "platform/win32/Module.h"

namespace automation {

class CContDiag : public com::DispatchImpl<CContDiag>
{
public:
    // Error code of the SCC methods when there is no current controller.
    static constexpr std::int32_t kNoController = 16;

    CContDiag();
    ~CContDiag() override;

    com::HRESULT ReadController(com::CallArgs& a);
    com::HRESULT WriteController(com::CallArgs& a);
    com::HRESULT ReadNVRAM(com::CallArgs& a);
    com::HRESULT WriteNVRAM(com::CallArgs& a);
    com::HRESULT ReadScanPattern(com::CallArgs& a);
    com::HRESULT WriteScanPattern(com::CallArgs& a);
    com::HRESULT WriteScanPatternKX440(com::CallArgs& a);
    com::HRESULT ReadSCC(com::CallArgs& a);
    com::HRESULT WriteSCC(com::CallArgs& a);
    com::HRESULT CommunicateSCC(com::CallArgs& a);

    bool HasLoadedLibrary() const { return m_library != nullptr; }

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    com::HRESULT Nvram(com::CallArgs& a, bool write);
    com::HRESULT Pattern(com::CallArgs& a, bool read);

    // Kept per object: another object loading or freeing the library leaves this one's alone.
    win32::HMODULE m_library = nullptr;
    QVSCC_Communicate_fn m_communicate = nullptr;
};

// Makes "Pellam32.ContDiag" creatable.
void RegisterContDiagClass();

} // namespace automation
