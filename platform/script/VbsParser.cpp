// Parsing of the script language into the syntax tree.
#include "platform/script/VbsParser.h"

#include <cmath>

namespace vbs {

namespace {

// Deeper nesting of blocks and expressions than any macro writes; the bound
// keeps the parser's and the evaluator's recursion far inside the stack.
constexpr int kMaxNesting = 256;

ExprPtr NewExpr(Expr::Kind kind, const Token& at)
{
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = at.line;
    e->col = at.col;
    return e;
}

template <class S>
std::unique_ptr<S> NewStmt(const Token& at)
{
    auto s = std::make_unique<S>();
    s->line = at.line;
    s->col = at.col;
    return s;
}

std::unique_ptr<AssignStmt> NewAssign(Stmt::Kind kind, const Token& at)
{
    auto s = std::make_unique<AssignStmt>(kind);
    s->line = at.line;
    s->col = at.col;
    return s;
}

// These kinds can be called, indexed, given members or assigned to. Literals, parenthesised
// expressions and New are not among them, which is what stops the loop in ParsePostfix.
bool IsReference(const Expr& e)
{
    return e.kind == Expr::Kind::Name || e.kind == Expr::Kind::Member || e.kind == Expr::Kind::Call;
}

} // namespace

// Frees the tree with a list instead of recursion. The operator loops below build 1 + 1 + 1 ...
// one level deeper per operator without counting it in Nest, so member-wise destruction of a long
// chain could exhaust the stack.
Expr::~Expr()
{
    if (!left && !right && args.empty())
        return;
    std::vector<ExprPtr> pending;
    auto take = [&pending](Expr& e) {
        if (e.left)
            pending.push_back(std::move(e.left));
        if (e.right)
            pending.push_back(std::move(e.right));
        for (ExprPtr& a : e.args)
            pending.push_back(std::move(a));
        e.args.clear();
    };
    take(*this);
    // Each node popped has its children moved out before it dies, so its own destructor takes the
    // early return above.
    while (!pending.empty()) {
        ExprPtr e = std::move(pending.back());
        pending.pop_back();
        take(*e);
    }
}

VbsParser::Nest::Nest(VbsParser& p) : parser(p)
{
    if (++parser.m_nesting > kMaxNesting) {
        // The count is put back before throwing because the destructor does not run for an object
        // whose constructor failed.
        --parser.m_nesting;
        parser.Fail(kErrOutOfStack);
    }
}

VbsParser::VbsParser(const QString& source) : m_source(source) {}

const Token& VbsParser::Ahead(int n) const
{
    // Looking past the end gives the last token again, so lookahead needs no bounds checks. It
    // relies on the token list holding at least one token, as size() - 1 would wrap otherwise.
    const std::size_t i = std::min(m_i + static_cast<std::size_t>(n), m_toks.size() - 1);
    return m_toks[i];
}

// The type is tested as well as the text, so a string literal holding "(" is not taken for the
// operator.
bool VbsParser::IsOp(const char* op) const { return Cur().type == Tok::Op && Cur().text == QLatin1String(op); }

// Matches words with a meaning only in certain places, such as Explicit, Get, Error and Resume.
// They are not in Kw, so scripts can still use them as ordinary names.
bool VbsParser::IsNameText(const char* text) const
{
    return Cur().type == Tok::Name && Cur().text.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
}

bool VbsParser::AtEos() const
{
    const Tok t = Cur().type;
    return t == Tok::NewLine || t == Tok::Colon || t == Tok::End;
}

void VbsParser::FailAt(int number, const Token& t) const
{
    // A Bad token's own reason outranks the number the caller passed. The texts compared below
    // must stay in step with those the lexer writes, or the error degrades to a plain syntax
    // error.
    ScriptException e = MakeError(number);
    if (t.type == Tok::Bad) {
        // The scanner stopped here for a reason of its own.
        if (t.text == QLatin1String("Unterminated string constant"))
            e = MakeError(kErrUnterminatedString);
        else if (t.text == QLatin1String("Invalid character"))
            e = MakeError(kErrInvalidChar);
        else if (t.text == QLatin1String("Expected end of statement"))
            e = MakeError(kErrExpEndOfStatement);
        else
            e = MakeError(kErrSyntax);
    }
    e.source = QStringLiteral("Script compilation error");
    e.line = t.line;
    e.col = t.col;
    throw e;
}

void VbsParser::Fail(int number) const { FailAt(number, Cur()); }

void VbsParser::ExpectOp(const char* op, int err)
{
    if (!IsOp(op))
        Fail(err);
    Advance();
}

void VbsParser::ExpectKw(Kw kw, int err)
{
    if (!IsKw(kw))
        Fail(err);
    Advance();
}

// Reserved words are refused here, unlike after a dot, where ParsePostfix accepts them as member
// names.
QString VbsParser::ExpectName()
{
    if (Cur().type != Tok::Name)
        Fail(kErrExpIdent);
    QString name = Cur().text;
    Advance();
    return name;
}

void VbsParser::ExpectEos()
{
    // The end of the text also ends a statement but is not consumed, so that enclosing loops still
    // see it and stop.
    if (Cur().type == Tok::NewLine || Cur().type == Tok::Colon)
        Advance();
    else if (Cur().type != Tok::End)
        Fail(kErrExpEndOfStatement);
}

void VbsParser::SkipEos()
{
    while (Cur().type == Tok::NewLine || Cur().type == Tok::Colon)
        Advance();
}

bool VbsParser::Parse(ParsedScript& out, ScriptException& error)
{
    // Errors travel as ScriptException from any depth and become a return value here; other
    // exceptions pass through. The script is filled as parsing goes on, so after a failure out may
    // hold the part already read.
    try {
        VbsLexer lexer(m_source);
        m_toks = lexer.Tokenize();
        m_i = 0;
        m_nesting = 0;
        ParseTopLevel(out);
        return true;
    } catch (const ScriptException& e) {
        error = e;
        return false;
    }
}

bool VbsParser::ParseExpression(ExprPtr& out, ScriptException& error)
{
    try {
        VbsLexer lexer(m_source);
        m_toks = lexer.Tokenize();
        m_i = 0;
        m_nesting = 0;
        SkipEos();
        out = ParseExpr();
        SkipEos();
        // Text left over after one complete expression is an error: "1 2" fails here although out
        // already holds the 1.
        if (Cur().type != Tok::End)
            Fail(kErrExpEndOfStatement);
        return true;
    } catch (const ScriptException& e) {
        error = e;
        return false;
    }
}

void VbsParser::ParseTopLevel(ParsedScript& out)
{
    SkipEos();
    while (Cur().type != Tok::End) {
        // Accepted before any script-level statement, not just at the top, and it sets one flag
        // for the whole script.
        if (IsKw(Kw::Option)) {
            Advance();
            if (!IsNameText("Explicit"))
                Fail(kErrSyntax);
            Advance();
            out.optionExplicit = true;
            ExpectEos();
        } else if (IsKw(Kw::Class)) {
            out.classes.push_back(ParseClass());
            ExpectEos();
        } else if (AtProcedure()) {
            out.procedures.push_back(ParseProcedure(false));
            ExpectEos();
        } else {
            // ParseStatement consumes its own statement end, so this branch needs no ExpectEos,
            // unlike the ones above.
            ParseStatement(out.code, false);
        }
        SkipEos();
    }
}

bool VbsParser::AtProcedure() const
{
    // Looks ahead without consuming, because "Public Sub" and "Public x" start alike. Default is
    // skipped only while searching for the procedure word, so a variable named Default is still
    // read as a variable.
    auto kwAt = [this](int n, Kw kw) { return Ahead(n).type == Tok::Keyword && Ahead(n).kw == kw; };
    int n = 0;
    if (kwAt(0, Kw::Public) || kwAt(0, Kw::Private)) {
        n = 1;
        if (Ahead(1).type == Tok::Name && Ahead(1).text.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
            n = 2;
    }
    return kwAt(n, Kw::Sub) || kwAt(n, Kw::Function) || kwAt(n, Kw::Property);
}

std::unique_ptr<Procedure> VbsParser::ParseProcedure(bool inClass)
{
    auto proc = std::make_unique<Procedure>();
    proc->line = Cur().line;
    // Without a modifier isPublic keeps the value Procedure starts with. Default is accepted only
    // inside a class and only together with Public.
    if (IsKw(Kw::Public) || IsKw(Kw::Private)) {
        proc->isPublic = IsKw(Kw::Public);
        Advance();
        if (IsNameText("Default")) {
            if (!inClass)
                Fail(kErrMustBeInClass);
            if (!proc->isPublic)
                Fail(kErrDefaultNeedsPublic);
            proc->isDefault = true;
            Advance();
        }
    }
    if (IsKw(Kw::Function)) {
        proc->kind = ProcKind::Function;
    } else if (IsKw(Kw::Property)) {
        if (!inClass)
            Fail(kErrMustBeInClass);
        Advance();
        // Get and Let arrive as names and Set as a keyword, hence the two kinds of test.
        if (IsNameText("Get"))
            proc->kind = ProcKind::PropertyGet;
        else if (IsNameText("Let"))
            proc->kind = ProcKind::PropertyLet;
        else if (IsKw(Kw::Set))
            proc->kind = ProcKind::PropertySet;
        else
            Fail(kErrExpLetSetGet);
    }
    // A Property Get returns a value just as a Function does, so both are marked as functions.
    proc->isFunction = proc->kind == ProcKind::Function || proc->kind == ProcKind::PropertyGet;
    const bool isProperty = proc->kind != ProcKind::Sub && proc->kind != ProcKind::Function;
    Advance();
    proc->name = ExpectName();
    const bool argList = IsOp("(");
    if (argList) {
        Advance();
        while (!IsOp(")")) {
            Param p;
            if (IsKw(Kw::ByVal) || IsKw(Kw::ByRef)) {
                p.byRef = IsKw(Kw::ByRef);
                Advance();
            }
            p.name = ExpectName();
            if (IsOp("(")) {
                Advance();
                ExpectOp(")", kErrExpRParen);
                p.isArray = true;
            }
            for (const Param& q : proc->params)
                if (q.name.compare(p.name, Qt::CaseInsensitive) == 0)
                    Fail(kErrNameRedefined);
            proc->params.push_back(p);
            if (!IsOp(","))
                break;
            Advance();
        }
        ExpectOp(")", kErrExpRParen);
    }
    // Let and Set need at least one parameter to receive the assigned value.
    if ((proc->kind == ProcKind::PropertyLet || proc->kind == ProcKind::PropertySet) && proc->params.empty())
        Fail(kErrPropNeedsArg);
    // After an argument list the body may start on the header's own line.
    if (!argList || AtEos()) ExpectEos();
    const bool wasFunction = m_inFunction;
    const bool wasProperty = m_inProperty;
    // The body starts with loop counts of zero, so Exit For and Exit Do are accepted only for
    // loops opened inside this procedure. The saved state is put back after the body.
    const int loopFor = std::exchange(m_loopFor, 0);
    const int loopDo = std::exchange(m_loopDo, 0);
    m_inFunction = proc->kind == ProcKind::Function;
    m_inProperty = isProperty;
    ++m_procDepth;
    // End alone is a sufficient stop: nested If, Select and With blocks consume their own End, so
    // the first one left over belongs to this procedure. The word after it must then match the
    // procedure's kind.
    ParseBlock(proc->body, {Kw::End}, true);
    --m_procDepth;
    m_inFunction = wasFunction;
    m_inProperty = wasProperty;
    m_loopFor = loopFor;
    m_loopDo = loopDo;
    ExpectKw(Kw::End, kErrExpEnd);
    if (isProperty)
        ExpectKw(Kw::Property, kErrExpProperty);
    else if (proc->kind == ProcKind::Function)
        ExpectKw(Kw::Function, kErrExpFunction);
    else
        ExpectKw(Kw::Sub, kErrExpSub);
    return proc;
}

std::unique_ptr<ClassDecl> VbsParser::ParseClass()
{
    auto c = std::make_unique<ClassDecl>();
    c->line = Cur().line;
    Advance();
    c->name = ExpectName();
    ExpectEos();
    for (;;) {
        SkipEos();
        if (IsKw(Kw::End)) {
            Advance();
            ExpectKw(Kw::Class, kErrExpClass);
            return c;
        }
        if (Cur().type == Tok::End)
            Fail(kErrExpEnd);
        // Tested before the field branch because methods and fields can both begin with Public or
        // Private.
        if (AtProcedure()) {
            c->procedures.push_back(ParseProcedure(true));
            ExpectEos();
            continue;
        }
        // A field declared with Dim is public, the same as one declared with Public.
        bool isPublic = true;
        if (IsKw(Kw::Public) || IsKw(Kw::Private))
            isPublic = IsKw(Kw::Public);
        else if (!IsKw(Kw::Dim))
            Fail(kErrExpStatement);
        Advance();
        for (;;) {
            FieldDecl f;
            f.isPublic = isPublic;
            f.line = Cur().line;
            f.col = Cur().col;
            f.name = ExpectName();
            if (IsOp("(")) {
                Advance();
                // Set even when the parentheses are empty, which tells "a()" with no bounds apart
                // from the plain field "a".
                f.isArray = true;
                while (!IsOp(")")) {
                    f.bounds.push_back(ParseExpr());
                    if (!IsOp(","))
                        break;
                    Advance();
                }
                ExpectOp(")", kErrExpRParen);
            }
            c->fields.push_back(std::move(f));
            if (!IsOp(","))
                break;
            Advance();
        }
        ExpectEos();
    }
}

bool VbsParser::AtBlockStop(std::initializer_list<Kw> stops) const
{
    if (Cur().type != Tok::Keyword)
        return false;
    for (Kw k : stops)
        if (Cur().kw == k)
            return true;
    return false;
}

void VbsParser::ParseBlock(Block& out, std::initializer_list<Kw> stops, bool inProc)
{
    for (;;) {
        SkipEos();
        // Leaves the stop word for the caller, which knows what must follow it. At the end of the
        // text it returns too, and the caller's ExpectKw then reports the missing closing word.
        if (Cur().type == Tok::End || AtBlockStop(stops))
            return;
        ParseStatement(out, inProc);
    }
}

void VbsParser::ParseStatement(Block& out, bool inProc)
{
    const Nest nest(*this);
    // The simple form leaves the separator alone, which is why the single-line If calls it
    // directly and deals with colons and Else itself.
    ParseSimpleStatement(out, inProc);
    ExpectEos();
}

void VbsParser::ParseSimpleStatement(Block& out, bool inProc)
{
    const Token& t = Cur();
    // Stop halts in a debugger; there is none, so it does nothing.
    if (IsNameText("Stop") && (Ahead().type == Tok::NewLine || Ahead().type == Tok::Colon || Ahead().type == Tok::End)) {
        // Only a Stop standing alone is taken here; with anything else after it, such as an equals
        // sign, it is read as an ordinary name.
        Advance();
        return;
    }
    if (t.type == Tok::Name || (t.type == Tok::Op && t.text == QLatin1String(".")) ||
        (t.type == Tok::Keyword && t.kw == Kw::Me)) {
        out.push_back(ParseCallOrAssign(false));
        return;
    }
    if (t.type != Tok::Keyword)
        Fail(t.type == Tok::Bad ? kErrSyntax : kErrExpStatement);
    switch (t.kw) {
    case Kw::Dim:
        Advance();
        ParseDim(out, Stmt::Kind::Dim);
        return;
    case Kw::Private:
    case Kw::Public:
        // Public and Private declare variables at script level only; inProc is handed down through
        // every nested block so that an If inside a Sub is refused as well.
        if (inProc)
            Fail(kErrExpStatement);
        Advance();
        if (IsKw(Kw::Const)) {
            // ParseConst steps over the word Const itself, whereas ParseDim expects its caller to
            // have consumed the leading keyword.
            ParseConst(out);
            return;
        }
        ParseDim(out, Stmt::Kind::Dim);
        return;
    case Kw::ReDim:
        Advance();
        ParseDim(out, Stmt::Kind::ReDim);
        return;
    case Kw::Const:
        ParseConst(out);
        return;
    case Kw::If: out.push_back(ParseIf(inProc)); return;
    case Kw::For: out.push_back(ParseFor(inProc)); return;
    case Kw::Do: out.push_back(ParseDo(inProc)); return;
    case Kw::While: out.push_back(ParseWhile(inProc)); return;
    case Kw::Select: out.push_back(ParseSelect(inProc)); return;
    case Kw::With: out.push_back(ParseWith(inProc)); return;
    case Kw::Exit: out.push_back(ParseExit()); return;
    case Kw::On: out.push_back(ParseOnError()); return;
    case Kw::Set:
        Advance();
        out.push_back(ParseCallOrAssign(true));
        return;
    case Kw::Call: {
        const Token at = Cur();
        Advance();
        auto s = NewStmt<CallStmt>(at);
        // After Call the parentheses are the argument list, so no argument is wrapped in a Paren
        // node as ParseCallOrAssign does for "Foo(x)".
        s->target = ParsePostfix();
        if (!IsReference(*s->target))
            FailAt(kErrExpIdent, at);
        out.push_back(std::move(s));
        return;
    }
    case Kw::Erase: {
        const Token at = Cur();
        Advance();
        auto s = NewStmt<EraseStmt>(at);
        s->target = NewExpr(Expr::Kind::Name, Cur());
        s->target->name = ExpectName();
        out.push_back(std::move(s));
        return;
    }
    case Kw::Sub:
    case Kw::Function:
    case Kw::Class:
    case Kw::Property:
        Fail(kErrSyntax); // procedures and classes are declared only at script level
    default: Fail(kErrExpStatement);
    }
}

void VbsParser::ParseDim(Block& out, Stmt::Kind kind)
{
    bool preserve = false;
    if (kind == Stmt::Kind::ReDim && IsKw(Kw::Preserve)) {
        preserve = true;
        Advance();
    }
    for (;;) {
        // Each name becomes its own statement: "Dim a, b(3)" adds two. The Preserve flag is read
        // once and copied to every array in the list.
        auto s = std::make_unique<DimStmt>(kind);
        s->line = Cur().line;
        s->col = Cur().col;
        s->preserve = preserve;
        s->target = NewExpr(Expr::Kind::Name, Cur());
        s->target->name = ExpectName();
        if (IsOp("(")) {
            Advance();
            s->isArray = true;
            while (!IsOp(")")) {
                s->bounds.push_back(ParseExpr());
                if (!IsOp(","))
                    break;
                Advance();
            }
            ExpectOp(")", kErrExpRParen);
        } else if (kind == Stmt::Kind::ReDim) {
            // ReDim always sizes an array, so a bare name after it is an error, while Dim accepts
            // one.
            Fail(kErrExpLParen);
        }
        out.push_back(std::move(s));
        if (!IsOp(","))
            return;
        Advance();
    }
}

void VbsParser::ParseConst(Block& out)
{
    Advance(); // Const
    for (;;) {
        auto s = NewStmt<ConstStmt>(Cur());
        s->name = ExpectName();
        // The first equals sign is consumed here, so any later one in the value is a comparison.
        ExpectOp("=", kErrExpEqual);
        s->value = ParseExpr();
        out.push_back(std::move(s));
        if (!IsOp(","))
            return;
        Advance();
    }
}

StmtPtr VbsParser::ParseIf(bool inProc)
{
    auto s = NewStmt<IfStmt>(Cur());
    Advance();
    // conditions[i] belongs to blocks[i], and the Else part is kept apart in elseBlock. Every
    // condition added must be matched by a block or the pairs shift.
    s->conditions.push_back(ParseExpr());
    ExpectKw(Kw::Then, kErrExpThen);
    s->blocks.emplace_back();
    // What follows Then picks the form: a line break opens a block If, anything else, a colon
    // included, makes a single-line If.
    if (Cur().type != Tok::NewLine && Cur().type != Tok::End) {
        // Single-line form: statements separated by colons, an optional Else part, to the line end.
        if (Cur().type == Tok::Colon)
            Advance();
        // The pointer into blocks stays valid because the single-line form adds no further block.
        Block* target = &s->blocks.back();
        for (;;) {
            // Only the first Else switches the target. A second one reaches ParseSimpleStatement
            // and fails there. In nested single-line Ifs the inner one sees Else first and takes
            // it.
            if (IsKw(Kw::Else) && target != &s->elseBlock) {
                Advance();
                target = &s->elseBlock;
                continue;
            }
            // The line end is left in place, since an enclosing single-line If and finally the
            // caller's ExpectEos must see it too.
            if (Cur().type == Tok::NewLine || Cur().type == Tok::End)
                break;
            ParseSimpleStatement(*target, inProc);
            if (Cur().type == Tok::Colon) {
                Advance();
                continue;
            }
            if (IsKw(Kw::Else) || Cur().type == Tok::NewLine || Cur().type == Tok::End)
                continue;
            // "End If" closing a single-line If is accepted and ignored.
            if (IsKw(Kw::End) && Ahead().type == Tok::Keyword && Ahead().kw == Kw::If) {
                Advance();
                Advance();
                break;
            }
            Fail(kErrExpEndOfStatement);
        }
        return s;
    }
    ParseBlock(s->blocks.back(), {Kw::ElseIf, Kw::Else, Kw::End}, inProc);
    while (IsKw(Kw::ElseIf)) {
        Advance();
        s->conditions.push_back(ParseExpr());
        ExpectKw(Kw::Then, kErrExpThen);
        s->blocks.emplace_back();
        ParseBlock(s->blocks.back(), {Kw::ElseIf, Kw::Else, Kw::End}, inProc);
    }
    if (IsKw(Kw::Else)) {
        Advance();
        // ElseIf is no stop word here, so one that follows Else is rejected as a statement.
        ParseBlock(s->elseBlock, {Kw::End}, inProc);
    }
    ExpectKw(Kw::End, kErrExpEnd);
    ExpectKw(Kw::If, kErrExpIf);
    return s;
}

StmtPtr VbsParser::ParseFor(bool inProc)
{
    const Token at = Cur();
    Advance();
    if (IsKw(Kw::Each)) {
        Advance();
        auto s = NewStmt<ForEachStmt>(at);
        s->var = NewExpr(Expr::Kind::Name, Cur());
        s->var->name = ExpectName();
        ExpectKw(Kw::In, kErrExpIn);
        s->collection = ParseExpr();
        ExpectEos();
        ++m_loopFor;
        ParseBlock(s->body, {Kw::Next}, inProc);
        --m_loopFor;
        ExpectKw(Kw::Next, kErrExpNext);
        // The name after Next is optional and is skipped without being compared with the loop
        // variable.
        if (Cur().type == Tok::Name)
            Advance();
        return s;
    }
    auto s = NewStmt<ForStmt>(at);
    s->var = NewExpr(Expr::Kind::Name, Cur());
    // Checked ahead of ExpectName to give the loop variable's own error in place of the general
    // one for a missing identifier.
    if (Cur().type != Tok::Name)
        Fail(kErrInvalidForVar);
    s->var->name = ExpectName();
    ExpectOp("=", kErrExpEqual);
    s->from = ParseExpr();
    ExpectKw(Kw::To, kErrExpTo);
    s->to = ParseExpr();
    // Without Step the pointer is left unset, and no literal 1 is put in its place.
    if (IsKw(Kw::Step)) {
        Advance();
        s->step = ParseExpr();
    }
    ExpectEos();
    ++m_loopFor;
    ParseBlock(s->body, {Kw::Next}, inProc);
    --m_loopFor;
    ExpectKw(Kw::Next, kErrExpNext);
    if (Cur().type == Tok::Name)
        Advance();
    return s;
}

StmtPtr VbsParser::ParseDo(bool inProc)
{
    auto s = NewStmt<DoStmt>(Cur());
    Advance();
    if (IsKw(Kw::While) || IsKw(Kw::Until)) {
        s->until = IsKw(Kw::Until);
        Advance();
        s->condition = ParseExpr();
    } else if (!AtEos()) {
        Fail(kErrExpWhileUntil);
    }
    ExpectEos();
    ++m_loopDo;
    ParseBlock(s->body, {Kw::Loop}, inProc);
    --m_loopDo;
    ExpectKw(Kw::Loop, kErrExpLoop);
    if (IsKw(Kw::While) || IsKw(Kw::Until)) {
        // A condition may stand after Do or after Loop but not both. With neither, condition stays
        // null and the loop has no test of its own.
        if (s->condition)
            Fail(kErrExpEndOfStatement);
        s->until = IsKw(Kw::Until);
        s->testFirst = false;
        Advance();
        s->condition = ParseExpr();
    }
    return s;
}

StmtPtr VbsParser::ParseWhile(bool inProc)
{
    auto s = NewStmt<DoStmt>(Cur());
    Advance();
    s->condition = ParseExpr();
    ExpectEos();
    // Exit Do does not leave a While loop; it keeps its own count.
    const int loopDo = std::exchange(m_loopDo, 0);
    ParseBlock(s->body, {Kw::Wend}, inProc);
    m_loopDo = loopDo;
    ExpectKw(Kw::Wend, kErrExpWend);
    return s;
}

StmtPtr VbsParser::ParseSelect(bool inProc)
{
    auto s = NewStmt<SelectStmt>(Cur());
    Advance();
    ExpectKw(Kw::Case, kErrExpCase);
    s->subject = ParseExpr();
    ExpectEos();
    SkipEos();
    while (IsKw(Kw::Case)) {
        // No clause may follow Case Else, so it is the last entry in cases; its values list stays
        // empty.
        if (s->hasElse)
            Fail(kErrExpEnd);
        Advance();
        CaseClause clause;
        if (IsKw(Kw::Else)) {
            Advance();
            s->hasElse = true;
        } else {
            for (;;) {
                clause.values.push_back(ParseExpr());
                if (!IsOp(","))
                    break;
                Advance();
            }
        }
        if (Cur().type == Tok::NewLine || Cur().type == Tok::Colon)
            Advance();
        ParseBlock(clause.body, {Kw::Case, Kw::End}, inProc);
        s->cases.push_back(std::move(clause));
    }
    ExpectKw(Kw::End, kErrExpEnd);
    ExpectKw(Kw::Select, kErrExpSelect);
    return s;
}

StmtPtr VbsParser::ParseWith(bool inProc)
{
    auto s = NewStmt<WithStmt>(Cur());
    Advance();
    s->object = ParseExpr();
    ExpectEos();
    ParseBlock(s->body, {Kw::End}, inProc);
    ExpectKw(Kw::End, kErrExpEnd);
    ExpectKw(Kw::With, kErrExpWith);
    return s;
}

StmtPtr VbsParser::ParseExit()
{
    auto s = NewStmt<ExitStmt>(Cur());
    Advance();
    // Each form is accepted only where it has something to leave. Sub has no flag of its own: it
    // is the case of being in a procedure that is neither Function nor Property.
    if (IsKw(Kw::Sub) && m_procDepth > 0 && !m_inFunction && !m_inProperty)
        s->what = ExitStmt::What::Sub;
    else if (IsKw(Kw::Property) && m_procDepth > 0 && m_inProperty)
        s->what = ExitStmt::What::Property;
    else if (IsKw(Kw::Function) && m_procDepth > 0 && m_inFunction)
        s->what = ExitStmt::What::Function;
    else if (IsKw(Kw::For) && m_loopFor > 0)
        s->what = ExitStmt::What::For;
    else if (IsKw(Kw::Do) && m_loopDo > 0)
        s->what = ExitStmt::What::Do;
    else
        Fail(kErrInvalidExit);
    Advance();
    return s;
}

StmtPtr VbsParser::ParseOnError()
{
    auto s = NewStmt<OnErrorStmt>(Cur());
    Advance();
    if (!IsNameText("Error"))
        Fail(kErrSyntax);
    Advance();
    if (IsNameText("Resume")) {
        Advance();
        ExpectKw(Kw::Next, kErrExpNext);
        s->resumeNext = true;
    } else if (IsNameText("GoTo")) {
        Advance();
        // Zero is the only target accepted, as the language has no line labels to jump to; it
        // switches resumeNext off.
        if (Cur().type != Tok::Integer || Cur().number != 0)
            Fail(kErrSyntax);
        Advance();
        s->resumeNext = false;
    } else {
        Fail(kErrSyntax);
    }
    return s;
}

StmtPtr VbsParser::ParseCallOrAssign(bool isSet)
{
    const Token at = Cur();
    // Receives the token index of the last "(" taken as a call. Zero can stand for none, because a
    // call's parenthesis always has a name or member before it.
    std::size_t lastParen = 0;
    ExprPtr target = ParsePostfix(&lastParen);
    if (!IsReference(*target))
        FailAt(kErrExpStatement, at);
    // ParsePostfix stops before comparison operators, so the first equals sign is the assignment:
    // "a = b = c" stores the result of comparing b with c.
    if (IsOp("=")) {
        Advance();
        auto s = NewAssign(isSet ? Stmt::Kind::SetAssign : Stmt::Kind::Assign, at);
        s->target = std::move(target);
        s->value = ParseExpr();
        return s;
    }
    if (isSet)
        Fail(kErrExpEqual);
    auto s = NewStmt<CallStmt>(at);
    // Else ends the statement as well, for "If x Then Foo Else Bar".
    const bool ends = AtEos() || IsKw(Kw::Else);
    if (ends) {
        // "Foo(x)" as a statement passes x by value: the parentheses belong to the argument.
        if (target->kind == Expr::Kind::Call && target->args.size() == 1 &&
            target->args[0]->kind != Expr::Kind::Missing) {
            auto inner = std::move(target->args[0]);
            auto paren = NewExpr(Expr::Kind::Paren, at);
            paren->line = inner->line;
            paren->col = inner->col;
            paren->left = std::move(inner);
            target->args[0] = std::move(paren);
        }
        s->target = std::move(target);
        return s;
    }
    // Arguments without parentheses follow. When the target ended in "(x)", that
    // group is the start of the first argument: "Foo (a) + 1, b".
    if (target->kind == Expr::Kind::Call && lastParen) {
        if (target->args.size() > 1)
            Fail(kErrExpEndOfStatement);
        // Goes back to the "(" and drops the call node, so the group is read again as part of an
        // expression. For "Foo (a) + 1, b" the target becomes Foo and the arguments (a) + 1 and b.
        // "Foo(1).Bar x" is not rewound, because its target ends in a member.
        m_i = lastParen;
        target = std::move(target->left);
    }
    auto call = NewExpr(Expr::Kind::Call, at);
    call->left = std::move(target);
    ParseArgList(call->args, false);
    s->target = std::move(call);
    return s;
}

void VbsParser::ParseArgList(std::vector<ExprPtr>& args, bool parenthesised)
{
    auto atListEnd = [&] { return parenthesised ? IsOp(")") : (AtEos() || IsKw(Kw::Else)); };
    if (atListEnd())
        return;
    for (;;) {
        // A gap between commas, or after the last one, becomes a Missing node so that later
        // arguments keep their positions: "Foo a, , b" gives three arguments. An empty list
        // returned earlier with none.
        if (IsOp(",") || atListEnd())
            args.push_back(NewExpr(Expr::Kind::Missing, Cur()));
        else
            args.push_back(ParseExpr());
        if (!IsOp(","))
            return;
        Advance();
    }
}

ExprPtr VbsParser::MakeBinary(Op op, ExprPtr l, ExprPtr r, const Token& at)
{
    // The node takes the operator's position, not that of its left operand; callers copy the token
    // before Advance for this.
    auto e = NewExpr(Expr::Kind::Binary, at);
    e->op = op;
    e->left = std::move(l);
    e->right = std::move(r);
    return e;
}

ExprPtr VbsParser::ParseExpr()
{
    // Counts one level for each expression inside another, as in nested parentheses or arguments.
    // Parsing starts at the loosest operator, and each level below asks the next tighter one for
    // its operands.
    const Nest nest(*this);
    return ParseImp();
}

ExprPtr VbsParser::ParseImp()
{
    ExprPtr l = ParseEqv();
    // The loop groups from the left, and the binary levels below follow the same pattern: 2 - 3 -
    // 4 becomes (2 - 3) - 4. Recursing on the right instead would turn it into 2 - (3 - 4).
    while (IsKw(Kw::Imp)) {
        const Token at = Cur();
        Advance();
        l = MakeBinary(Op::Imp, std::move(l), ParseEqv(), at);
    }
    return l;
}

ExprPtr VbsParser::ParseEqv()
{
    ExprPtr l = ParseXor();
    while (IsKw(Kw::Eqv)) {
        const Token at = Cur();
        Advance();
        l = MakeBinary(Op::Eqv, std::move(l), ParseXor(), at);
    }
    return l;
}

ExprPtr VbsParser::ParseXor()
{
    ExprPtr l = ParseOr();
    while (IsKw(Kw::Xor)) {
        const Token at = Cur();
        Advance();
        l = MakeBinary(Op::Xor, std::move(l), ParseOr(), at);
    }
    return l;
}

ExprPtr VbsParser::ParseOr()
{
    ExprPtr l = ParseAnd();
    while (IsKw(Kw::Or)) {
        const Token at = Cur();
        Advance();
        l = MakeBinary(Op::Or, std::move(l), ParseAnd(), at);
    }
    return l;
}

ExprPtr VbsParser::ParseAnd()
{
    // Operands come from ParseNot, so "Not a And b" is (Not a) And b.
    ExprPtr l = ParseNot();
    while (IsKw(Kw::And)) {
        const Token at = Cur();
        Advance();
        l = MakeBinary(Op::And, std::move(l), ParseNot(), at);
    }
    return l;
}

ExprPtr VbsParser::ParseNot()
{
    if (IsKw(Kw::Not)) {
        auto e = NewExpr(Expr::Kind::Unary, Cur());
        e->op = Op::Not;
        Advance();
        // Not calls itself without passing through ParseExpr, so a long run of them must be
        // counted here. The operand includes comparisons: "Not a = b" is Not (a = b).
        const Nest nest(*this);
        e->left = ParseNot();
        return e;
    }
    return ParseCompare();
}

ExprPtr VbsParser::ParseCompare()
{
    static constexpr struct
    {
        const char* text;
        Op op;
    } kOps[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt}, {"<=", Op::Le}, {">", Op::Gt}, {">=", Op::Ge}};
    ExprPtr l = ParseConcat();
    for (;;) {
        const Token at = Cur();
        // Is shares one level with the comparison signs and groups with them from the left. It is
        // a keyword token, so the table of operator texts cannot hold it.
        if (IsKw(Kw::Is)) {
            Advance();
            l = MakeBinary(Op::Is, std::move(l), ParseConcat(), at);
            continue;
        }
        bool found = false;
        // The order of the table does not matter, since IsOp compares the whole token and "<" does
        // not match "<=".
        for (const auto& o : kOps)
            if (IsOp(o.text)) {
                Advance();
                l = MakeBinary(o.op, std::move(l), ParseConcat(), at);
                found = true;
                break;
            }
        if (!found)
            return l;
    }
}

ExprPtr VbsParser::ParseConcat()
{
    // Concatenation binds looser than addition: "a" & 1 + 2 joins "a" with 3.
    ExprPtr l = ParseAdditive();
    while (IsOp("&")) {
        const Token at = Cur();
        Advance();
        l = MakeBinary(Op::Concat, std::move(l), ParseAdditive(), at);
    }
    return l;
}

ExprPtr VbsParser::ParseAdditive()
{
    ExprPtr l = ParseMod();
    while (IsOp("+") || IsOp("-")) {
        const Token at = Cur();
        const Op op = IsOp("+") ? Op::Add : Op::Sub;
        Advance();
        l = MakeBinary(op, std::move(l), ParseMod(), at);
    }
    return l;
}

ExprPtr VbsParser::ParseMod()
{
    // Mod sits between addition and integer division, so 10 Mod 4 * 2 is 10 Mod 8, or 2.
    ExprPtr l = ParseIntDiv();
    while (IsKw(Kw::Mod)) {
        const Token at = Cur();
        Advance();
        l = MakeBinary(Op::Mod, std::move(l), ParseIntDiv(), at);
    }
    return l;
}

ExprPtr VbsParser::ParseIntDiv()
{
    ExprPtr l = ParseMultiplicative();
    while (IsOp("\\")) {
        const Token at = Cur();
        Advance();
        l = MakeBinary(Op::IntDiv, std::move(l), ParseMultiplicative(), at);
    }
    return l;
}

ExprPtr VbsParser::ParseMultiplicative()
{
    ExprPtr l = ParseUnary();
    while (IsOp("*") || IsOp("/")) {
        const Token at = Cur();
        const Op op = IsOp("*") ? Op::Mul : Op::Div;
        Advance();
        l = MakeBinary(op, std::move(l), ParseUnary(), at);
    }
    return l;
}

ExprPtr VbsParser::ParseUnary()
{
    if (IsOp("-")) {
        auto e = NewExpr(Expr::Kind::Unary, Cur());
        e->op = Op::Neg;
        Advance();
        const Nest nest(*this);
        // The operand reaches ParsePower, so the power binds tighter than the sign: -2 ^ 2 is -(2
        // ^ 2), or -4.
        e->left = ParseUnary();
        return e;
    }
    if (IsOp("+")) {
        // A plus sign leaves no node in the tree, so +x is exactly x, with no conversion to a
        // number.
        Advance();
        const Nest nest(*this);
        return ParseUnary();
    }
    return ParsePower();
}

ExprPtr VbsParser::ParsePower()
{
    ExprPtr l = ParsePostfix();
    while (IsOp("^")) {
        const Token at = Cur();
        Advance();
        ExprPtr r;
        // The exponent may carry one minus sign, which covers just its own operand. Powers group
        // from the left: 2 ^ 3 ^ 2 is 8 ^ 2, or 64, and 2 ^ -2 ^ 2 is (2 ^ -2) ^ 2.
        if (IsOp("-")) {
            r = NewExpr(Expr::Kind::Unary, Cur());
            r->op = Op::Neg;
            Advance();
            r->left = ParsePostfix();
        } else {
            r = ParsePostfix();
        }
        l = MakeBinary(Op::Pow, std::move(l), std::move(r), at);
    }
    return l;
}

ExprPtr VbsParser::ParsePostfix(std::size_t* lastParen)
{
    ExprPtr e;
    if (IsOp(".")) {
        // ".Member" inside a With block: the object is the With's.
        e = NewExpr(Expr::Kind::Member, Cur());
        Advance();
        if (Cur().type != Tok::Name && Cur().type != Tok::Keyword)
            Fail(kErrExpIdent);
        e->name = Cur().text;
        Advance();
    } else {
        e = ParsePrimary();
    }
    // Each member or call link is one more level for the evaluator.
    int links = 0;
    for (;;) {
        // The glued test separates "Foo.Bar", a member of Foo, from "Foo .Bar", where the dot
        // starts an argument taken from the With object.
        const bool link = (IsOp(".") && Cur().glued && IsReference(*e)) || (IsOp("(") && IsReference(*e));
        // The chain is built by a loop and not by nested calls, so its length is added to the
        // current nesting by hand.
        if (link && m_nesting + ++links > kMaxNesting)
            Fail(kErrOutOfStack);
        if (IsOp(".") && Cur().glued && IsReference(*e)) {
            auto m = NewExpr(Expr::Kind::Member, Cur());
            Advance();
            if (Cur().type != Tok::Name && Cur().type != Tok::Keyword)
                Fail(kErrExpIdent);
            m->name = Cur().text;
            Advance();
            m->left = std::move(e);
            e = std::move(m);
        } else if (IsOp("(") && IsReference(*e)) {
            if (lastParen)
                *lastParen = m_i;
            // Stored before Advance, lastParen points at the "(" itself; each further group
            // overwrites it, so the last one wins. The call node then takes the position of what
            // is called, not of the parenthesis.
            auto c = NewExpr(Expr::Kind::Call, Cur());
            c->line = e->line;
            c->col = e->col;
            Advance();
            ParseArgList(c->args, true);
            ExpectOp(")", kErrExpRParen);
            c->left = std::move(e);
            e = std::move(c);
        } else {
            return e;
        }
    }
}

ExprPtr VbsParser::ParsePrimary()
{
    const Token& t = Cur();
    ExprPtr e;
    switch (t.type) {
    case Tok::Integer:
        e = NewExpr(Expr::Kind::Literal, t);
        // Small literals are Integers and larger ones Long, which relies on the lexer keeping
        // Tok::Integer within 32 bits. The sign is applied later, so -32768 is the Long 32768
        // negated and stays a Long.
        if (t.number >= -32768 && t.number <= 32767)
            e->value = com::Variant(static_cast<std::int16_t>(t.number));
        else
            e->value = com::Variant(static_cast<std::int32_t>(t.number));
        break;
    case Tok::Real:
        e = NewExpr(Expr::Kind::Literal, t);
        e->value = com::Variant(t.number);
        break;
    case Tok::Date:
        e = NewExpr(Expr::Kind::Literal, t);
        e->value = com::Variant::Date(t.number);
        break;
    case Tok::String:
        e = NewExpr(Expr::Kind::Literal, t);
        e->value = com::Variant(t.text);
        break;
    case Tok::Name:
        e = NewExpr(Expr::Kind::Name, t);
        e->name = t.text;
        break;
    case Tok::Keyword:
        e = NewExpr(Expr::Kind::Literal, t);
        switch (t.kw) {
        case Kw::True: e->value = com::Variant::Bool(true); break;
        case Kw::False: e->value = com::Variant::Bool(false); break;
        // The node's value is left as it was constructed, which serves as Empty.
        case Kw::Empty: break;
        case Kw::Null: e->value = com::Variant::Null(); break;
        // Nothing is a null object pointer and not an empty value, so that Is and Set can treat it
        // as an object.
        case Kw::Nothing: e->value = com::Variant(static_cast<com::Dispatch*>(nullptr)); break;
        case Kw::Me:
            // Me becomes a name already marked as NameKind::Me, which lets ParsePostfix add
            // members and calls to it as to any reference.
            e->kind = Expr::Kind::Name;
            e->name = t.text;
            e->ref.kind = NameKind::Me;
            break;
        case Kw::New:
            e->kind = Expr::Kind::New;
            Advance();
            e->name = ExpectName();
            // Returns at once because ExpectName has already moved past the class name; the shared
            // Advance below would swallow the next token.
            return e;
        default: Fail(kErrExpExpression);
        }
        break;
    case Tok::Op:
        if (t.text == QLatin1String("(")) {
            // The parentheses stay in the tree as a node of their own. Being no reference, "(x)"
            // remains distinct from x when passed as an argument.
            e = NewExpr(Expr::Kind::Paren, t);
            Advance();
            e->left = ParseExpr();
            ExpectOp(")", kErrExpRParen);
            return e;
        }
        Fail(kErrExpExpression);
    default: Fail(kErrExpExpression);
    }
    Advance();
    return e;
}

} // namespace vbs
