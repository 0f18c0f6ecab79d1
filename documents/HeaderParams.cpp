// Header fields by DM_CMD id (see HeaderParams.h).
#include "documents/HeaderParams.h"

#include "documents/CameraParam.h"
#include "documents/DmCmd.h"
#include "libs/common/IdClash.h"

#include <algorithm>
#include <array>
#include <cstring>

// The DM ids are numbered in declaration order from 1 without gaps: scripts, recorded
// lines and stored profiles name a field by its number, so a new id is the next one.
namespace {

// Walks kDmCmdNames in table order and returns the first pair of rows whose values do not follow
// on. With values 1, 2, 4 it stops at the third row, where 3 was expected, and returns the rows
// holding 2 and 4.
constexpr ids::Clash DmIdsOutOfSequence()
{
    // Runs in constant evaluation, so the whole table is checked while building and nothing is
    // left to do at run time.
    for (std::size_t i = 0; i < std::size(kDmCmdNames); ++i) {
        // The expected value comes from the row before, not from i, so a gap is reported once, at
        // the row where it opens.
        const int32_t expected = i == 0 ? 1 : kDmCmdNames[i - 1].value + 1;
        if (kDmCmdNames[i].value != expected)
            return i == 0 ? ids::Between({"(the first DM id is 1)", 1},
                                         {kDmCmdNames[0].name, kDmCmdNames[0].value})
                          : ids::Between({kDmCmdNames[i - 1].name, kDmCmdNames[i - 1].value},
                                         {kDmCmdNames[i].name, kDmCmdNames[i].value});
    }
    // An empty Clash means that no row was out of place.
    return {};
}

// Declared but not defined, because only its name is needed: it puts the broken rule into words
// when the assertion below fails.
struct a_DM_id_is_not_the_one_after_the_row_before_it;
static_assert(ids::Check<a_DM_id_is_not_the_one_after_the_row_before_it, DmIdsOutOfSequence()>::ok);

} // namespace

