// Evaluation of bound syntax trees.
#include "platform/script/VbsInterpreter.h"

#include "platform/com/EnumVariant.h"
#include "platform/com/SafeArray.h"
#include "platform/script/ActiveScript.h"
#include "platform/script/VbsBinder.h"
#include "platform/script/VbsBuiltins.h"
#include "platform/script/VbsOps.h"
#include "platform/script/VbsParser.h"
#include "platform/script/VbsRegExp.h"

#include <QTime>
#include <atomic>
#include <cmath>
#include <cstring>

namespace vbs {

using namespace com;

namespace {

// Limit on nested procedure levels; reaching it gives "Out of stack space" instead of a crash of
// the process.
constexpr int kMaxDepth = 1000;
// 4 MiB of native stack, measured by CheckDepth from the outermost call. It must stay below the
// stack size of the thread that runs scripts.
constexpr std::uintptr_t kStackBudget = 4u << 20;
// 2 GiB. ExecDim divides this by sizeof(Variant) to get the largest element count it will try to
// allocate.
constexpr std::uint64_t kMaxArrayBytes = std::uint64_t(1) << 31;

// Follows by-reference Variants to the variable they stand for, over several links when a
// by-reference parameter is passed on by reference again. Reads and writes of a variable go
// through this, or an assignment would replace the link and leave the caller's variable untouched.
Variant& Resolve(Variant& v)
{
    if (v.Type() == (VT_BYREF | VT_VARIANT)) {
        Variant* t = v.RefVariant();
        while (t->Type() == (VT_BYREF | VT_VARIANT))
            t = t->RefVariant();
        return *t;
    }
    return v;
}

[[noreturn]] void Throw(int number) { throw MakeError(number); }

// An array whose element is passed by reference is locked for the call: it may
// not be resized, erased or replaced until the call returns.
void CheckNotLocked(const Variant& v)
{
    // An array Variant without an array behind it has nothing to lock and passes.
    if (v.IsArray() && v.ArrayVal() && v.ArrayVal()->LockCount() > 0)
        Throw(kErrArrayLocked);
}

// Puts the name after the table text, as in "Variable is undefined: 'x'". The number stays the
// plain one, so Err.Number does not change.
[[noreturn]] void ThrowNamed(int number, const QString& name)
{
    throw MakeError(number, ErrorText(number) + QStringLiteral(": '") + name + QLatin1Char('\''));
}

} // namespace

// The token is a shared cell that holds the interpreter's address. Classes and procedure
// references keep the cell, not the address, so they can find out that the interpreter is gone
// when the cell is set to null.
VbsInterpreter::VbsInterpreter(VbsHost& host)
    : m_host(host), m_err(ErrObject::Create()), m_token(std::make_shared<VbsInterpreter*>(this))
{
}

VbsInterpreter::~VbsInterpreter()
{
    // Without Close the host may be gone already: objects let go here run no Class_Terminate.
    *m_token = nullptr;
}

// Entries are only appended until Reset, so an index bound earlier keeps its class even if a later
// definition takes over the name.
int VbsInterpreter::AddClass(std::shared_ptr<ClassDef> def)
{
    def->owner = m_token;
    const QString key = def->name.toLower();
    m_classes.push_back(std::move(def));
    const int index = static_cast<int>(m_classes.size()) - 1;
    m_names.insert(key, NameRef{NameKind::Class, index});
    return index;
}

void VbsInterpreter::ReleaseAll(std::deque<Variant>& values)
{
    // In declaration order, so the objects' Class_Terminate run in that order. By
    // index: a terminate may add globals (ExecuteGlobal) meanwhile.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = Variant();
}

NameRef VbsInterpreter::Lookup(const QString& key) const { return m_names.value(key); }

// The globals live in a deque, so adding one does not move the others. References and by-reference
// arguments that point at a global stay good while running code defines more.
int VbsInterpreter::AddGlobal(const QString& name)
{
    m_globals.emplace_back();
    const int index = static_cast<int>(m_globals.size()) - 1;
    m_names.insert(name.toLower(), NameRef{NameKind::Global, index});
    return index;
}

// A slot without an entry in m_names: script code cannot reach it by name, just through the index
// given back here.
int VbsInterpreter::AddHiddenGlobal()
{
    m_globals.emplace_back();
    return static_cast<int>(m_globals.size()) - 1;
}

// Stores the value without naming it; the caller binds a name to the index with Define, as
// AddTypeLib does.
int VbsInterpreter::AddConstant(const Variant& value)
{
    m_constants.push_back(value);
    return static_cast<int>(m_constants.size()) - 1;
}

// Enters the procedure under its lower-case name. The engine owns it through a unique_ptr, so the
// raw pointer handed to a ProcedureRef stays good when m_procs grows.
int VbsInterpreter::AddProcedure(std::unique_ptr<Procedure> proc)
{
    const QString key = proc->name.toLower();
    m_procs.push_back(std::move(proc));
    const int index = static_cast<int>(m_procs.size()) - 1;
    // Code bound before ExecuteGlobal defined it holds the name as a variable: it gets a callable reference.
    if (const NameRef old = Lookup(key); old.kind == NameKind::Global)
        m_globals[static_cast<std::size_t>(old.index)] =
            Variant(static_cast<Dispatch*>(ComPtr<ProcedureRef>(new ProcedureRef(m_token, m_procs.back().get())).Get()));
    m_names.insert(key, NameRef{NameKind::Procedure, index});
    return index;
}

int VbsInterpreter::AddNamedItem(const QString& name)
{
    // The object is left empty and unfetched; NamedItem requests it from the host on first use.
    m_items.push_back(Item{name, {}, false});
    const int index = static_cast<int>(m_items.size()) - 1;
    m_names.insert(name.toLower(), NameRef{NameKind::Item, index});
    return index;
}

// The order matters. Globals are released first, while the token, classes and procedures are
// intact, because Class_Terminate code may need them. Then the old token is cleared, which cuts
// off objects the host still holds, and a new one serves the next script.
void VbsInterpreter::Reset()
{
    // Cleared first: with the stop flag still set, Step would end each Class_Terminate at its
    // first statement.
    m_stopped = false;
    // The script's objects terminate while everything they may use still exists.
    ReleaseAll(m_globals);
    *m_token = nullptr;
    m_token = std::make_shared<VbsInterpreter*>(this);
    m_classes.clear();
    m_explicit = false;
    m_global.dynamic.reset();
    m_names.clear();
    m_globals.clear();
    m_constants.clear();
    m_procs.clear();
    m_items.clear();
    m_err->Clear();
    m_rndSeed = 0x50000;
    m_global = Frame{};
    // RunGlobal sets this again, but host calls and Class_Terminate may use m_frame before that,
    // so it must point at a live frame.
    m_frame = &m_global;
    m_depth = 0;
}

// The language's own generator, so that a macro's test data match what users
// have: a 24-bit linear congruence; a negative argument seeds from the bits of
// the Single, Randomize n replaces the middle 16 bits from the Double's high word.
double VbsInterpreter::NextRandom(double arg)
{
    constexpr std::uint32_t kMask = 0xFFFFFF;
    // The argument is narrowed to Single before the tests, so a tiny value such as 1e-50 counts as
    // zero. Zero leaves the state alone and returns the previous number again.
    const float number = static_cast<float>(arg);
    if (number != 0) {
        if (number < 0) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            // The top byte, which holds the sign and part of the exponent, is added to the low
            // bits before the mask cuts it off. For -1 the bits are 0xBF800000, which gives the
            // seed 0x8000BF.
            m_rndSeed = (bits + (bits >> 24)) & kMask;
        }
        // Unsigned wrap-around is harmless, as only the low 24 bits are kept. From the seed
        // 0x50000 one step gives 0xB49EC3, which is returned as about 0.7055475.
        m_rndSeed = (m_rndSeed * 0x43FD43FDu + 0xC39EC3u) & kMask;
    }
    // The state is below 2^24, so the result is at least 0 and below 1.
    return static_cast<double>(m_rndSeed) / 16777216.0;
}

