// Automation values and their OLE conversion rules.
#include "platform/com/Variant.h"

#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/com/TypeInfo.h"
#include "platform/win32/CLocale.h"

#include <QRegularExpression>
#include <algorithm>
#include <cassert>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace com {

namespace {

// A scalar read out of a variant before it is narrowed to the target type.
struct Number
{
    // Tells which of i and d holds the value; AsDouble hides the difference from callers that want
    // a real.
    bool isReal = false;
    std::int64_t i = 0;
    double d = 0;
    // Remembered so that NarrowInteger can let True, stored as -1, into an unsigned type where a
    // plain -1 overflows.
    bool isBool = false;
    double AsDouble() const { return isReal ? d : static_cast<double>(i); }
};

// Number text as the OLE parser reads it in the C locale: blanks around,
// a sign, digits with an optional fraction and exponent, or &H / &O integers
// (16-bit when they fit four hex digits, as the script language has it).
bool ParseNumberText(const QString& text, Number& out)
{
    const QByteArray latin = text.trimmed().toLatin1();
    const char* p = latin.constData();
    const char* end = p + latin.size();
    if (p == end)
        return false;
    // At least one character must follow the prefix. A bare "&H" falls through to the decimal
    // scan, which refuses it for want of a digit.
    if (end - p > 2 && p[0] == '&' && (p[1] == 'H' || p[1] == 'h' || p[1] == 'O' || p[1] == 'o')) {
        const bool hex = p[1] == 'H' || p[1] == 'h';
        std::uint64_t v = 0;
        auto [ptr, ec] = std::from_chars(p + 2, end, v, hex ? 16 : 8);
        // The text must be used up to its end and fit 32 bits, so "&H12G" and "&H100000000" are
        // refused.
        if (ec != std::errc() || ptr != end || v > 0xFFFFFFFFull)
            return false;
        // The digits as written decide the width, leading zeros included: &HFFFF is -1, but
        // &H0FFFF has five digits and is 65535. Octal is read as 32 bits whatever its length.
        const std::ptrdiff_t digits = end - (p + 2);
        out.isReal = false;
        if (hex && digits <= 4)
            out.i = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
        else
            out.i = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return true;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Only digits, one point and an exponent: no "inf", "nan" or hex floats.
    const char* q = p;
    // Set by a digit on either side of the point, so "5." and ".5" are numbers while "." is not.
    bool digits = false;
    while (q < end && *q >= '0' && *q <= '9')
        ++q, digits = true;
    if (q < end && *q == '.') {
        ++q;
        while (q < end && *q >= '0' && *q <= '9')
            ++q, digits = true;
    }
    if (!digits)
        return false;
    // D is accepted as an exponent letter beside E, so "1D3" reads as 1000. An exponent letter
    // without digits after it makes the text invalid.
    if (q < end && (*q == 'e' || *q == 'E' || *q == 'd' || *q == 'D')) {
        ++q;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        const char* expStart = q;
        while (q < end && *q >= '0' && *q <= '9')
            ++q;
        if (q == expStart)
            return false;
    }
    if (q != end)
        return false;
    // Starts after the sign, because std::from_chars does not accept a leading plus; the sign is
    // put back at the end. D exponents become e, the form from_chars knows.
    std::string normal(p, end);
    for (char& c : normal)
        if (c == 'd' || c == 'D')
            c = 'e';
    double v = 0;
    auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    if (ptr != normal.data() + normal.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return false;
    if (ec == std::errc::result_out_of_range && std::fabs(v) > 1)
        v = std::numeric_limits<double>::infinity();
    out.isReal = true;
    out.d = negative ? -v : v;
    return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date (month 1..12).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the month arithmetic free of it.
    y -= m <= 2;
    // Floor division, so years before 0 still fall in the right 400-year block.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 31 for
    // April. For 1899-12-30 the month is 9, which gives 275 + 30 - 1 = 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1899-12-30 this is 4 * 146097 + 109511 - 719468 = -25569.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same years that begin in March. Day 0 becomes 719468,
// which is block 4, day 135080 of the block, year 369 and day 306 of that year, hence month 10
// from March: 1970-01-01.
void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365, so the last day of a leap year
    // does not spill into the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the calendar year they were taken from.
    y = static_cast<int>(yy + (m <= 2));
}

// Equals -25569: the day number of serial 0, so serial 25569 is 1970-01-01.
const long long kEpochOffset = DaysFromCivil(1899, 12, 30);

// Both limits are included. NaN fails the comparisons and so counts as out of range.
bool InDateRange(double serial) { return serial >= kMinDateSerial && serial <= kMaxDateSerial; }

HRESULT ReadNumber(const Variant& src, unsigned flags, Number& out);

// An object stands for its default (memid 0) value.
HRESULT ReadDefaultValue(const Variant& src, unsigned flags, Variant& value)
{
    if (flags & VARIANT_NOVALUEPROP)
        return DISP_E_TYPEMISMATCH;
    // Null for an empty reference and also for an object that has no Dispatch side.
    Dispatch* d = src.DispatchVal();
    if (!d)
        return DISP_E_TYPEMISMATCH;
    // Asks for a property get or a method at once, because a default member may be either; it is
    // called without arguments.
    HRESULT hr = d->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &value);
    if (FAILED(hr))
        return hr;
    // Refusing an object here ends the recursion: the callers call themselves again with the
    // value, and that second call cannot meet another object.
    if (value.IsObject())
        return DISP_E_TYPEMISMATCH;
    return S_OK;
}

// Brings the scalar types to one Number so that a target type needs a single narrowing step. Empty
// reads as 0. Null, error codes, arrays and plain Unknown objects are a type mismatch.
HRESULT ReadNumber(const Variant& src, unsigned flags, Number& out)
{
    switch (src.Type()) {
    case VT_EMPTY: out = {}; return S_OK;
    case VT_I1: out = {false, src.I1Val()}; return S_OK;
    case VT_I2: out = {false, src.I2Val()}; return S_OK;
    case VT_I4: out = {false, src.I4Val()}; return S_OK;
    case VT_UI1: out = {false, src.UI1Val()}; return S_OK;
    case VT_UI2: out = {false, src.UI2Val()}; return S_OK;
    case VT_UI4: out = {false, src.UI4Val()}; return S_OK;
    // True is -1 as a number, by the automation convention, and carries the flag that
    // NarrowInteger looks at.
    case VT_BOOL: out = {false, src.BoolVal() ? -1 : 0, 0, true}; return S_OK;
    case VT_R4: out = {true, 0, src.R4Val()}; return S_OK;
    case VT_R8: out = {true, 0, src.R8Val()}; return S_OK;
    case VT_DATE: out = {true, 0, src.DateVal()}; return S_OK;
    // Currency is stored in ten-thousandths, so 12345 units read as 1.2345.
    case VT_CY: out = {true, 0, static_cast<double>(src.CyVal()) / 10000.0}; return S_OK;
    case VT_BSTR: return ParseNumberText(src.StrVal(), out) ? S_OK : DISP_E_TYPEMISMATCH;
    case VT_DISPATCH: {
        Variant value;
        HRESULT hr = ReadDefaultValue(src, flags, value);
        return FAILED(hr) ? hr : ReadNumber(value, flags, out);
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

// Integers round half to even (2.5 -> 2, 3.5 -> 4) and must fit the target.
template <class T>
HRESULT NarrowInteger(const Number& n, T& out)
{
    // Both limits are exact as doubles because the types used here have at most 32 bits. A 64-bit
    // T would have its maximum rounded up, and the range test would let too much through.
    constexpr auto lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<T>::max());
    if (!n.isReal) {
        if (n.i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            n.i > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
            // Booleans (-1) in unsigned types wrap as the platform does.
            if constexpr (std::is_unsigned_v<T>) {
                // True becomes 255 in a VT_UI1 and 65535 in a VT_UI2, while a VT_I4 of -1
                // overflows in both.
                if (n.isBool && n.i == -1) {
                    out = std::numeric_limits<T>::max();
                    return S_OK;
                }
            }
            return DISP_E_OVERFLOW;
        }
        out = static_cast<T>(n.i);
        return S_OK;
    }
    // Tested on its own because NaN passes both range comparisons below, and casting it to an
    // integer is undefined.
    if (std::isnan(n.d))
        return DISP_E_OVERFLOW;
    const double r = std::nearbyint(n.d); // default rounding mode: to nearest, ties to even
    // The range is tested after rounding: for a VT_I2, 32767.4 becomes 32767 and fits, while
    // 32767.5 becomes 32768 and overflows.
    if (r < lo || r > hi)
        return DISP_E_OVERFLOW;
    out = static_cast<T>(r);
    return S_OK;
}

// A real as the language writes it: rounded to `digits` significant digits, in fixed
// notation while that needs at most `digits` integer digits and `digits` decimals
// (1/3 is 0.333333333333333, 0.0000123 stays as it is), else as d.dddE+xx with at
// least two exponent digits (1/36 is 2.77777777777778E-02, 1E15 is 1E+15).
QString FormatReal(double v, int digits)
{
    // Also catches negative zero, which would otherwise be written with a minus sign.
    if (v == 0)
        return QStringLiteral("0");
    if (!std::isfinite(v)) return QString::fromStdString(win32::FormatC("%G", v));
    // d.ddd...e±x: the rounding is done once, here, and decides the notation.
    const std::string e = win32::FormatC("%.*e", digits - 1, std::fabs(v));
    // Splits the text into its digits without the point and a decimal exponent: 1234.5 gives
    // digits 12345 (once trailing zeros are cut) and exponent 3.
    const std::size_t mark = e.find('e');
    std::string mantissa = e.substr(0, 1) + (mark > 2 ? e.substr(2, mark - 2) : std::string());
    const int exponent = std::atoi(e.c_str() + mark + 1);
    // Trailing zeros must go before the digits are counted, since the count decides the notation.
    // One digit is kept.
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    const int significant = static_cast<int>(mantissa.size());
    // The decimals fixed notation would need. With 15 digits, 1/3 has exponent -1 and needs 14 + 1
    // = 15, which still fits; 1/36 has exponent -2 and needs 16, so it takes the exponent form.
    const int decimals = std::max(0, significant - 1 - exponent);
    std::string text = v < 0 ? "-" : "";
    if (exponent < digits && decimals <= digits) {
        if (exponent < 0) {
            // 0.0000123 has digits 123 and exponent -5, so four zeros go between the point and the
            // digits.
            text += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
        } else if (significant <= exponent + 1) {
            // A whole number gets back the zeros cut above: 1200 has digits 12 and exponent 3, so
            // two zeros are added.
            text += mantissa + std::string(static_cast<std::size_t>(exponent + 1 - significant), '0');
        } else {
            // The point goes after exponent + 1 digits: 12345 with exponent 3 becomes 1234.5.
            text += mantissa.substr(0, static_cast<std::size_t>(exponent + 1)) + '.' +
                    mantissa.substr(static_cast<std::size_t>(exponent + 1));
        }
    } else {
        text += mantissa.substr(0, 1);
        if (significant > 1) text += '.' + mantissa.substr(1);
        text += win32::FormatC("E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    }
    return QString::fromStdString(text);
}

// Writes a value in a form that does not depend on the user's locale. Empty becomes an empty
// string; Null, error codes and arrays are a type mismatch.
HRESULT ToText(const Variant& src, unsigned flags, QString& out)
{
    switch (src.Type()) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_BSTR: out = src.StrVal(); return S_OK;
    case VT_I1: out = QString::number(src.I1Val()); return S_OK;
    case VT_I2: out = QString::number(src.I2Val()); return S_OK;
    case VT_I4: out = QString::number(src.I4Val()); return S_OK;
    case VT_UI1: out = QString::number(src.UI1Val()); return S_OK;
    case VT_UI2: out = QString::number(src.UI2Val()); return S_OK;
    case VT_UI4: out = QString::number(src.UI4Val()); return S_OK;
    // Seven significant digits suit a float, so 0.1 is written as 0.1 and not with the digits that
    // appear when the float is widened to a double. A double gets fifteen for the same reason.
    case VT_R4: out = FormatReal(src.R4Val(), 7); return S_OK;
    case VT_R8: out = FormatReal(src.R8Val(), 15); return S_OK;
    case VT_CY: {
        // Exact: the whole part and up to four decimals without trailing zeros.
        const std::int64_t v = src.CyVal();
        // The magnitude is taken in unsigned arithmetic because the smallest 64-bit value has no
        // positive counterpart.
        const std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        out = QString::number(mag / 10000);
        std::uint64_t frac = mag % 10000;
        if (frac) {
            // The padding keeps the leading zeros of the fraction: -120500 units have the fraction
            // 500, which becomes "0500", then "05", and the result is -12.05.
            QString digits = QString::number(frac).rightJustified(4, QLatin1Char('0'));
            while (digits.endsWith(QLatin1Char('0')))
                digits.chop(1);
            out += QLatin1Char('.') + digits;
        }
        // The sign goes on last, so -0.5 keeps it although its whole part is 0.
        if (v < 0)
            out.prepend(QLatin1Char('-'));
        return S_OK;
    }
    case VT_DATE:
        // Checked before formatting, because DateFromSerial casts the day count to an integer
        // without a test of its own.
        if (!InDateRange(src.DateVal()))
            return DISP_E_OVERFLOW;
        out = DateText(src.DateVal());
        return S_OK;
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL)
            out = src.BoolVal() ? QStringLiteral("True") : QStringLiteral("False");
        else
            out = src.BoolVal() ? QStringLiteral("-1") : QStringLiteral("0");
        return S_OK;
    case VT_DISPATCH: {
        // The flags travel with the default value, so VARIANT_ALPHABOOL also applies to a boolean
        // that an object returns.
        Variant value;
        HRESULT hr = ReadDefaultValue(src, flags, value);
        return FAILED(hr) ? hr : ToText(value, flags, out);
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToBoolean(const Variant& src, unsigned flags, bool& out)
{
    // The words are tried before numbers. Other text must read as a number, so "0" is false, "-1"
    // is true and "abc" is a type mismatch.
    if (src.Type() == VT_BSTR) {
        const QString t = src.StrVal().trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String("#TRUE#"), Qt::CaseInsensitive) == 0) {
            out = true;
            return S_OK;
        }
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String("#FALSE#"), Qt::CaseInsensitive) == 0) {
            out = false;
            return S_OK;
        }
    }
    Number n;
    HRESULT hr = ReadNumber(src, flags, n);
    if (FAILED(hr))
        return hr;
    // No rounding takes place, so 0.4 is true although it would become 0 as an integer.
    out = n.isReal ? n.d != 0 : n.i != 0;
    return S_OK;
}

// Text reads as a date; numbers, booleans and Empty are serials already.
HRESULT ToDateSerial(const Variant& src, unsigned flags, double& out)
{
    // The object is resolved here and not in ReadNumber, so that a default value that is text is
    // read as a date and not as a number.
    if (src.Type() == VT_DISPATCH) {
        Variant value;
        HRESULT hr = ReadDefaultValue(src, flags, value);
        return FAILED(hr) ? hr : ToDateSerial(value, flags, out);
    }
    if (src.Type() == VT_BSTR)
        return ParseDateText(src.StrVal(), out) ? S_OK : DISP_E_TYPEMISMATCH;
    Number n;
    HRESULT hr = ReadNumber(src, flags, n);
    if (FAILED(hr))
        return hr;
    const double d = n.AsDouble();
    // The limits of a date hold for numbers too; a VT_R8 beyond them overflows instead of becoming
    // a date that cannot be shown.
    if (std::isnan(d) || !InDateRange(d))
        return DISP_E_OVERFLOW;
    out = d;
    return S_OK;
}

// Plain decimal text ("-1234.56789") to currency without a detour through
// double, which would lose the last digits of large amounts. False for other forms.
bool CurrencyFromText(const QString& text, Variant& out, HRESULT& hr)
{
    // False leaves out and hr untouched, and the caller then tries the general number path. True
    // means the text was dealt with here: out holds the amount, or hr the overflow.
    const QString t = text.trimmed();
    qsizetype i = 0;
    const bool negative = i < t.size() && t[i] == QLatin1Char('-');
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    // The amount in ten-thousandths. 128 bits let the value run past the 64-bit range, so the
    // overflow can be tested afterwards.
    __int128 scaled = 0;
    int decimals = 0;
    bool point = false;
    bool digits = false;
    int dropped = -1; // first digit beyond the fourth decimal
    // Set when a non-zero digit follows the first dropped one, which tells an exact half from
    // slightly more than a half.
    bool droppedRest = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        digits = true;
        const int d = c.unicode() - '0';
        // From the fifth decimal on, digits no longer enter the amount and serve the rounding
        // alone.
        if (point && decimals == 4) {
            if (dropped < 0)
                dropped = d;
            else if (d)
                droppedRest = true;
            continue;
        }
        scaled = scaled * 10 + d;
        if (point)
            ++decimals;
        // Beyond 2^64 the amount cannot fit whatever follows, and stopping here keeps a long run
        // of digits from overflowing the 128 bits too.
        if (scaled > (__int128(1) << 64))
            break;
    }
    if (!digits)
        return false;
    // Brings shorter fractions to four decimals: "1.5" is 15 with one decimal and becomes 15000.
    for (; decimals < 4; ++decimals)
        scaled *= 10;
    // Rounds half to even on the magnitude: "-1234.56789" holds 12345678 with 9 dropped and ends
    // as -1234.5679. "0.00005" stays at 0, and "0.00015" goes from 1 to 2 units.
    if (dropped > 5 || (dropped == 5 && (droppedRest || scaled % 2)))
        ++scaled;
    if (negative)
        scaled = -scaled;
    if (scaled > std::numeric_limits<std::int64_t>::max() || scaled < std::numeric_limits<std::int64_t>::min())
        hr = DISP_E_OVERFLOW;
    else
        out = Variant::Cy(static_cast<std::int64_t>(scaled));
    return true;
}

// Builds a new array with the same bounds and sends the elements through GetElement and
// PutElement, which does the conversion. The first element that fails ends the work, and out keeps
// its old value.
HRESULT ConvertArray(const Variant& src, VARTYPE vt, Variant& out)
{
    const VARTYPE elem = vt & VT_TYPEMASK;
    SafeArray* a = src.ArrayVal();
    if (!a)
        return DISP_E_TYPEMISMATCH;
    if (a->ElementType() == elem) {
        out = Variant(a->Copy());
        return S_OK;
    }
    auto copy = SafeArray::Create(elem, a->Bounds());
    if (!copy)
        return DISP_E_BADVARTYPE;
    const std::uint32_t count = a->ElementCount();
    std::vector<std::int32_t> index(a->Dims());
    for (unsigned d = 0; d < a->Dims(); ++d)
        index[d] = a->Bounds()[d].lowerBound;
    for (std::uint32_t k = 0; k < count; ++k) {
        Variant item;
        HRESULT hr = a->GetElement(index, item);
        if (SUCCEEDED(hr))
            hr = copy->PutElement(index, item);
        if (FAILED(hr))
            return hr;
        for (unsigned d = 0; d < index.size(); ++d) { // first dimension fastest
            // Counts the index up like an odometer: a dimension that passes its upper bound goes
            // back to its lower bound and the next one advances. Bounds of 2 by 3 from 0 give
            // (0,0), (1,0), (0,1), (1,1) and so on.
            if (++index[d] < a->Bounds()[d].lowerBound + static_cast<std::int32_t>(a->Bounds()[d].elements))
                break;
            index[d] = a->Bounds()[d].lowerBound;
        }
    }
    out = Variant(std::move(copy));
    return S_OK;
}

} // namespace

// A copied reference still points at the same target, and a copied object is the same object with
// one more reference. An array is duplicated, so changes to the copy's elements do not reach the
// original.
Variant::Variant(const Variant& other) : m_vt(other.m_vt), m_u(other.m_u), m_str(other.m_str), m_obj(other.m_obj)
{
    if (other.m_array)
        m_array = other.m_array->Copy();
}

// The source becomes VT_EMPTY. Its m_u keeps old bits, which is harmless because the type says
// which member may be read.
Variant::Variant(Variant&& other) noexcept
    : m_vt(std::exchange(other.m_vt, VT_EMPTY)), m_u(other.m_u), m_str(std::move(other.m_str)),
      m_obj(std::move(other.m_obj)), m_array(std::move(other.m_array))
{
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other) {
        // The copy is finished before this variant gives anything up. That keeps the old value if
        // copying throws, and it lets other be an element of this variant's own array.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        m_vt = std::exchange(other.m_vt, VT_EMPTY);
        m_u = other.m_u;
        m_str = std::move(other.m_str);
        m_obj = std::move(other.m_obj);
        m_array = std::move(other.m_array);
    }
    return *this;
}