namespace {

using FT = HeaderParams::FieldType;
using Field = HeaderParams::Field;

// One constructor per line reads as a table.
// clang-format off
constexpr Field I8(int32_t id, uint16_t off) { return {id, off, FT::Int8, 1, 1, 0, false}; }
// The values follow Field's declaration order: id, offset, type, count, stride, width,
// readZeroOutside. The two members left out keep their defaults, copied true and copyWidth 0.
constexpr Field I16(int32_t id, uint16_t off) { return {id, off, FT::Int16, 1, 2, 0, false}; }
constexpr Field U16(int32_t id, uint16_t off) { return {id, off, FT::UInt16, 1, 2, 0, false}; }
constexpr Field I32(int32_t id, uint16_t off) { return {id, off, FT::Int32, 1, 4, 0, false}; }
constexpr Field U32(int32_t id, uint16_t off) { return {id, off, FT::UInt32, 1, 4, 0, false}; }
constexpr Field F32(int32_t id, uint16_t off) { return {id, off, FT::Float32, 1, 4, 0, false}; }
constexpr Field F64(int32_t id, uint16_t off) { return {id, off, FT::Float64, 1, 8, 0, false}; }
// A text is one element with stride 0, and its size stands in width instead. Width is a uint8_t,
// so a text field can have at most 255 bytes.
constexpr Field Txt(int32_t id, uint16_t off, uint8_t width) { return {id, off, FT::Text, 1, 0, width, false}; }
// Arrays whose reads outside answer 9.
constexpr Field I16Array(int32_t id, uint16_t off, uint8_t n) { return {id, off, FT::Int16, n, 2, 0, false}; }
// Element i lies at off + 4 * i: DM_SPECSLITPOS starts at 626 with four elements, so they lie at
// 626, 630, 634 and 638.
constexpr Field F32Array(int32_t id, uint16_t off, uint8_t n) { return {id, off, FT::Float32, n, 4, 0, false}; }
// Arrays whose reads outside give 0.
constexpr Field F64Array(int32_t id, uint16_t off, uint8_t n) { return {id, off, FT::Float64, n, 8, 0, true}; }
// clang-format on
// A field that stays the result's own when a processing result takes over its source's header.
constexpr Field Own(Field f)
{
    // The parameter is a copy, so the mark applies only to the row being built and can wrap any of
    // the constructors above.
    f.copied = false;
    return f;
}
// A text a processing result takes over only up to width bytes.
constexpr Field CopiedUpTo(Field f, uint8_t width)
{
    // Limits only what a processing result takes over. Width stays the full field, so reads and
    // writes by id still reach all of it.
    f.copyWidth = width;
    return f;
}
// A camera setting's field, as its descriptor has it.
constexpr Field FieldOf(const CameraParam& p)
{
    // A setting is a scalar: count 1, no text width, and the index is ignored. The stride is
    // filled in below from the type.
    Field f{p.header.dm, p.header.offset, p.header.type, 1, 0, 0, false};
    switch (p.header.type) {
    case FT::Int8:
        f.stride = 1;
        break;
    case FT::Int16:
    case FT::UInt16:
        f.stride = 2;
        break;
    case FT::Int32:
    case FT::UInt32:
    case FT::Float32:
        f.stride = 4;
        break;
    case FT::Float64:
        f.stride = 8;
        break;
    case FT::Text:
        break;
    }
    // Has to be set explicitly, since the member's default of true would otherwise override what
    // the descriptor says.
    f.copied = p.header.copied;
    return f;
}
constexpr Field CameraField(int32_t dm)
{
    return FieldOf(camera::ParamOfField(dm));
}
// One id stands for one column of the ROI table and the index picks the entry. The stride is
// therefore the whole 12-byte entry, not the 2 bytes of the value: DM_ROI_ENDX of entry 3 lies at
// kOffRoi + 2 + 36. Reads outside the ten entries give 0, and a processing result does not take
// the column over.
constexpr Field RoiField(int32_t id, uint16_t inEntry)
{
    return {id,
            static_cast<uint16_t>(FileHeader::kOffRoi + inEntry),
            FT::UInt16,
            HeaderParams::kRoiEntries,
            HeaderParams::kRoiEntryBytes,
            0,
            true,
            false};
}

// Every header field that has an id, in the order of the file (the camera settings' from
// their descriptors).
constexpr Field kFileFields[] = {
    CameraField(DM_CONTROLLERVERSION),
    CameraField(DM_LOGICOUTPUT),
    CameraField(DM_AMPHICAPLOWNOISE),
    U16(DM_XDIMDET, 6),
    CameraField(DM_TIMINGMODE),
    F32(DM_EXPOSEC, 10),
    I16(DM_VCHIPXDIM, 14),
    I16(DM_VCHIPYDIM, 16),
    U16(DM_YDIMDET, 18),
    Own(Txt(DM_FILEDATE, 20, 10)),
    I16(DM_VIRTUALCHIPFLAG, 30),
    F32(DM_DETTEMPERATURE, 36),
    I16(DM_DETTYPE, 40),
    Own(U16(DM_XDIM, 42)),
    CameraField(DM_DELAYTIME),
    CameraField(DM_SHUTTERCONTROL),
    I16(DM_ABSORBLIVE, 52),
    U16(DM_ABSORBMODE, 54),
    I16(DM_CANDOVIRTUALCHIPFLAG, 56),
    I16(DM_THRESHOLDMINLIVE, 58),
    F32(DM_THRESHOLDMINVAL, 60),
    I16(DM_THRESHOLDMAXLIVE, 64),
    F32(DM_THRESHOLDMAXVAL, 66),
    I16(DM_SPECAUTOSPECTROMODE, 70),
    F32(DM_SPECCENTERWLNM, 72),
    I16(DM_SPECGLUEFLAG, 76),
    F32(DM_SPECGLUESTARTWLNM, 78),
    F32(DM_SPECGLUEENDWLNM, 82),
    F32(DM_SPECGLUEMINOVRLPNM, 86),
    F32(DM_SPECGLUEFINALRESNM, 90),
    I16(DM_PULSERTYPE, 94),
    CameraField(DM_CUSTOMCHIPFLAG),
    CameraField(DM_XPREPIXELS),
    CameraField(DM_XPOSTPIXELS),
    CameraField(DM_YPREPIXELS),
    CameraField(DM_YPOSTPIXELS),
    I16(DM_ASYNEN, 106),
    Own(I16(DM_DATATYPE, 108)),
    I16(DM_PULSERMODE, 110),
    U16(DM_PULSERONCHIPACCUMS, 112),
    U32(DM_PULSERREPEATEXP, 114),
    Own(F32(DM_PULSEREPWIDTH, 118)),
    Own(F32(DM_PULSEREPDELAY, 122)),
    F32(DM_PULSESEQSTARTWIDTH, 126),
    F32(DM_PULSESEQENDWIDTH, 130),
    F32(DM_PULSESEQSTARTDELAY, 134),
    F32(DM_PULSESEQENDDELAY, 138),
    I16(DM_PULSESEQINCMODE, 142),
    I16(DM_LUMAGATEUSED, 144),
    CameraField(DM_LUMAGATEMODE),
    CameraField(DM_LUMAGATEGAIN),
    I16(DM_BACKGROUNDAPPLIED, 150),
    CameraField(DM_LUMAGATE2NSBRDUSED),
    U16(DM_MINBLK, 154),
    U16(DM_NUMMINBLK, 156),
    I16Array(DM_SPECMIRRORLOCATION, 158, 2),
    I16Array(DM_SPECSLITLOCATION, 162, 4),
    CameraField(DM_CUSTOMTIMINGFLAG),
    Txt(DM_EXPERIMENTTIMELOCAL, 172, 7),
    Txt(DM_EXPERIMENTTIMEUTC, 179, 7),
    Own(I16(DM_EXPOSUNITS, 186)),
    CameraField(DM_ADCOFFSET),
    U16(DM_ADCRATE, 190),
    CameraField(DM_ADCTYPE),
    U16(DM_ADCRESOLUTION, 194),
    U16(DM_ADCBITADJUST, 196),
    U16(DM_GAIN, 198),
    Own(Txt(DM_USERCOMMENT1, 200, 80)),
    Own(Txt(DM_USERCOMMENT2, 280, 80)),
    Own(Txt(DM_USERCOMMENT3, 360, 80)),
    Own(Txt(DM_USERCOMMENT4, 440, 80)),
    Own(Txt(DM_USERCOMMENT5, 520, 80)),
    U16(DM_GEOMETRIC, 600),
    Txt(DM_XLABEL, 602, 16),
    U16(DM_CLEANS, 618),
    U16(DM_NUMSKPPERCLN, 620),
    I16Array(DM_SPECMIRRORPOS, 622, 2),
    F32Array(DM_SPECSLITPOS, 626, 4),
    CameraField(DM_AUTOCLEANSACTIVE),
    CameraField(DM_USECONTCLEANSINST),
    Own(I16(DM_ABSORBSTRIPNUM, 646)),
    I16(DM_SPECSLITPOSUNITS, 648),
    F32(DM_SPECGROOVES, 650),
    Own(U16(DM_YDIM, 656)),
    CameraField(DM_CONTINUOUSCLEANSFLAG),
    CameraField(DM_EXTERNALTRIGGERFLAG),
    I32(DM_ACCUMS, 668),
    CameraField(DM_READOUTTIME),
    CameraField(DM_TRIGGEREDMODEFLAG),
    Txt(DM_SWVERSION, 688, 16),
    I16(DM_CONTROLLERTYPE, 704),
    I16(DM_FLATFIELDAPPLIED, 706),
    I16(DM_KINTRIGMODE, 724),
    Txt(DM_DLABEL, 726, 16),
    Own(Txt(DM_PULSEFILENAME, 1178, 120)),
    Txt(DM_ABSORBFILENAME, 1298, 120),
    Own(U32(DM_NUMEXPREPEATS, 1418)),
    Own(U32(DM_NUMEXPACCUMS, 1422)),
    F32(DM_CLKSPD_us, 1428),
    I16(DM_HWACCUMS, 1432),
    I16(DM_STORESYNC, 1434),
    I16(DM_BLEMISHAPPLIED, 1436),
    I16(DM_COSMICAPPLIED, 1438),
    I16(DM_COSMICTYPE, 1440),
    F32(DM_COSMICTHRESHOLD, 1442),
    Own(U32(DM_NUMFRAMES, 1446)),
    F32(DM_MAXINTENSITY, 1450),
    F32(DM_MININTENSITY, 1454),
    Txt(DM_YLABEL, 1458, 16),
    U16(DM_SHUTTERTYPE, 1474),
    F32(DM_SHUTTERCOMP, 1476),
    U16(DM_READOUTMODE, 1480),
    U16(DM_WINDOWSIZE, 1482),
    U16(DM_CLKSPD, 1484),
    U16(DM_INTERFACETYPE, 1486),
    I16(DM_NUMROISINEXPERIMENT, 1488),
    U16(DM_CONTROLLERNUM, 1506),
    U16(DM_SWMADE, 1508),
    I16(DM_NUMROI, 1510),
    RoiField(DM_ROI_STARTX, 0),
    RoiField(DM_ROI_ENDX, 2),
    RoiField(DM_ROI_GP_X, 4),
    RoiField(DM_ROI_STARTY, 6),
    RoiField(DM_ROI_ENDY, 8),
    RoiField(DM_ROI_GP_Y, 10),
    Txt(DM_FLATFIELDNAME, 1632, 120),
    Txt(DM_BACKSUBNAME, 1752, 120),
    Txt(DM_BLEMISHFILE, 1872, 120),
    F32(DM_FILEVERSION, 1992),
    F64(DM_xCAL_OFFSET, 3000),
    F64(DM_xCAL_FACTOR, 3008),
    I8(DM_xCAL_CURR_UNIT, 3016),
    Txt(DM_xCAL_STRING, 3018, 40),
    I8(DM_xCAL_VALID, 3098),
    I8(DM_xCAL_INPUT_UNIT, 3099),
    I8(DM_xCAL_POLYNOM_UNIT, 3100),
    I8(DM_xCAL_POLYNOM_ORDER, 3101),
    I8(DM_xCAL_CALIB_COUNT, 3102),
    F64Array(DM_xCAL_PXL_POS, 3103, 10),
    F64Array(DM_xCAL_PXL_VAL, 3183, 10),
    F64Array(DM_xCAL_COEFFS, 3263, 6),
    F64(DM_xCAL_LASERLINE, 3311),
    CopiedUpTo(Txt(DM_xCAL_FILE_LABEL, 3321, 168), 81),
    I16(DM_LASTVALUE, 4098),
};

// Matches by id alone, so a setting already placed in kFileFields is not added a second time at
// the end of kFields.
constexpr bool InFile(const CameraParam& p)
{
    return camera::Lists(kFileFields, &Field::id, p.header.dm);
}

// Gives the array size kFields needs at compile time. Its condition must stay the same as the one
// in the filling loop below: counting fewer would index past the array, counting more would leave
// zeroed rows with id 0.
constexpr std::size_t CountUnlisted()
{
    // A setting whose dm is 0 is skipped, as it has no header field.
    std::size_t n = 0;
    for (const CameraParam& p : camera::kParams)
        if (p.header.dm && !InFile(p)) ++n;
    return n;
}

// The one table that lookups and layout checks use: the rows of kFileFields in their order, then
// the camera settings not listed there. It is a constant, so it can feed the static_asserts and
// needs no initialisation at run time.
constexpr auto kFields = [] {
    std::array<Field, std::size(kFileFields) + CountUnlisted()> all{};
    std::size_t n = 0;
    for (const Field& f : kFileFields)
        all[n++] = f;
    // Appended after the file rows, in the order of camera::kParams, so these rows need not be in
    // offset order.
    for (const CameraParam& p : camera::kParams)
        if (p.header.dm && !InFile(p)) all[n++] = FieldOf(p);
    return all;
}();

// Size of one element's value, which is not always the stride: a ROI column holds 2-byte values 12
// bytes apart. Text gives 0 because its size is in width, so callers must treat text separately.
constexpr std::size_t Bytes(FT type)
{
    switch (type) {
    case FT::Int8:
        return 1;
    case FT::Int16:
    case FT::UInt16:
        return 2;
    case FT::Int32:
    case FT::UInt32:
    case FT::Float32:
        return 4;
    case FT::Float64:
        return 8;
    case FT::Text:
        return 0;
    }
    // Reached only by a value that is none of the enumerators.
    return 0;
}

// A field as a clash names it: its DM id's name and its first byte.
constexpr ids::Row FieldRow(const Field& f)
{
    // An id without a name still gets a readable row, so a clash can be reported for it.
    const std::string_view name = DmCmdToName(f.id);
    return ids::Row(name.empty() ? "(an unnamed DM id)" : name.data(), f.offset).Append(" at byte");
}

// Each field within the 4100 bytes, and with at least one element.
constexpr ids::Clash FieldPastTheEnd()
{
    for (const auto& f : kFields) {
        // One past the field's last byte. DM_xCAL_PXL_VAL gives 3183 + 8 * 9 + 8 = 3263, exactly
        // where DM_xCAL_COEFFS begins. DM_LASTVALUE gives 4098 + 2 = 4100, which still fits
        // because the end itself is allowed.
        const std::size_t last = f.type == FT::Text
                                     ? std::size_t{f.offset} + f.width
                                     : f.offset + std::size_t{f.stride} * (f.count - 1) + Bytes(f.type);
        // The count needs its own test: with count 0, the count - 1 above wraps in unsigned
        // arithmetic and last can come out as a harmless small number.
        if (last > FileHeader::kSize || f.count == 0)
            return ids::Between(FieldRow(f), {"the header's end", std::int64_t(FileHeader::kSize)});
    }
    return {};
}

// No field over another, nor over the fixed bytes that have no id.
constexpr ids::Clash FieldsOverlap()
{
    // Fixed blocks and fields share one row numbering: rows below fixed are blocks, and row fixed
    // + k is kFields[k]. rowOf turns such a number back into a name for the report.
    constexpr std::size_t fixed = std::size(FileHeader::kFixedWithoutId);
    auto rowOf = [](std::size_t owner) {
        return owner < fixed ? ids::Row("fixed bytes without an id at byte",
                                        std::int64_t(FileHeader::kFixedWithoutId[owner].offset))
                             : FieldRow(kFields[owner - fixed]);
    };
    // The row that holds each byte, plus one; 0 while no row does.
    std::array<std::size_t, FileHeader::kSize> owner{};
    // Claims the bytes from..from + size - 1 for a row and stops at the first byte another row
    // already holds. The second bound keeps the index inside owner when a field runs past the
    // header, which FieldPastTheEnd reports.
    auto take = [&](std::size_t from, std::size_t size, std::size_t row) -> ids::Clash {
        for (std::size_t at = from; at < from + size && at < owner.size(); ++at) {
            if (owner[at]) return ids::Between(rowOf(owner[at] - 1), rowOf(row));
            // Stored plus one so that row 0 can be told from a free byte; the report above
            // subtracts it again.
            owner[at] = row + 1;
        }
        return {};
    };
    // The fixed blocks are claimed first, so a field lying over one is reported against that
    // block.
    for (std::size_t j = 0; j < fixed; ++j)
        if (const ids::Clash c =
                take(FileHeader::kFixedWithoutId[j].offset, FileHeader::kFixedWithoutId[j].size, j);
            c.found)
            return c;
    for (std::size_t k = 0; k < kFields.size(); ++k) {
        const Field& f = kFields[k];
        // Each element claims only its own bytes, not the gap up to the next one. That lets the
        // six ROI columns, at 0, 2, 4, 6, 8 and 10 in each 12-byte entry, interleave without a
        // clash.
        for (std::size_t i = 0; i < f.count; ++i) {
            const std::size_t first = f.offset + std::size_t{f.stride} * i;
            if (const ids::Clash c = take(first, f.type == FT::Text ? f.width : Bytes(f.type), fixed + k);
                c.found)
                return c;
        }
    }
    return {};
}

struct a_header_field_reaches_past_the_4100_bytes;
struct two_header_fields_share_bytes_or_a_field_lies_over_the_fixed_bytes;
// Both layout checks run over kFields, so a changed offset in a camera descriptor can stop the
// build here as well as a changed row above.
static_assert(ids::Check<a_header_field_reaches_past_the_4100_bytes, FieldPastTheEnd()>::ok);
static_assert(
    ids::Check<two_header_fields_share_bytes_or_a_field_lies_over_the_fixed_bytes, FieldsOverlap()>::ok);

// Decides which ids GetParam and SetParam serve. A type added here also needs a case in
// ReadInteger and WriteInteger, whose defaults would otherwise read 0 or write nothing while the
// caller still gets DOC_DONE.
constexpr bool IsIntegerType(FT t)
{
    return t == FT::Int8 || t == FT::Int16 || t == FT::UInt16 || t == FT::Int32 || t == FT::UInt32;
}

// The same gate for GetParamDouble and SetParamDouble, which take any real type other than Float32
// to be a double.
constexpr bool IsRealType(FT t)
{
    return t == FT::Float32 || t == FT::Float64;
}

// For an array of 4 the indexes 0 to 3 pass, while -1 and 4 do not. Callers test this before
// ElementOffset.
bool IndexInside(const Field& f, int16_t index)
{
    // Scalars ignore the index.
    return f.count == 1 || (index >= 0 && index < f.count);
}

// Needs an index that IndexInside accepted, because a negative one would turn into a huge unsigned
// offset. DM_xCAL_PXL_POS with index 3 gives 3103 + 8 * 3 = 3127.
std::size_t ElementOffset(const Field& f, int16_t index)
{
    return f.count == 1 ? f.offset : f.offset + std::size_t{f.stride} * static_cast<std::size_t>(index);
}

// The stored type decides how the bits widen: 0xFFFF reads as -1 from an Int16 field and as 65535
// from a UInt16 field.
int32_t ReadInteger(const FileHeader& h, FT type, std::size_t off)
{
    switch (type) {
    case FT::Int8:
        return h.Get<int8_t>(off);
    case FT::Int16:
        return h.Get<int16_t>(off);
    case FT::UInt16:
        return h.Get<uint16_t>(off);
    case FT::Int32:
        return h.Get<int32_t>(off);
    case FT::UInt32:
        // Values above INT32_MAX come back negative: 4000000000 reads as -294967296. Casting the
        // result back to uint32_t restores the stored number.
        return static_cast<int32_t>(h.Get<uint32_t>(off));
    default:
        return 0;
    }
}

// Values out of range are cut, not refused: 70000 written to a 16-bit field is stored as 4464, and
// the caller gets no sign of it.
void WriteInteger(FileHeader& h, FT type, std::size_t off, int32_t value)
{
    switch (type) {
    case FT::Int8:
        h.Set<int8_t>(off, static_cast<int8_t>(value));
        break;
    case FT::Int16:
        h.Set<int16_t>(off, static_cast<int16_t>(value));
        break;
    case FT::UInt16:
        h.Set<uint16_t>(off, static_cast<uint16_t>(value));
        break;
    case FT::Int32:
        h.Set<int32_t>(off, value);
        break;
    case FT::UInt32:
        h.Set<uint32_t>(off, static_cast<uint32_t>(value));
        break;
    default:
        break;
    }
}

// The range test relies on the five comment ids being consecutive, with no other id numbered
// between them.
bool IsUserComment(int32_t id)
{
    return id >= DM_USERCOMMENT1 && id <= DM_USERCOMMENT5;
}

// Must equal the width of the DM_USERCOMMENT rows in kFileFields, since TextLimit returns it in
// place of the row's width.
constexpr uint16_t kCommentWidth = 80;

} // namespace

