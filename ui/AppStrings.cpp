// The string table of the program, one row per id.
#include "ui/AppStrings.h"

#include <algorithm>
#include <iterator>

namespace app {

namespace {

// Turns numeric ids into fixed texts held in one constant array. FindAppString finds the row by
// binary search and decodes its text into a QString, and LoadAppString wraps it for callers that
// accept an empty string on a miss. The search relies on ascending ids, which IsSorted checks at
// compile time.
struct StringRow
{
    unsigned id;
    // UTF-8, as the lookup decodes it; placeholders such as %1 or %d come back unexpanded.
    const char* text;
};

// Sorted by id (checked by the lookup's binary search in debug builds).
constexpr StringRow kStrings[] = {
    {83, "Quillan"},
    {88, "0"},
    {89, "1"},
    {90, "0"},
    {91, "0"},
    {805, "Lumetra/32"},
    {952, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {961, "StartUp"},
    {972, "Directories"},
    {1008, "%1  %2"},
    {1009, "ERROR"},
    {1010, "FATAL ERROR"},
    {1011, "INFORMATION"},
    {1012, "SEVERE ERROR"},
    {1013, "WARNING"},
    {1110, "Mainframe"},
    {1123, "Windows"},
    {1974, "\nPellam\nPellam\nPellam Data (*.kxd)\n.KXD\nPellam.Data\nPellam Data"},
    {1975, "\nTIFF\nTIFF\nTIFF File (*.tif*)\n.TIF\nTIFF.File\nTIFF File"},
    {1976, "\nTIFF\nTIFF\n8-bit TIFF File (*.tif*)\n.TIF\nTIFF8.File\n8-bit TIFF File"},
    {1977, "\nStatistics\nStatistics\nPellam Statistics File (*.stx)\n.STX\nPellam.StatFile\nPellam "
           "Statistics File"},
    {1978, "\nPellam\nPellam\nPellam Print File (*.prn)\n.PRN\nPellam.PrintFile\nPellam Print File"},
    {1979, "\nMacro\nMacro\nPellam Macro File (*.vbs)\n.VBS\nPellam.MacroFile\nPellam Macro File"},
    {2008, "StatTextWnd"},
    {2177, "Last Active Page"},
    {2277, "\nBlemish\nBlemish\nPellam Blemish File (*.ble)\n.BLE\nPellam.BlemFile\nPellam Blemish File"},
    {2590, "Preferences"},
    {2591, "Default Data File Type"},
    {2594, "ASCII Output Setup"},
    {2596, "\nASCII\nASCII\nPellam ASCII Text File (*.txt)\n.TXT\nPellam.ASCIIFile\nPellam ASCII Text File"},
    {2730, "Comments Must Have From 0 to %d Characters"},
    {6235, "INVALID INPUT !"},
    {7382, "%g"},
    {7383, "%d"},
    {7384, "%ld"},
    {7385, "%u"},
    {7493, "Software"},
    {7494, "\\"},
    {57344, "Lumetra/32"},
};

constexpr bool IsSorted()
{
    // Starts at 1 so that each row has a predecessor; >= also rejects a duplicate id.
    for (std::size_t i = 1; i < std::size(kStrings); ++i)
        if (kStrings[i - 1].id >= kStrings[i].id) return false;
    return true;
}
// A misplaced row stops the build; otherwise the binary search could miss ids that are present.
static_assert(IsSorted(), "the string table must stay sorted by id");

} // namespace

std::optional<QString> FindAppString(unsigned id)
{
    const auto* it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                      [](const StringRow& row, unsigned key) { return row.id < key; });
    // lower_bound gives the first id not below the key: 84 lands on row 88 and fails the id test,
    // while 60000 reaches the end, which must not be dereferenced.
    if (it == std::end(kStrings) || it->id != id) return std::nullopt;
    return QString::fromUtf8(it->text);
}

QString LoadAppString(unsigned id)
{
    return FindAppString(id).value_or(QString());
}

} // namespace app
