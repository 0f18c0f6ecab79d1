// CArrayConverter ("Pellam32.ArrayConverter"): converts an array held in a VARIANT to another
// element type (VT_I2, VT_I4, VT_R4, VT_R8, VT_VARIANT, VT_UI1), keeping dimensions and bounds.
// User-interface thread.
#pragma once

#include "platform/com/Dispatch.h"

namespace automation {

class CArrayConverter : public com::DispatchImpl<CArrayConverter>
{
public:
    CArrayConverter();

    bool unsignedInput = false;

    com::HRESULT Convert(com::CallArgs& a);
    com::HRESULT CopyConvert(com::CallArgs& a);
    com::HRESULT GetUnsignedInput(com::CallArgs& a);
    com::HRESULT PutUnsignedInput(com::CallArgs& a);

    // source converted to elementType into dest (untouched on failure).
    com::HRESULT ConvertInto(com::CallArgs& a, const com::Variant& source, int32_t elementType,
                             com::Variant& dest);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;
};

} // namespace automation
