// Built-in functions and constants of the script language.
#include "platform/script/VbsBuiltins.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "platform/com/ErrorInfo.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/script/ActiveScript.h"
#include "platform/script/InputBox.h"
#include "platform/script/VbsClass.h"
#include "platform/script/VbsDate.h"
#include "platform/script/VbsInterpreter.h"
#include "platform/script/VbsOps.h"
#include "platform/win32/CLocale.h"

#include <QDateTime>
#include <QHash>
#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>

namespace vbs {

using namespace com;
using Args = std::span<Variant>;

namespace {

// Marked noreturn so that a function with a result may end in a Throw call and need no return
// after it, as IntervalArg and FnDatePart do.
[[noreturn]] void Throw(int number) { throw MakeError(number); }

// True when argument i was passed and not skipped. Test it before reading an optional argument:
// indexing a span past its end is undefined, and a skipped argument in the middle of a call still
// takes up its place.
bool Has(Args a, std::size_t i) { return i < a.size() && !a[i].IsMissing(); }

Variant Str(const QString& s) { return Variant(s); }
// Takes 64 bits so that string lengths and DateDiff results are tested before they are narrowed.
// DateDiff in seconds, for example, passes the limit of 2147483647 after about 68 years and ends
// in an overflow error.
Variant Long(std::int64_t v)
{
    if (v < INT32_MIN || v > INT32_MAX)
        Throw(kErrOverflow);
    return Variant(static_cast<std::int32_t>(v));
}
// Narrows without a range test, so callers must pass a value that fits 16 signed bits.
Variant Int16(std::int32_t v) { return Variant(static_cast<std::int16_t>(v)); }

// A value given where a date is expected: a serial number or date text.
double DateArg(const Variant& v)
{
    if (v.Type() == VT_DATE)
        return v.DateVal();
    if (v.Type() == VT_BSTR) {
        double serial = 0;
        if (ParseDateText(v.StrVal(), serial))
            return serial;
    }
    return ToDouble(v);
}

// A computed serial as a date, or Invalid procedure call when it leaves the calendar.
Variant DateResult(double serial)
{
    // Written as a negated range so that NaN is refused too: both comparisons are false for NaN,
    // and the plain form (below the minimum or above the maximum) would let it pass.
    if (!(serial >= kMinDateSerial && serial <= kMaxDateSerial))
        Throw(kErrInvalidCall);
    return Variant::Date(serial);
}

// Compare mode of the string functions: 0 binary, 1 text.
bool TextCompare(Args a, std::size_t i) { return Has(a, i) && ToLong(a[i]) == 1; }

Qt::CaseSensitivity Sensitivity(bool text) { return text ? Qt::CaseInsensitive : Qt::CaseSensitive; }

// Rounds to the given number of decimals, with exact halves going to the even neighbour: 2.5 gives
// 2, 3.5 gives 4, and 0.25 to one digit is scaled to 2.5, rounded to 2 and returned as 0.2.
double RoundHalfEven(double x, int digits)
{
    const double scale = std::pow(10.0, digits);
    const double y = x * scale;
    double r = std::nearbyint(y); // the default rounding mode is to nearest, ties to even
    // Anything but an exact half goes to std::round, which does not depend on the floating-point
    // rounding mode. Only the ties rest on that mode.
    if (std::fabs(y - std::trunc(y)) != 0.5)
        r = std::round(y);
    return r / scale;
}

// Refuses both a value that is no array and an array variant without an array behind it, so
// callers may use the result without a null test.
const SafeArray* ArrayArg(const Variant& v)
{
    if (!v.IsArray() || !v.ArrayVal())
        Throw(kErrTypeMismatch);
    return v.ArrayVal();
}

// Gives the rounded number r back in the type of v, for FnInt and FnFix. The casts have no range
// test: r must come from rounding v itself, so that it fits wherever v did.
Variant NumberKeepingType(const Variant& v, double r)
{
    switch (v.Type()) {
    case VT_I2:
    case VT_BOOL:
    case VT_UI1:
    // Boolean, Byte and Empty come back as Integer, so Int(True) is -1 and Int(Empty) is 0.
    case VT_EMPTY: return Variant(static_cast<std::int16_t>(r));
    case VT_I4: return Variant(static_cast<std::int32_t>(r));
    case VT_R4: return Variant(static_cast<float>(r));
    case VT_CY: return Variant::Cy(ToCurrency(Variant(r)));
    default: return Variant(r);
    }
}

// Expects bare digits, as FormatWithOptions passes them: the sign and the decimals are already
// off.
QString GroupThousands(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three. For 1234567 that is at i = 1 (six left) and i = 4 (three left), giving 1,234,567.
        // The test on i keeps 123 from starting with a comma.
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

// ---- conversion ----
Variant FnCBool(VbsInterpreter&, Args a) { return Variant::Bool(ToBool(a[0])); }
Variant FnCByte(VbsInterpreter&, Args a)
{
    // Rounds before the range test, so 255.4 becomes 255 and passes, while 255.5 becomes 256 and
    // overflows.
    const double d = std::nearbyint(ToDouble(a[0]));
    if (d < 0 || d > 255)
        Throw(kErrOverflow);
    return Variant::UI1(static_cast<std::uint8_t>(d));
}
Variant FnCDbl(VbsInterpreter&, Args a) { return Variant(ToDouble(a[0])); }
Variant FnCCur(VbsInterpreter&, Args a) { return Variant::Cy(ToCurrency(a[0])); }
Variant FnCInt(VbsInterpreter&, Args a)
{
    Variant out;
    const HRESULT hr = VariantChangeType(out, a[0], 0, VT_I2);
    // Null is tested apart from the result code, so it gives its own error whatever the conversion
    // answers for it.
    if (FAILED(hr) || a[0].IsNull())
        throw a[0].IsNull() ? MakeError(kErrInvalidNull) : ErrorFromHResult(hr);
    return out;
}
Variant FnCLng(VbsInterpreter&, Args a) { return Variant(ToLong(a[0])); }
Variant FnCSng(VbsInterpreter&, Args a)
{
    const double d = ToDouble(a[0]);
    // The test must come before the cast: converting a double outside the range of float is
    // undefined in C++.
    if (std::fabs(d) > 3.402823466e38)
        Throw(kErrOverflow);
    return Variant(static_cast<float>(d));
}
Variant FnCStr(VbsInterpreter&, Args a) { return Str(ToStr(a[0])); }
Variant FnCDate(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        Throw(kErrInvalidNull);
    double serial = 0;
    const HRESULT hr = a[0].ToDate(serial);
    if (FAILED(hr))
        throw ErrorFromHResult(hr);
    return Variant::Date(serial);
}
// Rounds down, towards minus infinity, where FnFix cuts towards zero: Int(-2.5) is -3 and
// Fix(-2.5) is -2.
Variant FnInt(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    // Currency is a 64-bit integer counting ten-thousandths. Staying in integers keeps large
    // amounts exact, which a detour through double would not.
    if (a[0].Type() == VT_CY) {
        const std::int64_t v = a[0].CyVal();
        // C++ division cuts towards zero, so a negative remainder takes one more off. -2.5 is
        // stored as -25000: the quotient is -2, the remainder -5000, and the result -3. -20000 has
        // no remainder and stays -2.
        const std::int64_t whole = v / 10000 - ((v % 10000) < 0 ? 1 : 0);
        return Variant::Cy(whole * 10000);
    }
    // The first argument only sets the type of the result: with Variant(0.0) in its place, text
    // comes back as Double, so Int("2.7") is the Double 2.
    return NumberKeepingType(a[0].Type() == VT_BSTR ? Variant(0.0) : a[0], std::floor(ToDouble(a[0])));
}
Variant FnFix(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    // Integer division drops the four decimals towards zero: -25000 becomes -20000, which is -2.
    if (a[0].Type() == VT_CY)
        return Variant::Cy(a[0].CyVal() / 10000 * 10000);
    return NumberKeepingType(a[0].Type() == VT_BSTR ? Variant(0.0) : a[0], std::trunc(ToDouble(a[0])));
}
// Negative numbers print as two's complement, in 16 or 32 bits depending on the type. -1 gives
// FFFF as an Integer and FFFFFFFF as a Long; a negative value of another type prints in 16 bits
// when it fits them.
Variant FnHex(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    const std::int32_t v = ToLong(a[0]);
    // Integers print in four digits at most, as their type holds 16 bits.
    const std::uint32_t bits = (a[0].Type() == VT_I2 || (v >= -32768 && v < 0 && a[0].Type() != VT_I4))
                                   ? static_cast<std::uint16_t>(v)
                                   : static_cast<std::uint32_t>(v);
    return Str(QString::number(bits, 16).toUpper());
}
Variant FnOct(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    const std::int32_t v = ToLong(a[0]);
    // An Integer is cut to its own 16 bits first, so that -1 prints as 177777. Without the cast,
    // sign extension would give the eleven digits of a 32-bit number.
    const std::uint32_t bits = a[0].Type() == VT_I2 ? static_cast<std::uint16_t>(v) : static_cast<std::uint32_t>(v);
    return Str(QString::number(bits, 8));
}
Variant FnAsc(VbsInterpreter&, Args a)
{
    const QString s = ToStr(a[0]);
    if (s.isEmpty())
        Throw(kErrInvalidCall);
    // Codes up to 255 are returned as they are; a character beyond them gives 63, the code of the
    // question mark.
    return Int16(s[0].unicode() < 256 ? s[0].unicode() : '?');
}
Variant FnAscW(VbsInterpreter&, Args a)
{
    const QString s = ToStr(a[0]);
    if (s.isEmpty())
        Throw(kErrInvalidCall);
    // The code is returned as a signed Integer, so characters from U+8000 up come out negative:
    // U+FFFD gives -3. FnChrW accepts that form and turns it back into the same character.
    return Int16(static_cast<std::int16_t>(s[0].unicode()));
}
Variant FnChr(VbsInterpreter&, Args a)
{
    const std::int32_t c = ToLong(a[0]);
    if (c < 0 || c > 255)
        Throw(kErrInvalidCall);
    // The number is used directly as a Unicode code, so 128 to 255 give the Latin-1 characters,
    // the reverse of FnAsc.
    return Str(QString(QChar(c)));
}
Variant FnChrW(VbsInterpreter&, Args a)
{
    const std::int32_t c = ToLong(a[0]);
    // Accepts both the signed codes that FnAscW returns and the unsigned ones. The mask below
    // brings them together: -3 and 65533 both become U+FFFD.
    if (c < -32768 || c > 65535)
        Throw(kErrInvalidCall);
    return Str(QString(QChar(static_cast<char16_t>(c & 0xFFFF))));
}

// ---- strings ----
Variant FnLen(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    // Counts UTF-16 units, so a character outside the basic plane counts as two. Other types are
    // measured by their text: Len(123) is 3.
    return Long(ToStr(a[0]).size());
}
Variant FnLeft(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    const std::int32_t n = ToLong(a[1]);
    // A negative count has to be stopped here, because QString::left would return the whole string
    // for it. A count beyond the length does return the whole string.
    if (n < 0)
        Throw(kErrInvalidCall);
    return Str(ToStr(a[0]).left(n));
}
Variant FnRight(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    const std::int32_t n = ToLong(a[1]);
    // As in FnLeft, QString::right would answer a negative count with the whole string.
    if (n < 0)
        Throw(kErrInvalidCall);
    return Str(ToStr(a[0]).right(n));
}
// Script positions start at 1 and QString's at 0, hence start - 1: Mid("hello", 2, 3) reads three
// characters from index 1 and gives "ell". A start past the end gives an empty string.
Variant FnMid(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    const std::int32_t start = ToLong(a[1]);
    if (start < 1)
        Throw(kErrInvalidCall);
    const QString s = ToStr(a[0]);
    if (!Has(a, 2))
        return Str(s.mid(start - 1));
    const std::int32_t n = ToLong(a[2]);
    // Must be refused before the call, since QString::mid takes -1 to mean the rest of the string.
    if (n < 0)
        Throw(kErrInvalidCall);
    return Str(s.mid(start - 1, n));
}
Variant FnInStr(VbsInterpreter&, Args a)
{
    // InStr([start,] string1, string2[, compare])
    std::size_t i = 0;
    std::int32_t start = 1;
    // The number of arguments decides what the first one is. With two, both are texts; from three
    // on, the first is the start, so a compare mode can only be given together with a start.
    if (a.size() >= 3) {
        start = ToLong(a[0]);
        i = 1;
        if (start < 1)
            Throw(kErrInvalidCall);
    }
    if (a[i].IsNull() || a[i + 1].IsNull())
        return Variant::Null();
    const QString s = ToStr(a[i]);
    const QString f = ToStr(a[i + 1]);
    // Comes before the test for an empty search text, so InStr(3, "ab", "") is 0 while InStr(2,
    // "ab", "") is 2. An empty first text gives 0 as well.
    if (start > s.size())
        return Long(0);
    if (f.isEmpty())
        return Long(start);
    // indexOf gives -1 for no match, which the + 1 turns into the 0 a script expects.
    return Long(s.indexOf(f, start - 1, Sensitivity(TextCompare(a, i + 2))) + 1);
}
// Searches backwards, but the result still counts from the front. The start is the last character
// a match may cover: in "abcabc", looking for "bc" from 5 passes over the match that ends at 6 and
// gives 2.
Variant FnInStrRev(VbsInterpreter&, Args a)
{
    if (a[0].IsNull() || a[1].IsNull())
        return Variant::Null();
    const QString s = ToStr(a[0]);
    const QString f = ToStr(a[1]);
    const std::int32_t start = Has(a, 2) ? ToLong(a[2]) : -1;
    if (start == 0 || start < -1)
        Throw(kErrInvalidCall);
    // -1 stands for the end of the text, and a start beyond the end is cut back to it.
    const int from = start == -1 ? static_cast<int>(s.size()) : std::min<int>(start, static_cast<int>(s.size()));
    if (f.isEmpty())
        return Long(from);
    const int pos = s.lastIndexOf(f, from - static_cast<int>(f.size()), Sensitivity(TextCompare(a, 3)));
    // When the search text is longer than the part allowed, the position handed to lastIndexOf was
    // negative, which QString counts from the end of the string. Its answer means nothing then,
    // and the result is 0.
    return Long(from - static_cast<int>(f.size()) < 0 ? 0 : pos + 1);
}
Variant FnLCase(VbsInterpreter&, Args a) { return a[0].IsNull() ? Variant::Null() : Str(ToStr(a[0]).toLower()); }
Variant FnUCase(VbsInterpreter&, Args a) { return a[0].IsNull() ? Variant::Null() : Str(ToStr(a[0]).toUpper()); }
// Removes the space character alone. Tabs and line ends stay, which is why QString::trimmed cannot
// take the place of these two helpers.
QString TrimLeft(const QString& s)
{
    int i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    return s.mid(i);
}
QString TrimRight(const QString& s)
{
    int n = static_cast<int>(s.size());
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}
Variant FnLTrim(VbsInterpreter&, Args a) { return a[0].IsNull() ? Variant::Null() : Str(TrimLeft(ToStr(a[0]))); }
Variant FnRTrim(VbsInterpreter&, Args a) { return a[0].IsNull() ? Variant::Null() : Str(TrimRight(ToStr(a[0]))); }
Variant FnTrim(VbsInterpreter&, Args a)
{
    return a[0].IsNull() ? Variant::Null() : Str(TrimLeft(TrimRight(ToStr(a[0]))));
}
Variant FnSpace(VbsInterpreter&, Args a)
{
    const std::int32_t n = ToLong(a[0]);
    if (n < 0)
        Throw(kErrInvalidCall);
    // Checked before the string is built, so that the length is judged before memory is asked for.
    CheckStringLength(n);
    return Str(QString(n, QLatin1Char(' ')));
}
Variant FnString(VbsInterpreter&, Args a)
{
    const std::int32_t n = ToLong(a[0]);
    if (n < 0)
        Throw(kErrInvalidCall);
    CheckStringLength(n);
    QChar c;
    if (a[1].Type() == VT_BSTR) {
        if (a[1].StrVal().isEmpty())
            Throw(kErrInvalidCall);
        // Of a longer text only the first character is repeated: String(3, "xyz") is "xxx".
        c = a[1].StrVal()[0];
    } else {
        // A number counts by its low byte alone: 321 And 255 is 65, so String(3, 321) is "AAA".
        c = QChar(static_cast<char16_t>(ToLong(a[1]) & 0xFF));
    }
    return Str(QString(n, c));
}
Variant FnStrReverse(VbsInterpreter&, Args a)
{
    QString s = ToStr(a[0]);
    std::reverse(s.begin(), s.end());
    return Str(s);
}
Variant FnStrComp(VbsInterpreter&, Args a)
{
    if (a[0].IsNull() || a[1].IsNull())
        return Variant::Null();
    const int c = QString::compare(ToStr(a[0]), ToStr(a[1]), Sensitivity(TextCompare(a, 2)));
    // QString::compare promises only the sign of its result, so it is brought to exactly -1, 0 or
    // 1.
    return Int16(c < 0 ? -1 : (c > 0 ? 1 : 0));
}
Variant FnReplace(VbsInterpreter&, Args a)
{
    // Null in one of the three texts is an error here, unlike in most string functions above,
    // which pass Null on.
    if (a[0].IsNull() || a[1].IsNull() || a[2].IsNull())
        Throw(kErrInvalidNull);
    const QString s = ToStr(a[0]);
    const QString find = ToStr(a[1]);
    const QString with = ToStr(a[2]);
    const std::int32_t start = Has(a, 3) ? ToLong(a[3]) : 1;
    // -1 replaces every match; 0 replaces none, and the text from start on comes back as it is.
    const std::int32_t count = Has(a, 4) ? ToLong(a[4]) : -1;
    if (start < 1 || count < -1)
        Throw(kErrInvalidCall);
    const Qt::CaseSensitivity cs = Sensitivity(TextCompare(a, 5));
    // The result starts at start, as the language has it.
    QString rest = s.mid(start - 1);
    if (find.isEmpty() || count == 0)
        return Str(rest);
    QString out;
    int pos = 0;
    int done = 0;
    // The search goes on behind each match in the source text, never in the output, so inserted
    // text is not searched again and the loop ends even when the replacement contains the search
    // text. Replace("aaa", "aa", "a") gives "aa".
    while (count < 0 || done < count) {
        const int hit = rest.indexOf(find, pos, cs);
        if (hit < 0)
            break;
        out += rest.mid(pos, hit - pos) + with;
        pos = hit + static_cast<int>(find.size());
        ++done;
    }
    out += rest.mid(pos);
    return Str(out);
}
// The elements of a one-dimensional array that hold (or, with include False, lack) the text.
Variant FnFilter(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        Throw(kErrInvalidNull);
    const SafeArray* in = ArrayArg(a[0]);
    if (in->Dims() != 1)
        Throw(kErrTypeMismatch);
    const QString match = ToStr(a[1]);
    const bool include = !Has(a, 2) || ToBool(a[2]);
    const Qt::CaseSensitivity cs = Sensitivity(TextCompare(a, 3));
    QStringList kept;
    // The input may start at a bound other than 0, so the loop counter is shifted by it; the
    // result array starts at 0.
    const std::int32_t lower = in->Bounds()[0].lowerBound;
    for (std::uint32_t k = 0; k < in->ElementCount(); ++k) {
        const std::int32_t index = lower + static_cast<std::int32_t>(k);
        Variant item;
        const HRESULT hr = in->GetElement(std::span<const std::int32_t>(&index, 1), item);
        if (FAILED(hr))
            throw ErrorFromHResult(hr);
        if (item.IsNull())
            Throw(kErrTypeMismatch);
        const QString text = ToStr(item);
        // The one comparison serves both modes: with include True it keeps the elements that
        // contain the text, with False those that do not.
        if (text.contains(match, cs) == include)
            kept << text;
    }
    auto arr = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(kept.size()));
    for (int i = 0; i < kept.size(); ++i) {
        const std::int32_t index = i;
        arr->PutElement(std::span<const std::int32_t>(&index, 1), Variant(kept[i]));
    }
    return Variant(std::move(arr));
}
Variant FnSplit(VbsInterpreter&, Args a)
{
    const QString s = ToStr(a[0]);
    const QString delim = Has(a, 1) ? ToStr(a[1]) : QStringLiteral(" ");
    const std::int32_t limit = Has(a, 2) ? ToLong(a[2]) : -1;
    QStringList parts;
    // Empty text skips the loop and gives an array without elements, not one holding an empty
    // string.
    if (!s.isEmpty()) {
        // An empty delimiter would match at every position without moving forward, so the whole
        // text becomes the single element.
        if (delim.isEmpty()) {
            parts << s;
        } else {
            int pos = 0;
            const Qt::CaseSensitivity cs = Sensitivity(TextCompare(a, 3));
            for (;;) {
                // The last part allowed takes all that is left, delimiters included.
                // Split("a,b,c", ",", 2) cuts off "a", then finds one part stored and adds "b,c".
                if (limit > 0 && parts.size() == limit - 1) {
                    parts << s.mid(pos);
                    break;
                }
                const int hit = s.indexOf(delim, pos, cs);
                if (hit < 0) {
                    // Adds the text behind the last delimiter even when it is empty, so "a," gives
                    // two parts.
                    parts << s.mid(pos);
                    break;
                }
                parts << s.mid(pos, hit - pos);
                pos = hit + static_cast<int>(delim.size());
            }
        }
    }
    auto arr = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(parts.size()));
    for (int i = 0; i < parts.size(); ++i) {
        const std::int32_t index = i;
        arr->PutElement(std::span<const std::int32_t>(&index, 1), Variant(parts[i]));
    }
    return Variant(std::move(arr));
}
Variant FnJoin(VbsInterpreter&, Args a)
{
    const SafeArray* arr = ArrayArg(a[0]);
    if (arr->Dims() != 1)
        Throw(kErrInvalidCall);
    const QString delim = Has(a, 1) ? ToStr(a[1]) : QStringLiteral(" ");
    QString out;
    const std::int32_t lb = arr->Bounds()[0].lowerBound;
    for (std::uint32_t k = 0; k < arr->Bounds()[0].elements; ++k) {
        const std::int32_t index = lb + static_cast<std::int32_t>(k);
        Variant v;
        arr->GetElement(std::span<const std::int32_t>(&index, 1), v);
        // The delimiter goes before every element but the first, so one element gives no delimiter
        // and an array without elements gives an empty string.
        if (k)
            out += delim;
        // Null elements count as empty text and still keep their delimiters.
        out += v.IsNull() ? QString() : ToStr(v);
    }
    return Str(out);
}

// ---- math ----
Variant FnAbs(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    // The result may need a wider type than the argument: the absolute value of the Integer -32768
    // is 32768, one past what an Integer holds. Doubles carry 32-bit whole numbers exactly, so
    // nothing is lost on the way.
    if (a[0].Type() == VT_I2 || a[0].Type() == VT_I4)
        return WholeNumber(std::fabs(ToDouble(a[0])));
    // Currency is negated by the operator instead of passing through double, which cannot hold all
    // its 64 bits.
    if (a[0].Type() == VT_CY)
        return a[0].CyVal() < 0 ? UnaryOp(Op::Neg, a[0]) : a[0];
    return Variant(std::fabs(ToDouble(a[0])));
}
Variant FnSgn(VbsInterpreter&, Args a)
{
    const double d = ToDouble(a[0]);
    return Int16(d > 0 ? 1 : (d < 0 ? -1 : 0));
}
Variant FnSqr(VbsInterpreter&, Args a)
{
    const double d = ToDouble(a[0]);
    // Without this test std::sqrt would return NaN, which a script would carry on with unnoticed.
    if (d < 0)
        Throw(kErrInvalidCall);
    return Variant(std::sqrt(d));
}
Variant FnExp(VbsInterpreter&, Args a)
{
    const double r = std::exp(ToDouble(a[0]));
    // The range is tested on the result: std::exp returns infinity once the argument passes about
    // 709.78.
    if (!std::isfinite(r))
        Throw(kErrOverflow);
    return Variant(r);
}
Variant FnLog(VbsInterpreter&, Args a)
{
    const double d = ToDouble(a[0]);
    // Zero is refused along with negatives, as its logarithm is minus infinity.
    if (d <= 0)
        Throw(kErrInvalidCall);
    return Variant(std::log(d));
}
Variant FnSin(VbsInterpreter&, Args a) { return Variant(std::sin(ToDouble(a[0]))); }
Variant FnCos(VbsInterpreter&, Args a) { return Variant(std::cos(ToDouble(a[0]))); }
Variant FnTan(VbsInterpreter&, Args a) { return Variant(std::tan(ToDouble(a[0]))); }
Variant FnAtn(VbsInterpreter&, Args a) { return Variant(std::atan(ToDouble(a[0]))); }
Variant FnRound(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    const std::int32_t digits = Has(a, 1) ? ToLong(a[1]) : 0;
    if (digits < 0)
        Throw(kErrInvalidCall);
    // Currency has four decimals, so rounding to four or more changes nothing. Returning early
    // keeps the exact value, without a trip through double.
    if (a[0].Type() == VT_CY && digits >= 4)
        return a[0];
    const double r = RoundHalfEven(ToDouble(a[0]), digits);
    // Whole numbers come back unchanged and in their own type.
    if (a[0].Type() == VT_I2 || a[0].Type() == VT_I4)
        return a[0];
    if (a[0].Type() == VT_CY)
        return Variant::Cy(ToCurrency(Variant(r)));
    return Variant(r);
}
Variant FnRnd(VbsInterpreter& in, Args a)
{
    // A missing argument counts as 1.0. The generator is held by the interpreter, the same one
    // FnRandomize seeds.
    return Variant(static_cast<float>(in.NextRandom(Has(a, 0) ? ToDouble(a[0]) : 1.0)));
}
Variant FnRandomize(VbsInterpreter& in, Args a)
{
    // An empty optional tells the interpreter that no seed was given, which a seed of 0 could not.
    in.Randomize(Has(a, 0) ? std::optional<double>(ToDouble(a[0])) : std::nullopt);
    return {};
}
Variant FnRGB(VbsInterpreter&, Args a)
{
    auto part = [&](std::size_t i) {
        const std::int32_t v = ToLong(a[i]);
        // Parts outside 0 to 255 are cut to the nearest end, so that they cannot spill into the
        // next colour: RGB(300, 0, 0) is the same as RGB(255, 0, 0).
        return std::clamp(v, 0, 255);
    };
    // Red is in the low byte, then green, then blue, the layout of the colour constants below:
    // RGB(0, 0, 255) is 16711680, the value of vbBlue.
    return Long(part(0) + part(1) * 256 + part(2) * 65536);
}

// ---- dates ----
Variant FnNow(VbsInterpreter&, Args) { return Variant::Date(NowSerial()); }
Variant FnDate(VbsInterpreter&, Args) { return Variant::Date(std::floor(NowSerial())); }
Variant FnTime(VbsInterpreter&, Args)
{
    // The clock is read once. With two readings, midnight could fall between them and the
    // difference would no longer be a time of day.
    const double now = NowSerial();
    return Variant::Date(now - std::floor(now));
}
Variant FnTimer(VbsInterpreter&, Args)
{
    const QTime t = QTime::currentTime();
    // Seconds since midnight as a Single. Its 24 bits of precision leave steps of 1/128 second
    // towards the end of the day.
    return Variant(static_cast<float>(t.msecsSinceStartOfDay() / 1000.0));
}
Variant FnDateSerial(VbsInterpreter&, Args a)
{
    std::int32_t year = ToLong(a[0]);
    // Years 0 to 29 become 2000 to 2029, and 30 to 99 become 1930 to 1999.
    if (year >= 0 && year < 100)
        year += year < 30 ? 2000 : 1900; // two-digit years, as date text reads them
    return DateResult(SerialFromDate(year, ToLong(a[1]), ToLong(a[2])));
}
Variant FnTimeSerial(VbsInterpreter&, Args a)
{
    // Out-of-range parts roll over into the day (TimeSerial(25, 0, 0) is a day and an hour).
    return DateResult(SerialFromLinear(SerialFromTime(ToLong(a[0]), ToLong(a[1]), ToLong(a[2]))));
}
// A part of a date; Null gives Null.
template <int DateParts::*part>
Variant FnDatePartOf(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    // The member to read is a template argument, so Year, Month, Day, Hour, Minute and Second
    // share this body and are still plain function pointers for the table of built-ins.
    return Int16(DateFromSerial(DateArg(a[0])).*part);
}
// The date and the time of day of a date expression, each as a date.
Variant FnDateValue(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    // The whole part of a serial is the day on both sides of zero, so this has to cut towards
    // zero. With floor, -1.25 would become day -2 instead of day -1.
    return Variant::Date(std::trunc(DateArg(a[0])));
}
Variant FnTimeValue(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    const double serial = DateArg(a[0]);
    // The fraction gives the time of day without regard to sign: -1.25 is 06:00 on day -1, and
    // fabs turns its -0.25 into 0.25.
    return Variant::Date(std::fabs(serial - std::trunc(serial)));
}
Variant FnWeekday(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    const int first = Has(a, 1) ? ToLong(a[1]) : 1;
    if (first < 0 || first > 7)
        Throw(kErrInvalidCall);
    const int w = WeekdayOfSerial(DateArg(a[0]));
    // Renumbers the day so that first becomes 1. C++ keeps the sign in a remainder, hence the
    // added 7: a Sunday (1) in a week starting on Monday (2) gives -1, then 6, then day 7.
    return Int16(((w - (first == 0 ? 1 : first)) % 7 + 7) % 7 + 1);
}
Variant FnIsDate(VbsInterpreter&, Args a)
{
    double serial = 0;
    // Numbers answer False here, although the date functions accept them through DateArg. The
    // parsed serial is dropped; only success counts.
    return Variant::Bool(a[0].Type() == VT_DATE || (a[0].Type() == VT_BSTR && ParseDateText(a[0].StrVal(), serial)));
}
Variant FnFormatDateTime(VbsInterpreter&, Args a)
{
    const double serial = DateArg(a[0]);
    const int format = Has(a, 1) ? ToLong(a[1]) : 0;
    const DateParts p = DateFromSerial(serial);
    switch (format) {
    case 0: return Str(DateText(serial, DateForm::General));
    case 1:
        return Str(QStringLiteral("%1, %2 %3, %4")
                       .arg(QLatin1String(kDayNames[WeekdayOfSerial(serial) - 1]))
                       .arg(QLatin1String(kMonthNames[p.month - 1]))
                       .arg(p.day)
                       .arg(p.year));
    case 2: return Str(DateText(serial, DateForm::DateOnly));
    case 3: return Str(DateText(serial, DateForm::TimeOnly));
    case 4:
        // Hours and minutes on the 24-hour clock, both padded to two digits, as in 09:05.
        return Str(QStringLiteral("%1:%2").arg(p.hour, 2, 10, QLatin1Char('0')).arg(p.minute, 2, 10, QLatin1Char('0')));
    default: Throw(kErrInvalidCall);
    }
}

// The day-of-week argument of the date functions: 0 (the system's) is Sunday here.
int FirstDayOfWeek(Args a, std::size_t i)
{
    const int first = Has(a, i) ? ToLong(a[i]) : 1;
    if (first < 0 || first > 7)
        Throw(kErrInvalidCall);
    // Callers get 1 to 7 back, so the week arithmetic does not have to deal with 0.
    return first == 0 ? 1 : first;
}

// The interval strings of DateAdd, DateDiff and DatePart.
enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

// The whole text must match, in any case of letters, so "w" and "ww" stay apart. Minutes are "n"
// because "m" is taken by the month.
Interval IntervalArg(const Variant& v)
{
    static constexpr struct
    {
        const char* text;
        Interval interval;
    } kIntervals[] = {
        {"yyyy", Interval::Year}, {"q", Interval::Quarter}, {"m", Interval::Month},  {"y", Interval::DayOfYear},
        {"d", Interval::Day},     {"w", Interval::Weekday}, {"ww", Interval::Week}, {"h", Interval::Hour},
        {"n", Interval::Minute},  {"s", Interval::Second},
    };
    const QString text = ToStr(v);
    for (const auto& i : kIntervals)
        if (text.compare(QLatin1String(i.text), Qt::CaseInsensitive) == 0)
            return i.interval;
    Throw(kErrInvalidCall);
}

// Whole days and seconds of a date on a straight time line.
struct DayAndSecond
{
    // Numbered as the whole part of a date serial is, so it can be handed to DateFromSerial and
    // WeekdayOfSerial as it stands.
    long long day;
    // SplitSerial gives 0 to 86399. FnDateAdd may push it below or above that, and JoinSerial
    // carries the excess into the day.
    long long second; // of the day
};

// Date serials do not run evenly below zero, where the fraction still counts forward from the
// start of the day. They are therefore put on a straight line first, then rounded to the nearest
// second, which absorbs the small errors of a fraction held in a double.
DayAndSecond SplitSerial(double serial)
{
    const long long total = std::llround(LinearFromSerial(serial) * 86400.0);
    // Rounds the day down for negative totals as well, so the second never comes out negative.
    // Serial -1.25 lies at -0.75 on the line, or -64800 seconds: the day is -1 and the second
    // 21600, which is 06:00.
    const long long day = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    return {day, total - day * 86400};
}

// Reverses SplitSerial, and takes seconds outside one day: day 10 with 90000 seconds is 11 and
// 1/24, or 01:00 on day 11.
double JoinSerial(long long day, long long second)
{
    return SerialFromLinear((static_cast<double>(day) * 86400.0 + static_cast<double>(second)) / 86400.0);
}

// Day number of the first day of the week holding day (weeks begin on first, 1 = Sunday).
long long WeekStart(long long day, int first)
{
    const int weekday = WeekdayOfSerial(static_cast<double>(day));
    // Goes back 0 to 6 days. In a week starting on Monday (2), a Sunday (1) gives a remainder of
    // -1, made 6 by the added 7, so it belongs to the Monday six days before.
    return day - ((weekday - first) % 7 + 7) % 7;
}

// Week of the year: week 1 holds 1 January (1), or is the first with four days (2), or the first full week (3).
int WeekOfYear(long long day, int first, int firstWeek)
{
    const int year = DateFromSerial(static_cast<double>(day)).year;
    // Days in early January may come before week 1 of their own year and then count in the last
    // week of the year before, which the second pass finds.
    for (int y = year; y >= year - 1; --y) {
        const long long jan1 = static_cast<long long>(SerialFromDate(y, 1, 1));
        long long start = WeekStart(jan1, first);
        // Days of 1 January's week that still lie in the old year. More than 3 leave fewer than
        // four days in the new year, and more than 0 mean the week is not a full one; week 1 then
        // starts seven days later.
        const long long intoWeek = jan1 - start;
        if ((firstWeek == 2 && intoWeek > 3) || (firstWeek == 3 && intoWeek > 0))
            start += 7;
        // Take 1 January 2000, a Saturday, with Sunday weeks and the four-day rule. Week 1 of 2000
        // starts on 2 January, so the day falls to 1999, whose week 1 starts on 3 January. From
        // there to 26 December are 357 days, or 51 weeks, which makes it week 52.
        if (day >= start)
            return static_cast<int>((WeekStart(day, first) - start) / 7 + 1);
    }
    return 1;
}

int FirstWeekOfYear(Args a, std::size_t i)
{
    const int w = Has(a, i) ? ToLong(a[i]) : 1;
    if (w < 0 || w > 3)
        Throw(kErrInvalidCall);
    // 0, the system's setting, means the week holding 1 January here, so WeekOfYear is given 1 to
    // 3.
    return w == 0 ? 1 : w;
}

Variant FnDateAdd(VbsInterpreter&, Args a)
{
    const Interval interval = IntervalArg(a[0]);
    if (a[1].IsNull() || a[2].IsNull())
        Throw(kErrInvalidNull);
    // Fractions are rounded to a whole amount first, with halves to even: 1.5 days add 2, and 2.5
    // days add 2 as well.
    const double amount = std::nearbyint(ToDouble(a[1]));
    const double serial = DateArg(a[2]);
    // Must come before the cast and the products below: it keeps the amount within long long, also
    // when multiplied by the seconds of an hour or the days of a week.
    if (std::fabs(amount) > 1e9)
        Throw(kErrInvalidCall);
    const long long n = static_cast<long long>(amount);
    DayAndSecond t = SplitSerial(serial);
    switch (interval) {
    case Interval::Year:
    case Interval::Quarter:
    case Interval::Month: {
        // The day stays, cut to the end of a shorter month (31 January + 1 month is 28 or 29 February).
        const long long months = n * (interval == Interval::Year ? 12 : interval == Interval::Quarter ? 3 : 1);
        const DateParts p = DateFromSerial(static_cast<double>(t.day));
        // Months are counted from year 0, so that crossing a year needs no special case. 31
        // January 2000 plus one month is 2000 * 12 + 0 + 1 = 24001, which splits into the year
        // 2000 and month 2.
        const long long target = static_cast<long long>(p.year) * 12 + (p.month - 1) + months;
        // Keeps the result within the years 100 to 9999. It also makes target positive, which the
        // division and remainder below need to give a proper year and month.
        if (target < 100 * 12 || target > 9999 * 12 + 11)
            Throw(kErrInvalidCall);
        const int year = static_cast<int>(target / 12);
        const int month = static_cast<int>(target % 12) + 1;
        // The length of the month is the distance between two firsts. For December this asks for
        // month 13 and relies on SerialFromDate to roll it over into January.
        const int lastDay = static_cast<int>(SerialFromDate(year, month + 1, 1) - SerialFromDate(year, month, 1));
        t.day = static_cast<long long>(SerialFromDate(year, month, std::min(p.day, lastDay)));
        break;
    }
    case Interval::DayOfYear:
    case Interval::Day:
    // "w" adds plain days here, the same as "d" and "y"; weekends are not skipped.
    case Interval::Weekday: t.day += n; break;
    case Interval::Week: t.day += n * 7; break;
    case Interval::Hour: t.second += n * 3600; break;
    case Interval::Minute: t.second += n * 60; break;
    case Interval::Second: t.second += n; break;
    }
    // The time of day is still in t.second, untouched by the day and month steps. The range is
    // tested once more here, since adding days or seconds can leave the calendar too.
    return DateResult(JoinSerial(t.day, t.second));
}

// DateDiff counts the boundaries crossed between the two dates (year ends, midnights, full hours, ...).
Variant FnDateDiff(VbsInterpreter&, Args a)
{
    const Interval interval = IntervalArg(a[0]);
    if (a[1].IsNull() || a[2].IsNull())
        return Variant::Null();
    const int first = FirstDayOfWeek(a, 3);
    const DayAndSecond x = SplitSerial(DateArg(a[1]));
    const DayAndSecond y = SplitSerial(DateArg(a[2]));
    const DateParts px = DateFromSerial(static_cast<double>(x.day));
    const DateParts py = DateFromSerial(static_cast<double>(y.day));
    const long long sx = x.day * 86400 + x.second;
    const long long sy = y.day * 86400 + y.second;
    // Rounds down on both sides of zero. Plain division would put half an hour before and half an
    // hour after day 0 in the same hour; here -1800 seconds give hour -1 and 1800 give hour 0, so
    // one boundary is counted.
    auto floorDiv = [](long long v, long long d) { return v >= 0 ? v / d : -((-v + d - 1) / d); };
    long long r = 0;
    switch (interval) {
    // Looks at the year numbers alone, so 31 December to 1 January counts as one year.
    case Interval::Year: r = py.year - px.year; break;
    // Numbers the quarters through the years, so the difference also holds across a year's end.
    case Interval::Quarter: r = (py.year * 4LL + (py.month - 1) / 3) - (px.year * 4LL + (px.month - 1) / 3); break;
    case Interval::Month: r = (py.year * 12LL + py.month) - (px.year * 12LL + px.month); break;
    case Interval::DayOfYear:
    case Interval::Day: r = y.day - x.day; break;
    // Counts full spans of seven days, whereas "ww" counts the week starts crossed. From a
    // Saturday to the next day, "w" gives 0 and "ww" gives 1 with Sunday weeks.
    case Interval::Weekday: r = (y.day - x.day) / 7; break;
    case Interval::Week: r = (WeekStart(y.day, first) - WeekStart(x.day, first)) / 7; break;
    case Interval::Hour: r = floorDiv(sy, 3600) - floorDiv(sx, 3600); break;
    case Interval::Minute: r = floorDiv(sy, 60) - floorDiv(sx, 60); break;
    case Interval::Second: r = sy - sx; break;
    }
    return Long(r);
}

Variant FnDatePart(VbsInterpreter&, Args a)
{
    const Interval interval = IntervalArg(a[0]);
    if (a[1].IsNull())
        return Variant::Null();
    const int first = FirstDayOfWeek(a, 2);
    const int firstWeek = FirstWeekOfYear(a, 3);
    const double serial = DateArg(a[1]);
    const DayAndSecond t = SplitSerial(serial);
    const DateParts p = DateFromSerial(serial);
    switch (interval) {
    case Interval::Year: return Int16(p.year);
    case Interval::Quarter: return Int16((p.month - 1) / 3 + 1);
    case Interval::Month: return Int16(p.month);
    case Interval::DayOfYear:
        // Both serials are whole days, and 1 January itself is day 1, hence the + 1.
        return Int16(static_cast<int>(t.day - static_cast<long long>(SerialFromDate(p.year, 1, 1))) + 1);
    case Interval::Day: return Int16(p.day);
    // The same renumbering as in FnWeekday: the day that first names becomes 1.
    case Interval::Weekday: return Int16(((WeekdayOfSerial(static_cast<double>(t.day)) - first) % 7 + 7) % 7 + 1);
    case Interval::Week: return Int16(WeekOfYear(t.day, first, firstWeek));
    case Interval::Hour: return Int16(p.hour);
    case Interval::Minute: return Int16(p.minute);
    case Interval::Second: return Int16(p.second);
    }
    Throw(kErrInvalidCall);
}

Variant FnMonthName(VbsInterpreter&, Args a)
{
    const std::int32_t month = ToLong(a[0]);
    if (month < 1 || month > 12)
        Throw(kErrInvalidCall);
    const QString name = QLatin1String(kMonthNames[month - 1]);
    // The short form is the first three letters of the English name, so May is the same in both.
    return Str(Has(a, 1) && ToBool(a[1]) ? name.left(3) : name);
}

Variant FnWeekdayName(VbsInterpreter&, Args a)
{
    const std::int32_t weekday = ToLong(a[0]);
    if (weekday < 1 || weekday > 7)
        Throw(kErrInvalidCall);
    const int first = FirstDayOfWeek(a, 2);
    // The number counts from the week's first day, not from Sunday. With first 2, weekday 1 gives
    // index 1, which is Monday; the remainder wraps weekday 7 round to index 0, Sunday.
    const QString name = QLatin1String(kDayNames[(weekday - 1 + first - 1) % 7]);
    return Str(Has(a, 1) && ToBool(a[1]) ? name.left(3) : name);
}

// ---- number text ----

// The shared options of FormatNumber, FormatPercent and FormatCurrency:
// digits after the point, then the tristates (-2 default, -1 True, 0 False)
// for a leading zero, parentheses around negatives and digit grouping.
struct NumberFormat
{
    // Stays at 2 when the argument is missing or -1.
    int digits = 2;
    bool leadingZero = true;
    bool parens = false;
    bool group = true;
};

// Reads the options at positions 1 to 4, the places they have in all three format functions;
// position 0 is the number itself. Currency differs only in having parentheses as its default.
NumberFormat NumberFormatArgs(Args a, bool parensByDefault)
{
    NumberFormat f;
    f.parens = parensByDefault;
    auto tristate = [&](std::size_t i, bool fallback) {
        if (!Has(a, i))
            return fallback;
        const std::int32_t v = ToLong(a[i]);
        if (v == -2)
            return fallback;
        // Stricter than a normal Boolean argument: a number other than -2, -1 and 0 is an error,
        // so 1 does not pass for True.
        if (v != -1 && v != 0)
            Throw(kErrInvalidCall);
        return v == -1;
    };
    if (Has(a, 1)) {
        const std::int32_t d = ToLong(a[1]);
        if (d < -1 || d > 255)
            Throw(kErrInvalidCall);
        if (d >= 0)
            f.digits = d;
    }
    f.leadingZero = tristate(2, true);
    f.parens = tristate(3, parensByDefault);
    f.group = tristate(4, true);
    return f;
}

// C-locale text of value: the negative sign (or parentheses) goes around prefix and suffix.
QString FormatWithOptions(double value, const NumberFormat& f, const QString& prefix, const QString& suffix)
{
    // Also catches a percentage whose multiplication by 100 went beyond the range of a double.
    if (!std::isfinite(value))
        Throw(kErrOverflow);
    // Rounds here, so that exact halves go to the even digit whatever the formatter would do. The
    // sign is later taken from this value too: -0.001 with two digits prints as 0.00, without a
    // minus.
    const double rounded = RoundHalfEven(value, f.digits);
    const QString s = QString::fromStdString(win32::FormatC("%.*f", f.digits, std::fabs(rounded)));
    const int dot = static_cast<int>(s.indexOf(QLatin1Char('.')));
    QString whole = dot < 0 ? s : s.left(dot);
    const QString frac = dot < 0 ? QString() : s.mid(dot);
    // The zero is dropped only when decimals follow, so 0.5 becomes .50. With no digits after the
    // point the 0 stays, or nothing would be left to print.
    if (whole == QLatin1String("0") && !frac.isEmpty() && !f.leadingZero)
        whole.clear();
    // Only the whole part is grouped. The sign is put around the finished text, so a currency
    // value of -1234.5 reads ($1,234.50).
    const QString body = prefix + (f.group ? GroupThousands(whole) : whole) + frac + suffix;
    if (!(rounded < 0))
        return body;
    return f.parens ? QLatin1Char('(') + body + QLatin1Char(')') : QLatin1Char('-') + body;
}

Variant FnFormatNumber(VbsInterpreter&, Args a)
{
    return Str(FormatWithOptions(ToDouble(a[0]), NumberFormatArgs(a, false), QString(), QString()));
}

Variant FnFormatPercent(VbsInterpreter&, Args a)
{
    // The fraction becomes a percentage before it is rounded, so the digits count in the
    // percentage: 0.256 gives 25.60%.
    return Str(FormatWithOptions(ToDouble(a[0]) * 100.0, NumberFormatArgs(a, false), QString(), QStringLiteral("%")));
}

// The currency of the C locale's English texts: a dollar sign, negatives in parentheses.
Variant FnFormatCurrency(VbsInterpreter&, Args a)
{
    return Str(FormatWithOptions(ToDouble(a[0]), NumberFormatArgs(a, true), QStringLiteral("$"), QString()));
}

// ---- information ----
Variant FnIsArray(VbsInterpreter&, Args a) { return Variant::Bool(a[0].IsArray()); }
Variant FnIsEmpty(VbsInterpreter&, Args a) { return Variant::Bool(a[0].IsEmpty()); }
Variant FnIsNull(VbsInterpreter&, Args a) { return Variant::Bool(a[0].IsNull()); }
Variant FnIsObject(VbsInterpreter&, Args a) { return Variant::Bool(IsObjectValue(a[0])); }
Variant FnIsNumeric(VbsInterpreter&, Args a)
{
    if (a[0].Type() == VT_BSTR) {
        double d = 0;
        // Text is numeric when it really converts to a number; the value itself is not needed.
        // Other values are judged by type alone.
        return Variant::Bool(SUCCEEDED(a[0].ToR8(d)));
    }
    return Variant::Bool(IsNumericType(a[0].Type()));
}
QString TypeNameOf(const Variant& v)
{
    // Tested before the type switch, so that arrays share one name whatever their elements are.
    if (v.IsArray())
        return QStringLiteral("Variant()");
    switch (v.Type()) {
    case VT_EMPTY: return QStringLiteral("Empty");
    case VT_NULL: return QStringLiteral("Null");
    case VT_I2: return QStringLiteral("Integer");
    case VT_I4: return QStringLiteral("Long");
    case VT_R4: return QStringLiteral("Single");
    case VT_R8: return QStringLiteral("Double");
    case VT_CY: return QStringLiteral("Currency");
    case VT_DATE: return QStringLiteral("Date");
    case VT_BSTR: return QStringLiteral("String");
    case VT_BOOL: return QStringLiteral("Boolean");
    case VT_UI1: return QStringLiteral("Byte");
    case VT_ERROR: return QStringLiteral("Error");
    case VT_DISPATCH: {
        const Dispatch* d = v.DispatchVal();
        if (!d)
            return QStringLiteral("Nothing");
        // Objects of classes written in the script carry the name from their class definition, so
        // they are recognised before type information is looked at.
        if (const auto* inst = dynamic_cast<const ClassInstance*>(d))
            return inst->Def().name;
        if (!d->TypeInfo())
            return QStringLiteral("Object");
        // Interfaces are named "IName"; scripts know the object as "Name".
        QString name = QLatin1String(d->TypeInfo()->name);
        if (name.size() > 1 && name[0] == QLatin1Char('I') && name[1].isUpper())
            name.remove(0, 1);
        return name;
    }
    case VT_UNKNOWN: return QStringLiteral("Unknown");
    default: return QStringLiteral("Variant");
    }
}
Variant FnTypeName(VbsInterpreter&, Args a) { return Str(TypeNameOf(a[0])); }
Variant FnVarType(VbsInterpreter&, Args a)
{
    // The array flag is combined with the element type: an array of Variants gives 8192 + 12 =
    // 8204. An array variant with no array behind it is reported as one of Variants.
    if (a[0].IsArray())
        return Int16(VT_ARRAY | (a[0].ArrayVal() ? a[0].ArrayVal()->ElementType() : VARTYPE(VT_VARIANT)));
    return Int16(a[0].Type() & VT_TYPEMASK);
}

// ---- arrays ----
Variant FnArray(VbsInterpreter&, Args a)
{
    auto arr = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::int32_t index = static_cast<std::int32_t>(i);
        arr->PutElement(std::span<const std::int32_t>(&index, 1), a[i]);
    }
    return Variant(std::move(arr));
}
Variant Bound(Args a, bool upper)
{
    const SafeArray* arr = ArrayArg(a[0]);
    const std::int32_t dim = Has(a, 1) ? ToLong(a[1]) : 1;
    std::int32_t out = 0;
    const HRESULT hr = upper ? arr->GetUBound(static_cast<unsigned>(dim), out)
                             : arr->GetLBound(static_cast<unsigned>(dim), out);
    // Dimensions count from 1. Lower numbers are refused here whatever the call answered, since
    // the cast turns a negative one into a large unsigned number.
    if (dim < 1 || FAILED(hr))
        Throw(kErrSubscript);
    return Long(out);
}
Variant FnLBound(VbsInterpreter&, Args a) { return Bound(a, false); }
Variant FnUBound(VbsInterpreter&, Args a) { return Bound(a, true); }

