// Tokens of the script language.
#include "platform/script/VbsLexer.h"

#include "platform/script/VbsDate.h"
#include "platform/win32/CLocale.h"

#include <array>
#include <cmath>

namespace vbs {

namespace {

// Cuts script text into a list of tokens in one forward pass. Tokenize calls Next until the text
// ends or a Bad token comes out, so a lexical error reaches the caller as a token with its message
// in the text field. Next skips blanks and joined lines, notes the position, then picks a branch
// by the first character; the order of the branches settles the cases where one character could
// start several kinds of token. The read position, the current line with its start and the flag
// for a closing token carry over from call to call and are not rewound, so one object serves one
// pass.
struct KeywordEntry
{
    const char* text;
    Kw kw;
};

// Words missing here, such as Get, Let, Error and Resume, come out as plain names, so whoever
// reads the tokens has to recognise them by their text. Rem is not listed because Next takes it as
// a comment before it looks at names.
constexpr KeywordEntry kKeywords[] = {
    {"And", Kw::And},         {"ByRef", Kw::ByRef},     {"ByVal", Kw::ByVal},     {"Call", Kw::Call},
    {"Case", Kw::Case},       {"Const", Kw::Const},     {"Dim", Kw::Dim},         {"Do", Kw::Do},
    {"Each", Kw::Each},       {"Else", Kw::Else},       {"ElseIf", Kw::ElseIf},   {"Empty", Kw::Empty},
    {"End", Kw::End},         {"Eqv", Kw::Eqv},         {"Erase", Kw::Erase},     {"Exit", Kw::Exit},
    {"False", Kw::False},     {"For", Kw::For},         {"Function", Kw::Function}, {"If", Kw::If},
    {"Imp", Kw::Imp},         {"In", Kw::In},           {"Is", Kw::Is},           {"Loop", Kw::Loop},
    {"Mod", Kw::Mod},         {"Next", Kw::Next},       {"Not", Kw::Not},         {"Nothing", Kw::Nothing},
    {"Null", Kw::Null},       {"On", Kw::On},           {"Option", Kw::Option},   {"Or", Kw::Or},
    {"Preserve", Kw::Preserve}, {"Private", Kw::Private}, {"Public", Kw::Public}, {"ReDim", Kw::ReDim},
    {"Select", Kw::Select},   {"Set", Kw::Set},         {"Step", Kw::Step},       {"Sub", Kw::Sub},
    {"Then", Kw::Then},       {"To", Kw::To},           {"True", Kw::True},       {"Until", Kw::Until},
    {"Wend", Kw::Wend},       {"While", Kw::While},     {"With", Kw::With},       {"Xor", Kw::Xor},
    {"Class", Kw::Class},     {"Me", Kw::Me},           {"New", Kw::New},         {"Property", Kw::Property},
};

Kw KeywordOf(const QString& name)
{
    for (const KeywordEntry& k : kKeywords)
        if (name.compare(QLatin1String(k.text), Qt::CaseInsensitive) == 0)
            return k.kw;
    return Kw::None;
}

// An underscore may continue a name but not start one, which leaves a free-standing underscore to
// mark a line continuation.
bool IsNameStart(QChar c) { return c.isLetter(); }
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

} // namespace

// Gives the spelling used in the table, whatever case the script wrote, and an empty string for
// Kw::None. The pointer refers to a literal, so it stays valid and must not be freed.
const char* VbsLexer::KeywordText(Kw kw)
{
    for (const KeywordEntry& k : kKeywords)
        if (k.kw == kw)
            return k.text;
    return "";
}

VbsLexer::VbsLexer(const QString& source) : m_src(source) {}

QChar VbsLexer::Peek(int ahead) const
{
    const int i = m_pos + ahead;
    // Past the end this gives a null character, which is no digit, letter or operator, so the
    // scanning loops stop there without a bounds test of their own.
    return i < m_src.size() ? m_src[i] : QChar();
}

void VbsLexer::SkipBlanks()
{
    for (;;) {
        const QChar c = Peek();
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0xA0)) {
            ++m_pos;
            continue;
        }
        // A line continuation: " _" at the end of a line joins the next line.
        if (c == QLatin1Char('_')) {
            // Blanks may follow the underscore, but if anything else comes before the line break
            // it is no continuation and Next meets the underscore as an invalid character.
            // Directly after a name it belongs to that name, so "a_" at the end of a line joins
            // nothing.
            int k = m_pos + 1;
            while (k < m_src.size() && (m_src[k] == QLatin1Char(' ') || m_src[k] == QLatin1Char('\t')))
                ++k;
            if (k < m_src.size() && (m_src[k] == QLatin1Char('\r') || m_src[k] == QLatin1Char('\n'))) {
                if (m_src[k] == QLatin1Char('\r') && k + 1 < m_src.size() && m_src[k + 1] == QLatin1Char('\n'))
                    ++k;
                m_pos = k + 1;
                // A joined line yields no NewLine token, yet it is still counted, so later tokens
                // keep their real line and column.
                ++m_line;
                m_lineStart = m_pos;
                continue;
            }
        }
        return;
    }
}

