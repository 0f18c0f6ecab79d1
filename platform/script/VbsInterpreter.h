// The evaluator of the script language: walks bound syntax trees over slots
// (frames of locals, the engine's globals and constants), calls automation
// objects late-bound with by-reference arguments, runs built-ins, and keeps
// the Err object and On Error state. Owned by one engine; engine thread only.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/script/ErrObject.h"
#include "platform/script/VbsClass.h"
#include "platform/script/SyntaxTree.h"
#include "platform/script/VbsErrors.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <deque>
#include <memory>
#include <span>
#include <vector>

class QWidget;

namespace vbs {

// Variables that Execute declared inside a procedure, for the rest of its run.
struct DynamicScope
{
    QHash<QString, NameRef> names;
    std::deque<com::Variant> values;
};

// The scope text given to Execute or Eval is bound in: a procedure's (with its
// class and its Execute variables) or, with everything null, the script level.
struct BindScope
{
    Procedure* proc = nullptr;
    const ClassDef* cls = nullptr;
    DynamicScope* dynamic = nullptr;
    bool inheritExplicit = false;
};

// What the interpreter asks of the engine around it.
class VbsHost
{
public:
    // The object of a named item (null when the host gives none).
    virtual com::ComPtr<com::Dispatch> NamedItemObject(const QString& name) = 0;
    // Owner of the script's message and input boxes (may be null).
    virtual QWidget* OwnerWindow() = 0;
    // Asked every few tens of milliseconds while the script runs; false ends it.
    virtual bool QueryContinue() { return true; }

protected:
    ~VbsHost() = default;
};

class VbsInterpreter
{
public:
    explicit VbsInterpreter(VbsHost& host);
    ~VbsInterpreter();

    // Name table the binder fills and reads; keys are lower-case.
    NameRef Lookup(const QString& key) const;
    void Define(const QString& key, NameRef ref) { m_names.insert(key, ref); }
    int AddGlobal(const QString& name);
    void SetGlobal(int index, const com::Variant& value) { m_globals[static_cast<std::size_t>(index)] = value; }
    // A global slot without a name (the object of a With at script level).
    int AddHiddenGlobal();
    int AddConstant(const com::Variant& value);
    int AddProcedure(std::unique_ptr<Procedure> proc);
    int AddNamedItem(const QString& name);
    int AddClass(std::shared_ptr<ClassDef> def);
    const com::Variant& ConstantValue(int index) const { return m_constants[index]; }
    const Procedure& ProcedureAt(int index) const { return *m_procs[index]; }
    const OwnerToken& Token() const { return m_token; }
    // Option Explicit of the first script, which also governs Execute and Eval.
    bool OptionExplicit() const { return m_explicit; }
    void SetOptionExplicit(bool on) { m_explicit = m_explicit || on; }

    // Runs global code; a run-time error that no On Error handled is thrown,
    // positioned at its statement.
    void RunGlobal(const Block& code);
    // Evaluates one bound expression at script level.
    com::Variant EvaluateGlobal(const Expr& e);

    // Statements and blocks one interpreter may run before every further one fails
    // with "Out of stack space", which no On Error handles; 0 (the default) is no
    // bound. The fuzz target of the language bounds a script that loops so.
    static void SetStepLimit(std::uint64_t steps);

    ErrObject& Err() { return *m_err; }
    VbsHost& Host() { return m_host; }

    // Built-in support.
    double NextRandom(double arg);
    void Randomize(std::optional<double> seed);

    // Drops globals, items and procedures (engine close).
    void Reset();

    // Value of an object through its default member; non-objects pass through.
    com::Variant DefaultValue(const com::Variant& v);

    // Eval, Execute and ExecuteGlobal: text bound in the scope of the running
    // procedure (or at script level for ExecuteGlobal) and run there.
    com::Variant EvalText(const QString& text);
    void ExecuteText(const QString& text, bool global);
    // GetRef: a callable reference to a script-level procedure.
    com::Variant ProcedureReference(const QString& name);

    // Entries of the script's own objects when a host calls them; errors become DISP_E_EXCEPTION.
    com::HRESULT HostInvoke(ClassInstance& self, com::DISPID memid, std::uint16_t flags, std::span<com::Variant> args,
                            com::Variant* result, com::ExcepInfo* excep);
    com::HRESULT HostCall(const Procedure& proc, std::span<com::Variant> args, com::Variant* result,
                          com::ExcepInfo* excep);
    void RunTerminate(ClassInstance& self);

private:
    enum class Flow { Normal, ExitFor, ExitDo, ExitProc };

    struct Frame
    {
        com::Variant* locals = nullptr;
        const Procedure* proc = nullptr;
        bool resumeNext = false;
        ClassInstance* self = nullptr;
        std::unique_ptr<DynamicScope> dynamic;
    };

