// Reading and writing the blemish file. User-interface thread.
#include "experiment/BlemishFile.h"

#include "experiment/ExpReport.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Paths.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One line as the file holds it: a single unsigned decimal number, optional
// blanks around it, nothing else.
bool ParseUnsignedLine(const std::string& line, uint32_t& value)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size() || line[i] < '0' || line[i] > '9') return false;
    uint64_t v = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        v = v * 10 + uint64_t(line[i] - '0');
        if (v > 0xFFFFFFFFu) return false;
        ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i != line.size()) return false;
    value = uint32_t(v);
    return true;
}

uint32_t ReadFailed(const QString& path)
{
    ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Error Reading Blemish File %1 !").arg(path));
    return 0;
}

} // namespace

uint32_t ReadBlemishFile(const QString& path, int32_t* destination, uint32_t n)
{
    const std::string p = path.toStdString();
    // Opened for reading and update: a write-protected pattern is refused, so the file the
    // user keeps current is never one the program could not write back.
    std::ifstream in(p, std::ios::binary);
    if (path.isEmpty() || !in || win32::IsReadOnly(p) || !destination) return ReadFailed(path);
    std::string line;
    if (!std::getline(in, line)) return ReadFailed(path);
    if (line.size() > 79) line.resize(79);
    uint32_t count = 0;
    if (!ParseUnsignedLine(line, count) || count != n) return ReadFailed(path);
    std::vector<int32_t> flags;
    try {
        flags.resize(n);
    } catch (const std::bad_alloc&) {
        return ReadFailed(path);
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t v = 0;
        if (!std::getline(in, line) || !ParseUnsignedLine(line, v) || v > 1) return ReadFailed(path);
        flags[i] = int32_t(v);
    }
    std::copy(flags.begin(), flags.end(), destination);
    return n;
}

int32_t WriteBlemishFile(const QString& path, uint32_t n, const int32_t* flags, bool askBeforeOverwrite)
{
    const std::string p = path.toStdString();
    if (askBeforeOverwrite && win32::FileExists(p) &&
        !ReportExpMessage(fw::SEV_WARNING, QStringLiteral("File %1 already exists! Overwrite ?").arg(path)))
        return 1;
    std::string text = std::to_string(n) + "\r\n";
    text.reserve(text.size() + std::size_t(n) * 3);
    for (uint32_t i = 0; i < n; ++i)
        text += (flags && flags[i] == 1) ? "1\r\n" : "0\r\n";
    // A temporary file renamed over the target keeps the old file through a failed write.
    const std::string temporary = p + ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(text.data(), std::streamsize(text.size()));
            out.flush();
            written = bool(out);
        }
    }
    if (written) written = win32::ReplaceFileSafely(temporary, p) != 0;
    if (!written) {
        win32::DeleteFile(temporary);
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Error Writing Blemish File %1 !").arg(path));
        return 0;
    }
    return 1;
}
