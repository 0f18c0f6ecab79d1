// Class object of a creatable automation class: makes new objects and can
// hold the server alive through LockServer. Registered with the ClassRegistry
// under its class id. UI thread.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

#include <functional>

namespace com {

class ClassFactory : public Unknown
{
public:
    // A new object with one reference owned by the caller. An outer object
    // asks for aggregation, which only factories that support it accept.
    virtual HRESULT CreateInstance(Unknown* outer, ComPtr<Dispatch>& out) = 0;
    // TRUE raises, FALSE lowers the module lock count.
    HRESULT LockServer(bool lock);
};

// The common factory: creates objects with a function; aggregation refused.
class FunctionClassFactory : public ClassFactory
{
public:
    using Creator = std::function<HRESULT(ComPtr<Dispatch>& out)>;
    static ComPtr<ClassFactory> Create(Creator creator);
    HRESULT CreateInstance(Unknown* outer, ComPtr<Dispatch>& out) override;

private:
    explicit FunctionClassFactory(Creator creator) : m_creator(std::move(creator)) {}
    Creator m_creator;
};

// The factory of a class this build does not have: always CLASS_E_CLASSNOTAVAILABLE,
// so registering it never fails the start-up.
class UnavailableClassFactory : public ClassFactory
{
public:
    static ComPtr<ClassFactory> Create();
    HRESULT CreateInstance(Unknown* outer, ComPtr<Dispatch>& out) override;
};

} // namespace com
