// Snapshot enumerators.
#include "platform/com/EnumVariant.h"

#include "platform/com/SafeArray.h"

#include <algorithm>

namespace com {

namespace {
// Walks a private copy of a value list by a position that stays between 0 and the list's size. C++
// callers use Next, Skip, Reset and Clone directly. Late-bound callers reach the same methods
// through InvokeMember, which switches on the memids in the table below, so table and switch must
// change together. There Next returns an array instead of filling a caller's buffer, and Skip
// returns a Boolean instead of S_FALSE.
constexpr ParamInfo kCountParam[] = {{"Count", VT_I4}};
constexpr MemberInfo kEnumMembers[] = {
    {"Next", 1, INVOKE_FUNC, VT_ARRAY | VT_VARIANT, kCountParam, "Up to Count next values"},
    {"Skip", 2, INVOKE_FUNC, VT_BOOL, kCountParam, "Skips Count values; False when the end was passed"},
    {"Reset", 3, INVOKE_FUNC, VT_EMPTY, {}, "Back to the first value"},
    {"Clone", 4, INVOKE_FUNC, VT_DISPATCH, {}, "A copy at the same position"},
};
constexpr InterfaceInfo kEnumInterface{"IEnumVARIANT", IID_IEnumVARIANT, "Enumerator over a snapshot",
                                       kEnumMembers};
} // namespace

const InterfaceInfo& EnumVariant::Interface() { return kEnumInterface; }

EnumVariant::EnumVariant(std::vector<Variant> snapshot) : Dispatch(&kEnumInterface), m_items(std::move(snapshot)) {}

ComPtr<EnumVariant> EnumVariant::Create(std::vector<Variant> snapshot)
{
    return ComPtr<EnumVariant>(new EnumVariant(std::move(snapshot)));
}

bool EnumVariant::SupportsInterface(const Guid& iid) const
{
    return iid == IID_IEnumVARIANT || Dispatch::SupportsInterface(iid);
}

// Copies values rather than moving them out, so Reset and Clone still find the whole snapshot. A
// count of 0 gives S_OK even at the end, and out may then be null.
HRESULT EnumVariant::Next(std::uint32_t count, Variant* out, std::uint32_t* fetched)
{
    if (!out && count > 0)
        return E_POINTER;
    std::uint32_t n = 0;
    while (n < count && m_pos < m_items.size())
        out[n++] = m_items[m_pos++];
    if (fetched)
        *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT EnumVariant::Skip(std::uint32_t count)
{
    // Cannot wrap below zero, because m_pos never passes the size. With 5 items at position 3,
    // Skip(2) reaches the end with S_OK, while Skip(3) also stops there but gives S_FALSE.
    const std::size_t left = m_items.size() - m_pos;
    if (count > left) {
        m_pos = m_items.size();
        return S_FALSE;
    }
    m_pos += count;
    return S_OK;
}

HRESULT EnumVariant::Reset()
{
    m_pos = 0;
    return S_OK;
}

HRESULT EnumVariant::Clone(ComPtr<EnumVariant>& out) const
{
    out = Create(m_items);
    // Create starts at 0, so the position is carried over separately.
    out->m_pos = m_pos;
    return S_OK;
}

HRESULT EnumVariant::InvokeMember(const MemberInfo& member, InvokeKind, CallArgs& args)
{
    switch (member.memid) {
    case 1: {
        const std::int32_t want = args.I4(0);
        if (want < 0)
            return E_INVALIDARG;
        // A count from a caller is clamped to what is left before anything is allocated.
        const std::size_t left = m_items.size() - m_pos;
        // With 2 values left, a request for 5 takes 2, and the shorter array is how the caller
        // sees the end; the call itself still gives S_OK.
        const auto take = static_cast<std::uint32_t>(std::min<std::size_t>(static_cast<std::size_t>(want), left));
        std::vector<Variant> got(take);
        std::uint32_t fetched = 0;
        Next(take, got.data(), &fetched);
        auto a = SafeArray::CreateVector(VT_VARIANT, 0, fetched);
        if (!a)
            return E_OUTOFMEMORY;
        for (std::uint32_t i = 0; i < fetched; ++i)
            static_cast<Variant*>(a->Data())[i] = std::move(got[i]);
        args.Result() = Variant(std::move(a));
        return S_OK;
    }
    case 2:
        // A negative count is treated as 0, which moves nothing and yields True.
        args.Result() = Variant::Bool(Skip(static_cast<std::uint32_t>(std::max(0, args.I4(0)))) == S_OK);
        return S_OK;
    case 3: return Reset();
    case 4: {
        ComPtr<EnumVariant> copy;
        Clone(copy);
        args.Result() = Variant(static_cast<Dispatch*>(copy.Get()));
        return S_OK;
    }
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

} // namespace com
