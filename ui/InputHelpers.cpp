// Dialog input and unit helpers.
#include "ui/InputHelpers.h"

#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/CLocale.h"
#include "ui/AppStrings.h"
#include "ui/MessageReporter.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Seconds per unit, by code 1..8.
constexpr double kSecondsPerUnit[] = {1e-6, 1e-3, 1.0, 60.0, 3600.0, 1.0, 1e-9, 1e-12};

// Inverse factors are written out so that e.g. ms -> us multiplies by an exact 1000.
constexpr double kUnitsPerSecond[] = {1e6, 1e3, 1.0, 1.0 / 60.0, 1.0 / 3600.0, 1.0, 1e9, 1e12};

// The filters test single characters, not their order: "1-2" passes, and the conversion that
// follows decides what is read. A plus sign is in the double set but not in the signed one, so
// GetDlgItemLong refuses "+5".
constexpr const char* kDoubleFilter = ".0123456789-+eE";
constexpr const char* kSignedFilter = "0123456789-";
constexpr const char* kUnsignedFilter = "0123456789";

// Empty text passes, as no character fails, so the readers deal with empty text before they call
// this.
bool PassesFilter(const QString& text, const char* filter)
{
    const QByteArray allowed(filter);
    for (QChar ch : text) {
        // A character of 128 or above becomes 0 and is refused, so the narrowing to char cannot
        // turn it into an allowed one.
        const char c = ch.unicode() < 128 ? static_cast<char>(ch.unicode()) : '\0';
        if (c == '\0' || !allowed.contains(c)) return false;
    }
    return true;
}

void Reject(fw::CDialog* dialog, unsigned id)
{
    ShowInvalidInput();
    dialog->GotoDlgCtrl(id);
}

// The shared steps of the integer readers; false for empty or rejected text.
bool ReadInteger(fw::CDialog* dialog, unsigned id, bool allowNegative, long& out, bool& empty)
{
    // The flag tells the callers the two kinds of false apart: for empty text they store 0, for a
    // null dialog or refused text they leave the value as it was.
    empty = false;
    if (!dialog) return false;
    const QString text = dialog->GetDlgItemText(id);
    if (text.isEmpty()) {
        empty = true;
        return false;
    }
    if (!PassesFilter(text, allowNegative ? kSignedFilter : kUnsignedFilter)) {
        Reject(dialog, id);
        return false;
    }
    out = win32::AtolC(text.toStdString());
    return true;
}

} // namespace

double SecondsPerTimeUnit(std::int16_t unit)
{
    // The range is tested before the index is formed: code 1 reads entry 0 and code 8 entry 7,
    // while 0 or 9 gives 1.0 instead of reading outside the table.
    return unit >= 1 && unit <= 8 ? kSecondsPerUnit[unit - 1] : 1.0;
}

// The first item with the data wins; without a match the selection stays as it was.
bool SelectComboItemByData(fw::CComboBox combo, std::intptr_t data)
{
    const int count = combo.GetCount();
    for (int i = 0; i < count; ++i) {
        if (combo.GetItemData(i) == data) {
            combo.SetCurSel(i);
            return true;
        }
    }
    return false;
}

double ConvertTimeUnits(double value, std::int16_t from, std::int16_t to)
{
    // Returning early keeps the value bit for bit, without rounding from the two multiplications.
    if (from == to) return value;
    // The way goes through seconds: 90 minutes to hours is 90 * 60 = 5400 s, then 5400 / 3600 =
    // 1.5. A target code outside 1..8 leaves the result in seconds.
    const double seconds = value * SecondsPerTimeUnit(from);
    return seconds * (to >= 1 && to <= 8 ? kUnitsPerSecond[to - 1] : 1.0);
}

double ConvertTimeUnitsClamped(double value, std::int16_t from, std::int16_t to, double minimum,
                               double maximum)
{
    if (from == to) return value;
    const double result = ConvertTimeUnits(value, from, to);
    // With maximum 3, 5000 ms to seconds gives 5 and is answered as 3. A NaN fails both
    // comparisons and comes back unchanged.
    if (result > maximum) return maximum;
    if (result < minimum) return minimum;
    return result;
}

