// The automation value: a tagged union of the types the objects and scripts
// exchange, with the OLE conversion rules (banker's rounding, C-locale number
// text, DISP_E_TYPEMISMATCH and DISP_E_OVERFLOW), and the serial dates with
// their C-locale text. Strings are UTF-16 (QString).
// A value type; one variant is used by one thread at a time.
#pragma once

#include "platform/com/HResult.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"
#include "platform/com/VarType.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace com {

class Dispatch;

class Variant
{
public:
    Variant() = default;
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    Variant(std::int16_t v);
    Variant(std::int32_t v);
    Variant(float v);
    Variant(double v);
    Variant(const QString& v);
    Variant(const char* utf8);
    Variant(Dispatch* object);              // VT_DISPATCH (null allowed: "Nothing")
    Variant(std::unique_ptr<SafeArray> a); // VT_ARRAY | element type
    // A bool would silently become VT_I4 1; automation booleans are VT_BOOL
    // -1/0 and are made with Bool().
    Variant(bool) = delete;

    static Variant Null();
    static Variant Bool(bool v);
    static Variant I1(std::int8_t v);
    static Variant UI1(std::uint8_t v);
    static Variant UI2(std::uint16_t v);
    static Variant UI4(std::uint32_t v);
    static Variant Error(SCODE code);
    // VT_DATE: serial days since 1899-12-30 (see DateFromParts below).
    static Variant Date(double serial);
    // VT_CY from its scaled value (units of 1/10000).
    static Variant Cy(std::int64_t scaled);
    // The marker of an omitted optional argument: VT_ERROR DISP_E_PARAMNOTFOUND.
    static Variant Missing();
    static Variant Unknown(com::Unknown* object); // VT_UNKNOWN
    // VT_BYREF | VT_VARIANT: the callee reads and writes *target.
    static Variant Ref(Variant* target);
    // VT_BYREF | vt over typed storage: int16_t* for VT_I2, QString* for VT_BSTR,
    // VARIANT_BOOL* for VT_BOOL, ComPtr<Unknown>* for VT_DISPATCH/VT_UNKNOWN,
    // std::unique_ptr<SafeArray>* for VT_ARRAY | x, and so on.
    static Variant Ref(VARTYPE vt, void* target);

    VARTYPE Type() const { return m_vt; }
    bool IsEmpty() const { return m_vt == VT_EMPTY; }
    bool IsNull() const { return m_vt == VT_NULL; }
    bool IsMissing() const;
    bool IsByRef() const { return (m_vt & VT_BYREF) != 0; }
    bool IsArray() const { return (m_vt & VT_ARRAY) != 0; }
    bool IsObject() const; // VT_DISPATCH or VT_UNKNOWN (possibly null)

    // Raw access; the type must match (checked with assertions only).
    std::int8_t I1Val() const { return m_u.i1; }
    std::int16_t I2Val() const { return m_u.i2; }
    std::int32_t I4Val() const { return m_u.i4; }
    std::uint8_t UI1Val() const { return m_u.ui1; }
    std::uint16_t UI2Val() const { return m_u.ui2; }
    std::uint32_t UI4Val() const { return m_u.ui4; }
    float R4Val() const { return m_u.r4; }
    double R8Val() const { return m_u.r8; }
    double DateVal() const { return m_u.r8; }
    std::int64_t CyVal() const { return m_u.i8; }
    VARIANT_BOOL BoolVal() const { return m_u.b; }
    SCODE ErrorVal() const { return m_u.scode; }
    const QString& StrVal() const { return m_str; }
    com::Unknown* UnknownVal() const { return m_obj.Get(); }
    Dispatch* DispatchVal() const; // null when not a dispatch object
    SafeArray* ArrayVal() const { return m_array.get(); }
    void* RefVal() const { return m_u.ref; }
    Variant* RefVariant() const; // the target of VT_BYREF | VT_VARIANT, else null

    // The value a reference stands for: follows VT_BYREF (also through nested
    // VT_BYREF | VT_VARIANT) and returns a copy of the target by value.
    Variant Deref() const;