// ---- objects and boxes ----
Variant FnCreateObject(VbsInterpreter&, Args a)
{
    const QString progId = ToStr(a[0]);
    ComPtr<Dispatch> obj;
    // Clears what an earlier failure may have left, so that the reason read below belongs to this
    // call.
    SetErrorInfo(std::nullopt);
    const HRESULT hr = ClassRegistry::CreateObject(progId, obj);
    // A call that reports success but delivers no object is treated as a failure too, so a script
    // does not receive Nothing from here.
    if (FAILED(hr) || !obj) {
        ScriptException e = MakeError(kErrCantCreate);
        e.description += QStringLiteral(": '") + progId + QLatin1Char('\'');
        // The object's own reason, where it left one.
        std::optional<ErrorInfo> why;
        if (GetErrorInfo(why) == com::S_OK && why && !why->description.isEmpty())
            e.description += QStringLiteral(": ") + why->description;
        throw e;
    }
    return Variant(obj.Get());
}
// Hands out the interpreter's own error object, not a copy, so what a script changes on it is seen
// by the interpreter.
Variant FnErr(VbsInterpreter& in, Args) { return Variant(static_cast<Dispatch*>(&in.Err())); }
Variant FnMsgBox(VbsInterpreter& in, Args a)
{
    // An object given as the prompt is replaced by its default value before it is turned into
    // text.
    const QString prompt = ToStr(in.DefaultValue(a[0]));
    const std::uint32_t buttons = Has(a, 1) ? static_cast<std::uint32_t>(ToLong(a[1])) : 0;
    const QString title = Has(a, 2) ? ToStr(a[2]) : QString();
    // Needs a name: a temporary would be destroyed at the end of this statement, before the box
    // opens. As a variable it lasts until the box has closed.
    const fw::ScopedRequestedBox own;
    return Int16(fw::MessageBox(prompt, title, buttons, in.Host().OwnerWindow()));
}
Variant FnInputBox(VbsInterpreter& in, Args a)
{
    InputBoxRequest r;
    r.prompt = ToStr(a[0]);
    r.title = Has(a, 1) ? ToStr(a[1]) : QString();
    r.defaultText = Has(a, 2) ? ToStr(a[2]) : QString();
    const std::optional<QString> answer = InputBoxService::Ask(r, in.Host().OwnerWindow());
    // No answer gives an empty string, so a script cannot tell it from an answer that was left
    // empty.
    return Str(answer.value_or(QString()));
}