// The span views a constant with static storage, so it stays valid for the whole run and callers
// may keep it.
std::span<const HeaderParams::Field> HeaderParams::Fields()
{
    return kFields;
}

// A linear search that returns the first match. The pointer leads into the constant table, so it
// stays valid and must not be freed.
const HeaderParams::Field* HeaderParams::Find(int32_t id)
{
    for (const auto& f : kFields)
        if (f.id == id) return &f;
    return nullptr;
}

HeaderParams::ParamKind HeaderParams::KindOf(int32_t id)
{
    const Field* f = Find(id);
    if (!f) return ParamKind::None;
    if (f->type == FT::Text) return ParamKind::Text;
    // Text and unknown ids are already dealt with, so whatever is not real here is an integer
    // type.
    return IsRealType(f->type) ? ParamKind::Real : ParamKind::Integer;
}

// Tests the id and type first, then the index, and only then reads. On DOC_NO_PARAM or
// DOC_BAD_INDEX value keeps what the caller had in it.
int16_t HeaderParams::GetParam(const FileHeader& header, int32_t id, int32_t& value, int16_t index)
{
    const Field* f = Find(id);
    if (!f || !IsIntegerType(f->type)) return DOC_NO_PARAM;
    if (!IndexInside(*f, index)) {
        // Index 10 of a ROI column gives 0 with DOC_DONE, while index 2 of DM_SPECMIRRORLOCATION,
        // which has two elements, answers DOC_BAD_INDEX.
        if (!f->readZeroOutside) return DOC_BAD_INDEX;
        value = 0;
        return DOC_DONE;
    }
    // These three go through the header's own accessors instead of the raw bytes. SetParam must
    // treat the same ids specially, or a value written would not read back the same way.
    switch (id) {
    case DM_DATATYPE:
        value = header.DataType();
        break;
    case DM_CONTROLLERTYPE:
        value = header.ControllerType();
        break;
    case DM_NUMFRAMES:
        value = static_cast<int32_t>(header.FrameCount());
        break;
    default:
        value = ReadInteger(header, f->type, ElementOffset(*f, index));
        break;
    }
    return DOC_DONE;
}