    // Frees the content and leaves VT_EMPTY. DISP_E_ARRAYISLOCKED (content
    // kept) when it holds an array that is still locked.
    HRESULT Clear();

    // Converts in place; the variant is unchanged when the conversion fails.
    HRESULT ChangeType(VARTYPE vt, unsigned flags = 0);

    // Typed reads with conversion (through references); on failure the out
    // value is untouched and the HRESULT says why.
    HRESULT ToI2(std::int16_t& out) const;
    HRESULT ToI4(std::int32_t& out) const;
    HRESULT ToUI4(std::uint32_t& out) const;
    HRESULT ToR8(double& out) const;
    HRESULT ToDate(double& serial) const;
    HRESULT ToBool(bool& out) const;
    HRESULT ToString(QString& out, unsigned flags = 0) const;

    // Stores value where a VT_BYREF variant points, converted to the target's
    // type. A variant that is not a reference is simply assigned.
    HRESULT AssignThroughRef(const Variant& value);

    // Identity equality for objects, exact equality of type and value otherwise.
    bool operator==(const Variant& other) const;

private:
    void Reset();

    VARTYPE m_vt = VT_EMPTY;
    union {
        std::int8_t i1;
        std::int16_t i2;
        std::int32_t i4;
        std::uint8_t ui1;
        std::uint16_t ui2;
        std::uint32_t ui4;
        float r4;
        double r8;
        std::int64_t i8;
        VARIANT_BOOL b;
        SCODE scode;
        void* ref;
    } m_u{};
    QString m_str;
    ComPtr<com::Unknown> m_obj;
    std::unique_ptr<SafeArray> m_array;
};

// OLE VariantChangeType: dst receives src converted to vt (dst may be src).
HRESULT VariantChangeType(Variant& dst, const Variant& src, unsigned flags, VARTYPE vt);

// Serial dates (VT_DATE): whole days since 1899-12-30 with the time of day as
// the fraction. A negative serial counts its days back but its time forward
// (-1.25 is 1899-12-29 06:00). Valid from 1 Jan 100 to 31 Dec 9999.
struct DateParts
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

constexpr double kMinDateSerial = -657434.0;           // 1/1/100
constexpr double kMaxDateSerial = 2958465.99999999;    // 12/31/9999 23:59:59

// Months and days out of range roll over (month 14 is February of the next year).
double SerialFromDate(int year, int month, int day);
double SerialFromTime(int hour, int minute, int second);
// Parts of a serial, rounded to the second.
DateParts DateFromSerial(double serial);
// A serial with date and time as one value: days plus (or, before 1899-12-30, minus) the time.
double SerialFromDateAndTime(double dateSerial, double timeOfDay);

enum class DateForm
{
    General,  // "1/2/2003 10:30:00 PM", the date or the time alone when the other part is zero
    DateOnly, // "1/2/2003"
    TimeOnly, // "10:30:00 PM"
};
// The en-US names of the months (January first) and of the days (Sunday first).
extern const char* const kMonthNames[12];
extern const char* const kDayNames[7];

// C-locale text: month/day/year and a 12-hour clock with AM/PM.
QString DateText(double serial, DateForm form = DateForm::General);
// Reads "1/2/2003", "1/2/03", "2003-01-02", the en-US forms with a month's name, full or
// in three letters ("Nov 1, 1963", "November 1 1963", "1 Nov 1963", "1-Nov-63", after a
// day's name as in "Friday, November 1, 1963"), each with an optional time "10:30",
// "10:30:05", "10:30:05 PM", or a time alone. False for other text and impossible dates
// (2/30).
bool ParseDateText(const QString& text, double& serial);

// The element size in bytes of a scalar type as stored in arrays; 0 for unknown types.
std::uint32_t VarTypeSize(VARTYPE vt);
// "VT_I2", "VT_ARRAY|VT_R8", ... for messages and the bridge's documentation.
QString VarTypeName(VARTYPE vt);

} // namespace com