// ---- the language itself ----
Variant FnEval(VbsInterpreter& in, Args a) { return in.EvalText(ToStr(a[0])); }
Variant FnExecute(VbsInterpreter& in, Args a)
{
    // The flag is the only difference between Execute and ExecuteGlobal, which passes true.
    in.ExecuteText(ToStr(a[0]), false);
    return {};
}
Variant FnExecuteGlobal(VbsInterpreter& in, Args a)
{
    in.ExecuteText(ToStr(a[0]), true);
    return {};
}
Variant FnGetRef(VbsInterpreter& in, Args a) { return in.ProcedureReference(ToStr(a[0])); }
Variant FnScriptEngine(VbsInterpreter&, Args) { return Str(QStringLiteral("VBScript")); }
// Text, dates and numbers are always in the C locale's English forms: that is
// locale 1033, and the only one SetLocale accepts (0 and "" mean the default).
constexpr std::int32_t kLocaleId = 1033;
Variant FnGetLocale(VbsInterpreter&, Args) { return Long(kLocaleId); }
Variant FnSetLocale(VbsInterpreter&, Args a)
{
    if (Has(a, 0)) {
        const bool text = a[0].Type() == VT_BSTR;
        // Names are compared without outer spaces and in lower case, so " EN-US " is accepted.
        const QString name = text ? a[0].StrVal().trimmed().toLower() : QString();
        const bool ok = text ? (name.isEmpty() || name == QLatin1String("en-us") || name == QLatin1String("1033"))
                             : (ToLong(a[0]) == 0 || ToLong(a[0]) == kLocaleId);
        if (!ok)
            Throw(kErrInvalidCall);
    }
    // As there is a single locale, this is the former and the new one at once.
    return Long(kLocaleId);
}
Variant FnScriptEngineMajorVersion(VbsInterpreter&, Args) { return Long(5); }
Variant FnScriptEngineMinorVersion(VbsInterpreter&, Args) { return Long(8); }
Variant FnScriptEngineBuildVersion(VbsInterpreter&, Args) { return Long(16384); }

