// Worker-thread proxies of the user-interface thread's objects.
#include "platform/com/Apartment.h"

#include <mutex>
#include <vector>

namespace com {

namespace {

// Lets worker threads use objects that live on the user-interface thread. A WorkerProxy turns a
// call into a closure and gives it to CallInUserInterfaceApartment, which runs it through the
// installed host while the worker waits; objects in the arguments are unwrapped on the way in and
// wrapped on the way out. The host sits behind one mutex and references that could not be released
// behind another, while the entry count belongs to each thread. SetApartmentHost has to come
// first, since without a host the closures run on the calling thread.
std::mutex g_hostMutex;
ApartmentHost g_host;
thread_local int t_entered = 0;
// References workers dropped while the user-interface thread did not answer.
std::mutex g_leftMutex;
std::vector<Dispatch*> g_left;

// Returns a copy so that the host's functions run with the mutex free; a blocking call under the
// lock would stall the other threads asking for the host.
ApartmentHost Host()
{
    std::lock_guard lock(g_hostMutex);
    return g_host;
}

class WorkerProxy final : public Dispatch
{
public:
    explicit WorkerProxy(ComPtr<Dispatch> target) : Dispatch(nullptr, false), m_target(std::move(target)) {}

    Dispatch* Target() const { return m_target.Get(); }

    HRESULT GetIDsOfNames(std::span<const QString> names, std::span<DISPID> ids) override
    {
        HRESULT hr = RPC_E_DISCONNECTED;
        std::vector<QString> copies(names.begin(), names.end());
        // The object fills this vector, so the caller's ids stay untouched when nobody answers.
        std::vector<DISPID> found(ids.size(), DISPID_UNKNOWN);
        if (!CallInUserInterfaceApartment([&] { hr = m_target->GetIDsOfNames(copies, found); }))
            return RPC_E_DISCONNECTED;
        std::copy(found.begin(), found.end(), ids.begin());
        return hr;
    }

    HRESULT Invoke(DISPID memid, std::uint16_t flags, std::span<Variant> args, Variant* result, ExcepInfo* excep,
                   std::uint32_t* argErr) override
    {
        HRESULT hr = RPC_E_DISCONNECTED;
        Variant out;
        ExcepInfo error;
        std::uint32_t badArg = 0;
        // Everything that touches the object or its arguments' objects happens over
        // there; the worker waits meanwhile.
        const bool answered = CallInUserInterfaceApartment([&] {
            std::vector<Variant> home(args.size());
            // Sized once and not grown later, because home keeps pointers to these elements.
            std::vector<Variant> homeRefs(args.size());
            for (std::size_t i = 0; i < args.size(); ++i) {
                if (Variant* ref = args[i].RefVariant()) {
                    homeRefs[i] = Inward(*ref);
                    home[i] = Variant::Ref(&homeRefs[i]);
                } else if (args[i].IsByRef()) {
                    // A typed reference to a scalar or text of the waiting worker.
                    home[i] = args[i];
                } else {
                    home[i] = Inward(args[i]);
                }
            }
            Variant homeResult;
            hr = m_target->Invoke(memid, flags, home, result ? &homeResult : nullptr, &error, &badArg);
            // Written back whatever hr says, while the worker still waits and its variables are
            // alive.
            for (std::size_t i = 0; i < args.size(); ++i)
                if (Variant* ref = args[i].RefVariant())
                    *ref = Outward(homeRefs[i]);
            out = Outward(homeResult);
        });
        if (!answered)
            return RPC_E_DISCONNECTED;
        if (result)
            *result = std::move(out);
        if (excep)
            *excep = error;
        if (argErr)
            *argErr = badArg;
        return hr;
    }

    bool SupportsInterface(const Guid& iid) const override
    {
        bool supported = false;
        CallInUserInterfaceApartment([&] { supported = m_target->SupportsInterface(iid); });
        return supported;
    }

protected:
    ~WorkerProxy() override
    {
        // The object's reference goes on its own thread; with nobody to answer, it waits
        // there for ReleaseLeftReferences rather than going on the wrong one.
        Dispatch* target = m_target.Detach();
        // The adopted pointer is a temporary, so the reference is dropped inside the closure, on
        // the thread that runs it.
        if (target && !CallInUserInterfaceApartment([target] { ComPtr<Dispatch>::Adopt(target); })) {
            std::lock_guard lock(g_leftMutex);
            g_left.push_back(target);
        }
    }

private:
    // A value entering the object's thread: proxies give way to their objects.
    static Variant Inward(const Variant& v)
    {
        if (v.Type() == VT_DISPATCH)
            if (Dispatch* d = v.DispatchVal())
                return Variant(ProxyTarget(d));
        return v;
    }
    // A value leaving it: objects go out as proxies.
    static Variant Outward(const Variant& v)
    {
        if (v.Type() == VT_DISPATCH)
            if (Dispatch* d = v.DispatchVal())
                return Variant(MakeWorkerProxy(ComPtr<Dispatch>(d)).Get());
        return v;
    }
    ComPtr<Dispatch> m_target;
};

} // namespace

void SetApartmentHost(ApartmentHost host)
{
    std::lock_guard lock(g_hostMutex);
    g_host = std::move(host);
}

// The first entry returns S_OK and a second S_FALSE with the count at 2, so two CoUninitialize
// calls are needed before the thread counts as outside.
HRESULT CoInitialize() { return t_entered++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize()
{
    if (t_entered > 0)
        --t_entered;
}

bool IsWorkerApartment()
{
    if (t_entered == 0)
        return false;
    const ApartmentHost host = Host();
    return host.isUserInterfaceThread && host.callOnUserInterfaceThread && !host.isUserInterfaceThread();
}

bool CallInUserInterfaceApartment(const std::function<void()>& call)
{
    const ApartmentHost host = Host();
    // On the user-interface thread the call runs in place, as a blocking call to itself would wait
    // for a thread that is waiting.
    if (!host.callOnUserInterfaceThread || !host.isUserInterfaceThread || host.isUserInterfaceThread()) {
        call();
        return true;
    }
    return host.callOnUserInterfaceThread(call);
}

void ReleaseLeftReferences()
{
    const ApartmentHost host = Host();
    if (host.isUserInterfaceThread && !host.isUserInterfaceThread()) return;
    std::vector<Dispatch*> left;
    {
        std::lock_guard lock(g_leftMutex);
        // Swapped out so that the objects' own clean-up code runs without g_leftMutex held.
        left.swap(g_left);
    }
    for (Dispatch* object : left)
        ComPtr<Dispatch>::Adopt(object);
}

ComPtr<Dispatch> MakeWorkerProxy(ComPtr<Dispatch> target)
{
    if (!target)
        return nullptr;
    // A proxy is passed through unchanged, so proxies do not nest and ProxyTarget needs one step.
    if (dynamic_cast<WorkerProxy*>(target.Get()))
        return target;
    return ComPtr<Dispatch>(new WorkerProxy(std::move(target)));
}

Dispatch* ProxyTarget(Dispatch* object)
{
    // Null gives a null cast and comes back as null. The pointer returned is borrowed.
    auto* proxy = dynamic_cast<WorkerProxy*>(object);
    return proxy ? proxy->Target() : object;
}

} // namespace com
