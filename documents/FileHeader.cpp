// The 4100-byte header of the native KXD data file (see FileHeader.h).
#include "documents/FileHeader.h"

#include "documents/DataType.h"
#include "platform/win32/CLocale.h"

#include <algorithm>

namespace {

// Within one table each value and each code may stand in one row only, because both lookups return
// the first match.
struct CodePair
{
    int32_t value; // what the program works with
    int16_t code;  // what the file stores
};

// dataType -> stored code. File codes 4 and 7 are never written.
constexpr CodePair kDataTypeCodes[] = {
    {X_SHORT, 2}, {X_LONG, 1}, {X_FLOAT, 0}, {X_DOUBLE, 5}, {X_BYTE, 6}, {X_UINT16, 3}, {X_ULONG, 8},
};

// Controller-type number -> stored code. Number 6 has no code; codes 2 and 12 are never written.
constexpr CodePair kControllerTypeCodes[] = {
    {1, 13},  {2, 3},   {3, 5},   {4, 14},  {5, 6},   {7, 1},   {8, 4},
    {9, 8},   {10, 7},  {11, 9},  {12, 10}, {13, 11}, {14, 18}, {15, 15},
    {16, 16}, {17, 17}, {18, 19}, {19, 20}, {20, 21}, {21, 22}, {22, 23},
};

// The round trip loses a value without a row: controller number 6 is stored as -1 and reads back
// as 0.
template <std::size_t N> int16_t ToCode(const CodePair (&table)[N], int32_t value)
{
    for (const auto& row : table)
        if (row.value == value) return row.code;
    return -1;
}

template <std::size_t N> int32_t FromCode(const CodePair (&table)[N], int16_t code)
{
    for (const auto& row : table)
        if (row.code == code) return row.value;
    return 0;
}

} // namespace

// The empty parentheses zero the buffer. m_own is declared before m_bytes in the class, so it is
// already set when m_bytes takes its address.
FileHeader::FileHeader() : m_own(new uint8_t[kSize]()), m_bytes(m_own.get()) {}

// m_own stays empty, which is what IsBorrowed tests and why the destructor frees nothing here.
FileHeader::FileHeader(uint8_t* borrowed) : m_bytes(borrowed) {}

FileHeader::FileHeader(const FileHeader& other) : m_own(new uint8_t[kSize]), m_bytes(m_own.get())
{
    std::memcpy(m_bytes, other.m_bytes, kSize);
}

FileHeader& FileHeader::operator=(const FileHeader& other)
{
    if (this != &other) {
        // Assignment writes through to borrowed bytes: the mapped header takes the values.
        std::memmove(m_bytes, other.m_bytes, kSize);
    }
    return *this;
}

FileHeader::~FileHeader() = default;

std::optional<FileHeader> FileHeader::FromBytes(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kSize) return std::nullopt;
    FileHeader header;
    std::memcpy(header.m_bytes, bytes.data(), kSize);
    // The class has no move constructor, so the returned optional gets its own copy of the bytes.
    return header;
}

std::string FileHeader::Text(std::size_t offset, std::size_t width) const
{
    if (offset >= kSize) return {};
    // The offset is checked first, so the subtraction cannot wrap. A width of 16 at offset 4098 is
    // cut to 2.
    width = std::min(width, kSize - offset);
    const char* begin = reinterpret_cast<const char*>(m_bytes + offset);
    const void* nul = std::memchr(begin, 0, width);
    return std::string(begin, nul ? static_cast<const char*>(nul) - begin : width);
}

void FileHeader::SetText(std::size_t offset, std::size_t width, std::string_view text)
{
    if (offset >= kSize) return;
    width = std::min(width, kSize - offset);
    const std::size_t n = std::min(text.size(), width);
    // An empty string_view may hold a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) std::memcpy(m_bytes + offset, text.data(), n);
    std::memset(m_bytes + offset + n, 0, width - n);
}

// Code 0 is a real type, X_FLOAT, so a zeroed header reads as X_FLOAT and not as unknown.
int32_t FileHeader::DataType() const
{
    return FromCode(kDataTypeCodes, Get<int16_t>(kOffDataType));
}

void FileHeader::SetDataType(int32_t type)
{
    Set<int16_t>(kOffDataType, ToCode(kDataTypeCodes, type));
}

int32_t FileHeader::ControllerType() const
{
    return FromCode(kControllerTypeCodes, Get<int16_t>(kOffControllerType));
}

void FileHeader::SetControllerType(int32_t number)
{
    Set<int16_t>(kOffControllerType, ToCode(kControllerTypeCodes, number));
}

int16_t FileHeader::DataTypeToFileCode(int32_t type)
{
    return ToCode(kDataTypeCodes, type);
}

