// The script's own objects as automation objects.
#include "platform/script/VbsClass.h"

#include "platform/script/VbsInterpreter.h"

#include <deque>

namespace vbs {

using namespace com;

ClassInstance::ClassInstance(std::shared_ptr<const ClassDef> def)
    : Dispatch(nullptr, false), m_def(std::move(def)), m_fields(m_def->fields.size())
{
    for (std::size_t i = 0; i < m_def->fields.size(); ++i) {
        const ClassField& f = m_def->fields[i];
        if (!f.isArray)
            continue;
        if (f.bounds.empty()) {
            m_fields[i] = Variant(SafeArray::CreateVector(VT_VARIANT, 0, 0));
        } else {
            auto a = SafeArray::Create(VT_VARIANT, f.bounds);
            if (a)
                a->AddFeatures(FADF_FIXEDSIZE);
            m_fields[i] = Variant(std::move(a));
        }
    }
}

HRESULT ClassInstance::GetIDsOfNames(std::span<const QString> names, std::span<DISPID> ids)
{
    HRESULT hr = S_OK;
    for (std::size_t i = 0; i < names.size() && i < ids.size(); ++i) {
        const int index = m_def->Find(names[i]);
        if (index < 0 || !m_def->members[static_cast<std::size_t>(index)].isPublic) {
            ids[i] = DISPID_UNKNOWN;
            hr = DISP_E_UNKNOWNNAME;
        } else {
            ids[i] = index + 1;
        }
    }
    return hr;
}

HRESULT ClassInstance::Invoke(DISPID memid, std::uint16_t flags, std::span<Variant> args, Variant* result,
                              ExcepInfo* excep, std::uint32_t*)
{
    VbsInterpreter* owner = Owner();
    if (!owner)
        return E_UNEXPECTED;
    return owner->HostInvoke(*this, memid, flags, args, result, excep);
}

namespace {

// Releases nested deeper than this (a long chain of objects each holding the
// next) wait in a queue instead of recursing, so no chain overflows the stack.
constexpr int kMaxReleaseNesting = 64;
thread_local int t_releaseNesting = 0;
thread_local std::deque<ClassInstance*> t_deferred;

} // namespace

void ClassInstance::OnFinalRelease()
{
    if (t_releaseNesting >= kMaxReleaseNesting) {
        t_deferred.push_back(this);
        return;
    }
    ++t_releaseNesting;
    Finish();
    --t_releaseNesting;
    if (t_releaseNesting > 0)
        return;
    while (!t_deferred.empty()) {
        ClassInstance* next = t_deferred.front();
        t_deferred.pop_front();
        ++t_releaseNesting;
        next->Finish();
        --t_releaseNesting;
    }
}

void ClassInstance::Finish()
{
    VbsInterpreter* owner = Owner();
    if (!m_terminated && owner && m_def->terminate) {
        m_terminated = true;
        // Held for the terminate's run; if the terminate stored Me somewhere the
        // object lives on, and the next final release deletes it.
        const ComPtr<ClassInstance> held(this);
        owner->RunTerminate(*this);
        return;
    }
    // Fields let go in declaration order.
    for (Variant& f : m_fields)
        f = Variant();
    delete this;
}

ProcedureRef::ProcedureRef(OwnerToken owner, const Procedure* proc)
    : Dispatch(nullptr, false), m_owner(std::move(owner)), m_proc(proc)
{
}

HRESULT ProcedureRef::GetIDsOfNames(std::span<const QString>, std::span<DISPID> ids)
{
    for (DISPID& id : ids)
        id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT ProcedureRef::Invoke(DISPID memid, std::uint16_t, std::span<Variant> args, Variant* result, ExcepInfo* excep,
                             std::uint32_t*)
{
    if (memid != DISPID_VALUE)
        return DISP_E_MEMBERNOTFOUND;
    VbsInterpreter* owner = Owner();
    if (!owner)
        return E_UNEXPECTED;
    return owner->HostCall(*m_proc, args, result, excep);
}

} // namespace vbs