void VbsInterpreter::Randomize(std::optional<double> seed)
{
    double number = 0;
    if (seed) {
        number = *seed;
    } else {
        // Without an argument, the seconds since midnight, as the language's Timer.
        const QTime now = QTime::currentTime();
        number = now.msecsSinceStartOfDay() / 1000.0;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    const auto high = static_cast<std::uint32_t>(bits >> 32);
    // The two halves of the high word are combined and put into bits 8 to 23; the low byte of the
    // old state remains. Randomize 1 has the high word 0x3FF00000, so the seed 0x50000 becomes
    // 0x3FF000. Because the old low byte stays, the same argument need not restart the same
    // sequence.
    m_rndSeed = (m_rndSeed & 0xFF0000FFu) | (((high & 0xFFFFu) ^ (high >> 16)) << 8);
}

// Starts a block of top-level code from a known state: an On Error Resume Next left by an earlier
// block does not carry over, and depth 0 makes CheckDepth take a new stack base.
void VbsInterpreter::RunGlobal(const Block& code)
{
    m_global.resumeNext = false;
    m_frame = &m_global;
    m_depth = 0;
    m_nextPoll = std::chrono::steady_clock::now() + std::chrono::milliseconds(script::kInterruptPollMs);
    ExecBlock(code);
}

// Goes straight to Eval, not through ExecBlock, so On Error Resume Next does not apply to the
// expression itself and its errors reach the caller.
Variant VbsInterpreter::EvaluateGlobal(const Expr& e)
{
    m_frame = &m_global;
    return Eval(e);
}

// Runs statements until one of them yields something other than Normal, and hands that up to the
// loop or procedure it is meant for. This is also where errors get their position and where On
// Error Resume Next takes effect.
VbsInterpreter::Flow VbsInterpreter::ExecBlock(const Block& block)
{
    // Counted once for the block itself, so that a loop with an empty body still uses up steps,
    // polls the host and can be stopped.
    Step();
    for (const StmtPtr& s : block) {
        Step();
        try {
            const Flow f = Exec(*s);
            if (f != Flow::Normal)
                return f;
        } catch (ScriptException& e) {
            // The innermost block sets the position. When the error passes through outer blocks,
            // the line is no longer -1 and they leave it alone.
            if (e.line < 0) {
                e.line = s->line;
                e.col = s->col;
            }
            // RunFrame has restored m_frame while unwinding, so this is the setting of the
            // procedure that owns the block. An error in a called procedure without Resume Next
            // ends that procedure, and its caller goes on after the call. A halt is passed on even
            // under Resume Next.
            if (!m_frame->resumeNext || Halted()) throw;
            m_err->Set(e);
        } catch (const std::bad_alloc&) {
            // Running out of memory becomes the language's error 7, so a script can handle it like
            // other errors.
            ScriptException e = MakeError(kErrOutOfMemory);
            e.line = s->line;
            e.col = s->col;
            if (!m_frame->resumeNext)
                throw e;
            m_err->Set(e);
        }
    }
    return Flow::Normal;
}

VbsInterpreter::Flow VbsInterpreter::Exec(const Stmt& s)
{
    switch (s.kind) {
    case Stmt::Kind::Assign: ExecAssign(static_cast<const AssignStmt&>(s), false); return Flow::Normal;
    case Stmt::Kind::SetAssign: ExecAssign(static_cast<const AssignStmt&>(s), true); return Flow::Normal;
    case Stmt::Kind::Call: {
        const Expr& t = *static_cast<const CallStmt&>(s).target;
        switch (t.kind) {
        case Expr::Kind::Name:
            // Resolved first because ResolveLate rewrites t.ref, and the test below decides by the
            // kind found there.
            if ((t.ref.kind == NameKind::Undefined || t.ref.kind == NameKind::Late) && !ResolveLate(t))
                ThrowUnresolved(t);
            if (t.ref.kind == NameKind::Local || t.ref.kind == NameKind::Global || t.ref.kind == NameKind::Field ||
                t.ref.kind == NameKind::Dynamic || t.ref.kind == NameKind::Constant || t.ref.kind == NameKind::Item) {
                // A variable alone as a statement calls its object's default method.
                const Variant v = Eval(t);
                if (!IsObjectValue(v))
                    Throw(kErrTypeMismatch);
                ComPtr<Dispatch> obj(v.DispatchVal());
                InvokeObject(obj.Get(), t, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, nullptr);
            } else {
                // What remains are procedures, built-ins and members of the running class; Eval
                // calls them without arguments and the result is dropped.
                Eval(t);
            }
            break;
        case Expr::Kind::Member: {
            ComPtr<Dispatch> obj = EvalObject(*t.left);
            InvokeObject(obj.Get(), t, MemberId(obj.Get(), t), DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, nullptr);
            break;
        }
        default: EvalCall(t); break;
        }
        return Flow::Normal;
    }
    case Stmt::Kind::Dim:
    case Stmt::Kind::ReDim: ExecDim(static_cast<const DimStmt&>(s)); return Flow::Normal;
    case Stmt::Kind::Erase: {
        const auto& e = static_cast<const EraseStmt&>(s);
        Variant& v = Resolve(Slot(e.target->ref, *e.target));
        if (!v.IsArray())
            Throw(kErrTypeMismatch);
        CheckNotLocked(v);
        // A null array, like a resizable one, is replaced by an empty resizable array.
        SafeArray* a = v.ArrayVal();
        if (a && (a->Features() & FADF_FIXEDSIZE)) {
            // A fixed array keeps its shape; its elements start over.
            auto fresh = SafeArray::Create(a->ElementType(), a->Bounds());
            // The new array must carry the flag as well. Without it a later ReDim would be
            // accepted and the next Erase would drop the shape.
            fresh->AddFeatures(FADF_FIXEDSIZE);
            v = Variant(std::move(fresh));
        } else {
            v = Variant(SafeArray::CreateVector(VT_VARIANT, 0, 0));
        }
        return Flow::Normal;
    }
    case Stmt::Kind::If: {
        const auto& i = static_cast<const IfStmt&>(s);
        for (std::size_t k = 0; k < i.conditions.size(); ++k) {
            // A Null condition counts as false, so the next ElseIf is tried. Conditions after the
            // first true one are not evaluated.
            const Variant c = EvalValue(*i.conditions[k]);
            if (!c.IsNull() && ToBool(c))
                return ExecBlock(i.blocks[k]);
        }
        return ExecBlock(i.elseBlock);
    }
    case Stmt::Kind::For: return ExecFor(static_cast<const ForStmt&>(s));
    case Stmt::Kind::ForEach: return ExecForEach(static_cast<const ForEachStmt&>(s));
    case Stmt::Kind::Do: return ExecDo(static_cast<const DoStmt&>(s));
    case Stmt::Kind::Select: return ExecSelect(static_cast<const SelectStmt&>(s));
    case Stmt::Kind::With: return ExecWith(static_cast<const WithStmt&>(s));
    case Stmt::Kind::Exit:
        switch (static_cast<const ExitStmt&>(s).what) {
        case ExitStmt::What::For: return Flow::ExitFor;
        case ExitStmt::What::Do: return Flow::ExitDo;
        default: return Flow::ExitProc;
        }
    case Stmt::Kind::OnError:
        // The setting belongs to the frame and ends with the procedure. Both forms of the
        // statement also clear Err.
        m_frame->resumeNext = static_cast<const OnErrorStmt&>(s).resumeNext;
        m_err->Clear();
        return Flow::Normal;
    case Stmt::Kind::Const: return Flow::Normal;
    }
    return Flow::Normal;
}

void VbsInterpreter::ExecAssign(const AssignStmt& s, bool isSet)
{
    // The value is evaluated before the target's object and indexes: in "a(i) = F()" F runs first,
    // and a change it makes to i is seen by the index.
    AssignTo(*s.target, Eval(*s.value), isSet);
}

void VbsInterpreter::ExecDim(const DimStmt& s)
{
    // A plain Dim does nothing when it is reached, so passing it again in a loop does not empty
    // the variable.
    if (!s.isArray)
        return;
    Variant& v = Resolve(Slot(s.target->ref, *s.target));
    CheckNotLocked(v);
    std::vector<SafeArrayBound> bounds;
    for (const ExprPtr& b : s.bounds) {
        const std::int32_t ub = ToLong(EvalValue(*b));
        // Bounds are upper bounds: Dim a(3) makes four elements, 0 to 3. An upper bound of -1 is
        // allowed and gives an array without elements.
        if (ub < -1)
            Throw(kErrSubscript);
        bounds.push_back(SafeArrayBound{static_cast<std::uint32_t>(ub + 1), 0});
    }
    // An array beyond what the machine can hold is the language's error, not an attempt.
    std::uint64_t count = 1;
    // The product is checked for overflow step by step; a wrapped count could look small and pass
    // the size test below.
    for (const SafeArrayBound& b : bounds)
        if (__builtin_mul_overflow(count, std::uint64_t{b.elements}, &count))
            Throw(kErrOutOfMemory);
    if (count > kMaxArrayBytes / sizeof(Variant))
        Throw(kErrOutOfMemory);
    if (s.kind == Stmt::Kind::Dim) {
        // "Dim a()" makes an empty array without the fixed flag, which ReDim may resize later.
        // "Dim a(3)" sets the flag, and ReDim then fails with error 10.
        if (bounds.empty()) {
            v = Variant(SafeArray::CreateVector(VT_VARIANT, 0, 0));
            return;
        }
        auto a = SafeArray::Create(VT_VARIANT, bounds);
        if (!a)
            Throw(kErrOutOfMemory);
        a->AddFeatures(FADF_FIXEDSIZE);
        v = Variant(std::move(a));
        return;
    }
    // ReDim.
    if (bounds.empty())
        Throw(kErrSubscript);
    SafeArray* old = v.IsArray() ? v.ArrayVal() : nullptr;
    if (old && (old->Features() & FADF_FIXEDSIZE))
        Throw(kErrArrayLocked);
    // Preserve may change just the last dimension, and resizes the existing array in place. Going
    // from (2, 3) to (2, 5) works; going from (2, 3) to (4, 3), or to another number of
    // dimensions, gives "Subscript out of range".
    if (s.preserve && old && old->ElementCount() > 0) {
        if (old->Dims() != bounds.size())
            Throw(kErrSubscript);
        for (std::size_t d = 0; d + 1 < bounds.size(); ++d)
            if (old->Bounds()[d].elements != bounds[d].elements)
                Throw(kErrSubscript);
        const HRESULT hr = old->Redim(bounds.back());
        if (FAILED(hr))
            throw ErrorFromHResult(hr);
        return;
    }
    auto a = SafeArray::Create(VT_VARIANT, bounds);
    if (!a)
        Throw(kErrOutOfMemory);
    if (s.preserve && old && old->ElementCount() == 0 && old->Dims() != bounds.size())
        Throw(kErrSubscript);
    v = Variant(std::move(a));
}

// Start, limit and step are evaluated once, before the first round, so later changes to the
// variables they came from do not affect the loop. Integer and Long loops take a fast path; the
// others count with the language's own addition.
VbsInterpreter::Flow VbsInterpreter::ExecFor(const ForStmt& s)
{
    const Variant from = EvalValue(*s.from);
    const Variant to = EvalValue(*s.to);
    const Variant step = s.step ? EvalValue(*s.step) : Variant(static_cast<std::int16_t>(1));
    auto integral = [](const Variant& v) { return v.Type() == VT_I2 || v.Type() == VT_I4; };
    if (integral(from) && integral(to) && integral(step)) {
        // One Long among the three makes the counter a Long from the start; with three Integers it
        // stays Integer as long as the value fits.
        const bool wide = from.Type() == VT_I4 || to.Type() == VT_I4 || step.Type() == VT_I4;
        const std::int64_t last = to.Type() == VT_I2 ? to.I2Val() : to.I4Val();
        const std::int64_t inc = step.Type() == VT_I2 ? step.I2Val() : step.I4Val();
        // Counting in 64 bits lets the counter step past a limit of 2147483647 without overflow,
        // so such a loop still ends.
        std::int64_t i = from.Type() == VT_I2 ? from.I2Val() : from.I4Val();
        // The counter is stored before each test, so after the loop it holds
        // the first value past the limit, as the language leaves it.
        for (;;) {
            // The variable is looked up again for each round, as the body may have changed what
            // the expression refers to.
            Variant* var = Reference(*s.var);
            if (!var)
                Throw(kErrInvalidForVar);
            // For i = 32766 To 32767 with Integers stores two Integers and then 32768 as a Long,
            // the first value past the limit.
            if (!wide && i >= -32768 && i <= 32767)
                *var = Variant(static_cast<std::int16_t>(i));
            else if (i >= INT32_MIN && i <= INT32_MAX)
                *var = Variant(static_cast<std::int32_t>(i));
            else
                *var = Variant(static_cast<double>(i));
            // The direction comes from the sign of the step. A step of 0 counts as upward, so such
            // a loop goes on until the body leaves it or changes the counter.
            if (inc >= 0 ? i > last : i < last) break;
            const Flow f = ExecBlock(s.body);
            // Exit For is used up by this loop; Exit Do and leaving the procedure are passed on to
            // the outer levels.
            if (f == Flow::ExitFor)
                break;
            if (f != Flow::Normal)
                return f;
            // The body may have changed the counter.
            const Variant& cur = *Reference(*s.var);
            if (cur.Type() == VT_I2)
                i = cur.I2Val();
            else if (cur.Type() == VT_I4)
                i = cur.I4Val();
            else
                i = static_cast<std::int64_t>(std::floor(ToDouble(cur)));
            i += inc;
        }
        return Flow::Normal;
    }
    const double last = ToDouble(to);
    const double inc = ToDouble(step);
    // The counter starts with the type of the start value, and BinaryOp decides the type after
    // each addition. For x = 0 To 1 Step 0.25 runs five rounds and leaves 1.25 in x.
    Variant counter = from;
    for (;;) {
        Variant* var = Reference(*s.var);
        if (!var)
            Throw(kErrInvalidForVar);
        *var = counter;
        const double i = ToDouble(counter);
        if (inc >= 0 ? i > last : i < last) break;
        const Flow f = ExecBlock(s.body);
        if (f == Flow::ExitFor)
            break;
        if (f != Flow::Normal)
            return f;
        counter = BinaryOp(Op::Add, *Reference(*s.var), step);
    }
    return Flow::Normal;
}

VbsInterpreter::Flow VbsInterpreter::ExecForEach(const ForEachStmt& s)
{
    const Variant coll = Eval(*s.collection);
    // Stores the item in the loop variable and runs the body. An empty result means go on;
    // otherwise the value is what ExecForEach must return, with Exit For already turned into
    // Normal.
    auto runBody = [&](Variant item) -> std::optional<Flow> {
        Variant* var = Reference(*s.var);
        if (!var)
            Throw(kErrInvalidForVar);
        *var = std::move(item);
        const Flow f = ExecBlock(s.body);
        if (f == Flow::ExitFor)
            return Flow::Normal;
        if (f != Flow::Normal)
            return f;
        return std::nullopt;
    };
    if (coll.IsArray()) {
        const SafeArray* a = coll.ArrayVal();
        if (!a || a->ElementCount() == 0)
            return Flow::Normal;
        std::vector<std::int32_t> index(a->Dims());
        for (unsigned d = 0; d < a->Dims(); ++d)
            index[d] = a->Bounds()[d].lowerBound;
        for (std::uint32_t k = 0; k < a->ElementCount(); ++k) {
            Variant item;
            a->GetElement(index, item);
            if (auto f = runBody(std::move(item)))
                return *f;
            // Advances the index like an odometer with the first dimension fastest. For 2 by 2
            // elements the order is (0,0), (1,0), (0,1), (1,1).
            for (unsigned d = 0; d < index.size(); ++d) {
                if (++index[d] < a->Bounds()[d].lowerBound + static_cast<std::int32_t>(a->Bounds()[d].elements))
                    break;
                index[d] = a->Bounds()[d].lowerBound;
            }
        }
        return Flow::Normal;
    }
    if (!IsObjectValue(coll) || !coll.UnknownVal())
        Throw(kErrNotCollection);
    ComPtr<Dispatch> obj(coll.DispatchVal());
    if (!obj)
        Throw(kErrNotCollection);
    Variant en;
    ExcepInfo ex;
    // A collection is an object that answers the standard enumerator member. Lacking that member
    // is reported as "Object not a collection"; other failures keep their own error.
    const HRESULT hr = obj->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &en, &ex);
    if (FAILED(hr)) {
        if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME)
            Throw(kErrNotCollection);
        throw ErrorFromHResult(hr, &ex);
    }
    if (!IsObjectValue(en) || !en.UnknownVal())
        Throw(kErrNotCollection);
    ComPtr<Unknown> keep(en.UnknownVal());
    if (auto* local = dynamic_cast<EnumVariant*>(en.UnknownVal())) {
        for (;;) {
            Variant item;
            std::uint32_t fetched = 0;
            // Items are fetched one at a time, so leaving the loop early takes no more of them
            // than needed; a count of 0 is the end.
            local->Next(1, &item, &fetched);
            if (fetched == 0)
                return Flow::Normal;
            if (auto f = runBody(std::move(item)))
                return *f;
        }
    }
    // An enumerator of another process: walk it through its Next method.
    Dispatch* remote = en.DispatchVal();
    if (!remote)
        Throw(kErrNotCollection);
    for (;;) {
        Variant batch;
        std::vector<Variant> args{Variant(static_cast<std::int32_t>(1))};
        // Each round asks for one item and expects it in an array. An empty array, or a result
        // that is no array, ends the loop.
        const HRESULT nh = remote->InvokeByName(QStringLiteral("Next"), DISPATCH_METHOD, args, &batch, &ex);
        if (FAILED(nh))
            throw ErrorFromHResult(nh, &ex);
        const SafeArray* a = batch.IsArray() ? batch.ArrayVal() : nullptr;
        if (!a || a->ElementCount() == 0)
            return Flow::Normal;
        Variant item;
        const std::int32_t first = a->Bounds()[0].lowerBound;
        a->GetElement(std::span<const std::int32_t>(&first, 1), item);
        if (auto f = runBody(std::move(item)))
            return *f;
    }
}