    Flow ExecBlock(const Block& block);
    Flow Exec(const Stmt& s);
    void ExecAssign(const AssignStmt& s, bool isSet);
    void ExecDim(const DimStmt& s);
    Flow ExecFor(const ForStmt& s);
    Flow ExecForEach(const ForEachStmt& s);
    Flow ExecDo(const DoStmt& s);
    Flow ExecSelect(const SelectStmt& s);
    Flow ExecWith(const WithStmt& s);

    com::Variant Eval(const Expr& e);
    // Value for an operator or a Let: objects give their default value.
    com::Variant EvalValue(const Expr& e) { return DefaultValue(Eval(e)); }
    com::Variant EvalCall(const Expr& e);
    com::Variant EvalMember(const Expr& e);
    com::ComPtr<com::Dispatch> EvalObject(const Expr& e);
    // last: the value of a Property Let or Set, after the arguments.
    com::Variant CallProcedure(const Procedure& proc, const std::vector<ExprPtr>& args, ClassInstance* self = nullptr,
                               const com::Variant* last = nullptr);
    com::Variant CallProcedureValues(const Procedure& proc, std::span<com::Variant> args, ClassInstance* self);
    com::Variant RunFrame(const Procedure& proc, ClassInstance* self, std::vector<com::Variant>& locals);
    // Operator chains (a + b + c ...) walked without recursion.
    com::Variant EvalChain(const Expr& e);
    static com::Variant Binary(Op op, const com::Variant& a, const com::Variant& b);
    com::Variant NewInstance(const Expr& e);
    ClassInstance* OwnInstance(com::Dispatch* obj) const;
    // A name the binder left to run time, found now among the script-level names.
    bool ResolveLate(const Expr& e) const;
    [[noreturn]] static void ThrowUnresolved(const Expr& e);
    ClassInstance& Self(const Expr& at) const;
    // A member of one of the script's objects, called with argument expressions.
    com::Variant InvokeInstance(ClassInstance& self, const Expr& at, com::DISPID memid, std::uint16_t flags,
                                const std::vector<ExprPtr>& args, const com::Variant* putValue);
    // The procedure (or field, when it returns null) a call of member index with flags reaches.
    const Procedure* MemberTarget(ClassInstance& self, const Expr* at, int index, std::uint16_t flags, bool hasValue,
                                  int& field);
    void ReleaseAll(std::deque<com::Variant>& values);
    // One more level of calls: error 28 beyond the bound or the stack budget.
    void CheckDepth();
    void Step();
    bool StepsSpent() const;
    // Spent steps or a stop of the host's: the script ends, whatever On Error says.
    bool Halted() const { return m_stopped || StepsSpent(); }
    void PollHost();
    com::Variant CallBuiltin(int index, const std::vector<ExprPtr>& args, const Expr& at);
    com::Variant InvokeObject(com::Dispatch* obj, const Expr& member, com::DISPID memid, std::uint16_t flags,
                              const std::vector<ExprPtr>& args, const com::Variant* putValue);
    com::DISPID MemberId(com::Dispatch* obj, const Expr& e);
    com::Variant IndexValue(const com::Variant& container, const std::vector<ExprPtr>& args, const Expr& at);

    // The variable a name or array element stands for, or null for other expressions.
    com::Variant* Reference(const Expr& e);
    com::Variant& Slot(const NameRef& ref, const Expr& at);
    void AssignTo(const Expr& target, com::Variant value, bool isSet);
    std::vector<std::int32_t> Indexes(const std::vector<ExprPtr>& args);
    com::Variant NamedItem(int index);

    VbsHost& m_host;
    QHash<QString, NameRef> m_names;
    std::deque<com::Variant> m_globals;
    std::vector<com::Variant> m_constants;
    std::vector<std::unique_ptr<Procedure>> m_procs;
    struct Item
    {
        QString name;
        com::ComPtr<com::Dispatch> object;
        bool fetched = false;
    };
    std::vector<Item> m_items;
    com::ComPtr<ErrObject> m_err;
    std::vector<std::shared_ptr<ClassDef>> m_classes;
    OwnerToken m_token;
    bool m_explicit = false;
    Frame m_global;
    Frame* m_frame = &m_global;
    int m_depth = 0;
    std::uint64_t m_steps = 0;
    std::chrono::steady_clock::time_point m_nextPoll{};
    bool m_stopped = false;
    // Calls from outside into the script's procedures now running: the host is not
    // polled inside one, so no outside call finds its own events served under it.
    int m_hostCalls = 0;
    struct HostCallLevel
    {
        int& depth;
        explicit HostCallLevel(int& d) : depth(d) { ++depth; }
        ~HostCallLevel() { --depth; }
    };
    std::uintptr_t m_stackBase = 0; // where the outermost procedure call began
    std::uint32_t m_rndSeed = 0x50000; // the language's 24-bit generator state
};

} // namespace vbs
