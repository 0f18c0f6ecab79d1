// Value rules of the script language over the automation Variant: the
// operators (numeric promotion Integer -> Long -> Double, Null propagation,
// string and number comparison, bitwise logic), and the conversions the
// built-ins share. Errors are thrown as ScriptException. Pure functions.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"
#include "platform/script/SyntaxTree.h"
#include "platform/script/VbsErrors.h"

#include <QString>
#include <cstdint>

namespace vbs {

com::Variant BinaryOp(Op op, const com::Variant& a, const com::Variant& b);
com::Variant UnaryOp(Op op, const com::Variant& a);

// The comparison the Case labels and the relational operators use: -1, 0, 1,
// or 2 when one side is Null. textCompare compares strings without case.
int Compare(const com::Variant& a, const com::Variant& b, bool textCompare = false);

// Conversions with the language's errors (Type mismatch, Overflow, Invalid use of Null).
double ToDouble(const com::Variant& v);
std::int32_t ToLong(const com::Variant& v); // rounds half to even
std::int16_t ToInteger(const com::Variant& v);
bool ToBool(const com::Variant& v);
QString ToStr(const com::Variant& v);
// Serial dates on a straight time line: before 1899-12-30 a serial counts its
// days back but its time forward, so -1.25 is linear -0.75.
double LinearFromSerial(double serial);
double SerialFromLinear(double linear);

// A whole number as the smallest of Integer, Long or Double that holds it.
com::Variant WholeNumber(double value);

bool IsNumericType(com::VARTYPE vt);

// Currency (VT_CY) from any number, rounded half to even to four decimals; Overflow beyond its range.
std::int64_t ToCurrency(const com::Variant& v);

// Strings longer than this are error 7 (Out of memory) rather than a try to allocate them.
constexpr qsizetype kMaxStringLength = qsizetype(1) << 28;
void CheckStringLength(qsizetype length);
// An object value (possibly Nothing).
bool IsObjectValue(const com::Variant& v);

// The language's own error for a failed automation or conversion status.
ScriptException ErrorFromHResult(com::HRESULT hr, const com::ExcepInfo* excep = nullptr);

} // namespace vbs