// Coarse units need more places: with six decimals the last place is 0.00006 s in minutes and
// 0.0036 s in hours. Seconds, frames, the units below microseconds and unknown codes take the
// default.
int GetTimeUnitDecimals(std::int16_t unit)
{
    switch (unit) {
    case TU_MICROSECONDS:
    case TU_MILLISECONDS:
        return 2;
    case TU_MINUTES:
    case TU_HOURS:
        return 6;
    default:
        return 3;
    }
}

void GetDlgItemString(QString& out, unsigned id, int maximum, unsigned messageId, unsigned counterId,
                      fw::CDialog* dialog)
{
    if (!dialog) return;
    const QString text = dialog->GetDlgItemText(id);
    const int n = static_cast<int>(text.size());
    // The length counts UTF-16 units. Text over the limit leaves out as it was, with or without a
    // message; with maximum 0 a single character is already too long.
    if (n < 1) {
        out.clear();
    } else if (maximum < 0 || n <= maximum) {
        out = text;
    } else if (messageId != 0) {
        const QString format = app::LoadAppString(messageId);
        // The maximum goes in by text replacement, so other percent signs in the message stay as
        // they are.
        fw::MessageBox(QString(format).replace(QLatin1String("%d"), QString::number(maximum)), QString(),
                       fw::MB_OK);
    }
    // Reached for refused text as well, so the counter can show a length above the maximum.
    if (counterId > 0) dialog->SetDlgItemText(counterId, QStringLiteral("(%1 of %2)").arg(n).arg(maximum));
}

bool GetDlgItemDouble(fw::CDialog* dialog, unsigned id, double& value, bool allowNegative)
{
    if (!dialog) return false;
    const QString text = dialog->GetDlgItemText(id);
    if (text.isEmpty()) {
        value = 0.0;
        return false;
    }
    if (PassesFilter(text, kDoubleFilter)) {
        const double read = win32::AtofC(text.toStdString());
        // "-3" without allowNegative falls through to Reject like a wrong character, and value
        // keeps its old content.
        if (read >= 0.0 || allowNegative) {
            value = read;
            return true;
        }
    }
    Reject(dialog, id);
    return false;
}

bool GetDlgItemLong(fw::CDialog* dialog, unsigned id, std::int32_t& value, bool allowNegative)
{
    long read = 0;
    bool empty = false;
    if (ReadInteger(dialog, id, allowNegative, read, empty)) {
        value = static_cast<std::int32_t>(read);
        return true;
    }
    if (empty) value = 0;
    return false;
}

bool GetDlgItemWord(fw::CDialog* dialog, unsigned id, std::int16_t& value, bool allowNegative)
{
    long read = 0;
    bool empty = false;
    if (ReadInteger(dialog, id, allowNegative, read, empty)) {
        // 70000 is stored as 4464 and 40000 as -25536.
        value = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(read & 0xFFFF)); // low 16 bits, no range check
        return true;
    }
    if (empty) value = 0;
    return false;
}

bool GetDlgItemUnsigned(fw::CDialog* dialog, unsigned id, std::uint32_t& value)
{
    long read = 0;
    bool empty = false;
    // The filter for this call has no minus sign, so "-1" is refused rather than wrapped to a
    // large number.
    if (ReadInteger(dialog, id, false, read, empty)) {
        value = static_cast<std::uint32_t>(read);
        return true;
    }
    if (empty) value = 0;
    return false;
}

bool GetDlgItemUWord(fw::CDialog* dialog, unsigned id, std::uint16_t& value)
{
    long read = 0;
    bool empty = false;
    if (ReadInteger(dialog, id, false, read, empty)) {
        value = static_cast<std::uint16_t>(read & 0xFFFF);
        return true;
    }
    if (empty) value = 0;
    return false;
}

// An integer has no exponent, so "1e" is unfinished for a decimal box but refused by an integer
// box.
bool IsUnfinishedNumber(const QString& text, bool decimal)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?$"));
    static const QRegularExpression real(QStringLiteral("^[+-]?\\.?$|^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)[eE][+-]?$"));
    return (decimal ? real : integer).match(text.trimmed()).hasMatch();
}