std::vector<Token> VbsLexer::Tokenize()
{
    std::vector<Token> out;
    for (;;) {
        Token t;
        const bool more = Next(t);
        out.push_back(t);
        // Next returns true for a Bad token too, so its type needs a test of its own. The End
        // added after it, at the same position, makes the list finish with End in either case.
        if (!more || t.type == Tok::Bad) {
            if (t.type == Tok::Bad) {
                Token end;
                end.type = Tok::End;
                end.line = t.line;
                end.col = t.col;
                out.push_back(end);
            }
            return out;
        }
    }
}

bool VbsLexer::Next(Token& t)
{
    // Blanks have to be skipped before the position is taken, or the token would be placed at the
    // blank in front of it. Whether any were skipped matters only for a point, further down.
    const bool blankBefore = [&] {
        const int before = m_pos;
        SkipBlanks();
        return m_pos != before;
    }();
    t.line = m_line;
    t.col = m_pos - m_lineStart;
    // Saved before the flag is cleared; a branch that yields the end of an operand sets it again,
    // and after all other tokens it stays false.
    const bool prevClosing = m_lastClosing;
    m_lastClosing = false;
    if (m_pos >= m_src.size()) {
        t.type = Tok::End;
        return false;
    }
    const QChar c = Peek();

    // Comments: ' and Rem run to the end of the line.
    const bool rem = (c == QLatin1Char('r') || c == QLatin1Char('R')) &&
                     m_src.mid(m_pos, 3).compare(QLatin1String("rem"), Qt::CaseInsensitive) == 0 &&
                     (m_pos + 3 >= m_src.size() || !IsNameChar(m_src[m_pos + 3]));
    if (c == QLatin1Char('\'') || rem) {
        while (m_pos < m_src.size() && m_src[m_pos] != QLatin1Char('\r') && m_src[m_pos] != QLatin1Char('\n'))
            ++m_pos;
        // The comment stopped at a line break or the end of the text, so this call yields NewLine
        // or End and goes no deeper. An underscore at the end of a comment is skipped with it and
        // joins no line.
        return Next(t);
    }

    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
        if (c == QLatin1Char('\r') && Peek(1) == QLatin1Char('\n'))
            ++m_pos;
        ++m_pos;
        t.type = Tok::NewLine;
        ++m_line;
        m_lineStart = m_pos;
        m_last = t.type;
        return true;
    }
    if (c == QLatin1Char(':')) {
        ++m_pos;
        t.type = Tok::Colon;
        m_last = t.type;
        return true;
    }

    if (IsNameStart(c) || (c == QLatin1Char('[') )) {
        int start = m_pos;
        if (c == QLatin1Char('[')) {
            // [any name] escapes a name that would otherwise be a keyword.
            const int close = m_src.indexOf(QLatin1Char(']'), m_pos);
            const int eol = m_src.indexOf(QLatin1Char('\n'), m_pos);
            if (close < 0 || (eol >= 0 && eol < close)) {
                t.type = Tok::Bad;
                t.text = QStringLiteral("Expected ']'");
                return true;
            }
            t.type = Tok::Name;
            t.text = m_src.mid(start + 1, close - start - 1);
            m_pos = close + 1;
            m_lastClosing = true;
            m_last = t.type;
            return true;
        }
        while (m_pos < m_src.size() && IsNameChar(m_src[m_pos]))
            ++m_pos;
        t.text = m_src.mid(start, m_pos - start);
        t.kw = KeywordOf(t.text);
        t.type = t.kw == Kw::None ? Tok::Name : Tok::Keyword;
        // These keywords are values in themselves, so a point right after one, as in Me.x, belongs
        // to it just as it does after a name.
        m_lastClosing = t.type == Tok::Name || t.kw == Kw::Nothing || t.kw == Kw::Me || t.kw == Kw::Empty || t.kw == Kw::Null ||
                        t.kw == Kw::True || t.kw == Kw::False;
        m_last = t.type;
        return true;
    }

    // Numbers: digits with fraction and exponent, .5, &H and &O integers.
    if (c.isDigit() || (c == QLatin1Char('.') && Peek(1).isDigit())) {
        const int start = m_pos;
        while (Peek().isDigit())
            ++m_pos;
        bool real = false;
        if (Peek() == QLatin1Char('.') && Peek(1).isDigit()) {
            real = true;
            ++m_pos;
            while (Peek().isDigit())
                ++m_pos;
        } else if (Peek() == QLatin1Char('.') && !IsNameStart(Peek(1))) {
            // A point with no digits after it still makes the number real, as in "1." before a
            // blank. If a letter follows, the point is left to become an operator.
            real = true;
            ++m_pos;
        }
        if ((Peek() == QLatin1Char('e') || Peek() == QLatin1Char('E')) &&
            (Peek(1).isDigit() ||
             ((Peek(1) == QLatin1Char('+') || Peek(1) == QLatin1Char('-')) && Peek(2).isDigit()))) {
            real = true;
            // Steps over the e and the sign or first digit that the condition has checked. Without
            // a digit there the e is not consumed, and "1e" is rejected below as a number running
            // into a name.
            m_pos += 2;
            while (Peek().isDigit())
                ++m_pos;
        }
        const QByteArray digits = m_src.mid(start, m_pos - start).toLatin1();
        const auto v = win32::ParseDoubleC(std::string_view(digits.constData(), digits.size()));
        t.number = v ? *v : 0;
        // The sign is a separate operator token, so -2147483648 arrives as a minus and the Real
        // 2147483648, one above the largest Integer.
        t.type = (real || t.number > 2147483647.0) ? Tok::Real : Tok::Integer;
        m_lastClosing = true;
        m_last = t.type;
        if (IsNameStart(Peek())) {
            t.type = Tok::Bad;
            t.text = QStringLiteral("Expected end of statement");
        }
        return true;
    }
    // Must come before the operators, which also contain &. A concatenation written without a
    // blank before a name starting with H or O therefore enters this branch.
    if (c == QLatin1Char('&') && (Peek(1) == QLatin1Char('H') || Peek(1) == QLatin1Char('h') ||
                                  Peek(1) == QLatin1Char('O') || Peek(1) == QLatin1Char('o'))) {
        const bool hex = Peek(1).toLower() == QLatin1Char('h');
        m_pos += 2;
        const int start = m_pos;
        while (hex ? (Peek().isDigit() || QStringLiteral("abcdefABCDEF").contains(Peek()))
                   : (Peek() >= QLatin1Char('0') && Peek() <= QLatin1Char('7')))
            ++m_pos;
        const QByteArray digits = m_src.mid(start, m_pos - start).toLatin1();
        const bool markedLong = Peek() == QLatin1Char('&');
        if (markedLong)
            ++m_pos;
        bool ok = !digits.isEmpty() && digits.size() <= (hex ? 8 : 11);
        const unsigned long long v = digits.toULongLong(&ok, hex ? 16 : 8);
        if (!ok || v > 0xFFFFFFFFull) {
            t.type = Tok::Bad;
            t.text = QStringLiteral("Invalid number");
            return true;
        }
        // Four hex digits or fewer are an Integer, so &HFFFF is -1.
        const int width = digits.size();
        // The width counts digits as written, leading zeros included: &H8000 gives -32768, while
        // &H08000 and &H8000& give 32768. Longer hex and all octal numbers wrap at 32 bits, so
        // &HFFFFFFFF is -1 and &O177777 is 65535.
        t.number = (hex && width <= 4 && !markedLong) ? static_cast<std::int16_t>(static_cast<std::uint16_t>(v))
                                       : static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        t.type = Tok::Integer;
        m_lastClosing = true;
        m_last = t.type;
        return true;
    }

    if (c == QLatin1Char('"')) {
        ++m_pos;
        QString value;
        for (;;) {
            // A string cannot cross a line break, and a continuation mark inside it is ordinary
            // text.
            if (m_pos >= m_src.size() || m_src[m_pos] == QLatin1Char('\r') || m_src[m_pos] == QLatin1Char('\n')) {
                t.type = Tok::Bad;
                t.text = QStringLiteral("Unterminated string constant");
                return true;
            }
            if (m_src[m_pos] == QLatin1Char('"')) {
                // A doubled quote stands for one quote and does not end the string: "a""b" gives
                // the five characters' worth of source between the outer quotes as a"b.
                if (Peek(1) == QLatin1Char('"')) {
                    value += QLatin1Char('"');
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                break;
            }
            value += m_src[m_pos++];
        }
        t.type = Tok::String;
        t.text = value;
        m_lastClosing = true;
        m_last = t.type;
        return true;
    }

    if (c == QLatin1Char('#')) {
        const int close = m_src.indexOf(QLatin1Char('#'), m_pos + 1);
        int eol = m_src.indexOf(QLatin1Char('\n'), m_pos);
        // The closing mark is tested first because the length of the text handed to ParseDateText
        // is computed from it. The parsed date lands in number; text is not set.
        if (close < 0 || (eol >= 0 && eol < close) ||
            !ParseDateText(m_src.mid(m_pos + 1, close - m_pos - 1), t.number)) {
            t.type = Tok::Bad;
            t.text = QStringLiteral("Syntax error");
            return true;
        }
        m_pos = close + 1;
        t.type = Tok::Date;
        m_lastClosing = true;
        m_last = t.type;
        return true;
    }

    // Pairs are tried before single characters, or "<=" would split into "<" and "=". A pair in
    // another order, such as "=>", does come out as two tokens.
    static const std::array<const char*, 3> kTwo = {"<>", "<=", ">="};
    for (const char* two : kTwo)
        if (c == QLatin1Char(two[0]) && Peek(1) == QLatin1Char(two[1])) {
            t.type = Tok::Op;
            t.text = QLatin1String(two);
            m_pos += 2;
            m_last = t.type;
            return true;
        }
    if (QStringLiteral("+-*/\\^&=<>(),.").contains(c)) {
        t.type = Tok::Op;
        t.text = QString(c);
        // Tells a.b from a .b: only a point directly behind a closing token is glued to it. After
        // a blank, an operator or a line start the point stands on its own, as a member of a With
        // object does.
        t.glued = c == QLatin1Char('.') && prevClosing && !blankBefore;
        ++m_pos;
        m_lastClosing = c == QLatin1Char(')');
        m_last = t.type;
        return true;
    }
    t.type = Tok::Bad;
    t.text = QStringLiteral("Invalid character");
    return true;
}

} // namespace vbs
