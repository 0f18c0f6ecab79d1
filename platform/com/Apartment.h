// Threads and the automation objects: the objects live on the user-interface thread.
// A worker that enters the component system (CoInitialize) and creates an object gets
// a proxy; each call, reference count change and release of the object then runs on
// the user-interface thread through the host's blocking call, with arguments and
// results copied across (objects they carry are proxied in turn). A call nobody
// answers any more fails with RPC_E_DISCONNECTED. Any thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <functional>

namespace com {

// How the process reaches its user-interface thread; installed once at start-up.
struct ApartmentHost
{
    std::function<bool()> isUserInterfaceThread;
    // Runs the call there and waits; false when nobody answers any more.
    std::function<bool(const std::function<void()>&)> callOnUserInterfaceThread;
};
void SetApartmentHost(ApartmentHost host);

// Enters the component system on this thread: S_OK the first time, S_FALSE again.
// Each successful call is balanced by a CoUninitialize.
HRESULT CoInitialize();
void CoUninitialize();
// True on a thread that entered the component system and is not the user-interface
// thread (objects it creates come as proxies).
bool IsWorkerApartment();

// Runs call on the user-interface thread (at once when already there); false when
// nobody answers any more.
bool CallInUserInterfaceApartment(const std::function<void()>& call);

// Releases the references that workers dropped while nobody answered on the
// user-interface thread; called there once the workers have ended (program exit).
void ReleaseLeftReferences();

// A proxy for use on this worker over an object of the user-interface thread; the
// target's reference moves into the proxy. Null in, null out.
ComPtr<Dispatch> MakeWorkerProxy(ComPtr<Dispatch> target);
// The object behind a proxy (the object itself when it is none).
Dispatch* ProxyTarget(Dispatch* object);

} // namespace com