// Escape keeps letters, digits and @*_+-./ and writes %XX or %uXXXX for the rest.
Variant FnEscape(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    static const QLatin1String kPlain("@*_+-./");
    const QString s = ToStr(a[0]);
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // The limit of 128 comes first because std::isalnum is defined only for values of an
        // unsigned char, and because a locale might count accented letters as letters. So U+00E9
        // becomes %E9, U+20AC becomes %u20AC and a space %20.
        if (u < 128 && (std::isalnum(u) || kPlain.contains(QLatin1Char(static_cast<char>(u)))))
            out += c;
        else if (u < 256)
            out += QLatin1Char('%') + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += QLatin1String("%u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    }
    // Escaping can make the text six times as long, so it is the result that is checked.
    CheckStringLength(out.size());
    return Str(out);
}
Variant FnUnescape(VbsInterpreter&, Args a)
{
    if (a[0].IsNull())
        return Variant::Null();
    const QString s = ToStr(a[0]);
    // Reads a fixed number of hex digits at a position and fails when the text ends too soon. On
    // failure the caller leaves the characters as they are.
    auto hex = [&](qsizetype at, int digits, char16_t& value) {
        if (at + digits > s.size())
            return false;
        bool ok = false;
        value = static_cast<char16_t>(s.mid(at, digits).toUShort(&ok, 16));
        // toUShort alone would also accept a sign or a 0x prefix, so each character must be a hex
        // digit itself. Characters beyond ASCII are passed as 0 to stay within what std::isxdigit
        // is defined for.
        for (int i = 0; i < digits; ++i)
            ok = ok && std::isxdigit(s[at + i].unicode() < 128 ? s[at + i].unicode() : 0);
        return ok;
    };
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t v = 0;
        if (s[i] == QLatin1Char('%')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('u') && hex(i + 2, 4, v)) {
                out += QChar(v);
                // Five characters here and one from the loop's own step skip the six of %uXXXX; in
                // the short form below it is two and one.
                i += 5;
                continue;
            }
            if (hex(i + 1, 2, v)) {
                out += QChar(v);
                i += 2;
                continue;
            }
        }
        // A percent sign without valid digits behind it ends up here and is copied as it is, so
        // "100%" comes through unchanged.
        out += s[i];
    }
    return Str(out);
}

