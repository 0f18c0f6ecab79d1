// The 4100-byte header of the native KXD data file: field access at fixed
// little-endian offsets, the stored code tables, the frame-count and validity
// rules and the values of a new file. Pure data; the owning document decides
// which thread touches it (the header of an open file lives in its mapping).
#pragma once

#include "documents/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class FileHeader
{
public:
    static constexpr std::size_t kSize = 4100;
    static constexpr uint32_t kFormatMark = 0x01234567;
    static constexpr int16_t kLastValueMark = 0x5555;
    static constexpr float kFileVersion = 2.0f;

    // Byte offsets of the fields the header's own rules use; the full field
    // list with ids is the table of HeaderParams.
    enum Offset : std::size_t
    {
        kOffFileDate = 20,
        kOffLegacyScans16 = 34,
        kOffXDim = 42,
        kOffDataType = 108,
        kOffXLabel = 602,
        kOffExtra = 654,
        kOffYDim = 656,
        kOffDimensionOrder = 658,
        kOffLegacyScans32 = 664,
        kOffSwVersion = 688,
        kOffControllerType = 704,
        kOffDLabel = 726,
        kOffFrameCount = 1446,
        kOffYLabel = 1458,
        kOffSwMade = 1508,
        kOffNumRoi = 1510,
        kOffRoi = 1512,
        kOffFileVersion = 1992,
        kOffFormatMark = 2996,
        kOffCalibration = 3000,
        kOffLastValue = 4098,
    };
    // The fixed bytes no header field names (they have no DM id): the format mark and
    // the words older readers and the dimension order take. No field may lie over them.
    struct FixedBytes
    {
        std::size_t offset, size;
    };
    static constexpr FixedBytes kFixedWithoutId[] = {
        {kOffLegacyScans16, 2}, {kOffExtra, 2},      {kOffDimensionOrder, 2},
        {kOffLegacyScans32, 4}, {kOffFormatMark, 4},
    };
    static constexpr std::size_t kFileDateWidth = 10;
    static constexpr std::size_t kLabelWidth = 16;
    static constexpr std::size_t kSwVersionWidth = 16;

    // What a newly created file carries besides the fixed marks.
    struct NewValues
    {
        uint16_t xdim = 0;
        uint16_t ydim = 0;
        uint32_t frames = 0;
        int32_t dataType = 0;
        std::string swVersion; // version text of the writing program (cut to 16 bytes)
        std::string xLabel, yLabel, dLabel;
        std::tm date{}; // local date of creation
    };

    // An in-memory header, all bytes zero.
    FileHeader();
    // A header over 4100 bytes owned by someone else (the mapped file); the
    // bytes must outlive this object.
    explicit FileHeader(uint8_t* borrowed);
    // A copy holds its own bytes, whatever the source held; assignment writes
    // the values into this header's bytes (into the mapping when borrowed).
    FileHeader(const FileHeader& other);
    FileHeader& operator=(const FileHeader& other);
    ~FileHeader();

    // An in-memory copy of the first 4100 bytes; nullopt when fewer are given.
    static std::optional<FileHeader> FromBytes(std::span<const uint8_t> bytes);

    uint8_t* Bytes() { return m_bytes; }
    const uint8_t* Bytes() const { return m_bytes; }
    std::span<const uint8_t, kSize> View() const { return std::span<const uint8_t, kSize>(m_bytes, kSize); }
    bool IsBorrowed() const { return !m_own; }

    // Raw fields, little-endian at any offset (odd offsets included).
    template <class T> T Get(std::size_t offset) const;
    template <class T> void Set(std::size_t offset, T value);

    // Text fields: the text ends at the first NUL or at the field's width.
    std::string Text(std::size_t offset, std::size_t width) const;
    // Copies at most `width` bytes and fills the rest of the field with NUL,
    // so a text of the full width has no terminator.
    void SetText(std::size_t offset, std::size_t width, std::string_view text);

    uint16_t XDim() const { return Get<uint16_t>(kOffXDim); }
    uint16_t YDim() const { return Get<uint16_t>(kOffYDim); }
    void SetXDim(uint16_t value) { Set<uint16_t>(kOffXDim, value); }
    void SetYDim(uint16_t value) { Set<uint16_t>(kOffYDim, value); }
    int16_t Extra() const { return Get<int16_t>(kOffExtra); }

    // dataType of the pixels, translated from the stored code (0 for an unknown code).
    int32_t DataType() const;
    void SetDataType(int32_t type);
    // The system's controller-type number, translated from the stored code.
    int32_t ControllerType() const;
    void SetControllerType(int32_t number);

    // Frame count with the legacy rule: a 32-bit scan count other than -1,
    // divided by ydim when ydim is not 0, wins over the stored frame count.
    uint32_t FrameCount() const;
    // Stores the count and retires both legacy scan counts.
    void SetFrameCount(uint32_t frames);

    // Flag 0 marks an old file whose x and y sizes are stored exchanged.
    bool HasCurrentDimensionOrder() const { return Get<int16_t>(kOffDimensionOrder) != 0; }
    // Exchanges the stored sizes and marks the order as current. The frame
    // count read before the change is kept at 1446, because the legacy scan
    // counts it may come from are retired.
    void FixDimensionOrder();

    bool HasFormatMark() const { return Get<uint32_t>(kOffFormatMark) == kFormatMark; }
    // A KXD header: frame count at least 1, non-zero sizes, the format mark,
    // and a file size that fits 64 bits.
    bool IsValid() const;

    // Bytes of one frame for the stored sizes and type (0 for an unknown type).
    uint64_t FrameBytes() const;
    // 4100 + frame bytes x frame count; nullopt when that overflows 64 bits.
    std::optional<uint64_t> DataFileSize() const;
    // Complete frames a file of `length` bytes holds (0 when frames have no size).
    uint64_t CompleteFrames(uint64_t length) const;

    // The creation date "%d%b%Y" in the C locale ("05Mar2026").
    void SetCreationDate(const std::tm& localDate);
    void StampDate(std::time_t now);
    std::string CreationDate() const { return Text(kOffFileDate, kFileDateWidth); }

    // Zeroes the header and writes the values of a newly created file
    // (everything but the x calibration block, which the document copies).
    void InitNew(const NewValues& values);

    // Stored code tables: a value without a row is stored as -1, a code
    // without a row reads as 0.
    static int16_t DataTypeToFileCode(int32_t type);
    static int32_t FileCodeToDataType(int16_t code);
    static int16_t ControllerTypeToFileCode(int32_t number);
    static int32_t FileCodeToControllerType(int16_t code);

private:
    std::unique_ptr<uint8_t[]> m_own;
    uint8_t* m_bytes = nullptr;
};

// Field access, inline for the frame path.
template <class T> T FileHeader::Get(std::size_t offset) const
{
    if (offset + sizeof(T) > kSize) return T{};
    return LoadLE<T>(m_bytes + offset);
}

template <class T> void FileHeader::Set(std::size_t offset, T value)
{
    if (offset + sizeof(T) > kSize) return;
    StoreLE<T>(m_bytes + offset, value);
}