int32_t FileHeader::FileCodeToDataType(int16_t code)
{
    return FromCode(kDataTypeCodes, code);
}

int16_t FileHeader::ControllerTypeToFileCode(int32_t number)
{
    return ToCode(kControllerTypeCodes, number);
}

int32_t FileHeader::FileCodeToControllerType(int16_t code)
{
    return FromCode(kControllerTypeCodes, code);
}

// With 4000 scans and a ydim of 400 the count is 10, whatever the frame count field holds. A scan
// count of 0 also wins and gives 0 frames.
uint32_t FileHeader::FrameCount() const
{
    const int32_t scans = Get<int32_t>(kOffLegacyScans32);
    const uint16_t ydim = YDim();
    if (scans != -1 && ydim != 0) return static_cast<uint32_t>(scans) / ydim;
    return Get<uint32_t>(kOffFrameCount);
}

// Both -1 marks matter in a zeroed header: left at 0, the 32-bit scan count would make FrameCount
// return 0 once ydim is set.
void FileHeader::SetFrameCount(uint32_t frames)
{
    Set<uint32_t>(kOffFrameCount, frames);
    Set<int16_t>(kOffLegacyScans16, -1);
    Set<int32_t>(kOffLegacyScans32, -1);
}

void FileHeader::FixDimensionOrder()
{
    // Read before the exchange, because the legacy rule divides by the stored ydim. With 13400
    // scans, x 400 and y 1340 the count is 10; after the exchange the same division would give 33.
    // A second call would swap the sizes back, so callers check HasCurrentDimensionOrder first.
    const uint32_t frames = FrameCount();
    const uint16_t x = XDim();
    SetXDim(YDim());
    SetYDim(x);
    Set<int16_t>(kOffDimensionOrder, 1);
    SetFrameCount(frames);
}

uint64_t FileHeader::FrameBytes() const
{
    // At most 65535 x 65535 x 8: always fits 64 bits.
    return uint64_t{XDim()} * YDim() * static_cast<uint64_t>(GetElementSize(DataType()));
}

std::optional<uint64_t> FileHeader::DataFileSize() const
{
    uint64_t frameData = 0;
    uint64_t total = 0;
    // One frame always fits 64 bits, but the largest frame times the largest 32-bit count does
    // not, so both steps are checked.
    if (__builtin_mul_overflow(FrameBytes(), uint64_t{FrameCount()}, &frameData) ||
        __builtin_add_overflow(frameData, uint64_t{kSize}, &total))
        return std::nullopt;
    return total;
}

uint64_t FileHeader::CompleteFrames(uint64_t length) const
{
    const uint64_t frameBytes = FrameBytes();
    // The length test keeps the subtraction from wrapping on a file shorter than its header. With
    // 20,000-byte frames, a file of 54,100 bytes holds 2 complete frames and the remainder is
    // ignored.
    if (frameBytes == 0 || length < kSize) return 0;
    return (length - kSize) / frameBytes;
}

bool FileHeader::IsValid() const
{
    return FrameCount() >= 1 && XDim() != 0 && YDim() != 0 && HasFormatMark() && DataFileSize().has_value();
}

void FileHeader::SetCreationDate(const std::tm& localDate)
{
    // The date takes 9 characters, one less than the field, and the last byte is then set to NUL
    // so the field always ends in one.
    SetText(kOffFileDate, kFileDateWidth - 1, win32::FormatDateC("%d%b%Y", localDate));
    m_bytes[kOffFileDate + kFileDateWidth - 1] = 0;
}

void FileHeader::StampDate(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    SetCreationDate(local);
}

void FileHeader::InitNew(const NewValues& values)
{
    // Clears whatever the bytes held, including borrowed ones, so this must come before all other
    // writes. Fields not set below stay zero.
    std::memset(m_bytes, 0, kSize);
    Set<uint32_t>(kOffFormatMark, kFormatMark);
    Set<float>(kOffFileVersion, kFileVersion);
    Set<int16_t>(kOffLastValue, kLastValueMark);
    Set<uint16_t>(kOffSwMade, 1);
    SetText(kOffSwVersion, kSwVersionWidth, values.swVersion);
    SetCreationDate(values.date);
    SetText(kOffXLabel, kLabelWidth, values.xLabel);
    SetText(kOffYLabel, kLabelWidth, values.yLabel);
    SetText(kOffDLabel, kLabelWidth, values.dLabel);
    Set<int16_t>(kOffDimensionOrder, 1);
    SetXDim(values.xdim);
    SetYDim(values.ydim);
    SetDataType(values.dataType);
    // Also writes the -1 marks over the zeroed scan counts, without which the new header would
    // report no frames.
    SetFrameCount(values.frames);
}