VbsInterpreter::Flow VbsInterpreter::ExecDo(const DoStmt& s)
{
    // A Null condition is taken as false. Do While Null therefore ends at once, while Do Until
    // Null keeps running.
    auto done = [&]() {
        const Variant c = EvalValue(*s.condition);
        const bool b = !c.IsNull() && ToBool(c);
        return s.until ? b : !b;
    };
    // A Do without a condition has no test at either end and runs until Exit Do, an Exit from the
    // procedure or an error.
    for (;;) {
        if (s.condition && s.testFirst && done())
            break;
        const Flow f = ExecBlock(s.body);
        if (f == Flow::ExitDo)
            break;
        if (f != Flow::Normal)
            return f;
        if (s.condition && !s.testFirst && done())
            break;
    }
    return Flow::Normal;
}

VbsInterpreter::Flow VbsInterpreter::ExecSelect(const SelectStmt& s)
{
    // The subject is evaluated once. Case values are evaluated in order up to the first match, so
    // calls in later Case lines do not happen.
    const Variant subject = EvalValue(*s.subject);
    for (const CaseClause& c : s.cases) {
        // A clause without values is Case Else. It is taken where it stands, so clauses after it
        // are not reached.
        if (c.values.empty())
            return ExecBlock(c.body);
        for (const ExprPtr& v : c.values)
            if (Compare(subject, EvalValue(*v)) == 0)
                return ExecBlock(c.body);
    }
    return Flow::Normal;
}

VbsInterpreter::Flow VbsInterpreter::ExecWith(const WithStmt& s)
{
    Variant obj = Eval(*s.object);
    if (!IsObjectValue(obj))
        Throw(kErrObjectRequired);
    // Slot wants an expression for its error texts, but this slot has no name in the source, so an
    // empty one serves.
    static const Expr kHidden;
    Variant& slot = Slot(s.slot, kHidden);
    slot = std::move(obj);
    // The object is let go at End With, also when the body fails.
    struct Release
    {
        Variant& slot;
        ~Release() { slot.Clear(); }
    } release{slot};
    return ExecBlock(s.body);
}

