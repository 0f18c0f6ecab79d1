// The header fields by DM_CMD id: the one table of id -> offset, type and
// width, and the header-level get and set operations the data documents build
// their parameter operations on. Pure functions over a FileHeader; the caller
// holds whatever lock guards the header.
#pragma once

#include "documents/FileHeader.h"

#include <cstdint>
#include <span>
#include <string_view>

// Result codes of the document parameter operations.
enum DocParamResult : int16_t
{
    DOC_DONE = 1,
    DOC_NO_PARAM = 5,   // no such parameter, wrong kind of operation, or no such ROI entry
    DOC_BAD_INDEX = 9,  // index outside the array
    DOC_NO_HEADER = 11, // the document has no header yet
    DOC_READ_ONLY = 13, // the document is read-only: nothing written
};

// Six values in this order (the header stores them in another order).
struct RoiRecord
{
    uint16_t startx = 0;
    uint16_t starty = 0;
    uint16_t endx = 0;
    uint16_t endy = 0;
    uint16_t groupx = 0;
    uint16_t groupy = 0;
    bool operator==(const RoiRecord&) const = default;
};

class HeaderParams
{
public:
    enum class FieldType : uint8_t
    {
        Int8,
        Int16,
        UInt16,
        Int32,
        UInt32,
        Float32,
        Float64,
        Text
    };
    enum class ParamKind : uint8_t
    {
        None,
        Integer,
        Real,
        Text
    };

    struct Field
    {
        int32_t id;
        uint16_t offset; // of element 0
        FieldType type;
        uint8_t count;  // elements; 1 for a scalar
        uint8_t stride; // bytes from one element to the next
        uint8_t width;  // bytes of a text field
        // Reads outside the array give 0 with answer 1 instead of 9; writes
        // outside always answer 9.
        bool readZeroOutside;
        // A processing result takes the field over from its source, a text up to
        // copyWidth bytes (0: the whole field).
        bool copied = true;
        uint8_t copyWidth = 0;
    };

    static constexpr int kRoiEntries = 10;
    static constexpr int kRoiEntryBytes = 12;

    // Every header field that has an id, in the order of the file, then the camera
    // settings' fields the file's list leaves to their descriptors.
    static std::span<const Field> Fields();
    // The field of an id, null when the header has none.
    static const Field* Find(int32_t id);
    // Which operation family serves the id at header level.
    static ParamKind KindOf(int32_t id);

    // Integer fields: writing stores the low 16 bits (low byte) of the value,
    // reading widens with the field's signedness. Ids 9, 23 and 24 translate
    // through the header's code tables and frame-count rule.
    static int16_t GetParam(const FileHeader& header, int32_t id, int32_t& value, int16_t index);
    static int16_t SetParam(FileHeader& header, int32_t id, int32_t value, int16_t index);

    // float32 fields are narrowed on writing and widened on reading.
    static int16_t GetParamDouble(const FileHeader& header, int32_t id, double& value, int16_t index);
    static int16_t SetParamDouble(FileHeader& header, int32_t id, double value, int16_t index);

    // Copies at most `size` bytes; a shorter text is padded with NUL up to
    // `size`, a text of `size` bytes or more has no terminator. Null buffer:
    // nothing copied, answer 1.
    static int16_t GetParamString(const FileHeader& header, int32_t id, char* buffer, uint16_t size);
    // Writes at most min(length, field width) bytes of the text (80 for the
    // user comments, whatever the length) and clears the rest of the field.
    static int16_t SetParamString(FileHeader& header, int32_t id, std::string_view text, uint16_t length);
    // Bytes of a caller's text that SetParamString takes: no caller's buffer is
    // read further, terminated or not. 0 for an id that is no text field.
    static std::size_t TextLimit(int32_t id, uint16_t length);

    // GetRoi: 5 unless 0 <= index < min(DM_NUMROI, 10). SetRoi: 5 unless 0 <= index < 10;
    // the ROI count is left as it is.
    static int16_t GetRoi(const FileHeader& header, int16_t index, RoiRecord& roi);
    static int16_t SetRoi(FileHeader& header, int16_t index, const RoiRecord& roi);
};
