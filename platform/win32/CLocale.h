// Number and date text in the C locale, whatever the user's locale says.
// Files, headers, macro lines and exports all go through these helpers;
// safe on any thread (the locale is switched per thread only).
#pragma once

#include <cstdarg>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// printf-style formatting in the C locale ("%g" of 1.5 is "1.5" everywhere).
std::string FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatC(const char* fmt, va_list args);

// strftime in the C locale ("%d%b%Y" gives "05Mar2026").
std::string FormatDateC(const char* fmt, const std::tm& tm);

// Strict parsing: the whole text (surrounding blanks allowed) must be a number.
std::optional<double> ParseDoubleC(std::string_view text);
std::optional<long long> ParseIntC(std::string_view text, int base = 10);

// Lenient parsing as the C library's atof/atol do (leading number, rest ignored; 0 on none).
double AtofC(std::string_view text);
long AtolC(std::string_view text);

} // namespace win32