Variant::~Variant() = default;

Variant::Variant(std::int16_t v) : m_vt(VT_I2) { m_u.i2 = v; }
Variant::Variant(std::int32_t v) : m_vt(VT_I4) { m_u.i4 = v; }
Variant::Variant(float v) : m_vt(VT_R4) { m_u.r4 = v; }
Variant::Variant(double v) : m_vt(VT_R8) { m_u.r8 = v; }
Variant::Variant(const QString& v) : m_vt(VT_BSTR), m_str(v) {}
Variant::Variant(const char* utf8) : m_vt(VT_BSTR), m_str(QString::fromUtf8(utf8)) {}
// A null object still gives VT_DISPATCH, which is an empty reference and not VT_EMPTY.
Variant::Variant(Dispatch* object) : m_vt(VT_DISPATCH), m_obj(object) {}
Variant::Variant(std::unique_ptr<SafeArray> a)
{
    // A null array leaves the variant as the default constructor makes it. Otherwise the type is
    // taken from the array, so the two agree from the start.
    if (a) {
        m_vt = VT_ARRAY | a->ElementType();
        m_array = std::move(a);
    }
}

Variant Variant::Null()
{
    Variant v;
    v.m_vt = VT_NULL;
    return v;
}

Variant Variant::Bool(bool b)
{
    Variant v;
    v.m_vt = VT_BOOL;
    v.m_u.b = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::I1(std::int8_t x)
{
    Variant v;
    v.m_vt = VT_I1;
    v.m_u.i1 = x;
    return v;
}

Variant Variant::UI1(std::uint8_t x)
{
    Variant v;
    v.m_vt = VT_UI1;
    v.m_u.ui1 = x;
    return v;
}

Variant Variant::UI2(std::uint16_t x)
{
    Variant v;
    v.m_vt = VT_UI2;
    v.m_u.ui2 = x;
    return v;
}

Variant Variant::UI4(std::uint32_t x)
{
    Variant v;
    v.m_vt = VT_UI4;
    v.m_u.ui4 = x;
    return v;
}

Variant Variant::Error(SCODE code)
{
    Variant v;
    v.m_vt = VT_ERROR;
    v.m_u.scode = code;
    return v;
}

// Shares r8 with VT_R8; the type alone makes it a date.
Variant Variant::Date(double serial)
{
    Variant v;
    v.m_vt = VT_DATE;
    v.m_u.r8 = serial;
    return v;
}

// The argument is already in ten-thousandths: 1.5 is passed as 15000.
Variant Variant::Cy(std::int64_t scaled)
{
    Variant v;
    v.m_vt = VT_CY;
    v.m_u.i8 = scaled;
    return v;
}

// An omitted argument travels as an error value with this code, which IsMissing looks for.
Variant Variant::Missing() { return Error(DISP_E_PARAMNOTFOUND); }

Variant Variant::Unknown(com::Unknown* object)
{
    Variant v;
    v.m_vt = VT_UNKNOWN;
    v.m_obj = object;
    return v;
}

Variant Variant::Ref(Variant* target) { return Ref(VT_VARIANT, target); }

// Stores the bare address: the target is not owned and must outlive the reference. It must have
// the type Deref and AssignThroughRef cast to: QString for VT_BSTR, ComPtr<com::Unknown> for
// objects, and std::unique_ptr<SafeArray> for an array.
Variant Variant::Ref(VARTYPE vt, void* target)
{
    Variant v;
    v.m_vt = static_cast<VARTYPE>(vt | VT_BYREF);
    v.m_u.ref = target;
    return v;
}

bool Variant::IsMissing() const
{
    // Looks through one variant reference, so an omitted argument that is passed on by reference
    // is still seen as missing.
    const Variant* v = this;
    if (m_vt == (VT_BYREF | VT_VARIANT) && RefVariant())
        v = RefVariant();
    return v->m_vt == VT_ERROR && v->m_u.scode == DISP_E_PARAMNOTFOUND;
}

bool Variant::IsObject() const { return m_vt == VT_DISPATCH || m_vt == VT_UNKNOWN; }

// The cast at run time also finds the Dispatch side of an object stored as VT_UNKNOWN. Null means
// no object or one without that side.
Dispatch* Variant::DispatchVal() const { return IsObject() ? dynamic_cast<Dispatch*>(m_obj.Get()) : nullptr; }

Variant* Variant::RefVariant() const
{
    return m_vt == (VT_BYREF | VT_VARIANT) ? static_cast<Variant*>(m_u.ref) : nullptr;
}

// Returns an independent value, so later changes to the target do not show in it. A null reference
// or null array reads as Empty.
Variant Variant::Deref() const
{
    if (!IsByRef())
        return *this;
    if (!m_u.ref)
        return Variant();
    const VARTYPE base = m_vt & ~VT_BYREF;
    void* p = m_u.ref;
    if (base & VT_ARRAY) {
        // An array reference points at the owning pointer and not at the array, so that
        // AssignThroughRef can put another array in its place.
        auto* holder = static_cast<std::unique_ptr<SafeArray>*>(p);
        return *holder ? Variant((*holder)->Copy()) : Variant();
    }
    switch (base) {
    // Follows a reference to a reference down to the value.
    case VT_VARIANT: return static_cast<Variant*>(p)->Deref();
    case VT_I1: return I1(*static_cast<std::int8_t*>(p));
    case VT_I2: return Variant(*static_cast<std::int16_t*>(p));
    case VT_I4: return Variant(*static_cast<std::int32_t*>(p));
    case VT_UI1: return UI1(*static_cast<std::uint8_t*>(p));
    case VT_UI2: return UI2(*static_cast<std::uint16_t*>(p));
    case VT_UI4: return UI4(*static_cast<std::uint32_t*>(p));
    case VT_R4: return Variant(*static_cast<float*>(p));
    case VT_R8: return Variant(*static_cast<double*>(p));
    case VT_DATE: return Date(*static_cast<double*>(p));
    case VT_CY: return Cy(*static_cast<std::int64_t*>(p));
    // Going through Bool turns a non-zero value other than -1 into -1.
    case VT_BOOL: return Bool(*static_cast<VARIANT_BOOL*>(p) != 0);
    case VT_ERROR: return Error(*static_cast<SCODE*>(p));
    case VT_BSTR: return Variant(*static_cast<QString*>(p));
    case VT_DISPATCH: {
        // Filled by hand because the holder gives a com::Unknown pointer, while the constructor
        // takes a Dispatch.
        Variant v;
        v.m_vt = VT_DISPATCH;
        v.m_obj = *static_cast<ComPtr<com::Unknown>*>(p);
        return v;
    }
    case VT_UNKNOWN: return Unknown(static_cast<ComPtr<com::Unknown>*>(p)->Get());
    default: return Variant();
    }
}

// Drops the value without looking at locks; Clear makes that test first.
void Variant::Reset()
{
    m_vt = VT_EMPTY;
    m_u = {};
    m_str.clear();
    m_obj = nullptr;
    m_array.reset();
}

HRESULT Variant::Clear()
{
    // Somebody still holds the address of a locked array's data, so the variant stays as it was.
    if (m_array && m_array->LockCount() > 0)
        return DISP_E_ARRAYISLOCKED;
    Reset();
    return S_OK;
}

// The same variant may be source and target because VariantChangeType works on its own copy of the
// source.
HRESULT Variant::ChangeType(VARTYPE vt, unsigned flags) { return VariantChangeType(*this, *this, flags, vt); }

HRESULT VariantChangeType(Variant& dst, const Variant& srcIn, unsigned flags, VARTYPE vt)
{
    // Taken first, because dst may be the same variant as srcIn. dst is written when the
    // conversion has succeeded, so a failure leaves it as it was. A dst that is a reference is
    // replaced, not written through.
    const Variant src = srcIn.Deref();
    if (vt & VT_BYREF)
        return DISP_E_BADVARTYPE;
    // Must come before the checks below: it lets Null stay Null and error codes stay error codes,
    // which the later cases refuse.
    if (vt == VT_VARIANT || vt == src.Type()) {
        dst = src;
        return S_OK;
    }
    Variant out;
    if (vt & VT_ARRAY) {
        if (!src.IsArray())
            return DISP_E_TYPEMISMATCH;
        HRESULT hr = ConvertArray(src, vt, out);
        if (FAILED(hr))
            return hr;
        dst = std::move(out);
        return S_OK;
    }
    if (src.IsArray())
        return DISP_E_TYPEMISMATCH;
    // Null has no value to convert, so it is not read as 0 or as empty text. Turning it into Empty
    // is allowed.
    if (src.IsNull() && vt != VT_EMPTY)
        return DISP_E_TYPEMISMATCH;

    HRESULT hr = S_OK;
    Number n;
    switch (vt) {
    // out is still Empty here, so the old value is simply dropped.
    case VT_EMPTY: break;
    case VT_NULL: return DISP_E_TYPEMISMATCH;
    case VT_I1: {
        std::int8_t x = 0;
        // This pattern returns in the other integer cases: hr keeps the first failure, and out is
        // set when both reading and narrowing succeed.
        if (SUCCEEDED(hr = ReadNumber(src, flags, n)) && SUCCEEDED(hr = NarrowInteger(n, x)))
            out = Variant::I1(x);
        break;
    }
    case VT_I2: {
        std::int16_t x = 0;
        if (SUCCEEDED(hr = ReadNumber(src, flags, n)) && SUCCEEDED(hr = NarrowInteger(n, x)))
            out = Variant(x);
        break;
    }
    case VT_I4: {
        std::int32_t x = 0;
        // ReadNumber refuses error codes, so the code is taken over here as it is. VT_UI4 keeps
        // the same 32 bits, and a code of -1 becomes 4294967295 there.
        if (src.Type() == VT_ERROR) {
            out = Variant(src.ErrorVal());
            break;
        }
        if (SUCCEEDED(hr = ReadNumber(src, flags, n)) && SUCCEEDED(hr = NarrowInteger(n, x)))
            out = Variant(x);
        break;
    }
    case VT_UI1: {
        std::uint8_t x = 0;
        if (SUCCEEDED(hr = ReadNumber(src, flags, n)) && SUCCEEDED(hr = NarrowInteger(n, x)))
            out = Variant::UI1(x);
        break;
    }
    case VT_UI2: {
        std::uint16_t x = 0;
        if (SUCCEEDED(hr = ReadNumber(src, flags, n)) && SUCCEEDED(hr = NarrowInteger(n, x)))
            out = Variant::UI2(x);
        break;
    }
    case VT_UI4: {
        std::uint32_t x = 0;
        if (src.Type() == VT_ERROR) {
            out = Variant::UI4(static_cast<std::uint32_t>(src.ErrorVal()));
            break;
        }
        if (SUCCEEDED(hr = ReadNumber(src, flags, n)) && SUCCEEDED(hr = NarrowInteger(n, x)))
            out = Variant::UI4(x);
        break;
    }
    case VT_R4:
        if (SUCCEEDED(hr = ReadNumber(src, flags, n))) {
            const double d = n.AsDouble();
            // Tested before the cast, which is undefined for a double beyond the range of float.
            // Infinity fails the same comparison.
            if (std::isnan(d) || std::fabs(d) > FLT_MAX)
                hr = DISP_E_OVERFLOW;
            else
                out = Variant(static_cast<float>(d));
        }
        break;
    case VT_R8:
        if (SUCCEEDED(hr = ReadNumber(src, flags, n))) {
            const double d = n.AsDouble();
            if (std::isinf(d) || std::isnan(d))
                hr = DISP_E_OVERFLOW;
            else
                out = Variant(d);
        }
        break;
    case VT_DATE: {
        double serial = 0;
        if (SUCCEEDED(hr = ToDateSerial(src, flags, serial)))
            out = Variant::Date(serial);
        break;
    }
    case VT_CY:
        // Plain decimals take the exact route. Text with an exponent or an &H prefix makes
        // CurrencyFromText answer false and goes on through ReadNumber.
        if (src.Type() == VT_BSTR && CurrencyFromText(src.StrVal(), out, hr))
            break;
        if (SUCCEEDED(hr = ReadNumber(src, flags, n))) {
            // The largest whole amount that can be multiplied by 10000 within 64 bits:
            // 922337203685477.
            constexpr std::int64_t kMaxWhole = std::numeric_limits<std::int64_t>::max() / 10000;
            if (!n.isReal) {
                if (n.i > kMaxWhole || n.i < -kMaxWhole)
                    hr = DISP_E_OVERFLOW;
                else
                    out = Variant::Cy(n.i * 10000);
            } else {
                const double scaled = std::nearbyint(n.d * 10000.0); // ties to even
                // The literal is 2^63 as a double, one more than the largest 64-bit integer, hence
                // >= and not >.
                if (std::isnan(scaled) || std::fabs(scaled) >= 9.2233720368547758e18)
                    hr = DISP_E_OVERFLOW;
                else
                    out = Variant::Cy(static_cast<std::int64_t>(scaled));
            }
        }
        break;
    case VT_BOOL: {
        bool b = false;
        if (SUCCEEDED(hr = ToBoolean(src, flags, b)))
            out = Variant::Bool(b);
        break;
    }
    case VT_BSTR: {
        QString s;
        if (SUCCEEDED(hr = ToText(src, flags, s)))
            out = Variant(s);
        break;
    }
    case VT_ERROR:
        // A source that is already an error code returned earlier; nothing else converts to one.
        hr = DISP_E_TYPEMISMATCH;
        break;
    case VT_DISPATCH:
        // Empty and a null VT_UNKNOWN both become a null object. An object that exists but has no
        // Dispatch side gives E_NOINTERFACE, which tells it apart from a value that is no object.
        if (src.IsEmpty())
            out = Variant(static_cast<Dispatch*>(nullptr));
        else if (src.IsObject() && (src.DispatchVal() || !src.UnknownVal()))
            out = Variant(src.DispatchVal());
        else
            hr = src.IsObject() ? E_NOINTERFACE : DISP_E_TYPEMISMATCH;
        break;
    case VT_UNKNOWN:
        if (src.IsEmpty() || src.IsObject())
            out = Variant::Unknown(src.UnknownVal());
        else
            hr = DISP_E_TYPEMISMATCH;
        break;
    default: return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr))
        return hr;
    dst = std::move(out);
    return S_OK;
}

