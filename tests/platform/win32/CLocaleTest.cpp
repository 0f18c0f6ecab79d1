/*
 * Checks that number and date text from the win32 helpers keeps its C-locale form while the
 * process runs in a decimal-comma locale. The tests that need such a locale hold a GermanLocale
 * for their whole body.
 */
#include "platform/win32/CLocale.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

// Switches the process to a comma-decimal locale when one is installed.
struct GermanLocale {
    GermanLocale()
    {
        // setlocale returns null for a name that isn't installed and leaves the locale alone, so
        // the first accepted name wins.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) {
                active = true;
                break;
            }
        }
    }
    ~GermanLocale() { std::setlocale(LC_ALL, "C"); }
    bool active = false;
};

TEST(CLocale, NumbersUseThePointWhateverTheUserLocale)
{
    GermanLocale de;
    EXPECT_EQ(win32::FormatC("%g", 1.5), "1.5");
    EXPECT_EQ(win32::FormatC("%.3f|%ld|%d", 2.25, 123456789L, -7), "2.250|123456789|-7");
    EXPECT_EQ(win32::ParseDoubleC(" 1.5 "), 1.5);
    EXPECT_DOUBLE_EQ(win32::AtofC("3.25abc"), 3.25);
}

TEST(CLocale, DatesUseEnglishMonthNames)
{
    GermanLocale de;
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 126, 2 and 5 mean 5 March 2026.
    tm.tm_year = 126;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    EXPECT_EQ(win32::FormatDateC("%d%b%Y", tm), "05Mar2026");
}

TEST(CLocale, StrictParsingRefusesTrailingText)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"1e3", true}, {"12a", false}, {"", false}, {"  ", false}, {"-0.5", true}, {"1,5", false}};
    for (const auto& c : cases)
        EXPECT_EQ(win32::ParseDoubleC(c.text).has_value(), c.ok) << c.text;
    EXPECT_EQ(win32::ParseIntC("42"), 42);
    EXPECT_FALSE(win32::ParseIntC("4.2").has_value());
    // Twenty digits overflow 64 bits.
    EXPECT_FALSE(win32::ParseIntC("99999999999999999999").has_value());
}

} // namespace
