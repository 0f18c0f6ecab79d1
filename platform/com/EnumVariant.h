// Enumerator over a snapshot of values (what _NewEnum, memid -4, of the
// collections returns and what For Each walks). Later changes of the
// collection do not reach a snapshot taken before. Also a dispatch object
// (Next/Skip/Reset/Clone), so peers over the bus can walk it. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <vector>

namespace com {

class EnumVariant : public Dispatch
{
public:
    static ComPtr<EnumVariant> Create(std::vector<Variant> snapshot);

    // Up to count values into out; S_FALSE when fewer than count were left.
    HRESULT Next(std::uint32_t count, Variant* out, std::uint32_t* fetched);
    HRESULT Skip(std::uint32_t count); // S_FALSE when the end was passed
    HRESULT Reset();
    HRESULT Clone(ComPtr<EnumVariant>& out) const;

    bool SupportsInterface(const Guid& iid) const override;

    static const InterfaceInfo& Interface();

protected:
    HRESULT InvokeMember(const MemberInfo& member, InvokeKind kind, CallArgs& args) override;

private:
    explicit EnumVariant(std::vector<Variant> snapshot);

    std::vector<Variant> m_items;
    std::size_t m_pos = 0;
};

} // namespace com