// This and the six readers below convert a temporary, so the variant itself keeps its type.
// References are followed, and an object is asked for its default value. out is written on success
// alone, so a caller can set a fallback beforehand.
HRESULT Variant::ToI2(std::int16_t& out) const
{
    Variant v;
    HRESULT hr = VariantChangeType(v, *this, 0, VT_I2);
    if (SUCCEEDED(hr))
        out = v.I2Val();
    return hr;
}

HRESULT Variant::ToI4(std::int32_t& out) const
{
    Variant v;
    HRESULT hr = VariantChangeType(v, *this, 0, VT_I4);
    if (SUCCEEDED(hr))
        out = v.I4Val();
    return hr;
}

// True reads as 4294967295 here, while a negative number overflows.
HRESULT Variant::ToUI4(std::uint32_t& out) const
{
    Variant v;
    HRESULT hr = VariantChangeType(v, *this, 0, VT_UI4);
    if (SUCCEEDED(hr))
        out = v.UI4Val();
    return hr;
}

HRESULT Variant::ToR8(double& out) const
{
    Variant v;
    HRESULT hr = VariantChangeType(v, *this, 0, VT_R8);
    if (SUCCEEDED(hr))
        out = v.R8Val();
    return hr;
}

HRESULT Variant::ToDate(double& serial) const
{
    Variant v;
    HRESULT hr = VariantChangeType(v, *this, 0, VT_DATE);
    if (SUCCEEDED(hr))
        serial = v.DateVal();
    return hr;
}

