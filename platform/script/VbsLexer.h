// Splits VBScript text into tokens with zero-based line and character
// positions: keywords, names, numbers, strings, dates, operators and the two
// statement ends (line break and colon). Comments and line continuations are
// consumed here. Used by the parser on the engine's thread.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace vbs {

enum class Tok : std::uint8_t {
    End,      // end of the text
    NewLine,  // line break (a statement end)
    Colon,    // ':' (a statement end)
    Name,
    Integer,  // value in number
    Real,     // value in number
    String,   // value in text (quotes undone)
    Date,     // value in number (serial days since 1899-12-30)
    Op,       // operator or punctuation in text: + - * / \ ^ & = <> < > <= >= ( ) , .
    Keyword,  // kw says which
    Bad,      // a character or literal that cannot start a token; text says why
};

enum class Kw : std::uint8_t {
    None,
    And, ByRef, ByVal, Call, Case, Class, Const, Dim, Do, Each, Else, ElseIf, Empty, End, Eqv, Erase, Exit,
    False, For, Function, If, Imp, In, Is, Loop, Me, Mod, New, Next, Not, Nothing, Null, On, Option, Or,
    Preserve, Private, Property, Public, ReDim, Select, Set, Step, Sub, Then, To, True, Until, Wend, While, With, Xor,
};

struct Token
{
    Tok type = Tok::End;
    Kw kw = Kw::None;
    int line = 0;
    int col = 0;
    QString text;     // the name's spelling, the operator, the string value
    double number = 0;
    // A '.' right after a name, ')' or ']' with no blank between (member access, not a With reference).
    bool glued = false;
};

class VbsLexer
{
public:
    explicit VbsLexer(const QString& source);
    // All tokens, ending with one Tok::End. A Bad token stops the scan.
    std::vector<Token> Tokenize();

    static const char* KeywordText(Kw kw);

private:
    bool Next(Token& t);
    void SkipBlanks();
    QChar Peek(int ahead = 0) const;

    const QString& m_src;
    int m_pos = 0;
    int m_line = 0;
    int m_lineStart = 0;
    Tok m_last = Tok::NewLine;
    bool m_lastClosing = false;
};

} // namespace vbs