namespace {

// A whole decimal number in the C locale: sign, digits with a point, an exponent.
bool IsDecimalNumber(const QString& text)
{
    // "5." and ".5" pass; ".", "nan", "inf" and hexadecimal text do not, so the callers below do
    // not hand them to AtofC.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return number.match(text).hasMatch();
}

// Text that can become no number: the message, the focus, the stored value shown again.
void RefuseText(fw::CDialog* dialog, unsigned id, const QString& storedText)
{
    ReportMessage(fw::SEV_ERROR, MSG_LITERAL, app::LoadAppString(app::IDS_INVALID_INPUT));
    dialog->GotoDlgCtrl(id);
    dialog->SetDlgItemText(id, storedText);
}

} // namespace

bool GetDlgItemLongInRange(fw::CDialog* dialog, unsigned id, std::int32_t& value, std::int64_t minimum,
                           std::int64_t maximum, std::int32_t stored)
{
    if (!dialog) return false;
    const QString text = dialog->GetDlgItemText(id).trimmed();
    // This comes before the number test, which a lone "-" would fail, bringing up the message in
    // the middle of typing.
    if (IsUnfinishedNumber(text, false)) return false;
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(text).hasMatch()) {
        RefuseText(dialog, id, QString::number(stored));
        return false;
    }
    bool fits = false;
    std::int64_t read = text.toLongLong(&fits);
    // The pattern has already matched, so a failed conversion means a number beyond 64 bits, and
    // its sign picks the bound.
    if (!fits) read = text.startsWith(QLatin1Char('-')) ? minimum : maximum;
    // std::clamp needs low <= high, so a maximum below the minimum is raised to it: bounds 10 and
    // 5 answer 10. The bounds must fit 32 bits, or the cast would change the kept value.
    value = static_cast<std::int32_t>(std::clamp(read, minimum, std::max(minimum, maximum)));
    return true;
}

bool GetDlgItemDoubleInRange(fw::CDialog* dialog, unsigned id, double& value, double minimum, double maximum,
                             const QString& storedText)
{
    if (!dialog) return false;
    const QString text = dialog->GetDlgItemText(id).trimmed();
    if (IsUnfinishedNumber(text, true)) return false;
    // NaN stands for text that is no number, so one test below leads to the refusal.
    const double read = IsDecimalNumber(text) ? win32::AtofC(text.toStdString()) : std::nan("");
    if (std::isnan(read)) {
        RefuseText(dialog, id, storedText);
        return false;
    }
    value = std::clamp(read, minimum, std::max(minimum, maximum));
    return true;
}

void ShowStoredNumber(fw::CDialog* dialog, unsigned id, std::int32_t stored)
{
    ShowStoredText(dialog, id, QString::number(stored));
}

void ShowStoredText(fw::CDialog* dialog, unsigned id, const QString& stored)
{
    // The comparison keeps a box that already shows the text from being written again.
    if (dialog && dialog->GetDlgItemText(id) != stored) dialog->SetDlgItemText(id, stored);
}

void ShowStoredDecimal(fw::CDialog* dialog, unsigned id, double stored, const QString& storedText)
{
    if (!dialog) return;
    const QString text = dialog->GetDlgItemText(id).trimmed();
    // The numbers are compared, not the texts: a box with "0.50" and a stored 0.5 keeps its text
    // even if storedText is "0.5".
    if (IsDecimalNumber(text) && win32::AtofC(text.toStdString()) == stored) return;
    ShowStoredText(dialog, id, storedText);
}

void ShowInvalidInput()
{
    // Without an application object the caption is empty, and without a main window the box has no
    // owner.
    fw::CWinApp* app = fw::AfxGetApp();
    fw::CWnd* main = fw::AfxGetMainWnd();
    fw::MessageBox(app::LoadAppString(app::IDS_INVALID_INPUT), app ? app->AppName() : QString(),
                   fw::MB_OK | fw::MB_ICONSTOP, main ? main->GetSafeHwnd() : nullptr);
}
