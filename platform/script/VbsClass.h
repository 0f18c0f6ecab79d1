// The script's own objects: classes declared with Class ... End Class and their
// instances, and the procedure references GetRef hands out. Both are automation
// objects, so hosts can hold and call them (an event handler is a GetRef);
// the interpreter calls them directly, with by-reference arguments. When the
// engine is reset they stay valid but answer E_UNEXPECTED. Engine thread only.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/script/SyntaxTree.h"

#include <QHash>
#include <memory>
#include <vector>

namespace vbs {

class VbsInterpreter;

// Set to null when the interpreter resets or goes; objects check it before calling in.
using OwnerToken = std::shared_ptr<VbsInterpreter*>;

struct ClassField
{
    QString name;
    bool isArray = false;
    std::vector<com::SafeArrayBound> bounds; // empty for a dynamic array
};

// One name of a class: a variable or the procedures behind it.
struct ClassMember
{
    QString name;
    bool isPublic = true;
    int field = -1;                  // index into the fields, or -1
    const Procedure* get = nullptr;  // Function or Property Get
    const Procedure* let = nullptr;  // Property Let
    const Procedure* set = nullptr;  // Property Set
    const Procedure* sub = nullptr;  // Sub
};

struct ClassDef
{
    QString name;
    std::vector<ClassField> fields;
    std::vector<ClassMember> members;   // dispatch id = index + 1
    QHash<QString, int> byName;         // lower-case name to member index
    int defaultMember = -1;
    const Procedure* initialize = nullptr;
    const Procedure* terminate = nullptr;
    std::vector<std::unique_ptr<Procedure>> procedures;
    OwnerToken owner;

    int Find(const QString& name) const { return byName.value(name.toLower(), -1); }
};

class ClassInstance final : public com::Dispatch
{
public:
    explicit ClassInstance(std::shared_ptr<const ClassDef> def);

    const ClassDef& Def() const { return *m_def; }
    VbsInterpreter* Owner() const { return m_def->owner ? *m_def->owner : nullptr; }
    std::vector<com::Variant>& Fields() { return m_fields; }

    com::HRESULT GetIDsOfNames(std::span<const QString> names, std::span<com::DISPID> ids) override;
    com::HRESULT Invoke(com::DISPID memid, std::uint16_t flags, std::span<com::Variant> args, com::Variant* result,
                        com::ExcepInfo* excep = nullptr, std::uint32_t* argErr = nullptr) override;

protected:
    // Runs Class_Terminate once, as the last reference goes.
    void OnFinalRelease() override;

private:
    // The terminate, or the fields let go and the object deleted.
    void Finish();

    std::shared_ptr<const ClassDef> m_def;
    std::vector<com::Variant> m_fields;
    bool m_terminated = false;
};

// What GetRef gives: calling its default member calls the procedure.
class ProcedureRef final : public com::Dispatch
{
public:
    ProcedureRef(OwnerToken owner, const Procedure* proc);

    const Procedure* Proc() const { return m_proc; }
    VbsInterpreter* Owner() const { return m_owner ? *m_owner : nullptr; }

    com::HRESULT GetIDsOfNames(std::span<const QString> names, std::span<com::DISPID> ids) override;
    com::HRESULT Invoke(com::DISPID memid, std::uint16_t flags, std::span<com::Variant> args, com::Variant* result,
                        com::ExcepInfo* excep = nullptr, std::uint32_t* argErr = nullptr) override;

private:
    OwnerToken m_owner;
    const Procedure* m_proc;
};

} // namespace vbs