int16_t HeaderParams::SetParam(FileHeader& header, int32_t id, int32_t value, int16_t index)
{
    const Field* f = Find(id);
    if (!f || !IsIntegerType(f->type)) return DOC_NO_PARAM;
    // Unlike reading, there is no exception for readZeroOutside: a write outside any array is
    // refused and the header stays unchanged.
    if (!IndexInside(*f, index)) return DOC_BAD_INDEX;
    switch (id) {
    case DM_DATATYPE:
        header.SetDataType(value);
        break;
    case DM_CONTROLLERTYPE:
        header.SetControllerType(value);
        break;
    case DM_NUMFRAMES:
        // A negative value is not refused here: -1 is passed on as 4294967295.
        header.SetFrameCount(static_cast<uint32_t>(value));
        break;
    default:
        WriteInteger(header, f->type, ElementOffset(*f, index), value);
        break;
    }
    return DOC_DONE;
}

int16_t HeaderParams::GetParamDouble(const FileHeader& header, int32_t id, double& value, int16_t index)
{
    const Field* f = Find(id);
    if (!f || !IsRealType(f->type)) return DOC_NO_PARAM;
    // Of the real fields, the F64Array rows take the zero path: DM_xCAL_COEFFS has six elements,
    // so index 6 gives 0.0 with DOC_DONE.
    if (!IndexInside(*f, index)) {
        if (!f->readZeroOutside) return DOC_BAD_INDEX;
        value = 0.0;
        return DOC_DONE;
    }
    const std::size_t off = ElementOffset(*f, index);
    // Widening is exact but does not bring back digits lost on writing: 0.1 set in a Float32 field
    // reads back as about 0.100000001.
    value = f->type == FT::Float32 ? double{header.Get<float>(off)} : header.Get<double>(off);
    return DOC_DONE;
}

