/*
 * Formats and parses numbers and dates by C-locale rules, so a user locale with decimal commas
 * cannot alter the text. Calls that have a locale-taking variant (strftime_l, strtod_l and its
 * kin) get the shared handle directly; VFormatC uses vsnprintf, which takes no locale, and so
 * switches the thread's locale around it. The strict parsers trim, convert and then check that
 * nothing is left over, while AtofC and AtolC return whatever the leading text yields.
 */
#include "platform/win32/CLocale.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace win32 {
namespace {

locale_t CLocaleHandle()
{
    // A function-local static is built once even when threads race here; the handle is not freed,
    // so it stays usable for the life of the process.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the C locale for one scope.
class CLocaleScope {
public:
    CLocaleScope() : m_old(uselocale(CLocaleHandle())) {}
    ~CLocaleScope() { uselocale(m_old); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string VFormatC(const char* fmt, va_list args)
{
    CLocaleScope scope;
    va_list copy;
    va_copy(copy, args);
    char small[256];
    // The first pass uses up the copy and leaves args for a second one: 300 characters give n =
    // 300, too long for the 256-byte buffer, so 301 bytes are allocated and the terminator is
    // trimmed off again.
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string FormatC(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string out = VFormatC(fmt, args);
    va_end(args);
    return out;
}

std::string FormatDateC(const char* fmt, const std::tm& tm)
{
    char buf[256];
    size_t n = strftime_l(buf, sizeof buf, fmt, &tm, CLocaleHandle());
    return std::string(buf, n);
}

std::optional<double> ParseDoubleC(std::string_view text)
{
    std::string s(Trim(text));
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double v = strtod_l(s.c_str(), &end, CLocaleHandle());
    // Stopping short of the end means leftover text, as in "12x"; ERANGE means the value is out of
    // double's range.
    if (end != s.c_str() + s.size() || errno == ERANGE)
        return std::nullopt;
    return v;
}

std::optional<long long> ParseIntC(std::string_view text, int base)
{
    std::string s(Trim(text));
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long v = strtoll_l(s.c_str(), &end, base, CLocaleHandle());
    if (end != s.c_str() + s.size() || errno == ERANGE)
        return std::nullopt;
    return v;
}

double AtofC(std::string_view text)
{
    std::string s(text);
    return strtod_l(s.c_str(), nullptr, CLocaleHandle());
}

long AtolC(std::string_view text)
{
    std::string s(text);
    return strtol_l(s.c_str(), nullptr, 10, CLocaleHandle());
}

} // namespace win32
