// CDocFiles ("Pellam32.DocFiles"): the open data documents as a collection of
// data-file objects (Count, GetAt, Item, For Each over a snapshot) and the
// close of every document. Keeps no state between calls. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

namespace automation {

class CDocFiles : public com::DispatchImpl<CDocFiles>
{
public:
    CDocFiles();

    com::HRESULT GetAt(com::CallArgs& a);
    com::HRESULT Count(com::CallArgs& a);
    com::HRESULT CloseAll(com::CallArgs& a);
    com::HRESULT Item(com::CallArgs& a);
    com::HRESULT NewEnum(com::CallArgs& a);

    // A new data-file object attached to the document at index; DISP_E_BADINDEX when none.
    static com::HRESULT ObjectAt(int index, com::ComPtr<com::Dispatch>& out);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;
};

} // namespace automation
