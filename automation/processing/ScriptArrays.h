// What the library script objects (Pellam32.QVDP, Pellam32.QVIP) share: the script's own
// arrays behind their arguments (never a copy, so processing reaches the script's memory),
// their pixel type, a lock for the length of a call, and the answers into by-reference
// arguments. User-interface thread.
#pragma once

#include "libs/qvdp/Qvdp.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"

#include <cstdint>
#include <memory>

namespace automation {

// The script's own array behind an argument (through references, never a copy); null when
// the argument holds none.
inline com::SafeArray* ArrayOf(const com::Variant& v)
{
    using namespace com;
    const Variant* at = &v;
    while (at->IsByRef()) {
        if (Variant* target = at->RefVariant()) {
            at = target;
            continue;
        }
        if ((at->Type() & VT_ARRAY) && at->RefVal())
            return static_cast<std::unique_ptr<SafeArray>*>(at->RefVal())->get();
        return nullptr;
    }
    return at->IsArray() ? at->ArrayVal() : nullptr;
}

// A two-dimensional array of 16- or 32-bit integers, floats or doubles: its library type.
inline int32_t PixelTypeOf(const com::SafeArray* array)
{
    using namespace com;
    if (!array || array->Dims() != 2) return 0;
    switch (array->ElementType()) {
    case VT_I2:
        return QVDP_X_SHORT;
    case VT_I4:
        return QVDP_X_LONG;
    case VT_R4:
        return QVDP_X_FLOAT;
    case VT_R8:
        return QVDP_X_DOUBLE;
    default:
        return 0;
    }
}

inline void PutRetVal(com::CallArgs& a, std::size_t i)
{
    using namespace com;
    if (a.Count() > i && !a.IsMissing(i))
        if (a[i].IsByRef()) a[i].AssignThroughRef(Variant(int16_t(1)));
}

// Locks an array for the length of a call.
class DataLock
{
public:
    explicit DataLock(com::SafeArray* array) : m_array(array)
    {
        if (m_array) m_array->Lock();
    }
    ~DataLock()
    {
        if (m_array) m_array->Unlock();
    }
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

private:
    com::SafeArray* m_array;
};

// A parameter's value into the argument (the VARIANT the by-reference argument names): a plain
// VARIANT takes a copy, a numeric reference the value converted, any other reference nothing;
// also the call's result.
inline void DeliverParam(com::CallArgs& a, std::size_t i, const com::Variant& value)
{
    using namespace com;
    auto through = [&](Variant& ref) {
        const VARTYPE vt = ref.Type() & ~VT_BYREF;
        if (vt == VT_I2 || vt == VT_I4 || vt == VT_R4 || vt == VT_R8) ref.AssignThroughRef(value);
    };
    if (a.Count() > i && !a.IsMissing(i)) {
        Variant& out = a[i];
        if (!out.IsByRef()) {
            out = value;
        } else if (Variant* target = out.RefVariant()) {
            if (target->IsByRef() && !target->RefVariant())
                through(*target);
            else
                *target = value;
        } else {
            through(out);
        }
    }
    a.Result() = value;
}

} // namespace automation