// Array takes any number of elements.
constexpr int kMany = std::numeric_limits<int>::max();

// Each row gives the name, the fewest and the most arguments, and the function. The functions read
// their required arguments without asking Has, so the minimum must cover what they read that way.
// A row's position is the index FindBuiltin returns and also sets its member id in GlobalsLibrary,
// so a row put in the middle renumbers those after it. Names must differ by more than case.
constexpr Builtin kBuiltins[] = {
    {"Abs", 1, 1, FnAbs},
    {"Array", 0, kMany, FnArray},
    {"Asc", 1, 1, FnAsc},
    {"AscW", 1, 1, FnAscW},
    {"Atn", 1, 1, FnAtn},
    {"CBool", 1, 1, FnCBool},
    {"CByte", 1, 1, FnCByte},
    {"CDate", 1, 1, FnCDate},
    {"CCur", 1, 1, FnCCur},
    {"CDbl", 1, 1, FnCDbl},
    {"Chr", 1, 1, FnChr},
    {"ChrW", 1, 1, FnChrW},
    {"CInt", 1, 1, FnCInt},
    {"CLng", 1, 1, FnCLng},
    {"Cos", 1, 1, FnCos},
    {"CreateObject", 1, 2, FnCreateObject},
    {"CSng", 1, 1, FnCSng},
    {"CStr", 1, 1, FnCStr},
    {"Date", 0, 0, FnDate},
    {"DateAdd", 3, 3, FnDateAdd},
    {"DateDiff", 3, 5, FnDateDiff},
    {"DatePart", 2, 4, FnDatePart},
    {"DateSerial", 3, 3, FnDateSerial},
    {"DateValue", 1, 1, FnDateValue},
    {"Day", 1, 1, FnDatePartOf<&DateParts::day>},
    {"Err", 0, 0, FnErr},
    {"Escape", 1, 1, FnEscape},
    {"Eval", 1, 1, FnEval},
    {"Execute", 1, 1, FnExecute},
    {"ExecuteGlobal", 1, 1, FnExecuteGlobal},
    {"Exp", 1, 1, FnExp},
    {"Filter", 2, 4, FnFilter},
    {"Fix", 1, 1, FnFix},
    {"FormatDateTime", 1, 2, FnFormatDateTime},
    {"FormatCurrency", 1, 5, FnFormatCurrency},
    {"FormatNumber", 1, 5, FnFormatNumber},
    {"FormatPercent", 1, 5, FnFormatPercent},
    {"Hex", 1, 1, FnHex},
    {"GetLocale", 0, 0, FnGetLocale},
    {"GetRef", 1, 1, FnGetRef},
    {"Hour", 1, 1, FnDatePartOf<&DateParts::hour>},
    {"InputBox", 1, 7, FnInputBox},
    {"InStr", 2, 4, FnInStr},
    {"InStrRev", 2, 4, FnInStrRev},
    {"Int", 1, 1, FnInt},
    {"IsArray", 1, 1, FnIsArray},
    {"IsDate", 1, 1, FnIsDate},
    {"IsEmpty", 1, 1, FnIsEmpty},
    {"IsNull", 1, 1, FnIsNull},
    {"IsNumeric", 1, 1, FnIsNumeric},
    {"IsObject", 1, 1, FnIsObject},
    {"Join", 1, 2, FnJoin},
    {"LBound", 1, 2, FnLBound},
    {"LCase", 1, 1, FnLCase},
    {"Left", 2, 2, FnLeft},
    {"Len", 1, 1, FnLen},
    {"Log", 1, 1, FnLog},
    {"LTrim", 1, 1, FnLTrim},
    {"Mid", 2, 3, FnMid},
    {"Minute", 1, 1, FnDatePartOf<&DateParts::minute>},
    {"Month", 1, 1, FnDatePartOf<&DateParts::month>},
    {"MonthName", 1, 2, FnMonthName},
    {"MsgBox", 1, 5, FnMsgBox},
    {"Now", 0, 0, FnNow},
    {"Oct", 1, 1, FnOct},
    {"Randomize", 0, 1, FnRandomize},
    {"Replace", 3, 6, FnReplace},
    {"RGB", 3, 3, FnRGB},
    {"Right", 2, 2, FnRight},
    {"Rnd", 0, 1, FnRnd},
    {"Round", 1, 2, FnRound},
    {"RTrim", 1, 1, FnRTrim},
    {"ScriptEngine", 0, 0, FnScriptEngine},
    {"ScriptEngineBuildVersion", 0, 0, FnScriptEngineBuildVersion},
    {"ScriptEngineMajorVersion", 0, 0, FnScriptEngineMajorVersion},
    {"ScriptEngineMinorVersion", 0, 0, FnScriptEngineMinorVersion},
    {"Second", 1, 1, FnDatePartOf<&DateParts::second>},
    {"SetLocale", 0, 1, FnSetLocale},
    {"Sgn", 1, 1, FnSgn},
    {"Sin", 1, 1, FnSin},
    {"Space", 1, 1, FnSpace},
    {"Split", 1, 4, FnSplit},
    {"Sqr", 1, 1, FnSqr},
    {"StrComp", 2, 3, FnStrComp},
    {"String", 2, 2, FnString},
    {"StrReverse", 1, 1, FnStrReverse},
    {"Tan", 1, 1, FnTan},
    {"Time", 0, 0, FnTime},
    {"Timer", 0, 0, FnTimer},
    {"TimeSerial", 3, 3, FnTimeSerial},
    {"TimeValue", 1, 1, FnTimeValue},
    {"Trim", 1, 1, FnTrim},
    {"TypeName", 1, 1, FnTypeName},
    {"UBound", 1, 2, FnUBound},
    {"UCase", 1, 1, FnUCase},
    {"Unescape", 1, 1, FnUnescape},
    {"VarType", 1, 1, FnVarType},
    {"Weekday", 1, 2, FnWeekday},
    {"WeekdayName", 1, 3, FnWeekdayName},
    {"Year", 1, 1, FnDatePartOf<&DateParts::year>},
};

