// Operators and conversions of the script language.
#include "platform/script/VbsOps.h"

#include "platform/com/ErrorInfo.h"

#include <cmath>
#include <limits>

namespace vbs {

using com::Variant;
using namespace com;

namespace {

// Integer ranks of the promotion ladder; Double beyond.
enum Rank { kInteger = 0, kLong = 1, kDouble = 2 };

VARTYPE Base(const Variant& v) { return v.Type(); }

// Ranks the operand for the promotion ladder. VT_UI2 ranks as Long because its values reach 65535,
// beyond Integer. Types with no case here, strings, dates and Currency among them, rank as Double.
Rank RankOf(const Variant& v)
{
    switch (Base(v)) {
    case VT_EMPTY:
    case VT_BOOL:
    case VT_UI1:
    case VT_I1:
    case VT_I2: return kInteger;
    case VT_I4:
    case VT_UI2:
    case VT_UI4: return kLong;
    default: return kDouble;
    }
}

// True counts as -1, the value with all bits set, so bitwise and arithmetic results agree with the
// language. The 0 for other types is no conversion: call IsIntegral first, as the callers here do.
std::int64_t IntOf(const Variant& v)
{
    switch (Base(v)) {
    case VT_EMPTY: return 0;
    case VT_BOOL: return v.BoolVal() ? -1 : 0;
    case VT_UI1: return v.UI1Val();
    case VT_I1: return v.I1Val();
    case VT_I2: return v.I2Val();
    case VT_I4: return v.I4Val();
    case VT_UI2: return v.UI2Val();
    case VT_UI4: return v.UI4Val();
    default: return 0;
    }
}

// The cases must stay the same as those in IntOf and the two lower ranks of RankOf. A type added
// only here would be read as 0 by IntOf.
bool IsIntegral(const Variant& v)
{
    switch (Base(v)) {
    case VT_EMPTY:
    case VT_BOOL:
    case VT_UI1:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_UI2:
    case VT_UI4: return true;
    default: return false;
    }
}

// An integer result in the smallest type of at least the given rank that holds it.
Variant IntResult(std::int64_t r, Rank rank)
{
    // The rank is a floor, so a result widens but does not narrow. Integer 32767 + 1 fails this
    // range and becomes Long 32768, while Long 1 + Long 1 stays a Long 2.
    if (rank == kInteger && r >= -32768 && r <= 32767)
        return Variant(static_cast<std::int16_t>(r));
    if (r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(r));
    return Variant(static_cast<double>(r));
}

[[noreturn]] void Throw(int number) { throw MakeError(number); }

// Objects are refused here and not asked for a default value, so a caller that wants one must
// fetch it before using these operators.
void CheckScalar(const Variant& v)
{
    if (v.IsArray() || IsObjectValue(v))
        Throw(kErrTypeMismatch);
}

// A date moved by a number of days stays a date; the distance of two dates is a number.
Variant DateArith(Op op, const Variant& a, const Variant& b)
{
    const bool ad = Base(a) == VT_DATE;
    const bool bd = Base(b) == VT_DATE;
    const double x = ToDouble(a);
    const double y = ToDouble(b);
    // Both sides go to the straight time line first, since serials before day zero do not subtract
    // evenly. The result is a plain Double count of days.
    if (op == Op::Sub && ad && bd)
        return Variant(LinearFromSerial(x) - LinearFromSerial(y));
    // Subtraction gets here only with a date on the left, so the shift is then b. Adding 1 to the
    // serial -1.25 goes through linear -0.75 to 0.25; adding to the serial itself would give
    // -0.25.
    const double shift = ad ? y : x;
    const double r = SerialFromLinear(LinearFromSerial(ad ? x : y) + (op == Op::Sub ? -shift : shift));
    // Written as a negated range test so that a NaN, which fails every comparison, also ends as
    // Overflow.
    if (!(r >= kMinDateSerial && r <= kMaxDateSerial))
        Throw(kErrOverflow);
    return Variant::Date(r);
}

// Currency sums and products stay Currency (a Double factor makes a Double product).
bool CurrencyResult(Op op, const Variant& a, const Variant& b)
{
    const bool ac = Base(a) == VT_CY;
    const bool bc = Base(b) == VT_CY;
    if (!ac && !bc)
        return false;
    if (op == Op::Add || op == Op::Sub)
        return true;
    if (op != Op::Mul)
        return false;
    // For a product the other operand decides: Currency times Integer stays Currency, Currency
    // times a Double or a string goes on as Double. Sums and differences stay Currency even with a
    // Double.
    const VARTYPE other = ac ? Base(b) : Base(a);
    return other != VT_R8 && other != VT_BSTR;
}

Variant CurrencyArith(Op op, const Variant& a, const Variant& b)
{
    // Both values are counts of 1/10000, so sums need no rescaling, but a product carries the
    // factor twice and must be divided by 10000 once.
    const std::int64_t x = ToCurrency(a);
    const std::int64_t y = ToCurrency(b);
    std::int64_t r = 0;
    if (op == Op::Mul) {
        // The raw product of two 64-bit values can need 128 bits before the division brings it
        // back into range.
        const __int128 p = static_cast<__int128>(x) * y;
        __int128 q = p / 10000;
        const __int128 rem = p % 10000;
        // Half to even on the dropped digits.
        const __int128 twice = (rem < 0 ? -rem : rem) * 2;
        // 1.5 * 0.0001 is 15000 * 1: q is 1, the remainder 5000 is exactly half, and odd q goes up
        // to 2 (0.0002). 0.5 * 0.0001 has q 0, which is even and stays. The sign comes from p
        // because q may already be 0 for a small negative product.
        if (twice > 10000 || (twice == 10000 && (q % 2) != 0))
            q += p < 0 ? -1 : 1;
        if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
            Throw(kErrOverflow);
        r = static_cast<std::int64_t>(q);
    } else if (op == Op::Add ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r)) {
        Throw(kErrOverflow);
    }
    return Variant::Cy(r);
}

Variant Arith(Op op, const Variant& a, const Variant& b)
{
    // The scalar check precedes the Null test, so an array combined with Null is a Type mismatch
    // and not Null.
    CheckScalar(a);
    CheckScalar(b);
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // Empty adds nothing: the other operand comes back as it is ("M" + Empty is "M").
    if (op == Op::Add && (a.IsEmpty() != b.IsEmpty())) {
        // Boolean is left out of this shortcut, so Empty + True goes on to the integer branch and
        // gives the Integer -1.
        const Variant& other = a.IsEmpty() ? b : a;
        if (Base(other) != VT_BOOL) return other.Deref();
    }
    // Dates are handled before Currency and numbers, so Currency + Date is a Date. A date minus a
    // string, or a number minus a date, skips this branch and ends as a plain Double.
    const bool ad = Base(a) == VT_DATE;
    if ((op == Op::Add && (ad || Base(b) == VT_DATE)) || (op == Op::Sub && ad && Base(b) != VT_BSTR))
        return DateArith(op, a, b);
    // Only two strings are joined: "1" + "2" is "12", but "1" + 2 falls through to the Double
    // branch and gives 3.
    if (op == Op::Add && Base(a) == VT_BSTR && Base(b) == VT_BSTR) {
        CheckStringLength(a.StrVal().size() + b.StrVal().size());
        return Variant(a.StrVal() + b.StrVal());
    }
    if (CurrencyResult(op, a, b))
        return CurrencyArith(op, a, b);
    // Division and power are kept out because their result is a Double even for whole operands: 4
    // / 2 is the Double 2. IntDiv and Mod pass through the switch to the branch below, which also
    // serves operands that are not whole.
    if (IsIntegral(a) && IsIntegral(b) && op != Op::Div && op != Op::Pow) {
        const std::int64_t x = IntOf(a);
        const std::int64_t y = IntOf(b);
        const Rank rank = std::max(RankOf(a), RankOf(b));
        switch (op) {
        case Op::Add: return IntResult(x + y, rank);
        case Op::Sub: return IntResult(x - y, rank);
        case Op::Mul: {
            const std::int64_t r = x * y; // both fit 32 bits, so no 64-bit overflow
            return IntResult(r, rank);
        }
        default: break;
        }
    }
    if (op == Op::IntDiv || op == Op::Mod) {
        const std::int64_t x = ToLong(a);
        const std::int64_t y = ToLong(b);
        if (y == 0)
            Throw(kErrDivByZero);
        const Rank rank = (RankOf(a) == kInteger && RankOf(b) == kInteger) ? kInteger : kLong;
        return IntResult(op == Op::IntDiv ? x / y : x % y, rank);
    }
    const double x = ToDouble(a);
    const double y = ToDouble(b);
    double r = 0;
    switch (op) {
    case Op::Add: r = x + y; break;
    case Op::Sub: r = x - y; break;
    case Op::Mul: r = x * y; break;
    case Op::Div:
        // Zero over zero is reported as Overflow, any other value over zero as Division by zero.
        if (y == 0)
            Throw(x == 0 ? kErrOverflow : kErrDivByZero);
        r = x / y;
        break;
    case Op::Pow:
        // A negative base has no real result for a fractional exponent; std::pow would return NaN,
        // so the call is refused first.
        if (x < 0 && y != std::trunc(y))
            Throw(kErrInvalidCall);
        r = std::pow(x, y);
        break;
    default: Throw(kErrTypeMismatch);
    }
    // Catches results beyond the Double range, and also 0 ^ -1, for which std::pow gives infinity.
    if (!std::isfinite(r))
        Throw(kErrOverflow);
    return Variant(r);
}

Variant Logic(Op op, const Variant& a, const Variant& b)
{
    CheckScalar(a);
    CheckScalar(b);
    const bool an = a.IsNull();
    const bool bn = b.IsNull();
    if (an || bn) {
        // Three-valued logic where the known side decides.
        const Variant& known = an ? b : a;
        // With a single Null, a Boolean on the other side can settle the answer: Null And False is
        // False, Null Or True is True, Null Imp True is True.
        if (!(an && bn)) {
            if (op == Op::And && Base(known) == VT_BOOL && !known.BoolVal())
                return Variant::Bool(false);
            if (op == Op::Or && Base(known) == VT_BOOL && known.BoolVal())
                return Variant::Bool(true);
            if (op == Op::Imp && an && Base(b) == VT_BOOL && b.BoolVal())
                return Variant::Bool(true);
        }
        return Variant::Null();
    }
    // Two Booleans are worked as -1 and 0, a pair closed under all five operators, so r != 0
    // restores the Boolean exactly: True Eqv False is ~(-1 ^ 0), which is 0. One Boolean beside a
    // number gives a bitwise number instead.
    const bool boolean = Base(a) == VT_BOOL && Base(b) == VT_BOOL;
    const std::int32_t x = boolean ? (a.BoolVal() ? -1 : 0) : ToLong(a);
    const std::int32_t y = boolean ? (b.BoolVal() ? -1 : 0) : ToLong(b);
    std::int32_t r = 0;
    switch (op) {
    case Op::And: r = x & y; break;
    case Op::Or: r = x | y; break;
    case Op::Xor: r = x ^ y; break;
    case Op::Eqv: r = ~(x ^ y); break;
    case Op::Imp: r = ~x | y; break;
    default: break;
    }
    if (boolean)
        return Variant::Bool(r != 0);
    const Rank rank = (RankOf(a) == kInteger && RankOf(b) == kInteger) ? kInteger : kLong;
    return IntResult(r, rank);
}

// A failed conversion is an answer here and not an error, which lets Compare fall back to ordering
// numbers before text.
bool NumericText(const Variant& v, double& out)
{
    return Base(v) == VT_BSTR && SUCCEEDED(v.ToR8(out));
}

} // namespace

