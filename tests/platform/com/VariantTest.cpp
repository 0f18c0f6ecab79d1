// Conversion rules of automation values: rounding, ranges, text in the C
// locale, booleans and the errors scripts see.
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <cctype>
#include <clocale>
#include <gtest/gtest.h>

using namespace com;

namespace {

// Pins down how Variants convert, print, parse, copy and clear. Most rules are rows of one table,
// each run as its own test through VariantChangeType and compared by type and value. The tests
// after it cover what one row cannot express: the process locale, references that write into a
// target, array contents and locks. Dates are serials counting days from 12/30/1899 with the time
// as a fraction of a day, and DateText and ParseDateText turn them into text and back.
struct ConversionCase
{
    // Serves both as the printed parameter and as the source of the test's name.
    const char* what;
    Variant from;
    VARTYPE to;
    HRESULT hr;
    // Compared only when hr is a success, so failing rows leave it as {}.
    Variant expected;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.what; }

class VariantConversion : public testing::TestWithParam<ConversionCase>
{
};

TEST_P(VariantConversion, FollowsOleRules)
{
    const ConversionCase& c = GetParam();
    Variant out = Variant(std::int32_t{12345}); // must stay untouched on failure
    // With flags 0 a boolean becomes a number in text, so True gives "-1" and not a word.
    const HRESULT hr = VariantChangeType(out, c.from, 0, c.to);
    EXPECT_EQ(hr, c.hr) << HResultName(hr);
    // Equality includes the type, so the right number in the wrong type fails as well.
    if (SUCCEEDED(c.hr))
        EXPECT_TRUE(out == c.expected) << VarTypeName(out.Type()).toStdString();
    else
        EXPECT_TRUE(out == Variant(std::int32_t{12345}));
}

// Halves round to even before the range check: 32767.5 becomes 32768 and no longer fits I2. Hex
// text of four digits is a signed 16-bit value, so &HFFFF is -1 while &HFF is 255. R8 prints up to
// 15 significant digits and R4 up to 7. Text switches to an exponent when the plain form gets too
// long: 1e15 needs 16 integer digits and 1/36 needs 16 decimals, but 0.0000123 stays plain. Empty
// converts to zero or empty text, whereas Null, Missing and a null object are type mismatches.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantConversion,
    testing::Values(
        ConversionCase{"2.5 rounds to even", Variant(2.5), VT_I2, S_OK, Variant(std::int16_t{2})},
        ConversionCase{"3.5 rounds to even", Variant(3.5), VT_I2, S_OK, Variant(std::int16_t{4})},
        ConversionCase{"-2.5 rounds to even", Variant(-2.5), VT_I4, S_OK, Variant(std::int32_t{-2})},
        ConversionCase{"2.6 rounds up", Variant(2.6), VT_I4, S_OK, Variant(std::int32_t{3})},
        ConversionCase{"0.5 to byte", Variant(0.5), VT_UI1, S_OK, Variant::UI1(0)},
        ConversionCase{"1.5 to byte", Variant(1.5f), VT_UI1, S_OK, Variant::UI1(2)},
        ConversionCase{"I2 top", Variant(32767.0), VT_I2, S_OK, Variant(std::int16_t{32767})},
        ConversionCase{"32767.5 rounds past I2", Variant(32767.5), VT_I2, DISP_E_OVERFLOW, {}},
        ConversionCase{"I4 40000 to I2", Variant(std::int32_t{40000}), VT_I2, DISP_E_OVERFLOW, {}},
        ConversionCase{"-1 to UI2", Variant(std::int32_t{-1}), VT_UI2, DISP_E_OVERFLOW, {}},
        ConversionCase{"256 to UI1", Variant(std::int16_t{256}), VT_UI1, DISP_E_OVERFLOW, {}},
        ConversionCase{"UI4 max to I4", Variant::UI4(0xFFFFFFFFu), VT_I4, DISP_E_OVERFLOW, {}},
        ConversionCase{"R8 huge to R4", Variant(1e300), VT_R4, DISP_E_OVERFLOW, {}},
        ConversionCase{"text to I2", Variant("  42 "), VT_I2, S_OK, Variant(std::int16_t{42})},
        ConversionCase{"text 2.5 to I4", Variant("2.5"), VT_I4, S_OK, Variant(std::int32_t{2})},
        ConversionCase{"text with exponent", Variant("1.5E3"), VT_R8, S_OK, Variant(1500.0)},
        ConversionCase{"hex text", Variant("&HFF"), VT_I4, S_OK, Variant(std::int32_t{255})},
        ConversionCase{"short hex is 16-bit", Variant("&HFFFF"), VT_I4, S_OK, Variant(std::int32_t{-1})},
        ConversionCase{"decimal comma is no number", Variant("1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        ConversionCase{"word to number", Variant("abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        ConversionCase{"empty text to number", Variant(""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        ConversionCase{"text too big for I2", Variant("70000"), VT_I2, DISP_E_OVERFLOW, {}},
        ConversionCase{"R8 to text", Variant(1.5), VT_BSTR, S_OK, Variant("1.5")},
        ConversionCase{"R8 0.1 to text", Variant(0.1), VT_BSTR, S_OK, Variant("0.1")},
        ConversionCase{"R8 large to text", Variant(1e20), VT_BSTR, S_OK, Variant("1E+20")},
        ConversionCase{"R4 to text", Variant(0.1f), VT_BSTR, S_OK, Variant("0.1")},
        ConversionCase{"R8 needing 16 decimals to text", Variant(1.0 / 36), VT_BSTR, S_OK,
                       Variant("2.77777777777778E-02")},
        ConversionCase{"R8 small to text", Variant(0.0000123), VT_BSTR, S_OK, Variant("0.0000123")},
        ConversionCase{"R8 with 16 integer digits to text", Variant(1e15), VT_BSTR, S_OK, Variant("1E+15")},
        ConversionCase{"R4 past 7 digits", Variant(12345678.0f), VT_BSTR, S_OK, Variant("1.234568E+07")},
        ConversionCase{"negative I4 to text", Variant(std::int32_t{-7}), VT_BSTR, S_OK, Variant("-7")},
        ConversionCase{"True to I2", Variant::Bool(true), VT_I2, S_OK, Variant(std::int16_t{-1})},
        ConversionCase{"True to text", Variant::Bool(true), VT_BSTR, S_OK, Variant("-1")},
        ConversionCase{"number to bool", Variant(std::int32_t{5}), VT_BOOL, S_OK, Variant::Bool(true)},
        ConversionCase{"zero to bool", Variant(0.0), VT_BOOL, S_OK, Variant::Bool(false)},
        ConversionCase{"text True to bool", Variant("true"), VT_BOOL, S_OK, Variant::Bool(true)},
        ConversionCase{"text number to bool", Variant("0"), VT_BOOL, S_OK, Variant::Bool(false)},
        ConversionCase{"text word to bool", Variant("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        ConversionCase{"empty to I4", Variant(), VT_I4, S_OK, Variant(std::int32_t{0})},
        ConversionCase{"empty to text", Variant(), VT_BSTR, S_OK, Variant("")},
        ConversionCase{"null to I4", Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
        ConversionCase{"null to text", Variant::Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        ConversionCase{"missing to I2", Variant::Missing(), VT_I2, DISP_E_TYPEMISMATCH, {}},
        ConversionCase{"nothing to number", Variant(static_cast<Dispatch*>(nullptr)), VT_I4, DISP_E_TYPEMISMATCH,
                       {}},
        ConversionCase{"date to R8", Variant::Date(45000.5), VT_R8, S_OK, Variant(45000.5)},
        ConversionCase{"date 2.5 to I4 rounds to even", Variant::Date(2.5), VT_I4, S_OK, Variant(std::int32_t{2})},
        ConversionCase{"R8 to date", Variant(1.25), VT_DATE, S_OK, Variant::Date(1.25)},
        ConversionCase{"True to date", Variant::Bool(true), VT_DATE, S_OK, Variant::Date(-1)},
        ConversionCase{"empty to date", Variant(), VT_DATE, S_OK, Variant::Date(0)},
        ConversionCase{"R8 past 9999 to date", Variant(3e6), VT_DATE, DISP_E_OVERFLOW, {}},
        ConversionCase{"R8 before 100 to date", Variant(-700000.0), VT_DATE, DISP_E_OVERFLOW, {}},
        ConversionCase{"date text to date", Variant("12/14/2026 5:04:03 PM"), VT_DATE, S_OK,
                       Variant::Date(46370 + (17 * 3600 + 4 * 60 + 3) / 86400.0)},
        ConversionCase{"ISO text to date", Variant(" 2023-03-15 "), VT_DATE, S_OK, Variant::Date(45000)},
        ConversionCase{"month name to date", Variant("Nov 1, 1963"), VT_DATE, S_OK, Variant::Date(23316)},
        ConversionCase{"30 February is no date", Variant("2/30/2024"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        ConversionCase{"number text is no date", Variant("45000"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        ConversionCase{"null to date", Variant::Null(), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        ConversionCase{"date to text", Variant::Date(46370 + (17 * 3600 + 4 * 60 + 3) / 86400.0), VT_BSTR, S_OK,
                       Variant("12/14/2026 5:04:03 PM")},
        ConversionCase{"date to bool", Variant::Date(0.5), VT_BOOL, S_OK, Variant::Bool(true)}),
    [](const testing::TestParamInfo<ConversionCase>& info) {
        // The index keeps names unique even if two descriptions flatten to the same text; the
        // first row becomes 0_2_5_rounds_to_even.
        std::string name = std::to_string(info.index) + "_";
        // Test names may not hold spaces or punctuation. The cast matters because isalnum is
        // undefined for negative char values.
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(VariantText, NumbersUseTheCLocaleWhateverTheUserLocale)
{
    // A locale with a decimal comma must not change the text.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, since a later setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so the checks below must hold whether or not
    // either locale is installed.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    QString text;
    EXPECT_EQ(Variant(2.25).ToString(text), S_OK);
    EXPECT_EQ(text, QStringLiteral("2.25"));
    double d = 0;
    EXPECT_EQ(Variant("2.25").ToR8(d), S_OK);
    EXPECT_EQ(d, 2.25);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(VariantText, AlphaBoolGivesWords)
{
    QString text;
    // The flag selects words in place of the number that a plain conversion to text gives.
    EXPECT_EQ(Variant::Bool(false).ToString(text, VARIANT_ALPHABOOL), S_OK);
    EXPECT_EQ(text, QStringLiteral("False"));
    // Any nonzero input has to map to the one VARIANT_TRUE value, not be passed through as 7.
    EXPECT_EQ(ToVariantBool(7), VARIANT_TRUE);
    EXPECT_EQ(ToVariantBool(0), VARIANT_FALSE);
}

TEST(VariantReference, WritesThroughConvertingToTheTargetType)
{
    std::int16_t target = 0;
    // The reference carries the target's type, and that type decides the conversion of whatever is
    // assigned: 3.5 is stored as 4.
    Variant ref = Variant::Ref(VT_I2, &target);
    EXPECT_EQ(ref.AssignThroughRef(Variant(3.5)), S_OK);
    EXPECT_EQ(target, 4);
    // 1e6 is beyond the I2 limit of 32767, and a failed assignment must leave the earlier 4 in
    // place.
    EXPECT_EQ(ref.AssignThroughRef(Variant(1e6)), DISP_E_OVERFLOW);
    EXPECT_EQ(target, 4);

    Variant holder(std::int32_t{1});
    // A reference to a whole Variant imposes no type, so the assignment changes the holder from I4
    // to BSTR instead of converting the text.
    Variant vref = Variant::Ref(&holder);
    EXPECT_EQ(vref.AssignThroughRef(Variant("text")), S_OK);
    EXPECT_EQ(holder.Type(), VT_BSTR);
    EXPECT_TRUE(vref.Deref() == Variant("text"));
}

TEST(VariantCopy, ArraysAreCopiedDeeply)
{
    Variant a(SafeArray::CreateVector(VT_I4, 0, 2));
    std::int32_t i0 = 0;
    // A span over a single integer serves as the index list of a one-dimensional array.
    a.ArrayVal()->PutElement(std::span<const std::int32_t>(&i0, 1), Variant(std::int32_t{7}));
    // The copy needs its own elements; with shared storage the 9 written through b would show up
    // in a.
    Variant b = a;
    b.ArrayVal()->PutElement(std::span<const std::int32_t>(&i0, 1), Variant(std::int32_t{9}));
    Variant first;
    a.ArrayVal()->GetElement(std::span<const std::int32_t>(&i0, 1), first);
    EXPECT_TRUE(first == Variant(std::int32_t{7}));
}

TEST(VariantClear, RefusesWhileTheArrayIsLocked)
{
    Variant a(SafeArray::CreateVector(VT_R8, 1, 4));
    ASSERT_EQ(a.ArrayVal()->Lock(), S_OK);
    // A refused Clear must leave the value whole, because whoever holds the lock may still be
    // using the elements.
    EXPECT_EQ(a.Clear(), DISP_E_ARRAYISLOCKED);
    EXPECT_TRUE(a.IsArray());
    a.ArrayVal()->Unlock();
    // Once the lock is released the same call succeeds and leaves the Variant empty.
    EXPECT_EQ(a.Clear(), S_OK);
    EXPECT_TRUE(a.IsEmpty());
}

TEST(VariantArrays, ConvertElementByElement)
{
    auto v = SafeArray::CreateVector(VT_VARIANT, 0, 3);
    // The slots of a VT_VARIANT array are live Variant objects, so each can be assigned directly
    // and hold a type of its own.
    static_cast<Variant*>(v->Data())[0] = Variant("1");
    static_cast<Variant*>(v->Data())[1] = Variant(2.5);
    static_cast<Variant*>(v->Data())[2] = Variant::Bool(true);
    Variant out;
    // The array is moved into a temporary Variant, so v no longer owns it after this line.
    ASSERT_EQ(VariantChangeType(out, Variant(std::move(v)), 0, VT_ARRAY | VT_I2), S_OK);
    ASSERT_EQ(out.Type(), VT_ARRAY | VT_I2);
    const auto* data = static_cast<const std::int16_t*>(out.ArrayVal()->Data());
    EXPECT_EQ(data[0], 1);
    // Elements follow the rules for single values: 2.5 rounds to the even 2, and True below
    // becomes -1.
    EXPECT_EQ(data[1], 2);
    EXPECT_EQ(data[2], -1);
}

struct DateTextCase
{
    double serial;
    // General drops the time at midnight and the date on day 0; DateOnly and TimeOnly print their
    // part even when it is zero.
    DateForm form;
    const char* text;
};

TEST(VariantDate, PrintsTheFormsOfTheCLocale)
{
    // Seconds are rounded first and the parts split afterwards: 3599.6 seconds print as 1:00:00
    // AM, and 45000.9999999 is so close to midnight that it becomes day 45001. For a negative
    // serial the whole part picks the day and the size of the fraction runs forward from its
    // midnight, so -1.25 is day -1, 12/29/1899, at 0.25 of a day, 6:00 AM.
    const DateTextCase cases[] = {
        {0, DateForm::General, "12:00:00 AM"}, // neither date nor time: the midnight of the epoch
        {0, DateForm::DateOnly, "12/30/1899"},
        {45000, DateForm::General, "3/15/2023"},
        {45000, DateForm::TimeOnly, "12:00:00 AM"},
        {0.75, DateForm::General, "6:00:00 PM"},
        {45351.5, DateForm::General, "2/29/2024 12:00:00 PM"},
        {45351.5, DateForm::DateOnly, "2/29/2024"},
        {1.0 / 86400 * 3599.6, DateForm::General, "1:00:00 AM"}, // rounds to the second
        {45000.9999999, DateForm::General, "3/16/2023"},      // rounding carries into the next day
        {-1.25, DateForm::General, "12/29/1899 6:00:00 AM"},   // before the epoch the time counts forward
        {kMinDateSerial, DateForm::General, "1/1/100"},
        {2958465, DateForm::General, "12/31/9999"},
    };
    for (const DateTextCase& c : cases)
        EXPECT_EQ(DateText(c.serial, c.form).toStdString(), c.text) << c.serial;
}

TEST(VariantDate, ReadsWhatItWritesAndRefusesImpossibleDates)
{
    // These are written exactly as DateText prints them, so the round trip can be compared
    // character by character.
    const char* good[] = {"1/2/2003", "12/31/9999 11:59:59 PM", "12:00:00 AM", "6:00:00 AM", "12/29/1899 6:00:00 AM",
                          "2/29/2024 12:00:00 PM"};
    for (const char* text : good) {
        double serial = 0;
        ASSERT_TRUE(ParseDateText(QString::fromLatin1(text), serial)) << text;
        EXPECT_EQ(DateText(serial).toStdString(), text);
    }
    double serial = 0;
    // Time may be given on the 24-hour clock, and two-digit years get a century: 03 is read as
    // 2003, and 75 below as 1975.
    EXPECT_TRUE(ParseDateText(QStringLiteral("1/2/03 22:30"), serial));
    EXPECT_EQ(DateText(serial), QStringLiteral("1/2/2003 10:30:00 PM"));
    EXPECT_TRUE(ParseDateText(QStringLiteral("1/2/75"), serial));
    EXPECT_EQ(DateFromSerial(serial).year, 1975);
    // The en-US forms with a month's name.
    const char* named[] = {"Nov 1, 1963",  "nov 1 1963",     "November 1, 1963",        "NOVEMBER 1 1963",
                           "1 Nov 1963",   "1-Nov-63",       "1 November, 1963",        "1/Nov/1963",
                           "Nov. 1, 1963", "Fri Nov 1 1963", "Friday, November 1, 1963"};
    // Every spelling means the same day: the month short or in full, in any case, before or after
    // the day, with an optional weekday in front. The two-digit 63 lands in 1963.
    for (const char* text : named) {
        ASSERT_TRUE(ParseDateText(QString::fromLatin1(text), serial)) << text;
        EXPECT_EQ(DateText(serial), QStringLiteral("11/1/1963")) << text;
    }
    // Noon is the special case of the 12-hour clock: 12:30 PM must not gain another twelve hours.
    ASSERT_TRUE(ParseDateText(QStringLiteral("Nov 22, 1963 12:30:05 PM"), serial));
    EXPECT_EQ(DateText(serial), QStringLiteral("11/22/1963 12:30:05 PM"));
    // Refused are days the calendar lacks, minutes or hours out of range, PM after a 24-hour
    // value, trailing text, month names cut at an odd place, and dates missing their day or year.
    const char* bad[] = {"", "2/29/2023", "13/1/2003", "1/32/2003", "0:60", "13:00 PM", "25:00", "1/2/2003 x",
                         "99-01-02", "noon", "Nov 31, 1963", "Novem 1, 1963", "Nov 1963", "Nov 1",
                         "Fred, Nov 1, 1963", "Nov 1, 1963 25:00", "Nov Nov 1963"};
    for (const char* text : bad)
        EXPECT_FALSE(ParseDateText(QString::fromLatin1(text), serial)) << text;
}

TEST(VariantDate, ReferencesAndEqualityKeepTheType)
{
    double target = 0;
    Variant ref = Variant::Ref(VT_DATE, &target);
    // The target type applies to text too, so the string is parsed as a date before the serial is
    // stored.
    EXPECT_EQ(ref.AssignThroughRef(Variant("3/15/2023")), S_OK);
    EXPECT_EQ(target, 45000);
    EXPECT_TRUE(ref.Deref() == Variant::Date(45000));
    EXPECT_FALSE(Variant::Date(45000) == Variant(45000.0)); // same number, other type
    // Text that is no date must not disturb the serial stored before.
    EXPECT_EQ(ref.AssignThroughRef(Variant("someday")), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(target, 45000);
    EXPECT_EQ(VarTypeName(VT_DATE), QStringLiteral("VT_DATE"));
    // A date is held as a double, hence eight bytes.
    EXPECT_EQ(VarTypeSize(VT_DATE), 8u);
}

} // namespace