// Finds the storage of a variable. The result may itself be a by-reference link, which is why
// callers wrap it in Resolve. Constants, procedures and built-ins have no storage and give
// "Illegal assignment".
Variant& VbsInterpreter::Slot(const NameRef& ref, const Expr& at)
{
    switch (ref.kind) {
    case NameKind::Local: return m_frame->locals[ref.index];
    case NameKind::Global: return m_globals[ref.index];
    case NameKind::Field: return Self(at).Fields()[static_cast<std::size_t>(ref.index)];
    case NameKind::Dynamic:
        // The expression keeps its binding between calls, but dynamic names belong to one call.
        // Another call of the same procedure may have no such scope, and the name is undefined
        // there.
        if (!m_frame->dynamic)
            ThrowNamed(kErrVarUndefined, at.name);
        return m_frame->dynamic->values[static_cast<std::size_t>(ref.index)];
    case NameKind::Undefined:
    case NameKind::Late:
        if (!ResolveLate(at))
            ThrowUnresolved(at);
        // ResolveLate has rewritten at.ref, so the second pass takes one of the other cases.
        return Slot(at.ref, at);
    default: Throw(kErrIllegalAssign);
    }
}

// Searches the procedure's locals, then its dynamic names, then the global names, and stores what
// it finds in the expression, so later runs skip the search. Returns false and leaves the
// expression unchanged when there is nothing usable.
bool VbsInterpreter::ResolveLate(const Expr& e) const
{
    // A variable of the running procedure that appeared after this call was bound.
    if (const Procedure* proc = m_frame->proc) {
        // Starts at 1 because slot 0 is the function's result, which RunFrame returns.
        for (std::size_t i = 1; i < proc->locals.size(); ++i)
            if (proc->locals[i].compare(e.name, Qt::CaseInsensitive) == 0) {
                e.ref = NameRef{NameKind::Local, static_cast<int>(i)};
                return true;
            }
        if (m_frame->dynamic)
            if (const auto it = m_frame->dynamic->names.constFind(e.name.toLower());
                it != m_frame->dynamic->names.cend()) {
                e.ref = *it;
                return true;
            }
    }
    const NameRef r = m_names.value(e.name.toLower());
    // A class name alone is not a value; NewInstance looks classes up by itself.
    if (r.kind == NameKind::Unbound || r.kind == NameKind::Class)
        return false;
    e.ref = r;
    return true;
}

void VbsInterpreter::ThrowUnresolved(const Expr& e)
{
    // A name bound as Late gives "Type mismatch" (13), other unresolved names give "Variable is
    // undefined" (500).
    ThrowNamed(e.ref.kind == NameKind::Late ? kErrTypeMismatch : kErrVarUndefined, e.name);
}

// Gives the address of a variable or array element for by-reference arguments and loop counters.
// Null means the expression is no variable, and callers then pass a value or report an error.
Variant* VbsInterpreter::Reference(const Expr& e)
{
    if (e.kind == Expr::Kind::Name) {
        if (e.ref.kind == NameKind::Local || e.ref.kind == NameKind::Global || e.ref.kind == NameKind::Undefined ||
            e.ref.kind == NameKind::Field || e.ref.kind == NameKind::Dynamic)
            return &Resolve(Slot(e.ref, e));
        return nullptr;
    }
    if (e.kind == Expr::Kind::Call && e.left->kind == Expr::Kind::Name &&
        (e.left->ref.kind == NameKind::Local || e.left->ref.kind == NameKind::Global ||
         e.left->ref.kind == NameKind::Field || e.left->ref.kind == NameKind::Dynamic)) {
        Variant& v = Resolve(Slot(e.left->ref, *e.left));
        if (!v.IsArray() || !v.ArrayVal() || v.ArrayVal()->ElementType() != VT_VARIANT)
            return nullptr;
        const std::vector<std::int32_t> index = Indexes(e.args);
        // The pointer leads straight into the array's storage. It is good only while the array is
        // not resized or replaced, which is why CallProcedure locks the array for the call. A bad
        // index is an error here, not a null result.
        void* p = nullptr;
        if (FAILED(v.ArrayVal()->PtrOfIndex(index, &p)))
            Throw(kErrSubscript);
        return static_cast<Variant*>(p);
    }
    return nullptr;
}

std::vector<std::int32_t> VbsInterpreter::Indexes(const std::vector<ExprPtr>& args)
{
    std::vector<std::int32_t> index;
    index.reserve(args.size());
    for (const ExprPtr& a : args) {
        // A left-out index, as in a(1, , 2), is "Subscript out of range".
        if (a->kind == Expr::Kind::Missing)
            Throw(kErrSubscript);
        index.push_back(ToLong(EvalValue(*a)));
    }
    return index;
}

Variant VbsInterpreter::NamedItem(int index)
{
    Item& item = m_items[index];
    // Marked as fetched even if the host gave nothing, so the host is asked once per item until
    // Reset.
    if (!item.fetched) {
        item.object = m_host.NamedItemObject(item.name);
        item.fetched = true;
    }
    return Variant(item.object.Get());
}

// Turns an object into the value of its default member and passes other values through. Nothing
// gives "Object variable not set", and an object without automation gives "Object doesn't support
// this property or method".
Variant VbsInterpreter::DefaultValue(const Variant& v)
{
    if (!IsObjectValue(v))
        return v;
    Dispatch* obj = v.DispatchVal();
    if (!obj)
        Throw(v.UnknownVal() ? kErrNotSupported : kErrObjectNotSet);
    ComPtr<Dispatch> keep(obj);
    // Objects of this interpreter are called directly, so an error raised in their code keeps its
    // own number, text and position instead of passing through a status code.
    if (ClassInstance* inst = OwnInstance(obj)) {
        static const Expr kNoName;
        static const std::vector<ExprPtr> kNoArgs;
        Variant r = InvokeInstance(*inst, kNoName, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, kNoArgs, nullptr);
        // The default member is followed for one level; an object as its result is an error, which
        // also rules out endless chains.
        if (IsObjectValue(r))
            Throw(kErrNotSupported);
        return r;
    }
    Variant r;
    ExcepInfo ex;
    const HRESULT hr = obj->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &r, &ex);
    if (FAILED(hr))
        throw ErrorFromHResult(hr, &ex);
    if (IsObjectValue(r))
        Throw(kErrNotSupported);
    return r;
}

namespace {

// A property whose put is declared to take an object gets the object itself in a Let
// assignment ("Page.Font = F"), not the object's default value.
bool PutTakesObject(Dispatch* obj, DISPID memid, const Variant& value)
{
    // Without type information the answer is no, and the assignment uses the object's default
    // value.
    if (!obj || !IsObjectValue(value) || !obj->TypeInfo())
        return false;
    const MemberInfo* m = obj->TypeInfo()->Find(memid, INVOKE_PROPERTYPUT);
    // The value being put is the last parameter, after the indexes.
    return m && !m->params.empty() && (m->params.back().type == VT_UNKNOWN || m->params.back().type == VT_DISPATCH);
}

} // namespace

// Stores a value in a variable, array element, property or default member. With isSet the object
// itself is stored and a value that is no object is refused; otherwise an object is first reduced
// to its default value, except where a property takes objects.
void VbsInterpreter::AssignTo(const Expr& target, Variant value, bool isSet)
{
    // For members the reduction waits until the object and member id are known, because
    // PutTakesObject needs the member's declaration.
    const bool memberTarget = target.kind == Expr::Kind::Member ||
                              (target.kind == Expr::Kind::Call && target.left->kind == Expr::Kind::Member);
    if (isSet) {
        if (!IsObjectValue(value))
            Throw(kErrObjectRequired);
    } else if (!memberTarget || !IsObjectValue(value)) {
        value = DefaultValue(value);
    }
    switch (target.kind) {
    case Expr::Kind::Name: {
        if (target.ref.kind == NameKind::Member) {
            static const std::vector<ExprPtr> kNoArgs;
            // Member ids are the index plus one, as DISPID_VALUE (0) stands for the default
            // member. InvokeInstance takes the one off again.
            InvokeInstance(Self(target), target, target.ref.index + 1,
                           isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, kNoArgs, &value);
            return;
        }
        Variant& slot = Resolve(Slot(target.ref, target));
        // Replacing the variable would free an array whose element is in use as a by-reference
        // argument.
        CheckNotLocked(slot);
        slot = std::move(value);
        return;
    }
    case Expr::Kind::Member: {
        ComPtr<Dispatch> obj = EvalObject(*target.left);
        const DISPID memid = MemberId(obj.Get(), target);
        if (!isSet && IsObjectValue(value) && !PutTakesObject(obj.Get(), memid, value))
            value = DefaultValue(value);
        InvokeObject(obj.Get(), target, memid, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, {}, &value);
        return;
    }
    case Expr::Kind::Call: {
        const Expr& left = *target.left;
        if (left.kind == Expr::Kind::Member) {
            ComPtr<Dispatch> obj = EvalObject(*left.left);
            const DISPID memid = MemberId(obj.Get(), left);
            if (!isSet && IsObjectValue(value) && !PutTakesObject(obj.Get(), memid, value))
                value = DefaultValue(value);
            InvokeObject(obj.Get(), left, memid, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, target.args,
                         &value);
            return;
        }
        if (left.kind == Expr::Kind::Name && left.ref.kind == NameKind::Member) {
            InvokeInstance(Self(left), left, left.ref.index + 1, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                           target.args, &value);
            return;
        }
        if (left.kind == Expr::Kind::Name &&
            (left.ref.kind == NameKind::Local || left.ref.kind == NameKind::Global ||
             left.ref.kind == NameKind::Undefined || left.ref.kind == NameKind::Late ||
             left.ref.kind == NameKind::Field || left.ref.kind == NameKind::Dynamic)) {
            Variant& v = Resolve(Slot(left.ref, left));
            // The same syntax has two meanings, decided by what the variable holds now: "a(1) = v"
            // stores an element of an array, or sets the indexed default property of an object.
            // Another value gives "Type mismatch".
            if (v.IsArray() && v.ArrayVal()) {
                const std::vector<std::int32_t> index = Indexes(target.args);
                const HRESULT hr = v.ArrayVal()->PutElement(index, value);
                if (FAILED(hr))
                    throw ErrorFromHResult(hr);
                return;
            }
            if (IsObjectValue(v)) {
                ComPtr<Dispatch> obj(v.DispatchVal());
                InvokeObject(obj.Get(), left, DISPID_VALUE, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                             target.args, &value);
                return;
            }
            Throw(kErrTypeMismatch);
        }
        if (left.kind == Expr::Kind::Name && left.ref.kind == NameKind::Item) {
            const Variant item = NamedItem(left.ref.index);
            InvokeObject(item.DispatchVal(), left, DISPID_VALUE, DISPATCH_PROPERTYPUT, target.args, &value);
            return;
        }
        Throw(kErrIllegalAssign);
    }
    default: Throw(kErrIllegalAssign);
    }
}

