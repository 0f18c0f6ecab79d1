// Reference-counted base of every automation object, with object identity
// (QueryInterface for IID_IUnknown answers the object itself) and a final-release
// hook so windows and sheets that are also objects can delete themselves.
// Counts are atomic; the objects themselves live on the user-interface thread.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace com {

template <class T>
class ComPtr;

// References are counted only by ComPtr (and the values that hold one, Variant): nobody
// adds or drops one by hand, so no member can give away a reference it does not own.
// docs/automation.md has the rules.
class Unknown
{
public:
    Unknown(const Unknown&) = delete;
    Unknown& operator=(const Unknown&) = delete;

    // IID_IUnknown and every id for which SupportsInterface answers true give
    // this object in out. Otherwise E_NOINTERFACE and out empty.
    HRESULT QueryInterface(const Guid& iid, ComPtr<Unknown>& out);
    virtual bool SupportsInterface(const Guid& iid) const;

    std::uint32_t RefCount() const { return m_refs.load(std::memory_order_acquire); }

protected:
    Unknown() = default;
    virtual ~Unknown();
    // Default: delete this. Objects owned elsewhere (a dialog that is also an
    // object) override it to let their owner decide.
    virtual void OnFinalRelease();

private:
    template <class T>
    friend class ComPtr;
    std::uint32_t AddRef();
    // The release that brings the count to 0 calls OnFinalRelease.
    std::uint32_t Release();

    std::atomic<std::uint32_t> m_refs{0};
};

// Owning smart pointer: one reference per ComPtr. Detach() hands the reference over as
// a raw pointer that only Adopt() takes back (to carry it across a thread).
template <class T>
class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.Get()))
    {
    }
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other)
    {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    static ComPtr Adopt(T* p)
    {
        ComPtr r;
        r.m_p = p;
        return r;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    void Swap(ComPtr& other) noexcept { std::swap(m_p, other.m_p); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const ComPtr& other) const { return m_p == other.m_p; }

private:
    T* m_p = nullptr;
};

// Identity test of two references: same object whatever interface was asked for.
bool IsSameObject(Unknown* a, Unknown* b);

} // namespace com
