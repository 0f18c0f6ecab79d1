// Free helpers the dialogs use to move values between controls and numbers:
// combo entries by item data, time units with and without clamping, decimals
// per unit, and edit readers with a character filter and the one
// "INVALID INPUT !" message. User-interface thread.
#pragma once

#include "platform/framework/dialogs/Controls.h"

#include <QString>
#include <cstdint>

namespace fw {
class CDialog;
}

// Time-unit codes every caller uses.
enum TimeUnit : std::int16_t
{
    TU_MICROSECONDS = 1,
    TU_MILLISECONDS = 2,
    TU_SECONDS = 3,
    TU_MINUTES = 4,
    TU_HOURS = 5,
    TU_FRAMES = 6,
    TU_NANOSECONDS = 7,
    TU_PICOSECONDS = 8,
};

// Seconds per unit; frames and unknown codes count as seconds (never converted).
double SecondsPerTimeUnit(std::int16_t unit);

bool SelectComboItemByData(fw::CComboBox combo, std::intptr_t data);
double ConvertTimeUnits(double value, std::int16_t from, std::int16_t to);
// Equal units: the value unchanged and unclamped.
double ConvertTimeUnitsClamped(double value, std::int16_t from, std::int16_t to, double minimum,
                               double maximum);
int GetTimeUnitDecimals(std::int16_t unit);

// Reads the edit as a string of at most maximum characters (maximum < 0: no
// limit). A longer text keeps out unchanged and shows message (formatted with
// the maximum) when messageId is not 0; counterId (> 0) gets "(n of max)".
void GetDlgItemString(QString& out, unsigned id, int maximum, unsigned messageId, unsigned counterId,
                      fw::CDialog* dialog);

// The edit readers: an empty text stores 0 and answers FALSE without a
// message; a text of allowed characters is converted (leading number, C
// locale) and stored; anything else shows "INVALID INPUT !", puts the focus on
// the control and leaves the value alone.
bool GetDlgItemDouble(fw::CDialog* dialog, unsigned id, double& value, bool allowNegative);
bool GetDlgItemLong(fw::CDialog* dialog, unsigned id, std::int32_t& value, bool allowNegative);
bool GetDlgItemWord(fw::CDialog* dialog, unsigned id, std::int16_t& value, bool allowNegative);
bool GetDlgItemUnsigned(fw::CDialog* dialog, unsigned id, std::uint32_t& value);
bool GetDlgItemUWord(fw::CDialog* dialog, unsigned id, std::uint16_t& value);

// A number still being typed: empty, a lone sign or point, or a mantissa whose exponent
// has no digit yet ("-", ".", "-.", "1e", "2E-"). Such text is never judged: no message,
// nothing stored, the box left as typed.
bool IsUnfinishedNumber(const QString& text, bool decimal);

// The number boxes whose every change is written at once share one rule. While typing: an
// unfinished number does nothing; a number is kept to minimum..maximum (so no prefix of a
// longer text stays behind) and answered TRUE; text that can become no number shows
// "INVALID INPUT !" as an error of the message reporter, focuses the box and puts the
// stored value back into it (FALSE). When the box is left (its kill-focus, which the
// dialog's commit also runs) it shows the value stored, so a number kept to its range
// shows as kept.
bool GetDlgItemLongInRange(fw::CDialog* dialog, unsigned id, std::int32_t& value, std::int64_t minimum,
                           std::int64_t maximum, std::int32_t stored);
// The same for a decimal number (sign, point, exponent); storedText is what the box shows
// for the stored value.
bool GetDlgItemDoubleInRange(fw::CDialog* dialog, unsigned id, double& value, double minimum, double maximum,
                             const QString& storedText);

// A number box the user left shows the value stored (the typed one kept to its range).
void ShowStoredNumber(fw::CDialog* dialog, unsigned id, std::int32_t stored);
void ShowStoredText(fw::CDialog* dialog, unsigned id, const QString& stored);
// A decimal box left: its text stays while it reads as the stored value (a reformatted
// text must not round what was typed), else it shows storedText.
void ShowStoredDecimal(fw::CDialog* dialog, unsigned id, double stored, const QString& storedText);

// The "INVALID INPUT !" box over the main window (stop icon, the program's name as caption).
void ShowInvalidInput();