// Evaluates to an object without asking for its default value. Nothing, or a value that is no
// object, gives "Object required"; an object without automation gives "Class does not support
// automation".
ComPtr<Dispatch> VbsInterpreter::EvalObject(const Expr& e)
{
    const Variant v = Eval(e);
    if (!IsObjectValue(v))
        Throw(kErrObjectRequired);
    Dispatch* d = v.DispatchVal();
    if (!d)
        Throw(v.UnknownVal() ? kErrNoAutomation : kErrObjectRequired);
    return ComPtr<Dispatch>(d);
}

// Finds a member's id and remembers it in the expression with the class or type information it was
// found for. A call in a loop then searches by name once, and again only when the object's type
// changes.
DISPID VbsInterpreter::MemberId(Dispatch* obj, const Expr& e)
{
    if (ClassInstance* inst = OwnInstance(obj)) {
        const void* def = &inst->Def();
        if (e.cacheKey == def)
            return e.cacheId;
        const int index = inst->Def().Find(e.name);
        if (index < 0)
            ThrowNamed(kErrNotSupported, e.name);
        e.cacheKey = def;
        e.cacheId = index + 1;
        return index + 1;
    }
    // An object without type information has no key to compare, so its names are looked up at each
    // call.
    const void* key = obj->TypeInfo();
    if (key && e.cacheKey == key)
        return e.cacheId;
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = obj->GetIDsOfNames(std::span<const QString>(&e.name, 1), std::span<DISPID>(&id, 1));
    if (FAILED(hr))
        ThrowNamed(kErrNotSupported, e.name);
    e.cacheKey = key;
    e.cacheId = id;
    return id;
}

// Calls a member of an object. Instances and procedure references of this interpreter get the
// unevaluated argument expressions, so by-reference parameters reach the caller's variables. For
// foreign objects the arguments are built from the type information, and typed by-reference ones
// are copied back afterwards.
Variant VbsInterpreter::InvokeObject(Dispatch* obj, const Expr& member, DISPID memid, std::uint16_t flags,
                                     const std::vector<ExprPtr>& args, const Variant* putValue)
{
    if (!obj)
        Throw(kErrObjectRequired);
    // The call may release the last other reference to the object, for instance by clearing the
    // variable it came from.
    ComPtr<Dispatch> keep(obj);
    if (ClassInstance* inst = OwnInstance(obj))
        return InvokeInstance(*inst, member, memid, flags, args, putValue);
    if (auto* ref = dynamic_cast<ProcedureRef*>(obj); ref && ref->Owner() == this && memid == DISPID_VALUE && !putValue)
        return CallProcedure(*ref->Proc(), args);
    const MemberInfo* info = obj->TypeInfo()
                                 ? obj->TypeInfo()->Find(memid, INVOKE_FUNC | INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT |
                                                                    INVOKE_PROPERTYPUTREF)
                                 : nullptr;
    // "m.SubMatches(0)": a member without parameters given arguments is read, and its value indexed.
    if (!putValue && !args.empty() && memid != DISPID_VALUE && obj->TypeInfo()) {
        const MemberInfo* get = obj->TypeInfo()->Find(memid, INVOKE_FUNC | INVOKE_PROPERTYGET);
        if (get && get->params.empty()) {
            static const std::vector<ExprPtr> kNoArgs;
            return IndexValue(InvokeObject(obj, member, memid, flags, kNoArgs, nullptr), args, member);
        }
    }
    // Storage behind typed by-reference arguments; copied back after the call.
    struct Temp
    {
        // The variable to write back to; null if the argument is no variable or the callee writes
        // to it directly.
        Variant* target = nullptr;
        VARTYPE vt = VT_EMPTY;
        union {
            std::int16_t i2;
            std::int32_t i4;
            float r4;
            double r8;
            VARIANT_BOOL b;
        } u{};
        QString s;
        ComPtr<Unknown> o;
        Variant v;
    };
    std::vector<Temp> temps;
    // callArgs holds pointers into these entries. Without the reservation, adding an entry could
    // move the earlier ones and leave those pointers dangling.
    temps.reserve(args.size());
    std::vector<Variant> callArgs;
    callArgs.reserve(args.size() + 1);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Expr& a = *args[i];
        if (a.kind == Expr::Kind::Missing) {
            callArgs.push_back(Variant::Missing());
            continue;
        }
        // Arguments beyond the declared parameters, or for a member without type information, are
        // passed by value.
        const VARTYPE pt = info && i < info->params.size() ? info->params[i].type : VARTYPE(VT_VARIANT);
        if (!(pt & VT_BYREF)) {
            callArgs.push_back(Eval(a));
            continue;
        }
        Temp& t = temps.emplace_back();
        t.target = Reference(a);
        t.vt = pt & ~VT_BYREF;
        // When there is a variable its value is read through the pointer, so index expressions in
        // the argument run once and not twice.
        const Variant current = t.target ? *t.target : Eval(a);
        if (t.vt == VT_VARIANT) {
            if (t.target) {
                callArgs.push_back(Variant::Ref(t.target));
                t.target = nullptr; // written in place
            } else {
                t.v = current;
                callArgs.push_back(Variant::Ref(&t.v));
            }
            continue;
        }
        Variant typed;
        // The result is judged by its type below, not by the status: an argument that cannot be
        // converted, such as "abc" for a Long, reaches the callee as zero or empty.
        VariantChangeType(typed, current, 0, t.vt);
        void* p = nullptr;
        switch (t.vt) {
        case VT_I2: t.u.i2 = typed.Type() == VT_I2 ? typed.I2Val() : 0; p = &t.u.i2; break;
        case VT_I4: t.u.i4 = typed.Type() == VT_I4 ? typed.I4Val() : 0; p = &t.u.i4; break;
        case VT_R4: t.u.r4 = typed.Type() == VT_R4 ? typed.R4Val() : 0; p = &t.u.r4; break;
        case VT_R8: t.u.r8 = typed.Type() == VT_R8 ? typed.R8Val() : 0; p = &t.u.r8; break;
        case VT_DATE: t.u.r8 = typed.Type() == VT_DATE ? typed.DateVal() : 0; p = &t.u.r8; break;
        case VT_BOOL: t.u.b = typed.Type() == VT_BOOL ? typed.BoolVal() : 0; p = &t.u.b; break;
        case VT_BSTR: t.s = typed.Type() == VT_BSTR ? typed.StrVal() : QString(); p = &t.s; break;
        case VT_DISPATCH:
        case VT_UNKNOWN: t.o = ComPtr<Unknown>(current.IsObject() ? current.UnknownVal() : nullptr); p = &t.o; break;
        default: Throw(kErrTypeMismatch);
        }
        callArgs.push_back(Variant::Ref(t.vt, p));
    }
    // The assigned value goes last, after the indexes, which is why one extra place was reserved.
    if (putValue)
        callArgs.push_back(*putValue);
    Variant result;
    ExcepInfo ex;
    std::uint32_t argErr = 0;
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    const HRESULT hr = obj->Invoke(memid, flags, callArgs, put ? nullptr : &result, &ex, &argErr);
    if (FAILED(hr)) {
        ScriptException e = ErrorFromHResult(hr, &ex);
        // Err.Raise arrives here as a failed call on the Err object itself; the source is then the
        // one that object recorded.
        if (obj == static_cast<Dispatch*>(m_err.Get()))
            e.source = m_err->RaisedSource();
        else if (e.number == kErrNotSupported && !member.name.isEmpty())
            e.description = ErrorText(kErrNotSupported) + QStringLiteral(": '") + member.name + QLatin1Char('\'');
        throw e;
    }
    // Reached only after success, so a failed call leaves typed by-reference variables as they
    // were. Deref copies the value out of the temporary storage before that storage goes.
    for (Temp& t : temps)
        if (t.target) {
            void* p = nullptr;
            switch (t.vt) {
            case VT_I2: p = &t.u.i2; break;
            case VT_I4: p = &t.u.i4; break;
            case VT_R4: p = &t.u.r4; break;
            case VT_R8:
            case VT_DATE: p = &t.u.r8; break;
            case VT_BOOL: p = &t.u.b; break;
            case VT_BSTR: p = &t.s; break;
            default: p = &t.o; break;
            }
            *t.target = Variant::Ref(t.vt, p).Deref();
        }
    return result;
}

