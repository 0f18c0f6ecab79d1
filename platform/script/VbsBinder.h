// Resolves every name of a parsed script to its slot before it runs: locals
// and parameters of each procedure, globals, constants (folded at bind time),
// procedures, built-ins, named items and type-library constants. Undeclared
// names become implicit variables, or run-time errors under Option Explicit.
// Runs on the engine's thread; moves the procedures into the interpreter.
#pragma once

#include "platform/script/VbsInterpreter.h"
#include "platform/script/VbsParser.h"

#include <QHash>

namespace vbs {

class VbsBinder
{
public:
    explicit VbsBinder(VbsInterpreter& interpreter) : m_in(interpreter) {}

    // Binds the script's global code and procedures; the procedures move into
    // the interpreter. False with error set on a bind-time error (a redefined
    // name, a constant that is not constant).
    bool Bind(ParsedScript& script, ScriptException& error) { return BindIn(script, BindScope{}, error); }
    // The same with the script's own code in the given scope (Execute, ExecuteGlobal).
    bool BindIn(ParsedScript& script, const BindScope& where, ScriptException& error);
    // Binds one expression at script level, or in the given scope (Eval).
    bool BindExpression(Expr& e, ScriptException& error) { return BindExpressionIn(e, BindScope{}, error); }
    bool BindExpressionIn(Expr& e, const BindScope& where, ScriptException& error);

private:
    struct Scope
    {
        Procedure* proc = nullptr; // null at script level
        const ClassDef* cls = nullptr;
        DynamicScope* dynamic = nullptr; // new names go here, not into proc
        QHash<QString, NameRef> names;
    };

    Scope ScopeOf(const BindScope& where) const;
    void DeclareClass(ClassDecl& decl);
    void BindProcedure(Procedure& proc, const ClassDef* cls);
    void DeclareGlobals(Block& block);
    void DeclareLocals(Block& block, Scope& scope);
    void BindBlock(Block& block, Scope& scope);
    void BindStmt(Stmt& s, Scope& scope);
    void BindExpr(Expr& e, Scope& scope, bool callee = false);
    void BindName(Expr& e, Scope& scope, bool callee);
    NameRef NewLocal(Scope& scope, const QString& name);
    com::Variant FoldConstant(const Expr& e, Scope& scope);
    [[noreturn]] void Fail(int number, int line, int col) const;

    VbsInterpreter& m_in;
    bool m_explicit = false;
    std::vector<Expr*> m_withStack; // the Name expressions of the enclosing With slots
    std::vector<ExprPtr> m_withNames;
    std::vector<std::pair<Procedure*, const ClassDef*>> m_methods; // class procedures still to bind
};

} // namespace vbs
