// Recursive-descent parser of the script language: token list to syntax tree
// (global code, procedures, declarations), with the first syntax error's
// zero-based line and character. Names are left unbound; VbsBinder binds them.
// Runs on the engine's thread.
#pragma once

#include "platform/script/SyntaxTree.h"
#include "platform/script/VbsErrors.h"
#include "platform/script/VbsLexer.h"

#include <QString>
#include <memory>
#include <vector>

namespace vbs {

struct ParsedScript
{
    Block code;
    std::vector<std::unique_ptr<Procedure>> procedures;
    std::vector<std::unique_ptr<ClassDecl>> classes;
    bool optionExplicit = false;
};

class VbsParser
{
public:
    explicit VbsParser(const QString& source);

    // False with error filled (number, description, line, col) on the first syntax error.
    bool Parse(ParsedScript& out, ScriptException& error);
    // One expression (for expression evaluation by the host).
    bool ParseExpression(ExprPtr& out, ScriptException& error);

private:
    const Token& Cur() const { return m_toks[m_i]; }
    const Token& Ahead(int n = 1) const;
    void Advance() { if (m_i + 1 < m_toks.size()) ++m_i; }
    bool IsOp(const char* op) const;
    bool IsKw(Kw kw) const { return Cur().type == Tok::Keyword && Cur().kw == kw; }
    bool IsNameText(const char* text) const;
    bool AtEos() const;
    void ExpectOp(const char* op, int err);
    void ExpectKw(Kw kw, int err);
    QString ExpectName();
    void ExpectEos();
    void SkipEos();
    [[noreturn]] void Fail(int number) const;
    [[noreturn]] void FailAt(int number, const Token& t) const;

    void ParseTopLevel(ParsedScript& out);
    // Sub, Function or Property Get/Let/Set at the current token, after any Public/Private/Default.
    bool AtProcedure() const;
    std::unique_ptr<Procedure> ParseProcedure(bool inClass);
    std::unique_ptr<ClassDecl> ParseClass();
    // Statements until one of the stop keywords (not consumed).
    void ParseBlock(Block& out, std::initializer_list<Kw> stops, bool inProc);
    bool AtBlockStop(std::initializer_list<Kw> stops) const;
    void ParseStatement(Block& out, bool inProc);
    void ParseSimpleStatement(Block& out, bool inProc); // one statement on a single-line If
    void ParseDim(Block& out, Stmt::Kind kind);
    void ParseConst(Block& out);
    StmtPtr ParseIf(bool inProc);
    StmtPtr ParseFor(bool inProc);
    StmtPtr ParseDo(bool inProc);
    StmtPtr ParseWhile(bool inProc);
    StmtPtr ParseSelect(bool inProc);
    StmtPtr ParseWith(bool inProc);
    StmtPtr ParseExit();
    StmtPtr ParseOnError();
    StmtPtr ParseCallOrAssign(bool isSet);

    ExprPtr ParseExpr();
    ExprPtr ParseImp();
    ExprPtr ParseEqv();
    ExprPtr ParseXor();
    ExprPtr ParseOr();
    ExprPtr ParseAnd();
    ExprPtr ParseNot();
    ExprPtr ParseCompare();
    ExprPtr ParseConcat();
    ExprPtr ParseAdditive();
    ExprPtr ParseMod();
    ExprPtr ParseIntDiv();
    ExprPtr ParseMultiplicative();
    ExprPtr ParseUnary();
    ExprPtr ParsePower();
    ExprPtr ParsePostfix(std::size_t* lastParen = nullptr);
    ExprPtr ParsePrimary();
    void ParseArgList(std::vector<ExprPtr>& args, bool parenthesised);
    ExprPtr MakeBinary(Op op, ExprPtr l, ExprPtr r, const Token& at);

    // One more level of nesting (block, expression, operand); error 28 beyond the bound.
    struct Nest
    {
        explicit Nest(VbsParser& p);
        ~Nest() { --parser.m_nesting; }
        VbsParser& parser;
    };

    QString m_source;
    int m_nesting = 0;
    bool m_inProperty = false;
    std::vector<Token> m_toks;
    std::size_t m_i = 0;
    int m_procDepth = 0;
    bool m_inFunction = false;
    int m_loopFor = 0;
    int m_loopDo = 0;
};

} // namespace vbs