// Applies arguments to a value that is already there: an array gives an element, an object gets a
// call of its default member, and other values give "Type mismatch".
Variant VbsInterpreter::IndexValue(const Variant& container, const std::vector<ExprPtr>& args, const Expr& at)
{
    if (container.IsArray() && container.ArrayVal()) {
        const std::vector<std::int32_t> index = Indexes(args);
        Variant out;
        const HRESULT hr = container.ArrayVal()->GetElement(index, out);
        if (FAILED(hr))
            Throw(kErrSubscript);
        return out;
    }
    if (IsObjectValue(container)) {
        Dispatch* obj = container.DispatchVal();
        if (!obj)
            Throw(kErrObjectRequired);
        return InvokeObject(obj, at, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, nullptr);
    }
    Throw(kErrTypeMismatch);
}

// Evaluates an expression and gives objects back as objects, without taking their default value.
// Unresolved names are looked up once more at this point, since Execute may have defined them
// since binding.
Variant VbsInterpreter::Eval(const Expr& e)
{
    switch (e.kind) {
    case Expr::Kind::Literal: return e.value;
    case Expr::Kind::Name:
        switch (e.ref.kind) {
        case NameKind::Local: return Resolve(m_frame->locals[e.ref.index]);
        case NameKind::Global: return Resolve(m_globals[e.ref.index]);
        case NameKind::Constant: return m_constants[e.ref.index];
        case NameKind::Procedure: {
            static const std::vector<ExprPtr> kNoArgs;
            // A procedure's name alone in an expression calls it without arguments, so it fails if
            // the procedure has parameters.
            return CallProcedure(*m_procs[e.ref.index], kNoArgs);
        }
        case NameKind::Builtin: {
            static const std::vector<ExprPtr> kNoArgs;
            return CallBuiltin(e.ref.index, kNoArgs, e);
        }
        case NameKind::Item: return NamedItem(e.ref.index);
        case NameKind::Field:
        case NameKind::Dynamic: return Resolve(Slot(e.ref, e));
        case NameKind::Me: return Variant(static_cast<Dispatch*>(&Self(e)));
        case NameKind::Member: {
            static const std::vector<ExprPtr> kNoArgs;
            return InvokeInstance(Self(e), e, e.ref.index + 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, kNoArgs,
                                  nullptr);
        }
        case NameKind::Undefined:
        case NameKind::Late:
            if (ResolveLate(e))
                return Eval(e);
            ThrowUnresolved(e);
        default: ThrowNamed(kErrVarUndefined, e.name);
        }
        return {};
    case Expr::Kind::New: return NewInstance(e);
    case Expr::Kind::Member: {
        ComPtr<Dispatch> obj = EvalObject(*e.left);
        static const std::vector<ExprPtr> kNoArgs;
        return InvokeObject(obj.Get(), e, MemberId(obj.Get(), e), DISPATCH_METHOD | DISPATCH_PROPERTYGET, kNoArgs,
                            nullptr);
    }
    case Expr::Kind::Call: return EvalCall(e);
    case Expr::Kind::Unary: return UnaryOp(e.op, EvalValue(*e.left));
    case Expr::Kind::Binary: {
        // An expression nested to the left, such as a & b & c, goes to a loop, so a long chain
        // does not use native stack for each operator.
        if (e.left->kind == Expr::Kind::Binary)
            return EvalChain(e);
        // Is compares the objects themselves, so its operands are not reduced to default values.
        if (e.op == Op::Is)
            return BinaryOp(Op::Is, Eval(*e.left), Eval(*e.right));
        // Evaluated in two separate statements to fix the order, left before right; as arguments
        // of one C++ call the order would be open.
        const Variant a = EvalValue(*e.left);
        const Variant b = EvalValue(*e.right);
        return Binary(e.op, a, b);
    }
    // Reference does not look through parentheses, so F((x)) hands a by-reference parameter a copy
    // and x stays unchanged.
    case Expr::Kind::Paren: return Eval(*e.left);
    case Expr::Kind::Missing: return Variant::Missing();
    }
    return {};
}

// Collects the operators down the left side, then applies them from the innermost outward. For a -
// b - c the list is the outer and then the inner minus; starting with a, the reverse walk computes
// a - b and then subtracts c.
Variant VbsInterpreter::EvalChain(const Expr& top)
{
    std::vector<const Expr*> spine;
    const Expr* cur = &top;
    while (cur->kind == Expr::Kind::Binary) {
        spine.push_back(cur);
        cur = cur->left.get();
    }
    Variant acc = spine.back()->op == Op::Is ? Eval(*cur) : EvalValue(*cur);
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        const Expr& node = **it;
        if (node.op == Op::Is) {
            acc = BinaryOp(Op::Is, acc, Eval(*node.right));
            continue;
        }
        acc = Binary(node.op, acc, EvalValue(*node.right));
        // A result that is no string, such as Null, goes on through the general operator.
        if (node.op != Op::Concat || acc.Type() != VT_BSTR)
            continue;
        // The rest of a run of & appends to one string: copying the growing left
        // side at every step made a long concatenation quadratic.
        QString text = acc.StrVal();
        // Lets go of this Variant's share of the text, so that += below can extend the string in
        // place and need not copy it first.
        acc = Variant();
        while (std::next(it) != spine.rend() && (*std::next(it))->op == Op::Concat) {
            // Moves the outer loop's iterator too, so operands taken in here are not applied a
            // second time.
            ++it;
            const Variant b = EvalValue(*(*it)->right);
            if (b.IsNull())
                continue; // text & Null is the text
            const QString y = ToStr(b);
            // Checked before appending, so an overlong result is refused before the memory for it
            // is requested.
            CheckStringLength(text.size() + y.size());
            text += y;
        }
        acc = Variant(text);
    }
    return acc;
}

Variant VbsInterpreter::Binary(Op op, const Variant& a, const Variant& b)
{
    // The common loop arithmetic on Integer and Long without the general ladder.
    if (a.Type() == VT_I4 && b.Type() == VT_I4) {
        // Computed in 64 bits, so the sum or difference is exact. If it does not fit a Long, as
        // with 2147483647 + 1, the case falls through and BinaryOp decides the result.
        const std::int64_t x = a.I4Val(), y = b.I4Val();
        switch (op) {
        case Op::Add:
            if (x + y >= INT32_MIN && x + y <= INT32_MAX)
                return Variant(static_cast<std::int32_t>(x + y));
            break;
        case Op::Sub:
            if (x - y >= INT32_MIN && x - y <= INT32_MAX)
                return Variant(static_cast<std::int32_t>(x - y));
            break;
        case Op::Lt: return Variant::Bool(x < y);
        case Op::Gt: return Variant::Bool(x > y);
        case Op::Eq: return Variant::Bool(x == y);
        default: break;
        }
    }
    return BinaryOp(op, a, b);
}

// The syntax name(arguments) covers calls and indexing alike; the kind of the name decides.
// Variables, constants and named items are indexed, while procedures, built-ins and class members
// are called.
Variant VbsInterpreter::EvalCall(const Expr& e)
{
    const Expr& left = *e.left;
    switch (left.kind) {
    case Expr::Kind::Name:
        switch (left.ref.kind) {
        case NameKind::Local:
        case NameKind::Global:
        case NameKind::Field:
        case NameKind::Dynamic: return IndexValue(Resolve(Slot(left.ref, left)), e.args, left);
        case NameKind::Member:
            return InvokeInstance(Self(left), left, left.ref.index + 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, e.args,
                                  nullptr);
        case NameKind::Procedure: return CallProcedure(*m_procs[left.ref.index], e.args);
        case NameKind::Builtin: return CallBuiltin(left.ref.index, e.args, e);
        case NameKind::Item: return IndexValue(NamedItem(left.ref.index), e.args, left);
        case NameKind::Constant: return IndexValue(m_constants[left.ref.index], e.args, left);
        case NameKind::Undefined:
        case NameKind::Late:
            if (ResolveLate(left))
                return EvalCall(e);
            ThrowUnresolved(left);
        default: ThrowNamed(kErrVarUndefined, left.name);
        }
        return {};
    case Expr::Kind::Member: {
        ComPtr<Dispatch> obj = EvalObject(*left.left);
        return InvokeObject(obj.Get(), left, MemberId(obj.Get(), left), DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                            e.args, nullptr);
    }
    // Covers arguments applied to a result, as in F(1)(2): the inner call is evaluated first and
    // its value is then indexed.
    default: return IndexValue(Eval(left), e.args, left);
    }
}