bool IsNumericType(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_BOOL:
    case VT_EMPTY: return true;
    default: return false;
    }
}

// The result is scaled by 10000, so 1.5 comes back as 15000. Whole types are multiplied directly;
// the largest, 4294967295, still fits easily in 64 bits.
std::int64_t ToCurrency(const Variant& v)
{
    if (v.Type() == VT_CY)
        return v.CyVal();
    if (IsIntegral(v))
        return IntOf(v) * 10000;
    if (v.IsNull())
        Throw(kErrInvalidNull);
    CheckScalar(v);
    Variant out;
    const HRESULT hr = VariantChangeType(out, v, 0, VT_CY);
    if (FAILED(hr))
        throw ErrorFromHResult(hr);
    return out.CyVal();
}

void CheckStringLength(qsizetype length)
{
    if (length > kMaxStringLength)
        Throw(kErrOutOfMemory);
}

bool IsObjectValue(const Variant& v) { return v.Type() == VT_DISPATCH || v.Type() == VT_UNKNOWN; }

// Callers must test for 2 before reading the sign, since it would otherwise pass for "greater".
// Arrays and objects throw even when the other side is Null.
int Compare(const Variant& a, const Variant& b, bool textCompare)
{
    CheckScalar(a);
    CheckScalar(b);
    if (a.IsNull() || b.IsNull())
        return 2;
    const bool as = Base(a) == VT_BSTR;
    const bool bs = Base(b) == VT_BSTR;
    if (as && bs) {
        const int c = QString::compare(a.StrVal(), b.StrVal(), textCompare ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (as || bs) {
        const Variant& s = as ? a : b;
        const Variant& n = as ? b : a;
        // Empty equals the empty string and sorts before any other. The result is worked out from
        // the string's side, then negated when the string is b.
        if (n.IsEmpty()) {
            const int c = s.StrVal().isEmpty() ? 0 : 1;
            return as ? c : -c;
        }
        double d = 0;
        // Text beside a date is tried as a date first and then as a number. Beside a number, "10"
        // compares with 9 as 10 > 9, not character by character.
        const bool dateText = Base(n) == VT_DATE && ParseDateText(s.StrVal(), d);
        if (!dateText && !NumericText(s, d))
            return as ? 1 : -1; // a number sorts before any text
        const double x = as ? d : ToDouble(a);
        const double y = as ? ToDouble(b) : d;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (IsIntegral(a) && IsIntegral(b)) {
        const std::int64_t x = IntOf(a), y = IntOf(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Currency beside Currency or a whole number is compared as scaled integers, because a Double
    // cannot hold every 64-bit value exactly.
    if ((Base(a) == VT_CY || Base(b) == VT_CY) && (Base(a) == VT_CY || IsIntegral(a)) &&
        (Base(b) == VT_CY || IsIntegral(b))) {
        const std::int64_t x = ToCurrency(a), y = ToCurrency(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = ToDouble(a), y = ToDouble(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

Variant BinaryOp(Op op, const Variant& a, const Variant& b)
{
    switch (op) {
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::Div:
    case Op::IntDiv:
    case Op::Mod:
    case Op::Pow: return Arith(op, a, b);
    case Op::Concat: {
        // Null survives concatenation only when both sides are Null. A single Null counts as empty
        // text and must be replaced before ToStr, which throws on it.
        if (a.IsNull() && b.IsNull())
            return Variant::Null();
        CheckScalar(a);
        CheckScalar(b);
        const QString x = a.IsNull() ? QString() : ToStr(a);
        const QString y = b.IsNull() ? QString() : ToStr(b);
        CheckStringLength(x.size() + y.size());
        return Variant(x + y);
    }
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: {
        const int c = Compare(a, b);
        if (c == 2)
            return Variant::Null();
        bool r = false;
        switch (op) {
        case Op::Eq: r = c == 0; break;
        case Op::Ne: r = c != 0; break;
        case Op::Lt: r = c < 0; break;
        case Op::Le: r = c <= 0; break;
        case Op::Gt: r = c > 0; break;
        default: r = c >= 0; break;
        }
        return Variant::Bool(r);
    }
    case Op::Is:
        if (!IsObjectValue(a) || !IsObjectValue(b))
            Throw(kErrObjectRequired);
        // The second test makes two Nothing values count as the same object.
        return Variant::Bool(com::IsSameObject(a.UnknownVal(), b.UnknownVal()) ||
                             (!a.UnknownVal() && !b.UnknownVal()));
    case Op::And:
    case Op::Or:
    case Op::Xor:
    case Op::Eqv:
    case Op::Imp: return Logic(op, a, b);
    default: Throw(kErrTypeMismatch);
    }
}

Variant UnaryOp(Op op, const Variant& a)
{
    CheckScalar(a);
    if (a.IsNull())
        return Variant::Null();
    if (op == Op::Not) {
        if (Base(a) == VT_BOOL)
            return Variant::Bool(!a.BoolVal());
        const std::int32_t x = ToLong(a);
        // Not 5 is ~5, or -6, and stays an Integer. A string or Double operand is first rounded by
        // ToLong and gives a Long.
        return IntResult(~x, RankOf(a) == kInteger ? kInteger : kLong);
    }
    // Negation.
    if (IsIntegral(a))
        return IntResult(-IntOf(a), RankOf(a));
    if (Base(a) == VT_CY) {
        // The smallest 64-bit value has no positive counterpart, so negating it would overflow.
        if (a.CyVal() == std::numeric_limits<std::int64_t>::min())
            Throw(kErrOverflow);
        return Variant::Cy(-a.CyVal());
    }
    if (Base(a) == VT_DATE) {
        const double r = -a.DateVal();
        if (!(r >= kMinDateSerial && r <= kMaxDateSerial))
            Throw(kErrOverflow);
        return Variant::Date(r);
    }
    return Variant(-ToDouble(a));
}

double LinearFromSerial(double serial)
{
    const double days = std::trunc(serial);
    return days + std::fabs(serial - days);
}

double SerialFromLinear(double linear)
{
    // Floor, not truncation, picks the day, so the time part is never negative: linear -1.5 is day
    // -2 plus 0.5.
    const double days = std::floor(linear);
    return SerialFromDateAndTime(days, linear - days);
}

double ToDouble(const Variant& v)
{
    switch (v.Type()) {
    case VT_R8: return v.R8Val();
    case VT_I2: return v.I2Val();
    case VT_I4: return v.I4Val();
    case VT_EMPTY: return 0;
    case VT_NULL: Throw(kErrInvalidNull);
    default: break;
    }
    CheckScalar(v);
    double d = 0;
    const HRESULT hr = v.ToR8(d);
    if (FAILED(hr))
        throw ErrorFromHResult(hr);
    return d;
}

std::int32_t ToLong(const Variant& v)
{
    switch (v.Type()) {
    case VT_I2: return v.I2Val();
    case VT_I4: return v.I4Val();
    case VT_EMPTY: return 0;
    case VT_NULL: Throw(kErrInvalidNull);
    default: break;
    }
    CheckScalar(v);
    std::int32_t i = 0;
    const HRESULT hr = v.ToI4(i);
    if (FAILED(hr))
        throw ErrorFromHResult(hr);
    return i;
}

std::int16_t ToInteger(const Variant& v)
{
    const std::int32_t i = ToLong(v);
    if (i < -32768 || i > 32767)
        Throw(kErrOverflow);
    return static_cast<std::int16_t>(i);
}

bool ToBool(const Variant& v)
{
    switch (v.Type()) {
    case VT_BOOL: return v.BoolVal() != 0;
    case VT_I2: return v.I2Val() != 0;
    case VT_I4: return v.I4Val() != 0;
    case VT_EMPTY: return false;
    case VT_NULL: Throw(kErrInvalidNull);
    default: break;
    }
    CheckScalar(v);
    bool b = false;
    const HRESULT hr = v.ToBool(b);
    if (FAILED(hr))
        throw ErrorFromHResult(hr);
    return b;
}

// Booleans become words and not -1 or 0 through VARIANT_ALPHABOOL. Empty gives an empty string,
// but Null throws.
QString ToStr(const Variant& v)
{
    if (v.Type() == VT_BSTR)
        return v.StrVal();
    if (v.IsEmpty())
        return {};
    if (v.IsNull())
        Throw(kErrInvalidNull);
    CheckScalar(v);
    QString s;
    const HRESULT hr = v.ToString(s, VARIANT_ALPHABOOL);
    if (FAILED(hr))
        throw ErrorFromHResult(hr);
    return s;
}

Variant WholeNumber(double value)
{
    // The value must already be whole, since the casts would drop a fraction. 40000 becomes a Long
    // and 3000000000 stays a Double.
    if (value >= -32768 && value <= 32767)
        return Variant(static_cast<std::int16_t>(value));
    if (value >= -2147483648.0 && value <= 2147483647.0)
        return Variant(static_cast<std::int32_t>(value));
    return Variant(value);
}

ScriptException ErrorFromHResult(HRESULT hr, const ExcepInfo* excep)
{
    static constexpr struct
    {
        HRESULT hr;
        int number;
    } kMap[] = {
        {DISP_E_MEMBERNOTFOUND, kErrNotSupported}, {DISP_E_UNKNOWNNAME, kErrNotSupported},
        {DISP_E_BADPARAMCOUNT, kErrWrongArgs},     {DISP_E_PARAMNOTOPTIONAL, kErrArgNotOptional},
        {DISP_E_TYPEMISMATCH, kErrTypeMismatch},   {DISP_E_OVERFLOW, kErrOverflow},
        {DISP_E_BADINDEX, kErrSubscript},          {DISP_E_DIVBYZERO, kErrDivByZero},
        {DISP_E_NOTACOLLECTION, kErrNotCollection}, {E_OUTOFMEMORY, kErrOutOfMemory},
        {DISP_E_ARRAYISLOCKED, kErrArrayLocked},   {E_INVALIDARG, kErrInvalidCall},
        {DISP_E_BADVARTYPE, kErrTypeMismatch},     {CO_E_CLASSSTRING, kErrCantCreate},
        {REGDB_E_CLASSNOTREG, kErrCantCreate},     {CLASS_E_CLASSNOTAVAILABLE, kErrCantCreate},
    };
    if (hr == DISP_E_EXCEPTION && excep) {
        // An exception that carries no status code is given E_FAIL, so the script does not see a
        // failure reported with a success code.
        const HRESULT scode = excep->scode ? excep->scode : E_FAIL;
        ScriptException e;
        e.scode = scode;
        e.number = ErrorNumberOf(scode);
        e.description = excep->description;
        if (e.description.isEmpty())
            e.description = ErrorText(e.number);
        e.source = excep->source;
        return e;
    }
    for (const auto& m : kMap)
        if (m.hr == hr) {
            // The language's own number and text are the default. An object's description replaces
            // them only when it is not blank, so the script is not left with an empty message.
            ScriptException e = MakeError(m.number);
            // An object that refused the call with its reason left it for the script.
            std::optional<com::ErrorInfo> info;
            if (com::GetErrorInfo(info) == S_OK && info && !info->description.isEmpty()) {
                e.description = info->description;
                e.source = info->source;
            }
            return e;
        }
    const int number = ErrorNumberOf(hr);
    // A result different from hr means ErrorNumberOf found a script error number for it. Otherwise
    // the raw status itself becomes the error number below.
    if (number != hr)
        return MakeError(number);
    // A failure of the object's own: its error information, when it left any, says why.
    ScriptException e = MakeError(0);
    e.number = hr;
    e.scode = hr;
    std::optional<com::ErrorInfo> info;
    if (com::GetErrorInfo(info) == S_OK && info) {
        e.description = info->description;
        e.source = info->source;
    }
    if (e.description.isEmpty())
        e.description = QStringLiteral("Unknown runtime error");
    return e;
}

} // namespace vbs