HRESULT Variant::ToBool(bool& out) const
{
    Variant v;
    HRESULT hr = VariantChangeType(v, *this, 0, VT_BOOL);
    if (SUCCEEDED(hr))
        out = v.BoolVal() != 0;
    return hr;
}

// The one reader that takes flags, since VARIANT_ALPHABOOL changes how a boolean is written.
HRESULT Variant::ToString(QString& out, unsigned flags) const
{
    Variant v;
    HRESULT hr = VariantChangeType(v, *this, flags, VT_BSTR);
    if (SUCCEEDED(hr))
        out = v.StrVal();
    return hr;
}

// Writes where a by-reference argument points. A variant that is no reference is simply replaced.
HRESULT Variant::AssignThroughRef(const Variant& valueIn)
{
    if (!IsByRef()) {
        *this = valueIn.Deref();
        return S_OK;
    }
    if (!m_u.ref)
        return E_POINTER;
    const VARTYPE base = m_vt & ~VT_BYREF;
    void* p = m_u.ref;
    if (base == VT_VARIANT) {
        Variant* target = static_cast<Variant*>(p);
        // A variant that is itself a reference passes the value on, so the write lands at the end
        // of the chain.
        if (target->IsByRef())
            return target->AssignThroughRef(valueIn);
        *target = valueIn.Deref();
        return S_OK;
    }
    Variant v;
    // Converted into a temporary first, so the target keeps its old value when the types do not
    // fit.
    HRESULT hr = VariantChangeType(v, valueIn, 0, base);
    if (FAILED(hr))
        return hr;
    if (base & VT_ARRAY) {
        *static_cast<std::unique_ptr<SafeArray>*>(p) = std::move(v.m_array);
        return S_OK;
    }
    // v now has exactly the type base, so each case reads the member of m_u that the conversion
    // filled.
    switch (base) {
    case VT_I1: *static_cast<std::int8_t*>(p) = v.m_u.i1; break;
    case VT_I2: *static_cast<std::int16_t*>(p) = v.m_u.i2; break;
    case VT_I4: *static_cast<std::int32_t*>(p) = v.m_u.i4; break;
    case VT_UI1: *static_cast<std::uint8_t*>(p) = v.m_u.ui1; break;
    case VT_UI2: *static_cast<std::uint16_t*>(p) = v.m_u.ui2; break;
    case VT_UI4: *static_cast<std::uint32_t*>(p) = v.m_u.ui4; break;
    case VT_R4: *static_cast<float*>(p) = v.m_u.r4; break;
    case VT_R8:
    case VT_DATE: *static_cast<double*>(p) = v.m_u.r8; break;
    case VT_CY: *static_cast<std::int64_t*>(p) = v.m_u.i8; break;
    case VT_BOOL: *static_cast<VARIANT_BOOL*>(p) = v.m_u.b; break;
    case VT_ERROR: *static_cast<SCODE*>(p) = v.m_u.scode; break;
    case VT_BSTR: *static_cast<QString*>(p) = v.m_str; break;
    case VT_DISPATCH:
    case VT_UNKNOWN: *static_cast<ComPtr<com::Unknown>*>(p) = v.m_obj; break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// Compares without conversion, so a VT_I2 of 1 differs from a VT_I4 of 1. References are equal
// when they point to the same place, whatever is stored there.
bool Variant::operator==(const Variant& other) const
{
    if (m_vt != other.m_vt)
        return false;
    if (IsByRef())
        return m_u.ref == other.m_u.ref;
    if (IsArray()) {
        const SafeArray* a = m_array.get();
        const SafeArray* b = other.m_array.get();
        if (!a || !b)
            return a == b;
        if (a->Bounds().size() != b->Bounds().size())
            return false;
        // Lower bounds count too: an array from 0 to 2 differs from one from 1 to 3 with the same
        // elements.
        for (std::size_t d = 0; d < a->Bounds().size(); ++d)
            if (a->Bounds()[d].elements != b->Bounds()[d].elements ||
                a->Bounds()[d].lowerBound != b->Bounds()[d].lowerBound)
                return false;
        std::vector<std::int32_t> index(a->Dims());
        for (unsigned d = 0; d < a->Dims(); ++d)
            index[d] = a->Bounds()[d].lowerBound;
        for (std::uint32_t k = 0; k < a->ElementCount(); ++k) {
            Variant x, y;
            // The bounds were found equal, so one index serves both arrays. Elements are compared
            // by this same operator, which lets variants inside arrays hold arrays.
            a->GetElement(index, x);
            b->GetElement(index, y);
            if (!(x == y))
                return false;
            for (unsigned d = 0; d < index.size(); ++d) {
                if (++index[d] < a->Bounds()[d].lowerBound + static_cast<std::int32_t>(a->Bounds()[d].elements))
                    break;
                index[d] = a->Bounds()[d].lowerBound;
            }
        }
        return true;
    }
    switch (m_vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I1: return m_u.i1 == other.m_u.i1;
    case VT_I2: return m_u.i2 == other.m_u.i2;
    case VT_I4: return m_u.i4 == other.m_u.i4;
    case VT_UI1: return m_u.ui1 == other.m_u.ui1;
    case VT_UI2: return m_u.ui2 == other.m_u.ui2;
    case VT_UI4: return m_u.ui4 == other.m_u.ui4;
    case VT_R4: return m_u.r4 == other.m_u.r4;
    // The comparison is exact, and NaN is unequal even to itself.
    case VT_R8:
    case VT_DATE: return m_u.r8 == other.m_u.r8;
    case VT_CY: return m_u.i8 == other.m_u.i8;
    case VT_BOOL: return m_u.b == other.m_u.b;
    case VT_ERROR: return m_u.scode == other.m_u.scode;
    case VT_BSTR: return m_str == other.m_str;
    case VT_DISPATCH:
    // Objects are compared by identity; their default values are not asked for.
    case VT_UNKNOWN: return IsSameObject(m_obj.Get(), other.m_obj.Get());
    default: return false;
    }
}

// Months and days outside their range roll over, which DateValue relies on. Month 13 is January of
// the next year, month 0 is December of the year before, and day 0 of March 2024 is 29 February.
double SerialFromDate(int year, int month, int day)
{
    long long y = year;
    long long m = static_cast<long long>(month) - 1;
    // C++ division cuts toward zero, so negative months need the shift by 11 to round down: month
    // 0 has m = -1, and (-1 - 11) / 12 = -1 year.
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m = ((m % 12) + 12) % 12;
    // The day is added outside DaysFromCivil, whose day parameter is unsigned and could not take 0
    // or a negative number.
    return static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m + 1), 1) + (day - 1) - kEpochOffset);
}