// Calls a procedure with unevaluated arguments, which are evaluated in the caller's frame because
// RunFrame switches frames only later. The optional last value is the one assigned to a property,
// and it follows the written arguments.
Variant VbsInterpreter::CallProcedure(const Procedure& proc, const std::vector<ExprPtr>& args, ClassInstance* self,
                                      const Variant* last)
{
    const std::size_t given = args.size() + (last ? 1 : 0);
    if (given != proc.params.size())
        Throw(kErrWrongArgs);
    if (m_depth >= kMaxDepth)
        Throw(kErrOutOfStack);
    // Slot 0 is the function's result and the parameters start at slot 1; the remaining slots are
    // the procedure's own variables and start empty.
    std::vector<Variant> locals(static_cast<std::size_t>(proc.slotCount));
    struct Locks
    {
        std::vector<SafeArray*> arrays;
        // Runs on errors too; a lock left behind would make the array refuse ReDim and Erase from
        // then on.
        ~Locks()
        {
            for (SafeArray* a : arrays)
                a->Unlock();
        }
    } locks;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Expr& a = *args[i];
        if (a.kind == Expr::Kind::Missing)
            Throw(kErrWrongArgs);
        // A by-reference parameter is linked to the variable if the argument is one. For
        // expressions the parameter gets a value, and changes to it are lost when the call ends.
        if (proc.params[i].byRef)
            if (Variant* target = Reference(a)) {
                if (a.kind == Expr::Kind::Call) {
                    // The parameter will point into this array's storage, so the body must not be
                    // able to resize or erase the array.
                    SafeArray* array = Resolve(Slot(a.left->ref, *a.left)).ArrayVal();
                    array->Lock();
                    locks.arrays.push_back(array);
                }
                locals[i + 1] = Variant::Ref(target);
                continue;
            }
        locals[i + 1] = Eval(a);
    }
    if (last)
        locals[given] = *last;
    return RunFrame(proc, self, locals);
}

// The variant for calls from the host, whose arguments are already values. A by-reference
// parameter keeps its link only if the host passed a reference to a Variant; other references are
// read, and changes do not go back.
Variant VbsInterpreter::CallProcedureValues(const Procedure& proc, std::span<Variant> args, ClassInstance* self)
{
    if (args.size() != proc.params.size())
        Throw(kErrWrongArgs);
    std::vector<Variant> locals(static_cast<std::size_t>(proc.slotCount));
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Variant& a = args[i];
        if (proc.params[i].byRef && a.RefVariant())
            locals[i + 1] = a;
        else
            locals[i + 1] = a.Deref();
    }
    return RunFrame(proc, self, locals);
}

// Runs a procedure body in a new frame. The caller owns the locals, so they must outlive this
// call, and objects in them are released after the calling frame is back in place.
Variant VbsInterpreter::RunFrame(const Procedure& proc, ClassInstance* self, std::vector<Variant>& locals)
{
    CheckDepth();
    // The object stays alive while its method runs, even if the method lets go of it.
    ComPtr<ClassInstance> keep(self);
    Frame frame;
    frame.locals = locals.data();
    frame.proc = &proc;
    frame.self = self;
    struct Restore
    {
        VbsInterpreter& in;
        Frame* caller;
        // Puts the calling frame and depth back on errors as well. The catch in ExecBlock relies
        // on this when it reads its own frame's resumeNext.
        ~Restore()
        {
            in.m_frame = caller;
            --in.m_depth;
        }
    } restore{*this, m_frame};
    m_frame = &frame;
    ++m_depth;
    // The returned Flow is dropped: Exit Sub or Exit Function has done its work once the body is
    // left.
    ExecBlock(proc.body);
    return proc.isFunction ? std::move(locals[0]) : Variant();
}

ClassInstance* VbsInterpreter::OwnInstance(Dispatch* obj) const
{
    auto* inst = dynamic_cast<ClassInstance*>(obj);
    // An instance that belongs to another interpreter is treated like a foreign object and goes
    // through Invoke, because its code must run in its own engine.
    return inst && inst->Owner() == this ? inst : nullptr;
}

ClassInstance& VbsInterpreter::Self(const Expr&) const
{
    if (!m_frame->self)
        Throw(kErrObjectRequired);
    return *m_frame->self;
}

Variant VbsInterpreter::NewInstance(const Expr& e)
{
    // The class is looked up by name when New runs, so it may be defined after the code that uses
    // it.
    const NameRef ref = m_names.value(e.name.toLower());
    if (ref.kind != NameKind::Class) {
        // The language's one built-in class; a script's own class of that name wins.
        if (e.name.compare(QLatin1String("RegExp"), Qt::CaseInsensitive) == 0)
            return Variant(static_cast<Dispatch*>(ComPtr<RegExpObject>(new RegExpObject()).Get()));
        ThrowNamed(kErrClassNotDefined, e.name);
    }
    const std::shared_ptr<ClassDef>& def = m_classes[static_cast<std::size_t>(ref.index)];
    // Held here while Class_Initialize runs. An error in that code passes on, and the script gets
    // no object.
    ComPtr<ClassInstance> inst(new ClassInstance(def));
    if (def->initialize) {
        std::vector<Variant> locals(static_cast<std::size_t>(def->initialize->slotCount));
        RunFrame(*def->initialize, inst.Get(), locals);
    }
    return Variant(static_cast<Dispatch*>(inst.Get()));
}

// Finds what a member access means. It returns the procedure to run, or null with field set when
// the member is a plain variable. An index outside the table, as for a class without a default
// member, is "Object doesn't support this property or method".
const Procedure* VbsInterpreter::MemberTarget(ClassInstance& self, const Expr* at, int index, std::uint16_t flags,
                                              bool hasValue, int& field)
{
    const ClassDef& def = self.Def();
    if (index < 0 || index >= static_cast<int>(def.members.size())) {
        if (at && !at->name.isEmpty())
            ThrowNamed(kErrNotSupported, at->name);
        Throw(kErrNotSupported);
    }
    const ClassMember& m = def.members[static_cast<std::size_t>(index)];
    // Private members answer only inside the object's own methods.
    if (!m.isPublic && m_frame->self != &self)
        ThrowNamed(kErrNotSupported, m.name);
    field = m.field;
    if (field >= 0)
        return nullptr;
    const Procedure* p = nullptr;
    // With a value, Set and Let choose different procedures. A property that has just one of them
    // refuses the other kind of assignment.
    if (hasValue)
        p = (flags & DISPATCH_PROPERTYPUTREF) ? m.set : m.let;
    else
        p = m.get ? m.get : m.sub;
    if (!p)
        ThrowNamed(kErrNotSupported, m.name);
    return p;
}

// Calls or accesses a member of a script object. The instance is held for the whole call, since
// the member's code may drop the last other reference to it.
Variant VbsInterpreter::InvokeInstance(ClassInstance& self, const Expr& at, DISPID memid, std::uint16_t flags,
                                       const std::vector<ExprPtr>& args, const Variant* putValue)
{
    ComPtr<ClassInstance> keep(&self);
    const int index = memid == DISPID_VALUE ? self.Def().defaultMember : memid - 1;
    int field = -1;
    const Procedure* proc = MemberTarget(self, &at, index, flags, putValue != nullptr, field);
    if (proc) {
        static const std::vector<ExprPtr> kNoArgs;
        // "obj.Items(1)" of a Property Get without parameters indexes what it gives.
        if (!putValue && !args.empty() && proc->params.empty())
            return IndexValue(CallProcedure(*proc, kNoArgs, &self), args, at);
        Variant r = CallProcedure(*proc, args, &self, putValue);
        return putValue ? Variant() : r;
    }
    Variant& slot = Resolve(self.Fields()[static_cast<std::size_t>(field)]);
    // A field read with arguments indexes the array or object it holds.
    if (!putValue)
        return args.empty() ? slot : IndexValue(slot, args, at);
    if (args.empty()) {
        CheckNotLocked(slot);
        slot = *putValue;
        return {};
    }
    // "obj.Items(1) = v" on a field stores into the array inside the field, or goes on to the
    // default property of an object held there.
    if (slot.IsArray() && slot.ArrayVal()) {
        const HRESULT hr = slot.ArrayVal()->PutElement(Indexes(args), *putValue);
        if (FAILED(hr))
            throw ErrorFromHResult(hr);
        return {};
    }
    if (IsObjectValue(slot)) {
        ComPtr<Dispatch> obj(slot.DispatchVal());
        return InvokeObject(obj.Get(), at, DISPID_VALUE, flags, args, putValue);
    }
    Throw(kErrTypeMismatch);
}

