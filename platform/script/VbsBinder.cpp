// Name binding of parsed scripts.
#include "platform/script/VbsBinder.h"

#include "platform/script/VbsBuiltins.h"
#include "platform/script/VbsOps.h"

#include <QSet>

namespace vbs {

void VbsBinder::Fail(int number, int line, int col) const
{
    ScriptException e = MakeError(number);
    e.source = QStringLiteral("Script compilation error");
    e.line = line;
    e.col = col;
    throw e;
}

bool VbsBinder::Bind(ParsedScript& script, ScriptException& error)
{
    m_explicit = script.optionExplicit;
    try {
        QSet<QString> seen;
        for (const auto& p : script.procedures) {
            const QString key = p->name.toLower();
            if (seen.contains(key))
                Fail(kErrNameRedefined, p->line, 0);
            seen.insert(key);
        }
        std::vector<Procedure*> procs;
        for (auto& p : script.procedures) {
            procs.push_back(p.get());
            m_in.AddProcedure(std::move(p));
        }
        script.procedures.clear();

        Scope global;
        DeclareGlobals(script.code);
        BindBlock(script.code, global);

        for (Procedure* proc : procs) {
            Scope scope;
            scope.proc = proc;
            proc->slotCount = 1;
            proc->locals.assign(1, proc->isFunction ? proc->name : QString());
            if (proc->isFunction)
                scope.names.insert(proc->name.toLower(), NameRef{NameKind::Local, 0});
            for (const Param& p : proc->params)
                NewLocal(scope, p.name);
            DeclareLocals(proc->body, scope);
            BindBlock(proc->body, scope);
        }
        return true;
    } catch (const ScriptException& e) {
        error = e;
        return false;
    }
}

bool VbsBinder::BindExpression(Expr& e, ScriptException& error)
{
    try {
        Scope global;
        BindExpr(e, global);
        return true;
    } catch (const ScriptException& ex) {
        error = ex;
        return false;
    }
}

void VbsBinder::DeclareGlobals(Block& block)
{
    Scope global;
    for (StmtPtr& s : block) {
        switch (s->kind) {
        case Stmt::Kind::Dim:
        case Stmt::Kind::ReDim: {
            auto& d = static_cast<DimStmt&>(*s);
            const QString key = d.target->name.toLower();
            if (m_in.Lookup(key).kind != NameKind::Global)
                m_in.AddGlobal(d.target->name);
            break;
        }
        case Stmt::Kind::Const: {
            auto& c = static_cast<ConstStmt&>(*s);
            const int index = m_in.AddConstant(FoldConstant(*c.value, global));
            m_in.Define(c.name.toLower(), NameRef{NameKind::Constant, index});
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
            const bool global = s->kind == Stmt::Kind::ReDim && m_in.Lookup(key).kind == NameKind::Global;
            if (it == scope.names.cend() && !global)
                NewLocal(scope, d.target->name);
            else if (s->kind == Stmt::Kind::Dim && it->kind == NameKind::Local && it->index <= static_cast<int>(scope.proc->params.size()) && it->index > 0)
                Fail(kErrNameRedefined, d.target->line, d.target->col);
            break;
        }
        case Stmt::Kind::Const: {
            auto& c = static_cast<ConstStmt&>(*s);
            const int index = m_in.AddConstant(FoldConstant(*c.value, scope));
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

int VbsBinder::NewLocal(Scope& scope, const QString& name)
{
    Procedure& p = *scope.proc;
    const int index = p.slotCount++;
    p.locals.push_back(name);
    if (!name.isEmpty())
        scope.names.insert(name.toLower(), NameRef{NameKind::Local, index});
    return index;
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
        if (a.target->kind == Expr::Kind::Name &&
            (a.target->ref.kind == NameKind::Constant || a.target->ref.kind == NameKind::Builtin ||
             a.target->ref.kind == NameKind::Procedure || a.target->ref.kind == NameKind::Item))
            Fail(kErrIllegalAssign, s.line, s.col);
        break;
    }
    case Stmt::Kind::Call: BindExpr(*static_cast<CallStmt&>(s).target, scope); break;
    case Stmt::Kind::Dim:
    case Stmt::Kind::ReDim: {
        auto& d = static_cast<DimStmt&>(s);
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
        BindExpr(*w.object, scope);
        w.global = scope.proc == nullptr;
        w.slot = w.global ? m_in.AddHiddenGlobal() : NewLocal(scope, QString());
        auto holder = std::make_unique<Expr>();
        holder->kind = Expr::Kind::Name;
        holder->ref = NameRef{w.global ? NameKind::Global : NameKind::Local, w.slot};
        m_withStack.push_back(holder.get());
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

void VbsBinder::BindExpr(Expr& e, Scope& scope, bool callee)
{
    switch (e.kind) {
    case Expr::Kind::Name: BindName(e, scope, callee); break;
    case Expr::Kind::Member:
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
        BindExpr(*e.left, scope, true);
        for (ExprPtr& a : e.args)
            BindExpr(*a, scope);
        break;
    case Expr::Kind::Unary:
    case Expr::Kind::Paren: BindExpr(*e.left, scope); break;
    case Expr::Kind::Binary:
        BindExpr(*e.left, scope);
        BindExpr(*e.right, scope);
        break;
    case Expr::Kind::Literal:
    case Expr::Kind::Missing: break;
    }
}

void VbsBinder::BindName(Expr& e, Scope& scope, bool callee)
{
    const QString key = e.name.toLower();
    const auto it = scope.names.constFind(key);
    if (it != scope.names.cend()) {
        e.ref = *it;
        // Inside a function its own name is the result, but called with arguments it recurses.
        if (callee && scope.proc && scope.proc->isFunction && e.ref.kind == NameKind::Local && e.ref.index == 0)
            e.ref = m_in.Lookup(key);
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
        const int index = m_in.AddConstant(BuiltinConstants()[static_cast<std::size_t>(constant)].value());
        ref = NameRef{NameKind::Constant, index};
        m_in.Define(key, ref);
        e.ref = ref;
        return;
    }
    if (m_explicit) {
        e.ref = NameRef{NameKind::Undefined, -1};
        return;
    }
    // An implicit variable of the scope where it is first used.
    if (scope.proc)
        e.ref = NameRef{NameKind::Local, NewLocal(scope, e.name)};
    else
        e.ref = NameRef{NameKind::Global, m_in.AddGlobal(e.name)};
}

com::Variant VbsBinder::FoldConstant(const Expr& e, Scope& scope)
{
    try {
        switch (e.kind) {
        case Expr::Kind::Literal: return e.value;
        case Expr::Kind::Paren: return FoldConstant(*e.left, scope);
        case Expr::Kind::Unary: return UnaryOp(e.op, FoldConstant(*e.left, scope));
        case Expr::Kind::Binary:
            return BinaryOp(e.op, FoldConstant(*e.left, scope), FoldConstant(*e.right, scope));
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
