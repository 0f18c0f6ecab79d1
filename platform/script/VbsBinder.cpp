// Name binding of parsed scripts.
#include "platform/script/VbsBinder.h"

#include "platform/script/VbsBuiltins.h"
#include "platform/script/VbsOps.h"

#include <QSet>

namespace vbs {

// Turns the names in a parsed script into slots and indexes, so that the tree can run without
// searching scopes by name. BindIn registers procedures and classes first, then declares the
// variables of the top-level code, binds that code, and binds procedure bodies last. Each body
// gets two passes: a Declare pass that allots slots for Dim, ReDim and Const, and a Bind pass that
// sends names through BindName. Errors travel as a ScriptException thrown from any depth, and
// BindIn and BindExpressionIn turn it into a false result.
void VbsBinder::Fail(int number, int line, int col) const
{
    ScriptException e = MakeError(number);
    e.source = QStringLiteral("Script compilation error");
    e.line = line;
    e.col = col;
    throw e;
}

// Rebuilds the name table for code that runs inside an existing context. The position in locals is
// the slot number: for Function F(a), locals is F, a, giving F slot 0 and a slot 1. Empty names
// are skipped; they mark slot 0 of a Sub and the hidden With slots. The dynamic names go in last,
// so they win over a local of the same name.
VbsBinder::Scope VbsBinder::ScopeOf(const BindScope& where) const
{
    Scope scope;
    scope.proc = where.proc;
    scope.cls = where.cls;
    scope.dynamic = where.dynamic;
    if (where.proc)
        for (std::size_t i = 0; i < where.proc->locals.size(); ++i)
            if (!where.proc->locals[i].isEmpty())
                scope.names.insert(where.proc->locals[i].toLower(), NameRef{NameKind::Local, static_cast<int>(i)});
    if (where.dynamic)
        for (auto it = where.dynamic->names.cbegin(); it != where.dynamic->names.cend(); ++it)
            scope.names.insert(it.key(), it.value());
    return scope;
}

bool VbsBinder::BindIn(ParsedScript& script, const BindScope& where, ScriptException& error)
{
    // Inherited code is strict if either it or the engine's flag says so. Code that does not
    // inherit replaces the engine's flag with its own setting, which later inheriting code then
    // picks up.
    m_explicit = script.optionExplicit || (where.inheritExplicit && m_in.OptionExplicit());
    if (!where.inheritExplicit)
        m_in.SetOptionExplicit(script.optionExplicit);
    try {
        // One set serves procedures and classes, so a Sub and a Class of the same name clash too,
        // whatever their case. Both loops finish before anything is handed to m_in, so a duplicate
        // is reported with nothing registered yet. Names from scripts bound earlier are not
        // compared.
        QSet<QString> seen;
        for (const auto& p : script.procedures) {
            const QString key = p->name.toLower();
            if (seen.contains(key))
                Fail(kErrNameRedefined, p->line, 0);
            seen.insert(key);
        }
        for (const auto& c : script.classes) {
            const QString key = c->name.toLower();
            if (seen.contains(key))
                Fail(kErrNameRedefined, c->line, 0);
            seen.insert(key);
        }
        // AddProcedure takes ownership, so plain pointers are kept for binding the bodies later;
        // moving a unique_ptr does not move the Procedure it points to.
        std::vector<Procedure*> procs;
        for (auto& p : script.procedures) {
            procs.push_back(p.get());
            m_in.AddProcedure(std::move(p));
        }
        script.procedures.clear();
        for (auto& c : script.classes)
            DeclareClass(*c);

        Scope code = ScopeOf(where);
        // With a running procedure the code declares into that procedure's scope, otherwise into
        // the engine's globals.
        if (code.proc)
            DeclareLocals(script.code, code);
        else
            DeclareGlobals(script.code);
        BindBlock(script.code, code);
        // Comes after BindBlock because binding can itself add implicit variables. Variables and
        // constants made here are written back so the next piece of code run in the same frame
        // finds them; plain locals are not, as ScopeOf rebuilds those from the procedure.
        if (code.dynamic)
            for (auto it = code.names.cbegin(); it != code.names.cend(); ++it)
                if (it->kind == NameKind::Dynamic || it->kind == NameKind::Constant)
                    code.dynamic->names.insert(it.key(), it.value());

        // Bodies are bound after the top-level code so they see its implicit globals. With x = 1
        // at script level and no Dim, x is a global by now, and a Sub that uses x shares it; bound
        // earlier, the Sub would have made its own local x.
        for (Procedure* proc : procs)
            BindProcedure(*proc, nullptr);
        for (auto& [proc, cls] : m_methods)
            BindProcedure(*proc, cls);
        m_methods.clear();
        return true;
    } catch (const ScriptException& e) {
        error = e;
        return false;
    }
}

// Lays out the frame: slot 0 for the result, then the parameters, then the locals. Function Add(a,
// b) with Dim t gets Add 0, a 1, b 2, t 3 and a slotCount of 4. Parameters must follow slot 0
// directly, because DeclareLocals recognises them by an index from 1 to the parameter count. A Sub
// keeps slot 0 too, but without a name.
void VbsBinder::BindProcedure(Procedure& proc, const ClassDef* cls)
{
    Scope scope;
    scope.proc = &proc;
    scope.cls = cls;
    proc.slotCount = 1;
    proc.locals.assign(1, proc.isFunction ? proc.name : QString());
    if (proc.isFunction)
        scope.names.insert(proc.name.toLower(), NameRef{NameKind::Local, 0});
    for (const Param& p : proc.params)
        NewLocal(scope, p.name);
    DeclareLocals(proc.body, scope);
    BindBlock(proc.body, scope);
}

// Builds the class from its fields first and its procedures second, so a procedure that reuses a
// field's name is caught. Method bodies are only queued in m_methods here; BindIn binds them once
// the globals are declared.
void VbsBinder::DeclareClass(ClassDecl& decl)
{
    auto def = std::make_shared<ClassDef>();
    def->name = decl.name;
    // Returns the existing member when the name is known, which lets Property Get, Let and Set of
    // one name share a member. The reference points into a vector and is valid only until the next
    // member is added.
    auto addMember = [&](const QString& name, int line) -> ClassMember& {
        const QString key = name.toLower();
        auto it = def->byName.constFind(key);
        if (it != def->byName.cend())
            return def->members[static_cast<std::size_t>(*it)];
        (void)line;
        def->byName.insert(key, static_cast<int>(def->members.size()));
        def->members.push_back(ClassMember{name});
        return def->members.back();
    };
    Scope global;
    for (FieldDecl& f : decl.fields) {
        if (def->Find(f.name) >= 0)
            Fail(kErrNameRedefined, f.line, f.col);
        ClassField field{f.name, f.isArray, {}};
        for (const ExprPtr& b : f.bounds) {
            // The bound is the highest index, and arrays start at 0: a(5) has 6 elements, and -1
            // gives 0 elements. Anything lower is a subscript error. The bound must fold to a
            // constant, as no code runs here.
            const std::int32_t ub = ToLong(FoldConstant(*b, global));
            if (ub < -1)
                Fail(kErrSubscript, f.line, f.col);
            field.bounds.push_back(com::SafeArrayBound{static_cast<std::uint32_t>(ub + 1), 0});
        }
        ClassMember& m = addMember(f.name, f.line);
        m.isPublic = f.isPublic;
        // The index is taken before the push_back below, so it is the position the field is about
        // to get.
        m.field = static_cast<int>(def->fields.size());
        def->fields.push_back(std::move(field));
    }
    for (auto& p : decl.procedures) {
        Procedure& proc = *p;
        proc.owner = def.get();
        const bool existed = def->Find(proc.name) >= 0;
        ClassMember& m = addMember(proc.name, proc.line);
        // Points to the place in the member this procedure fills. Function and Property Get share
        // one, since both are read for a value.
        const Procedure** slot = nullptr;
        switch (proc.kind) {
        case ProcKind::Sub: slot = &m.sub; break;
        case ProcKind::Function:
        case ProcKind::PropertyGet: slot = &m.get; break;
        case ProcKind::PropertyLet: slot = &m.let; break;
        case ProcKind::PropertySet: slot = &m.set; break;
        }
        // A name may come again only to fill an empty place: Get and Let of one property go
        // together, but two Gets, a Sub beside anything else, or a procedure named like a field do
        // not.
        const bool clash = m.field >= 0 || *slot || m.sub ||
                           (proc.kind == ProcKind::Sub && (m.get || m.let || m.set)) ||
                           (proc.kind == ProcKind::Function && (m.let || m.set));
        if (existed && clash)
            Fail(kErrNameRedefined, proc.line, 0);
        *slot = &proc;
        // A member is public as soon as one of its procedures is: a Public Get with a Private Let
        // makes a public member. The first procedure sets the value outright, so the member's
        // initial value does not count.
        m.isPublic = existed ? (m.isPublic || proc.isPublic) : proc.isPublic;
        // Default may appear on several procedures of the same property, as they share an index;
        // on a second name it is an error.
        if (proc.isDefault) {
            const int index = def->Find(proc.name);
            if (def->defaultMember >= 0 && def->defaultMember != index)
                Fail(kErrMultipleDefault, proc.line, 0);
            def->defaultMember = index;
        }
        const QString key = proc.name.toLower();
        // These two must be Subs without parameters. They are remembered separately but also stay
        // ordinary members of the class.
        if (key == QLatin1String("class_initialize") || key == QLatin1String("class_terminate")) {
            if (!proc.params.empty() || proc.kind != ProcKind::Sub)
                Fail(kErrInitTermArgs, proc.line, 0);
            (key == QLatin1String("class_initialize") ? def->initialize : def->terminate) = &proc;
        }
        // Queued as plain pointers; the procedure goes into the class below, and the class is
        // handed to m_in at the end, with neither object changing its address.
        m_methods.emplace_back(&proc, def.get());
        def->procedures.push_back(std::move(p));
    }
    decl.procedures.clear();
    m_in.AddClass(std::move(def));
}

// Binds a lone expression, which has no Option Explicit of its own, so only the inherited flag
// counts. An expression can create implicit variables but no Const, hence only Dynamic names are
// written back.
bool VbsBinder::BindExpressionIn(Expr& e, const BindScope& where, ScriptException& error)
{
    m_explicit = where.inheritExplicit && m_in.OptionExplicit();
    try {
        Scope scope = ScopeOf(where);
        BindExpr(e, scope);
        if (scope.dynamic)
            for (auto it = scope.names.cbegin(); it != scope.names.cend(); ++it)
                if (it->kind == NameKind::Dynamic)
                    scope.dynamic->names.insert(it.key(), it.value());
        return true;
    } catch (const ScriptException& ex) {
        error = ex;
        return false;
    }
}

// Runs over the whole code before any name is bound, so a variable used above its Dim already
// resolves to the same slot. It descends into nested blocks because a Dim inside an If or a loop
// belongs to the whole script, not to the block.
void VbsBinder::DeclareGlobals(Block& block)
{
    Scope global;
    for (StmtPtr& s : block) {
        switch (s->kind) {
        case Stmt::Kind::Dim:
        case Stmt::Kind::ReDim: {
            auto& d = static_cast<DimStmt&>(*s);
            const QString key = d.target->name.toLower();
            // A name that is already a global keeps its slot, so declaring it again does not add a
            // second variable.
            if (m_in.Lookup(key).kind != NameKind::Global)
                m_in.AddGlobal(d.target->name);
            break;
        }
        case Stmt::Kind::Const: {
            auto& c = static_cast<ConstStmt&>(*s);
            // Folded in source order, so a constant may use the ones above it: Const A = 2, then
            // Const B = A * 3 gives 6, because A was defined before B is reached.
            const com::Variant value = FoldConstant(*c.value, global);
            const QString key = c.name.toLower();
            // Code bound earlier may hold the name as a variable (ExecuteGlobal of a library).
            if (const NameRef old = m_in.Lookup(key); old.kind == NameKind::Global)
                m_in.SetGlobal(old.index, value);
            // Must follow the lookup above, which needs the name's old entry to find the
            // variable's slot.
            m_in.Define(key, NameRef{NameKind::Constant, m_in.AddConstant(value)});
            break;
        }
        case Stmt::Kind::If: {
            auto& i = static_cast<IfStmt&>(*s);
            for (Block& b : i.blocks)
                DeclareGlobals(b);
            DeclareGlobals(i.elseBlock);
            break;
        }
        case Stmt::Kind::For: DeclareGlobals(static_cast<ForStmt&>(*s).body); break;
        case Stmt::Kind::ForEach: DeclareGlobals(static_cast<ForEachStmt&>(*s).body); break;
        case Stmt::Kind::Do: DeclareGlobals(static_cast<DoStmt&>(*s).body); break;
        case Stmt::Kind::With: DeclareGlobals(static_cast<WithStmt&>(*s).body); break;
        case Stmt::Kind::Select:
            for (CaseClause& c : static_cast<SelectStmt&>(*s).cases)
                DeclareGlobals(c.body);
            break;
        default: break;
        }
    }
}

// The counterpart of DeclareGlobals for a procedure's scope; code run inside a procedure comes
// through here too, and NewLocal then decides where the variable lives.
void VbsBinder::DeclareLocals(Block& block, Scope& scope)
{
    for (StmtPtr& s : block) {
        switch (s->kind) {
        case Stmt::Kind::Dim:
        case Stmt::Kind::ReDim: {
            auto& d = static_cast<DimStmt&>(*s);
            const QString key = d.target->name.toLower();
            const auto it = scope.names.constFind(key);
            // ReDim of a script-level array resizes that array; Dim always makes a local.
            // ReDim of a class's array inside its method resizes that field.
            const int member = scope.cls ? scope.cls->Find(key) : -1;
            const bool field = member >= 0 && scope.cls->members[static_cast<std::size_t>(member)].field >= 0;
            const bool global = s->kind == Stmt::Kind::ReDim && (field || m_in.Lookup(key).kind == NameKind::Global);
            // Three outcomes. An unknown name gets a new slot. A second Dim of a local keeps the
            // first slot. A Dim that repeats a parameter fails: with two parameters, indexes 1 and
            // 2 are refused, while 0, the function's result, and 3 upwards are accepted.
            if (it == scope.names.cend() && !global)
                NewLocal(scope, d.target->name);
            else if (s->kind == Stmt::Kind::Dim && it != scope.names.cend() && it->kind == NameKind::Local &&
                     it->index <= static_cast<int>(scope.proc->params.size()) && it->index > 0)
                Fail(kErrNameRedefined, d.target->line, d.target->col);
            break;
        }
        case Stmt::Kind::Const: {
            auto& c = static_cast<ConstStmt&>(*s);
            const int index = m_in.AddConstant(FoldConstant(*c.value, scope));
            // The value is stored with the engine's constants, but the name goes only into this
            // scope, so other procedures do not see it.
            scope.names.insert(c.name.toLower(), NameRef{NameKind::Constant, index});
            break;
        }
        case Stmt::Kind::If: {
            auto& i = static_cast<IfStmt&>(*s);
            for (Block& b : i.blocks)
                DeclareLocals(b, scope);
            DeclareLocals(i.elseBlock, scope);
            break;
        }
        case Stmt::Kind::For: DeclareLocals(static_cast<ForStmt&>(*s).body, scope); break;
        case Stmt::Kind::ForEach: DeclareLocals(static_cast<ForEachStmt&>(*s).body, scope); break;
        case Stmt::Kind::Do: DeclareLocals(static_cast<DoStmt&>(*s).body, scope); break;
        case Stmt::Kind::With: DeclareLocals(static_cast<WithStmt&>(*s).body, scope); break;
        case Stmt::Kind::Select:
            for (CaseClause& c : static_cast<SelectStmt&>(*s).cases)
                DeclareLocals(c.body, scope);
            break;
        default: break;
        }
    }
}

// Allots the next slot and makes it findable by name. An empty name takes a slot without an entry
// in the table, which is how With hides its object from the script.
NameRef VbsBinder::NewLocal(Scope& scope, const QString& name)
{
    NameRef ref;
    if (scope.dynamic) {
        // The running procedure's frame is fixed; Execute's variables live beside it.
        ref = NameRef{NameKind::Dynamic, static_cast<int>(scope.dynamic->values.size())};
        scope.dynamic->values.emplace_back();
    } else {
        Procedure& p = *scope.proc;
        // slotCount and locals grow together, so that locals[i] is the name of slot i; ScopeOf
        // depends on this.
        ref = NameRef{NameKind::Local, p.slotCount++};
        p.locals.push_back(name);
    }
    if (!name.isEmpty())
        scope.names.insert(name.toLower(), ref);
    return ref;
}

void VbsBinder::BindBlock(Block& block, Scope& scope)
{
    for (StmtPtr& s : block)
        BindStmt(*s, scope);
}

void VbsBinder::BindStmt(Stmt& s, Scope& scope)
{
    switch (s.kind) {
    case Stmt::Kind::Assign:
    case Stmt::Kind::SetAssign: {
        auto& a = static_cast<AssignStmt&>(s);
        BindExpr(*a.target, scope);
        BindExpr(*a.value, scope);
        // Only a bare name is checked; targets such as a(1) or obj.x pass. A function assigning to
        // its own name passes as well, because BindName gives it local slot 0 here and not the
        // procedure.
        if (a.target->kind == Expr::Kind::Name &&
            (a.target->ref.kind == NameKind::Constant || a.target->ref.kind == NameKind::Builtin ||
             a.target->ref.kind == NameKind::Procedure || a.target->ref.kind == NameKind::Item))
            Fail(kErrIllegalAssign, s.line, s.col);
        break;
    }
    case Stmt::Kind::Call: {
        Expr& target = *static_cast<CallStmt&>(s).target;
        // A bare name as a statement is a call, so an unknown one must become a late lookup and
        // not an implicit variable. For a Call expression, BindExpr marks the callee itself.
        BindExpr(target, scope, target.kind == Expr::Kind::Name);
        break;
    }
    case Stmt::Kind::Dim:
    case Stmt::Kind::ReDim: {
        auto& d = static_cast<DimStmt&>(s);
        // The slot normally exists from the Declare pass; this only writes it into the node, while
        // the bounds are ordinary expressions evaluated at run time.
        BindName(*d.target, scope, false);
        for (ExprPtr& b : d.bounds)
            BindExpr(*b, scope);
        break;
    }
    case Stmt::Kind::Erase: BindName(*static_cast<EraseStmt&>(s).target, scope, false); break;
    case Stmt::Kind::If: {
        auto& i = static_cast<IfStmt&>(s);
        for (ExprPtr& c : i.conditions)
            BindExpr(*c, scope);
        for (Block& b : i.blocks)
            BindBlock(b, scope);
        BindBlock(i.elseBlock, scope);
        break;
    }
    case Stmt::Kind::For: {
        auto& f = static_cast<ForStmt&>(s);
        BindName(*f.var, scope, false);
        BindExpr(*f.from, scope);
        BindExpr(*f.to, scope);
        if (f.step)
            BindExpr(*f.step, scope);
        BindBlock(f.body, scope);
        break;
    }
    case Stmt::Kind::ForEach: {
        auto& f = static_cast<ForEachStmt&>(s);
        BindName(*f.var, scope, false);
        BindExpr(*f.collection, scope);
        BindBlock(f.body, scope);
        break;
    }
    case Stmt::Kind::Do: {
        auto& d = static_cast<DoStmt&>(s);
        if (d.condition)
            BindExpr(*d.condition, scope);
        BindBlock(d.body, scope);
        break;
    }
    case Stmt::Kind::Select: {
        auto& sel = static_cast<SelectStmt&>(s);
        BindExpr(*sel.subject, scope);
        for (CaseClause& c : sel.cases) {
            for (ExprPtr& v : c.values)
                BindExpr(*v, scope);
            BindBlock(c.body, scope);
        }
        break;
    }
    case Stmt::Kind::With: {
        auto& w = static_cast<WithStmt&>(s);
        // Bound before the new holder is pushed, so in With x followed by With .a the .a still
        // refers to x, while names inside the inner block refer to x.a.
        BindExpr(*w.object, scope);
        // The object needs a variable of its own for the length of the block: an unnamed slot in a
        // procedure, a hidden global at script level.
        w.slot = scope.proc ? NewLocal(scope, QString()) : NameRef{NameKind::Global, m_in.AddHiddenGlobal()};
        auto holder = std::make_unique<Expr>();
        holder->kind = Expr::Kind::Name;
        holder->ref = w.slot;
        m_withStack.push_back(holder.get());
        // m_withNames owns the holder, so the plain pointer on m_withStack stays good after this
        // case ends.
        m_withNames.push_back(std::move(holder));
        BindBlock(w.body, scope);
        m_withStack.pop_back();
        break;
    }
    case Stmt::Kind::Exit:
    case Stmt::Kind::OnError:
    case Stmt::Kind::Const: break;
    }
}

// Walks an expression and binds the names in it. The callee flag says that the expression is being
// called, which only matters to BindName.
void VbsBinder::BindExpr(Expr& e, Scope& scope, bool callee)
{
    switch (e.kind) {
    case Expr::Kind::Name: BindName(e, scope, callee); break;
    case Expr::Kind::Member:
        // A leading dot has no left side. It gets a Name node of its own that refers to the
        // innermost With's hidden slot, so that afterwards .x looks like any other member access;
        // outside a With it is a syntax error.
        if (!e.left) {
            if (m_withStack.empty())
                Fail(kErrSyntax, e.line, e.col);
            auto with = std::make_unique<Expr>();
            with->kind = Expr::Kind::Name;
            with->line = e.line;
            with->col = e.col;
            with->ref = m_withStack.back()->ref;
            e.left = std::move(with);
        } else {
            BindExpr(*e.left, scope);
        }
        break;
    case Expr::Kind::Call:
        // The parser uses Call for indexing as well as calling, so a(1) also comes through here as
        // a callee; a declared array still resolves to its variable.
        BindExpr(*e.left, scope, true);
        for (ExprPtr& a : e.args)
            BindExpr(*a, scope);
        break;
    case Expr::Kind::Unary:
    case Expr::Kind::Paren: BindExpr(*e.left, scope); break;
    case Expr::Kind::Binary: {
        // Down the left operands of a chain (a + b + c ...) without recursion.
        std::vector<Expr*> spine;
        // For a + b + c, parsed as (a + b) + c, the spine holds the outer and then the inner node.
        // Binding a first and walking the spine backwards gives b, then c, so implicit variables
        // get their slots in source order.
        Expr* cur = &e;
        while (cur->kind == Expr::Kind::Binary) {
            spine.push_back(cur);
            cur = cur->left.get();
        }
        BindExpr(*cur, scope);
        for (auto it = spine.rbegin(); it != spine.rend(); ++it)
            BindExpr(*(*it)->right, scope);
        break;
    }
    case Expr::Kind::Literal:
    case Expr::Kind::Missing:
    case Expr::Kind::New: break;
    }
}

// Searches from the inside out: the procedure's scope, the class's members, the engine's names,
// built-in functions, built-in constants. The first match wins, so a script can reuse a built-in's
// name. Only when all fail do Option Explicit and the callee flag decide what an unknown name
// becomes.
void VbsBinder::BindName(Expr& e, Scope& scope, bool callee)
{
    if (e.ref.kind == NameKind::Me)
        return; // outside a class a run-time error (Object required)
    const QString key = e.name.toLower();
    // A field is referred to by its index among the fields, anything else by its index among the
    // members; outside a class, or for an unknown name, the result is Unbound.
    auto member = [&]() -> NameRef {
        if (!scope.cls)
            return {};
        const int index = scope.cls->Find(e.name);
        if (index < 0)
            return {};
        const ClassMember& m = scope.cls->members[static_cast<std::size_t>(index)];
        return m.field >= 0 ? NameRef{NameKind::Field, m.field} : NameRef{NameKind::Member, index};
    };
    const auto it = scope.names.constFind(key);
    if (it != scope.names.cend()) {
        e.ref = *it;
        // Inside a function its own name is the result, but called with arguments it recurses.
        if (callee && scope.proc && scope.proc->isFunction && e.ref.kind == NameKind::Local && e.ref.index == 0) {
            const NameRef m = member();
            e.ref = m.kind != NameKind::Unbound ? m : m_in.Lookup(key);
        }
        return;
    }
    if (const NameRef m = member(); m.kind != NameKind::Unbound) {
        e.ref = m;
        return;
    }
    NameRef ref = m_in.Lookup(key);
    if (ref.kind != NameKind::Unbound) {
        e.ref = ref;
        return;
    }
    const int builtin = FindBuiltin(e.name);
    if (builtin >= 0) {
        e.ref = NameRef{NameKind::Builtin, builtin};
        return;
    }
    const int constant = FindBuiltinConstant(e.name);
    if (constant >= 0) {
        // Added on first use only: Define records the name, so later uses are found by the engine
        // lookup above and add no second copy.
        const int index = m_in.AddConstant(BuiltinConstants()[static_cast<std::size_t>(constant)].value());
        ref = NameRef{NameKind::Constant, index};
        m_in.Define(key, ref);
        e.ref = ref;
        return;
    }
    // Tested before callee, so under Option Explicit an unknown call is marked Undefined and not
    // Late. Binding itself still succeeds.
    if (m_explicit) {
        e.ref = NameRef{NameKind::Undefined, -1};
        return;
    }
    // A call of a procedure that ExecuteGlobal may still define.
    if (callee) {
        e.ref = NameRef{NameKind::Late, -1};
        return;
    }
    // An implicit variable of the scope where it is first used.
    if (scope.proc)
        e.ref = NewLocal(scope, e.name);
    else
        e.ref = NameRef{NameKind::Global, m_in.AddGlobal(e.name)};
}

// Works out a value at bind time from literals, parentheses, operators and constants; anything
// else is an error. An operator's own error, such as a division by zero, is swallowed and reported
// as kErrExpLiteral too. A nested failure is caught by each enclosing call in turn, so the
// position reported is that of the outermost expression: for 2 * f(1) it is the product's, not the
// call's.
com::Variant VbsBinder::FoldConstant(const Expr& e, Scope& scope)
{
    try {
        switch (e.kind) {
        case Expr::Kind::Literal: return e.value;
        case Expr::Kind::Paren: return FoldConstant(*e.left, scope);
        case Expr::Kind::Unary: return UnaryOp(e.op, FoldConstant(*e.left, scope));
        case Expr::Kind::Binary: {
            std::vector<const Expr*> spine;
            const Expr* cur = &e;
            while (cur->kind == Expr::Kind::Binary) {
                spine.push_back(cur);
                cur = cur->left.get();
            }
            // Folds from the left without recursing down the chain: 10 - 4 - 3 starts with 10,
            // becomes 6, then 3.
            com::Variant acc = FoldConstant(*cur, scope);
            for (auto it = spine.rbegin(); it != spine.rend(); ++it)
                acc = BinaryOp((*it)->op, acc, FoldConstant(*(*it)->right, scope));
            return acc;
        }
        case Expr::Kind::Name: {
            Expr probe;
            probe.kind = Expr::Kind::Name;
            probe.name = e.name;
            const QString key = e.name.toLower();
            NameRef ref = scope.names.value(key);
            if (ref.kind == NameKind::Unbound)
                ref = m_in.Lookup(key);
            if (ref.kind == NameKind::Constant)
                return m_in.ConstantValue(ref.index);
            const int constant = FindBuiltinConstant(e.name);
            // A built-in constant counts only if nothing else has the name; a variable that hides
            // it makes the expression non-constant and fails below.
            if (ref.kind == NameKind::Unbound && constant >= 0)
                return BuiltinConstants()[static_cast<std::size_t>(constant)].value();
            break;
        }
        default: break;
        }
    } catch (const ScriptException&) {
    }
    Fail(kErrExpLiteral, e.line, e.col);
}

} // namespace vbs