// Turns a number into a function of its own, so the constant table can hold plain function
// pointers and be built at compile time. N must fit 16 signed bits, as the cast does not check it.
template <int N>
Variant I2Const()
{
    return Variant(static_cast<std::int16_t>(N));
}
// For values too large for an Integer, such as the colours: vbWhite is 16777215.
template <long N>
Variant I4Const()
{
    return Variant(static_cast<std::int32_t>(N));
}
Variant CrLf() { return Variant(QStringLiteral("\r\n")); }
Variant Cr() { return Variant(QStringLiteral("\r")); }
Variant Lf() { return Variant(QStringLiteral("\n")); }
Variant Tab() { return Variant(QStringLiteral("\t")); }
// One character with code 0, built from a QChar, so its length is 1 and it is not an empty string.
Variant NullChar() { return Variant(QString(QChar(0))); }
Variant EmptyString() { return Variant(QString()); }
Variant FormFeed() { return Variant(QStringLiteral("\f")); }
Variant VerticalTab() { return Variant(QStringLiteral("\v")); }
// The value has the top bit set and is negative as a Long: -2147221504. Scripts add their own
// error numbers to it.
Variant ObjectError() { return Variant(static_cast<std::int32_t>(0x80040000u)); }

// Holds a function for each name instead of a value, since the value is made when it is asked for.
// Names may share one, as vbCrLf and vbNewLine do. As with the built-ins, the position is the
// index that FindBuiltinConstant returns.
constexpr BuiltinConstant kConstants[] = {
    {"vbCrLf", CrLf},
    {"vbCr", Cr},
    {"vbLf", Lf},
    {"vbNewLine", CrLf},
    {"vbTab", Tab},
    {"vbNullChar", NullChar},
    {"vbNullString", EmptyString},
    {"vbFormFeed", FormFeed},
    {"vbVerticalTab", VerticalTab},
    {"vbTrue", I2Const<-1>},
    {"vbFalse", I2Const<0>},
    {"vbUseDefault", I2Const<-2>},
    {"vbBinaryCompare", I2Const<0>},
    {"vbTextCompare", I2Const<1>},
    {"vbOKOnly", I2Const<0>},
    {"vbOKCancel", I2Const<1>},
    {"vbAbortRetryIgnore", I2Const<2>},
    {"vbYesNoCancel", I2Const<3>},
    {"vbYesNo", I2Const<4>},
    {"vbRetryCancel", I2Const<5>},
    {"vbCritical", I2Const<16>},
    {"vbQuestion", I2Const<32>},
    {"vbExclamation", I2Const<48>},
    {"vbInformation", I2Const<64>},
    {"vbDefaultButton1", I2Const<0>},
    {"vbDefaultButton2", I2Const<256>},
    {"vbDefaultButton3", I2Const<512>},
    {"vbDefaultButton4", I2Const<768>},
    {"vbApplicationModal", I2Const<0>},
    {"vbSystemModal", I2Const<4096>},
    {"vbOK", I2Const<1>},
    {"vbCancel", I2Const<2>},
    {"vbAbort", I2Const<3>},
    {"vbRetry", I2Const<4>},
    {"vbIgnore", I2Const<5>},
    {"vbYes", I2Const<6>},
    {"vbNo", I2Const<7>},
    {"vbEmpty", I2Const<0>},
    {"vbNull", I2Const<1>},
    {"vbInteger", I2Const<2>},
    {"vbLong", I2Const<3>},
    {"vbSingle", I2Const<4>},
    {"vbDouble", I2Const<5>},
    {"vbCurrency", I2Const<6>},
    {"vbDate", I2Const<7>},
    {"vbString", I2Const<8>},
    {"vbObject", I2Const<9>},
    {"vbError", I2Const<10>},
    {"vbBoolean", I2Const<11>},
    {"vbVariant", I2Const<12>},
    {"vbDataObject", I2Const<13>},
    {"vbDecimal", I2Const<14>},
    {"vbByte", I2Const<17>},
    {"vbArray", I2Const<8192>},
    {"vbSunday", I2Const<1>},
    {"vbMonday", I2Const<2>},
    {"vbTuesday", I2Const<3>},
    {"vbWednesday", I2Const<4>},
    {"vbThursday", I2Const<5>},
    {"vbFriday", I2Const<6>},
    {"vbSaturday", I2Const<7>},
    {"vbUseSystemDayOfWeek", I2Const<0>},
    {"vbUseSystem", I2Const<0>},
    {"vbFirstJan1", I2Const<1>},
    {"vbFirstFourDays", I2Const<2>},
    {"vbFirstFullWeek", I2Const<3>},
    {"vbGeneralDate", I2Const<0>},
    {"vbLongDate", I2Const<1>},
    {"vbShortDate", I2Const<2>},
    {"vbLongTime", I2Const<3>},
    {"vbShortTime", I2Const<4>},
    {"vbObjectError", ObjectError},
    {"vbBlack", I4Const<0x000000>},
    {"vbRed", I4Const<0x0000FF>},
    {"vbGreen", I4Const<0x00FF00>},
    {"vbYellow", I4Const<0x00FFFF>},
    {"vbBlue", I4Const<0xFF0000>},
    {"vbMagenta", I4Const<0xFF00FF>},
    {"vbCyan", I4Const<0xFFFF00>},
    {"vbWhite", I4Const<0xFFFFFF>},
};

