// CQVTG ("Pellam32.QVTG.1"): a script's direct access to a timing generator
// through the bound library. A new object borrows the program's active pulser
// (types 1-3), which it never destroys; after Create it owns its own. It keeps
// the sequence arrays it hands the library alive until they are replaced or the
// object goes. User-interface thread.
#pragma once

#include "libs/qvtg/QvtgApi.h"
#include "platform/com/Dispatch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace automation {

class CQVTG : public com::DispatchImpl<CQVTG>
{
public:
    CQVTG();
    ~CQVTG() override;

    uint32_t Generator() const { return m_generator; }
    bool Borrowed() const { return m_borrowed; }

    com::HRESULT Create(com::CallArgs& a);
    com::HRESULT GetParam(com::CallArgs& a);
    com::HRESULT SetParam(com::CallArgs& a);
    com::HRESULT Process(com::CallArgs& a);
    com::HRESULT GetDLLVersion(com::CallArgs& a);
    com::HRESULT GetDLLVersionString(com::CallArgs& a);
    com::HRESULT GetEnumString(com::CallArgs& a);
    com::HRESULT GetEnumParam(com::CallArgs& a);
    com::HRESULT IsAvail(com::CallArgs& a);
    com::HRESULT Reset(com::CallArgs& a);
    com::HRESULT SetGateLive(com::CallArgs& a);
    com::HRESULT Start(com::CallArgs& a);
    com::HRESULT Stop(com::CallArgs& a);
    com::HRESULT GetResString(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    // One sequence array: its elements and the record whose address the library keeps.
    struct Sequence
    {
        std::vector<double> doubles;
        std::vector<int32_t> longs;
        QvtgArray record{};
    };
    void ReleaseOwned();
    void ReleaseSequences();

    bool m_borrowed = false;
    int32_t m_configuredType = 0;
    uint32_t m_generator = 0;
    std::map<int32_t, std::unique_ptr<Sequence>> m_sequences;
};

void RegisterTimingObjectClass();

} // namespace automation