int16_t HeaderParams::SetParamDouble(FileHeader& header, int32_t id, double value, int16_t index)
{
    const Field* f = Find(id);
    if (!f || !IsRealType(f->type)) return DOC_NO_PARAM;
    if (!IndexInside(*f, index)) return DOC_BAD_INDEX;
    const std::size_t off = ElementOffset(*f, index);
    if (f->type == FT::Float32)
        header.Set<float>(off, static_cast<float>(value)); // IEEE narrowing: beyond the range gives infinity
    else
        header.Set<double>(off, value);
    return DOC_DONE;
}

int16_t HeaderParams::GetParamString(const FileHeader& header, int32_t id, char* buffer, uint16_t size)
{
    const Field* f = Find(id);
    if (!f || f->type != FT::Text) return DOC_NO_PARAM;
    // Tested after the id, so a null buffer can be used to ask whether an id is a text field:
    // others still answer DOC_NO_PARAM.
    if (!buffer) return DOC_DONE;
    const std::string text = header.Text(f->offset, f->width);
    // With size 16 and a text of 5 bytes, 5 are copied and 11 cleared. As n never exceeds size,
    // size - n below cannot wrap.
    const std::size_t n = std::min<std::size_t>(text.size(), size);
    std::memcpy(buffer, text.data(), n);
    std::memset(buffer + n, 0, size - n);
    return DOC_DONE;
}