// Maps lower-case names to table positions. Lookups must lower the case of their name too, as both
// Find functions do. Of two rows with the same name the later would win.
template <class T>
QHash<QString, int> IndexByName(std::span<const T> table)
{
    QHash<QString, int> index;
    for (std::size_t i = 0; i < table.size(); ++i)
        index.insert(QString::fromLatin1(table[i].name).toLower(), static_cast<int>(i));
    return index;
}

} // namespace

std::span<const Builtin> Builtins() { return kBuiltins; }
std::span<const BuiltinConstant> BuiltinConstants() { return kConstants; }

// The index is built on the first call and kept, which C++ makes thread-safe for a local static.
// An unknown name gives -1, so callers must test for that before indexing Builtins().
int FindBuiltin(const QString& name)
{
    static const QHash<QString, int> index = IndexByName(Builtins());
    return index.value(name.toLower(), -1);
}

// Works like FindBuiltin over the constants. The two index spaces are separate: the same number
// means different things in each table.
int FindBuiltinConstant(const QString& name)
{
    static const QHash<QString, int> index = IndexByName(BuiltinConstants());
    return index.value(name.toLower(), -1);
}

namespace {

// The globals library is generated once from the two tables above.
struct GlobalsLibrary
{
    std::vector<MemberInfo> members;
    // Its address is stored in interfaces, so a GlobalsLibrary must not be copied or moved once
    // built.
    InterfaceInfo globalObj{};
    std::vector<const InterfaceInfo*> interfaces;
    TypeLibInfo info{};
    // Declared last and therefore destroyed first, while the descriptions it was made from still
    // exist.
    std::unique_ptr<TypeLib> lib;

