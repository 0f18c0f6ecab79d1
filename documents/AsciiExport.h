// The ASCII export of a data document: every frame as a text table, one line per
// frame and point (frame number, calibrated x, one column per strip). The table
// writer runs on the export's worker thread and touches no window; everything it
// needs is gathered on the user-interface thread first.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct AsciiTable
{
    uint32_t frames = 0;
    uint32_t xdim = 0;
    uint32_t ydim = 0;
    int32_t dataType = 0;
    std::vector<double> x; // calibrated value of each point
    std::string delimiter; // written as they stand, never as a format
    std::string terminator;
};

enum class AsciiOutcome { Done, Cancelled, Failed };

struct AsciiTableIo
{
    // Copies frame (from 1) into pixels (xdim x ydim of the table's type); false stops the export.
    std::function<bool(uint32_t frame, std::vector<uint8_t>& pixels)> readFrame;
    // false stops the export.
    std::function<bool(std::string_view bytes)> write;
    // Lines written so far; false asks to stop (the user cancelled).
    std::function<bool(uint64_t lines)> progress;
};

AsciiOutcome WriteAsciiTable(const AsciiTable& table, const AsciiTableIo& io);

// Appends "%g" of value in the C locale.
void AppendG(std::string& out, double value);

// The ASCII document template's extension (".TXT").
QString DefaultAsciiExtension();

// How long the export waits for the document's mutex before it gives up.
void SetAsciiExportLockTimeout(uint32_t milliseconds);