int16_t HeaderParams::SetParamString(FileHeader& header, int32_t id, std::string_view text, uint16_t length)
{
    const Field* f = Find(id);
    if (!f || f->type != FT::Text) return DOC_NO_PARAM;
    // The limit and the first NUL both cut the text, and the shorter one wins. For a 16-byte
    // field, length 5 stores "abcde" from "abcdefgh".
    const std::size_t count = TextLimit(id, length);
    // The text ends at its first NUL, as a C string would.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    header.SetText(f->offset, f->width, text.substr(0, std::min(text.size(), count)));
    return DOC_DONE;
}

// DM_XLABEL is 16 bytes wide, so length 40 gives 16 and length 5 gives 5. A user comment gives 80
// even for length 0, so its caller must have 80 readable bytes or an earlier NUL.
std::size_t HeaderParams::TextLimit(int32_t id, uint16_t length)
{
    const Field* f = Find(id);
    if (!f || f->type != FT::Text) return 0;
    return IsUserComment(id) ? kCommentWidth : std::min<std::size_t>(length, f->width);
}

int16_t HeaderParams::GetRoi(const FileHeader& header, int16_t index, RoiRecord& roi)
{
    const int16_t count = header.Get<int16_t>(FileHeader::kOffNumRoi);
    // The stored count is not trusted alone: with a count of 12, indexes 10 and 11 are still
    // refused because the table has ten entries. A zero or negative count refuses every index. On
    // refusal roi is left as it was.
    if (index < 0 || index >= count || index >= kRoiEntries) return DOC_NO_PARAM;
    const std::size_t e = FileHeader::kOffRoi + std::size_t{kRoiEntryBytes} * static_cast<std::size_t>(index);
    // The header keeps start, end and group of x before those of y, while RoiRecord pairs x with
    // y. The values must therefore be moved one by one, not copied as a block. The offsets match
    // the RoiField rows of kFileFields.
    roi.startx = header.Get<uint16_t>(e + 0);
    roi.endx = header.Get<uint16_t>(e + 2);
    roi.groupx = header.Get<uint16_t>(e + 4);
    roi.starty = header.Get<uint16_t>(e + 6);
    roi.endy = header.Get<uint16_t>(e + 8);
    roi.groupy = header.Get<uint16_t>(e + 10);
    return DOC_DONE;
}

// Does not look at the stored count, so entries can be filled before it is raised. GetRoi refuses
// an entry at or beyond the count until DM_NUMROI covers it.
int16_t HeaderParams::SetRoi(FileHeader& header, int16_t index, const RoiRecord& roi)
{
    if (index < 0 || index >= kRoiEntries) return DOC_NO_PARAM;
    const std::size_t e = FileHeader::kOffRoi + std::size_t{kRoiEntryBytes} * static_cast<std::size_t>(index);
    // The same offsets as in GetRoi; the two must change together, along with the RoiField rows.
    header.Set<uint16_t>(e + 0, roi.startx);
    header.Set<uint16_t>(e + 2, roi.endx);
    header.Set<uint16_t>(e + 4, roi.groupx);
    header.Set<uint16_t>(e + 6, roi.starty);
    header.Set<uint16_t>(e + 8, roi.endy);
    header.Set<uint16_t>(e + 10, roi.groupy);
    return DOC_DONE;
}