    // The order matters: the members are complete before globalObj is made from them, the
    // interface list before info, and info before the library itself.
    GlobalsLibrary()
    {
        // Ids run on from 1 through both tables, constants first, so adding a constant shifts the
        // ids of the functions.
        DISPID id = 1;
        for (const BuiltinConstant& c : kConstants)
            members.push_back(MemberInfo{c.name, id++, INVOKE_PROPERTYGET, VT_VARIANT, {}, ""});
        for (const Builtin& b : kBuiltins)
            members.push_back(MemberInfo{b.name, id++, INVOKE_FUNC, VT_VARIANT, {}, ""});
        globalObj = InterfaceInfo{"GlobalObj", Guid{0x4C554D33, 0x0053, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x01}},
                                  "Built-in functions and constants", members, nullptr, false};
        interfaces.push_back(&globalObj);
        info = TypeLibInfo{"VBScript_Global", script::LIBID_VBScriptGlobals, 1, 0, 0, "Script language globals",
                           interfaces, {}, {}};
        lib = std::make_unique<TypeLib>(info);
        // Registers a plain pointer while the unique_ptr keeps ownership, so this object has to
        // live as long as the registration is in use.
        TypeLib::Register(lib.get());
    }
};

} // namespace

const TypeLib& GlobalsTypeLib()
{
    // Built and registered on the first call, once only, and kept until the program ends, so the
    // returned reference stays valid for callers.
    static GlobalsLibrary library;
    return *library.lib;
}

} // namespace vbs
