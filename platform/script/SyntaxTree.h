// The syntax tree of a parsed script: expressions, statements and procedures,
// with every name resolved to a slot by the binder before the tree runs.
// Built by the parser, owned by the engine, walked by the interpreter.
#pragma once

#include "platform/com/Variant.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace vbs {

enum class Op : std::uint8_t {
    Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat,
    Eq, Ne, Lt, Le, Gt, Ge, Is,
    And, Or, Xor, Eqv, Imp,
    Neg, Not,
};

// Where a name lives once bound.
enum class NameKind : std::uint8_t {
    Unbound,
    Local,     // slot of the running procedure's frame
    Global,    // slot of the engine's global variables
    Constant,  // index into the engine's constant values
    Procedure, // index into the engine's procedures
    Builtin,   // index into the built-in function table
    Item,      // index into the engine's named items
    Undefined, // undeclared under Option Explicit: looked up when reached (ExecuteGlobal may define it), else an error
    Late,      // an unknown name called as a procedure: looked up when reached, else an error
    Field,     // variable of the running method's object (index into its fields)
    Member,    // procedure or property of the running method's class (index into its members)
    Me,        // the running method's object
    Dynamic,   // variable made by Execute inside a procedure (index into the frame's extra slots)
    Class,     // index into the engine's classes (after New)
};

struct NameRef
{
    NameKind kind = NameKind::Unbound;
    int index = -1;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr
{
    enum class Kind : std::uint8_t {
        Literal,  // value
        Name,     // name, ref
        Member,   // left . name
        Call,     // left ( args ): a call, an index or a default member
        Unary,    // op left
        Binary,   // left op right
        Paren,    // ( left ): a value, never a reference
        Missing,  // an omitted argument
        New,      // New name
    };
    Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    // Takes long operator chains apart without recursion.
    ~Expr();
    Kind kind = Kind::Literal;
    Op op = Op::Add;
    int line = 0;
    int col = 0;
    com::Variant value;
    QString name;
    // Set by the binder; a name left to run time (Undefined, Late) is written once found.
    mutable NameRef ref;
    ExprPtr left;
    ExprPtr right;
    std::vector<ExprPtr> args;
    // Member id looked up last time, for objects of the interface cacheKey.
    mutable const void* cacheKey = nullptr;
    mutable std::int32_t cacheId = 0;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct Stmt
{
    enum class Kind : std::uint8_t {
        Assign, SetAssign, Call, Dim, ReDim, Erase, If, For, ForEach, Do, Select, Exit, OnError, With, Const,
    };
    Kind kind;
    int line = 0;
    int col = 0;
    explicit Stmt(Kind k) : kind(k) {}
    virtual ~Stmt() = default;
};

// x = v, Set x = v.
struct AssignStmt : Stmt
{
    using Stmt::Stmt;
    ExprPtr target;
    ExprPtr value;
};

// A call statement: target is a Name, Member or Call expression.
struct CallStmt : Stmt
{
    CallStmt() : Stmt(Kind::Call) {}
    ExprPtr target;
};

// Dim/ReDim of one variable; bounds empty for a plain Dim.
struct DimStmt : Stmt
{
    using Stmt::Stmt;
    ExprPtr target; // a Name
    std::vector<ExprPtr> bounds;
    bool preserve = false;
    bool isArray = false; // Dim a() declares a dynamic array
};

// Const name = value: bound at parse time, nothing to run.
struct ConstStmt : Stmt
{
    ConstStmt() : Stmt(Kind::Const) {}
    QString name;
    ExprPtr value;
};

struct EraseStmt : Stmt
{
    EraseStmt() : Stmt(Kind::Erase) {}
    ExprPtr target;
};

struct IfStmt : Stmt
{
    IfStmt() : Stmt(Kind::If) {}
    std::vector<ExprPtr> conditions; // If and each ElseIf
    std::vector<Block> blocks;       // one per condition
    Block elseBlock;
};

struct ForStmt : Stmt
{
    ForStmt() : Stmt(Kind::For) {}
    ExprPtr var; // a Name
    ExprPtr from, to, step;
    Block body;
};

struct ForEachStmt : Stmt
{
    ForEachStmt() : Stmt(Kind::ForEach) {}
    ExprPtr var;
    ExprPtr collection;
    Block body;
};

// Do [While|Until c] ... Loop [While|Until c]; While c ... Wend is a Do While.
struct DoStmt : Stmt
{
    DoStmt() : Stmt(Kind::Do) {}
    ExprPtr condition; // null for an endless loop
    bool testFirst = true;
    bool until = false;
    Block body;
};

struct CaseClause
{
    std::vector<ExprPtr> values; // empty for Case Else
    Block body;
};

struct SelectStmt : Stmt
{
    SelectStmt() : Stmt(Kind::Select) {}
    ExprPtr subject;
    std::vector<CaseClause> cases;
    bool hasElse = false; // the last clause is Case Else
};

struct ExitStmt : Stmt
{
    enum class What : std::uint8_t { Sub, Function, Property, For, Do };
    ExitStmt() : Stmt(Kind::Exit) {}
    What what = What::Sub;
};

struct OnErrorStmt : Stmt
{
    OnErrorStmt() : Stmt(Kind::OnError) {}
    bool resumeNext = true; // false: On Error GoTo 0
};

struct WithStmt : Stmt
{
    WithStmt() : Stmt(Kind::With) {}
    ExprPtr object;
    NameRef slot;         // hidden variable that holds the object
    Block body;
};

enum class ProcKind : std::uint8_t { Sub, Function, PropertyGet, PropertyLet, PropertySet };

struct ClassDef;

struct Param
{
    QString name;
    bool byRef = true;
    bool isArray = false;
};

struct Procedure
{
    QString name;
    bool isFunction = false; // slot 0 holds a value: Function and Property Get
    ProcKind kind = ProcKind::Sub;
    bool isPublic = true;
    bool isDefault = false;
    const ClassDef* owner = nullptr; // the class of a method
    int line = 0;
    std::vector<Param> params; // slots 1..n; slot 0 is the function's value
    std::vector<QString> locals; // every slot's name, params included
    int slotCount = 1;
    Block body;
};

// A variable of a class: Dim, Public or Private, possibly a fixed array.
struct FieldDecl
{
    QString name;
    bool isPublic = true;
    bool isArray = false;
    std::vector<ExprPtr> bounds;
    int line = 0;
    int col = 0;
};

// Class ... End Class as parsed.
struct ClassDecl
{
    QString name;
    int line = 0;
    std::vector<FieldDecl> fields;
    std::vector<std::unique_ptr<Procedure>> procedures;
};

} // namespace vbs
