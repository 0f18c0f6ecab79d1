// Running class objects and ProgIDs.
#include "platform/com/ClassRegistry.h"

#include "platform/com/Apartment.h"

#include <map>
#include <mutex>

namespace com {

namespace {

// Keeps the running class objects and the ProgIDs naming them in one process-wide State behind one
// mutex. CreateObject turns a name into a class id, finds the newest factory registered for it and
// lets that factory build the object; for a worker thread the building runs on the user-interface
// thread and the worker gets a proxy. Factories are called with the mutex free, so they may use
// the registry themselves.
struct Entry
{
    Guid clsid;
    ComPtr<ClassFactory> factory;
};

struct State
{
    std::mutex mutex;
    std::map<std::uint32_t, Entry> classes; // by cookie, in registration order
    std::map<QString, std::pair<QString, Guid>> progIds; // lower-case key -> (as written, clsid)
    std::uint32_t nextCookie = 1;
};

State& S()
{
    static State state;
    return state;
}

} // namespace

HRESULT ClassRegistry::RegisterClassObject(const Guid& clsid, ComPtr<ClassFactory> factory, std::uint32_t* cookie)
{
    if (clsid.IsNull() || !factory)
        return E_INVALIDARG;
    std::lock_guard lock(S().mutex);
    const std::uint32_t c = S().nextCookie++;
    S().classes[c] = Entry{clsid, std::move(factory)};
    if (cookie)
        *cookie = c;
    return S_OK;
}

HRESULT ClassRegistry::RevokeClassObject(std::uint32_t cookie)
{
    // Declared before the lock, so it is destroyed after it: locals go in reverse order.
    ComPtr<ClassFactory> released; // released outside the lock
    std::lock_guard lock(S().mutex);
    auto it = S().classes.find(cookie);
    if (it == S().classes.end())
        return E_INVALIDARG;
    released = std::move(it->second.factory);
    S().classes.erase(it);
    return S_OK;
}

HRESULT ClassRegistry::GetClassObject(const Guid& clsid, ComPtr<ClassFactory>& out)
{
    std::lock_guard lock(S().mutex);
    // The latest registration of a class id wins.
    for (auto it = S().classes.rbegin(); it != S().classes.rend(); ++it)
        if (it->second.clsid == clsid) {
            // Cookies count up, so the backward walk meets the newest first: with cookies 1 and 3
            // for one class id, 3 answers, and after its revocation 1 does again.
            out = it->second.factory;
            return S_OK;
        }
    out = nullptr;
    return REGDB_E_CLASSNOTREG;
}

void ClassRegistry::RegisterProgId(const QString& progId, const Guid& clsid)
{
    std::lock_guard lock(S().mutex);
    // The lower-case key makes lookups ignore case, while the spelling given is kept for ProgIds.
    S().progIds[progId.toLower()] = {progId, clsid};
}

HRESULT ClassRegistry::CLSIDFromProgID(const QString& progId, Guid& out)
{
    {
        std::lock_guard lock(S().mutex);
        auto it = S().progIds.find(progId.trimmed().toLower());
        if (it != S().progIds.end()) {
            out = it->second.second;
            return S_OK;
        }
    }
    // Text that names no ProgID is tried as a class id, after the lock is released.
    if (auto g = Guid::FromString(progId.trimmed().toStdString())) {
        out = *g;
        return S_OK;
    }
    return CO_E_CLASSSTRING;
}

QStringList ClassRegistry::ProgIds()
{
    std::lock_guard lock(S().mutex);
    QStringList list;
    for (const auto& [key, value] : S().progIds)
        list << value.first;
    return list;
}

HRESULT ClassRegistry::CreateInstance(const Guid& clsid, ComPtr<Dispatch>& out)
{
    out = nullptr;
    ComPtr<ClassFactory> factory;
    HRESULT hr = GetClassObject(clsid, factory);
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(nullptr, out);
    // Success without an object becomes a failure, so a caller may use out whenever the result is
    // a success.
    if (SUCCEEDED(hr) && !out)
        hr = E_UNEXPECTED;
    return hr;
}

HRESULT ClassRegistry::CreateObject(const QString& progId, ComPtr<Dispatch>& out)
{
    out = nullptr;
    Guid clsid;
    HRESULT hr = CLSIDFromProgID(progId, clsid);
    if (FAILED(hr))
        return hr;
    if (!IsWorkerApartment())
        return CreateInstance(clsid, out);
    // A worker's object is made on the user-interface thread and reached through a proxy.
    ComPtr<Dispatch> made;
    if (!CallInUserInterfaceApartment([&] { hr = CreateInstance(clsid, made); }))
        return RPC_E_DISCONNECTED;
    if (SUCCEEDED(hr))
        out = MakeWorkerProxy(std::move(made));
    return hr;
}

void ClassRegistry::Clear()
{
    // Outlives the locked block, so the factories are released after the mutex is free.
    std::map<std::uint32_t, Entry> classes;
    {
        std::lock_guard lock(S().mutex);
        classes.swap(S().classes);
        S().progIds.clear();
    }
}

} // namespace com
