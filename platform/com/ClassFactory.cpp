// Class objects.
#include "platform/com/ClassFactory.h"

#include "platform/com/ModuleLock.h"

namespace com {

// Implements the class objects: LockServer moves the module lock count, one factory hands creation
// to a stored function, and another refuses every request.
HRESULT ClassFactory::LockServer(bool lock)
{
    if (lock)
        ModuleLock::Lock();
    else
        ModuleLock::Unlock();
    return S_OK;
}

ComPtr<ClassFactory> FunctionClassFactory::Create(Creator creator)
{
    return ComPtr<ClassFactory>(new FunctionClassFactory(std::move(creator)));
}

HRESULT FunctionClassFactory::CreateInstance(Unknown* outer, ComPtr<Dispatch>& out)
{
    // Cleared first, so a refusal leaves the caller with null instead of an older object.
    out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // Calling an empty std::function would throw, so it is answered as an unavailable class.
    return m_creator ? m_creator(out) : CLASS_E_CLASSNOTAVAILABLE;
}

ComPtr<ClassFactory> UnavailableClassFactory::Create() { return ComPtr<ClassFactory>(new UnavailableClassFactory); }

HRESULT UnavailableClassFactory::CreateInstance(Unknown*, ComPtr<Dispatch>& out)
{
    out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace com