namespace {

HRESULT ToExcepInfo(const ScriptException& e, ExcepInfo* excep)
{
    // The host may pass no record; it then gets just the DISP_E_EXCEPTION status.
    if (excep) {
        excep->scode = e.scode;
        excep->description = e.description;
        excep->source = e.source;
    }
    return DISP_E_EXCEPTION;
}

// A call from the host: the language's errors become DISP_E_EXCEPTION with their text.
template <class Body>
HRESULT HostGuard(ExcepInfo* excep, Body&& body)
{
    // Script errors and memory failures are turned into status codes here, because the host calls
    // through an interface that reports failure by HRESULT.
    try {
        return body();
    } catch (const ScriptException& e) {
        return ToExcepInfo(e, excep);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace

// Entry for the host's calls on a script object. A private or unknown member is answered with
// DISP_E_MEMBERNOTFOUND before script code runs, and errors in the member's code come back as an
// exception record.
HRESULT VbsInterpreter::HostInvoke(ClassInstance& self, DISPID memid, std::uint16_t flags, std::span<Variant> args,
                                   Variant* result, ExcepInfo* excep)
{
    ComPtr<ClassInstance> keep(&self);
    // Raises m_hostCalls for the length of the call; PollHost does not ask the host while it is
    // above zero.
    const HostCallLevel level(m_hostCalls);
    const ClassDef& def = self.Def();
    const int index = memid == DISPID_VALUE ? def.defaultMember : memid - 1;
    if (index < 0 || index >= static_cast<int>(def.members.size()) ||
        !def.members[static_cast<std::size_t>(index)].isPublic)
        return DISP_E_MEMBERNOTFOUND;
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    return HostGuard(excep, [&]() -> HRESULT {
        int field = -1;
        const Procedure* proc = MemberTarget(self, nullptr, index, flags, put, field);
        if (proc) {
            Variant r = CallProcedureValues(*proc, args, &self);
            if (result && !put)
                *result = std::move(r);
            return S_OK;
        }
        Variant& slot = Resolve(self.Fields()[static_cast<std::size_t>(field)]);
        // A plain field takes exactly one argument when written, the new value, and none when
        // read.
        if (args.size() != (put ? 1u : 0u))
            return DISP_E_BADPARAMCOUNT;
        if (put)
            slot = args[0].Deref();
        else if (result)
            *result = slot;
        return S_OK;
    });
}

// Entry for calls of a procedure without an object, so Me and class members are not available in
// its frame.
HRESULT VbsInterpreter::HostCall(const Procedure& proc, std::span<Variant> args, Variant* result, ExcepInfo* excep)
{
    const HostCallLevel level(m_hostCalls);
    return HostGuard(excep, [&]() -> HRESULT {
        Variant r = CallProcedureValues(proc, args, nullptr);
        if (result)
            *result = std::move(r);
        return S_OK;
    });
}

namespace {
// Shared by the interpreters of the process and atomic, so it can be set from another thread. Zero
// means no limit.
std::atomic<std::uint64_t> g_stepLimit{0};
}

void VbsInterpreter::SetStepLimit(std::uint64_t steps)
{
    g_stepLimit = steps;
}

bool VbsInterpreter::StepsSpent() const
{
    // Relaxed order is enough, since no other data depends on this number. With a limit of 100 the
    // 101st step is the first that fails.
    const std::uint64_t limit = g_stepLimit.load(std::memory_order_relaxed);
    return limit && m_steps > limit;
}

// Called for each block and each statement. It is the place where a running script notices the
// step limit and the host's wish to stop.
void VbsInterpreter::Step()
{
    ++m_steps;
    if (StepsSpent()) Throw(kErrOutOfStack);
    // The clock is read only every 64 steps: a tight loop stays tight.
    if ((m_steps & 63) == 0)
        PollHost();
    // The flag stays set until Reset, so each further step fails again and the script unwinds
    // through its blocks.
    if (m_stopped) Throw(kErrStopped);
}

void VbsInterpreter::PollHost()
{
    // Returns early when already stopped, inside a call from the host, or before the next poll is
    // due. A script the host itself called is not interrupted by a question back to that host.
    if (m_stopped || m_hostCalls > 0 || std::chrono::steady_clock::now() < m_nextPoll)
        return;
    if (!m_host.QueryContinue())
        m_stopped = true;
    // Counted from the poll's end: time the host spent serving events is not the script's.
    m_nextPoll = std::chrono::steady_clock::now() + std::chrono::milliseconds(script::kInterruptPollMs);
}

void VbsInterpreter::CheckDepth()
{
    if (m_depth >= kMaxDepth)
        Throw(kErrOutOfStack);
    // Calls that pass through Eval or objects use more stack per level than plain
    // recursion: the stack itself is bounded too.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // At depth 0 the present address becomes the base. The native stack grows downward here, so
    // deeper calls have lower addresses and the difference is the stack used since then.
    if (m_depth == 0)
        m_stackBase = here;
    else if (m_stackBase > here && m_stackBase - here > kStackBudget)
        Throw(kErrOutOfStack);
}

// Runs an object's Class_Terminate. The class must have one, as the pointer is used without a
// test.
void VbsInterpreter::RunTerminate(ClassInstance& self)
{
    const Procedure& proc = *self.Def().terminate;
    // The terminate's locals may end further objects as they go: that counts as a call level too.
    struct Level
    {
        int& depth;
        ~Level() { --depth; }
    };
    try {
        CheckDepth();
        ++m_depth;
        // Declared before the locals, so they are destroyed first, while the extra level still
        // counts. A long chain of objects that end one another thus meets the depth limit instead
        // of using up the stack.
        const Level level{m_depth};
        std::vector<Variant> locals(static_cast<std::size_t>(proc.slotCount));
        RunFrame(proc, &self, locals);
    } catch (const ScriptException&) {
        // An error in Class_Terminate ends it; the object goes all the same.
    } catch (const std::bad_alloc&) {
    }
}

// Makes the callable object for a procedure's name; another kind of name gives "Invalid procedure
// call or argument". The object holds the token, so it can tell when Reset has removed the
// procedure.
Variant VbsInterpreter::ProcedureReference(const QString& name)
{
    const NameRef ref = m_names.value(name.toLower());
    if (ref.kind != NameKind::Procedure)
        Throw(kErrInvalidCall);
    ComPtr<ProcedureRef> r(new ProcedureRef(m_token, m_procs[static_cast<std::size_t>(ref.index)].get()));
    return Variant(static_cast<Dispatch*>(r.Get()));
}

namespace {

// An error of text given to Eval or Execute is positioned at the statement that gave it.
[[noreturn]] void ThrowAtCaller(ScriptException e)
{
    // Line -1 means unknown, so the ExecBlock around the calling statement fills in that
    // statement's position. Positions inside the text would otherwise be taken for lines of the
    // calling script.
    e.line = -1;
    e.col = 0;
    throw e;
}

} // namespace

// Parses, binds and evaluates an expression in the frame that is running, so it sees the variables
// of the calling procedure.
Variant VbsInterpreter::EvalText(const QString& text)
{
    VbsParser parser(text);
    ExprPtr expr;
    ScriptException error;
    if (!parser.ParseExpression(expr, error))
        ThrowAtCaller(error);
    Frame& f = *m_frame;
    // Created on first use: most calls never need names beyond those the procedure was bound with.
    // Global code has no such scope, since the global table can grow.
    if (f.proc && !f.dynamic)
        f.dynamic = std::make_unique<DynamicScope>();
    const BindScope where{const_cast<Procedure*>(f.proc), f.proc ? f.proc->owner : nullptr, f.proc ? f.dynamic.get() : nullptr,
                          true};
    VbsBinder binder(*this);
    if (!binder.BindExpressionIn(*expr, where, error))
        ThrowAtCaller(error);
    try {
        // The tree is destroyed when this function returns; the result is a value of its own and
        // does not point into it.
        return Eval(*expr);
    } catch (const ScriptException& e) {
        ThrowAtCaller(e);
    }
}

// Runs statements given as text, in the global frame or in the one that is running. Parsing and
// binding come before the frame is switched, so a faulty text runs none of its statements.
void VbsInterpreter::ExecuteText(const QString& text, bool global)
{
    auto script = std::make_unique<ParsedScript>();
    VbsParser parser(text);
    ScriptException error;
    if (!parser.Parse(*script, error))
        ThrowAtCaller(error);
    // The text uses this frame's error setting too: On Error Resume Next inside the text stays in
    // force for the frame after the text has ended.
    Frame* target = global ? &m_global : m_frame;
    if (target->proc && !target->dynamic)
        target->dynamic = std::make_unique<DynamicScope>();
    const BindScope where{const_cast<Procedure*>(target->proc), target->proc ? target->proc->owner : nullptr,
                          target->proc ? target->dynamic.get() : nullptr, true};
    VbsBinder binder(*this);
    if (!binder.BindIn(*script, where, error))
        ThrowAtCaller(error);
    // The binder moved the text's procedures and classes into the engine; the rest
    // of it goes when it has run, so Execute in a loop does not accumulate code.
    const Block& code = script->code;
    struct Restore
    {
        VbsInterpreter& in;
        Frame* caller;
        ~Restore() { in.m_frame = caller; }
    } restore{*this, m_frame};
    m_frame = target;
    try {
        // The Flow is dropped, so an Exit at the top level of the text ends the text and not the
        // procedure that ran it.
        ExecBlock(code);
    } catch (const ScriptException& e) {
        ThrowAtCaller(e);
    }
}

Variant VbsInterpreter::CallBuiltin(int index, const std::vector<ExprPtr>& args, const Expr& at)
{
    (void)at;
    const Builtin& b = Builtins()[static_cast<std::size_t>(index)];
    // A left-out argument still counts here; Eval passes it on as Variant::Missing().
    if (static_cast<int>(args.size()) < b.minArgs || static_cast<int>(args.size()) > b.maxArgs)
        Throw(kErrWrongArgs);
    // Up to eight arguments stay on the stack, which spares a heap allocation for each call;
    // longer lists use the vector. The span refers to one of the two, and both outlive the call
    // below.
    Variant values[8];
    std::vector<Variant> more;
    std::span<Variant> span;
    if (args.size() <= 8) {
        for (std::size_t i = 0; i < args.size(); ++i)
            values[i] = Eval(*args[i]);
        span = std::span<Variant>(values, args.size());
    } else {
        for (const ExprPtr& a : args)
            more.push_back(Eval(*a));
        span = more;
    }
    return b.fn(*this, span);
}

} // namespace vbs