// The result is a fraction of a day: 18:00:00 is 0.75. Nothing wraps, so 24 hours give 1.
double SerialFromTime(int hour, int minute, int second)
{
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

// The fraction of a date serial is the time of day whatever the sign, so before day 0 it is
// subtracted: day -1 at 06:00 is -1.25 and not -0.75. A fraction already in dateSerial is dropped.
double SerialFromDateAndTime(double dateSerial, double timeOfDay)
{
    const double days = std::trunc(dateSerial);
    return days + (days < 0 ? -timeOfDay : timeOfDay);
}

DateParts DateFromSerial(double serial)
{
    // Cuts toward zero and takes the fraction's magnitude, as SerialFromDateAndTime builds it:
    // -1.25 is day -1 at 06:00.
    double days = std::trunc(serial);
    const double frac = std::fabs(serial - days);
    // Rounded and not cut, so a time such as 1/3 of a day, which a double cannot hold exactly,
    // reads as 8:00:00.
    long long secs = std::llround(frac * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        days += serial < 0 ? -1 : 1;
    }
    DateParts p;
    CivilFromDays(static_cast<long long>(days) + kEpochOffset, p.year, p.month, p.day);
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    return p;
}

QString DateText(double serial, DateForm form)
{
    const DateParts p = DateFromSerial(serial);
    // Day 0, 1899-12-30, stands for a time without a date. In the general form 0.75 is "6:00:00
    // PM" and 1.5 is "12/31/1899 12:00:00 PM".
    const bool hasDate = p.year != 1899 || p.month != 12 || p.day != 30;
    const bool hasTime = p.hour || p.minute || p.second;
    const bool showDate = form == DateForm::DateOnly || (form == DateForm::General && hasDate);
    // Midnight is left out beside a date, but serial 0 has to show something and becomes "12:00:00
    // AM".
    const bool showTime = form == DateForm::TimeOnly || (form == DateForm::General && (hasTime || !hasDate));
    QString text;
    if (showDate)
        text = QStringLiteral("%1/%2/%3").arg(p.month).arg(p.day).arg(p.year);
    if (showTime) {
        // Hours 0 and 12 are both written as 12; AM or PM tells them apart.
        const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QStringLiteral("%1:%2:%3 %4")
                    .arg(h12)
                    .arg(p.minute, 2, 10, QLatin1Char('0'))
                    .arg(p.second, 2, 10, QLatin1Char('0'))
                    .arg(p.hour < 12 ? QLatin1String("AM") : QLatin1String("PM"));
    }
    return text;
}

// The order matters: IndexOfName returns the position from 1, and ParseNamedDate uses it as the
// month number.
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

namespace {

// A name of the table written out or cut to its first three letters, in any case; its
// index from 1, or 0.
template <std::size_t N> int IndexOfName(const char* const (&names)[N], const QString& word)
{
    for (std::size_t i = 0; i < N; ++i) {
        const QLatin1String name(names[i]);
        // Only the full name or exactly three letters match, so "Sep" is September and "Sept" is
        // refused.
        if (word.compare(name, Qt::CaseInsensitive) == 0 ||
            (word.size() == 3 && word.compare(name.left(3), Qt::CaseInsensitive) == 0))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// Two-digit years fall in 1930 .. 2029.
int FullYear(const QString& digits)
{
    const int year = digits.toInt();
    // The number of digits decides, not the value: "63" becomes 1963 and "29" becomes 2029, but
    // "0063" stays 63 and DateValue refuses it.
    return digits.size() <= 2 ? year + (year < 30 ? 2000 : 1900) : year;
}

bool DateValue(int year, int month, int day, double& value)
{
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    value = SerialFromDate(year, month, day);
    // SerialFromDate rolls an impossible day into the next month, so the day that comes back
    // differs. value is written even then, and the parsers therefore pass a local variable.
    return DateFromSerial(value).day == day; // 2/30 and the like
}

// The time of captures first .. first + 3 (hour, minute, second, AM/PM) added to value;
// false for an impossible time. Nothing captured leaves value as it is.
bool AddTime(const QRegularExpressionMatch& m, int first, double& value)
{
    if (!m.capturedLength(first)) return true;
    int hour = m.captured(first).toInt();
    const int minute = m.captured(first + 1).toInt();
    const int second = m.capturedLength(first + 2) ? m.captured(first + 2).toInt() : 0;
    if (m.capturedLength(first + 3)) {
        // With AM or PM the hour must be on the 12-hour clock, so "13:00 PM" is refused.
        if (hour < 1 || hour > 12) return false;
        const bool pm = m.captured(first + 3).at(0).toUpper() == QLatin1Char('P');
        // 12 AM becomes 0 and 12 PM stays 12.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    // Not a plain addition, because value may be a date before day 0.
    value = SerialFromDateAndTime(value, SerialFromTime(hour, minute, second));
    return true;
}

// Hour, minute, second and AM/PM as four captures.
QString TimePattern()
{
    // Both date patterns append this text, and AddTime finds the groups by number. Another group
    // here or before it shifts the capture numbers that the parsers use.
    return QStringLiteral("(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?");
}

// Month/day/year (slashes or dashes, the same twice) or year-month-day, and a time;
// either may stand alone.
bool ParseNumericDate(const QString& text, double& serial)
{
    // Captures 1, 3 and 4 are month, day and year; 5 to 7 are year, month and day; the time starts
    // at 8. The year-first form wants at least three digits, which keeps it apart from "1-2-63".
    static const QRegularExpression kDate(
        QStringLiteral("^(?:(\\d{1,2})([/-])(\\d{1,2})\\2(\\d{1,4})|(\\d{3,4})-(\\d{1,2})-(\\d{1,2}))?"
                       "\\s*(?:") +
        TimePattern() + QStringLiteral(")?$"));
    const QRegularExpressionMatch m = kDate.match(text);
    if (!m.hasMatch()) return false;
    // Stays 0 when no date was captured, so a time alone gives a serial below 1.
    double value = 0;
    if (m.capturedLength(1) &&
        !DateValue(FullYear(m.captured(4)), m.captured(1).toInt(), m.captured(3).toInt(), value))
        return false;
    if (m.capturedLength(5) &&
        !DateValue(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt(), value))
        return false;
    if (!AddTime(m, 8, value)) return false;
    serial = value;
    return true;
}

// A month's name before or after the day, then the year, perhaps after a day's name:
// "Nov 1, 1963", "1 November 1963", "1-Nov-63", "Friday, November 1, 1963 10:30 PM".
bool ParseNamedDate(const QString& text, double& serial)
{
    // Capture 1 is the day's name, 2 and 3 are month and day, 4 and 5 are day and month, 6 is the
    // year, and the time starts at 7.
    static const QRegularExpression kDate(
        QStringLiteral("^(?:([A-Za-z]+)\\.?\\s*,?\\s+)?"
                       "(?:([A-Za-z]+)\\.?[\\s/-]+(\\d{1,2})|(\\d{1,2})[\\s/-]+([A-Za-z]+)\\.?)"
                       "(?:\\s*,\\s*|[\\s/-]+)(\\d{1,4})"
                       "(?:\\s+") +
        TimePattern() + QStringLiteral(")?$"));
    const QRegularExpressionMatch m = kDate.match(text);
    if (!m.hasMatch()) return false;
    // The word must be a weekday's name, but it is not compared with the date.
    if (m.capturedLength(1) && !IndexOfName(kDayNames, m.captured(1))) return false;
    const bool monthFirst = m.capturedLength(2) > 0;
    const int month = IndexOfName(kMonthNames, m.captured(monthFirst ? 2 : 5));
    const int day = m.captured(monthFirst ? 3 : 4).toInt();
    double value = 0;
    // The pattern takes any word as the month, so an unknown one is refused here, where
    // IndexOfName gave 0.
    if (!month || !DateValue(FullYear(m.captured(6)), month, day, value) || !AddTime(m, 7, value))
        return false;
    serial = value;
    return true;
}

} // namespace

bool ParseDateText(const QString& textIn, double& serial)
{
    const QString text = textIn.trimmed();
    // The test for empty text is needed because both parts of the numeric pattern are optional, so
    // it would match an empty string and give serial 0. serial is written when one of the forms
    // fits.
    return !text.isEmpty() && (ParseNumericDate(text, serial) || ParseNamedDate(text, serial));
}

// Strings, variants and objects count with the size of the C++ object that holds them. A type
// without a case gives 0, and so does one with flags, such as VT_ARRAY | VT_I4.
std::uint32_t VarTypeSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_R8:
    case VT_DATE: return 8;
    case VT_BSTR: return sizeof(QString);
    case VT_VARIANT: return sizeof(Variant);
    case VT_DISPATCH:
    case VT_UNKNOWN: return sizeof(ComPtr<com::Unknown>);
    default: return 0;
    }
}

// Flags are written before the base type, as in "VT_BYREF|VT_ARRAY|VT_I4". A base type that the
// table does not list appears as its number.
QString VarTypeName(VARTYPE vt)
{
    static const struct
    {
        VARTYPE vt;
        const char* name;
    } kNames[] = {{VT_EMPTY, "VT_EMPTY"},       {VT_NULL, "VT_NULL"},       {VT_I2, "VT_I2"},
                  {VT_I4, "VT_I4"},             {VT_R4, "VT_R4"},           {VT_R8, "VT_R8"},
                  {VT_DATE, "VT_DATE"},         {VT_CY, "VT_CY"},
                  {VT_BSTR, "VT_BSTR"},         {VT_DISPATCH, "VT_DISPATCH"}, {VT_ERROR, "VT_ERROR"},
                  {VT_BOOL, "VT_BOOL"},         {VT_VARIANT, "VT_VARIANT"}, {VT_UNKNOWN, "VT_UNKNOWN"},
                  {VT_I1, "VT_I1"},             {VT_UI1, "VT_UI1"},         {VT_UI2, "VT_UI2"},
                  {VT_UI4, "VT_UI4"}};
    QString text;
    if (vt & VT_BYREF)
        text += QLatin1String("VT_BYREF|");
    if (vt & VT_ARRAY)
        text += QLatin1String("VT_ARRAY|");
    const VARTYPE base = vt & VT_TYPEMASK;
    for (const auto& n : kNames)
        if (n.vt == base)
            return text + QLatin1String(n.name);
    return text + QString::number(base);
}

} // namespace com
