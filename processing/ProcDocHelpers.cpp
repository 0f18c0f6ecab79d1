// Processing document helpers; see ProcDocHelpers.h.
#include "processing/ProcDocHelpers.h"

#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/HeaderParams.h"
#include "documents/PellamDoc.h"
#include "libs/qvdp/Qvdp.h"
#include "platform/framework/dialogs/Controls.h"
#include "processing/ProcCmd.h"

#include <array>
#include <vector>

namespace {

// Chooses the getter and setter pair that CopyDocParams uses for an entry.
enum class Kind : uint8_t
{
    Long,
    Double,
    Text,
    Roi
};

// One copied value: its kind, id, index (travels in the flag argument) and text buffer size.
struct Copy
{
    Kind kind;
    int32_t id;
    // Element number within an array field; 0 for a text field and for the ROI entry.
    int16_t index;
    // Used for text alone and handed to both the read and the write. It must not exceed the
    // 256-byte buffer in CopyDocParams.
    uint16_t size;
};

// Every field the header table marks as taken over, each element of an array, then the ROI entries.
std::vector<Copy> BuildCopyList()
{
    using FT = HeaderParams::FieldType;
    std::vector<Copy> list;
    for (const HeaderParams::Field& f : HeaderParams::Fields()) {
        if (!f.copied) continue;
        if (f.type == FT::Text) {
            // A copyWidth other than 0 takes the place of the field's full width, so a field can
            // be carried over with a different length than it has in the header.
            list.push_back({Kind::Text, f.id, 0, f.copyWidth ? f.copyWidth : f.width});
            continue;
        }
        // Whatever is not a real number travels as a 32-bit integer, so the document converts
        // narrower fields on both sides.
        const Kind kind =
            HeaderParams::KindOf(f.id) == HeaderParams::ParamKind::Real ? Kind::Double : Kind::Long;
        // An array field becomes one entry per element: a count of 3 gives the indexes 0, 1 and 2.
        for (int16_t i = 0; i < f.count; ++i)
            list.push_back({kind, f.id, i, 0});
    }
    // One entry stands for the whole ROI table; CopyDocParams loops over the boxes itself and uses
    // neither the id nor the index.
    list.push_back({Kind::Roi, 0, 0, 0});
    return list;
}

// The parameters a result takes over from its source.
const std::vector<Copy>& CopyList()
{
    // Built on the first call and kept for the rest of the run, so the header table must not
    // change afterwards.
    static const std::vector<Copy> list = BuildCopyList();
    return list;
}

// Display names by pixel type, with their string ids.
struct TypeName
{
    int32_t type;
    uint32_t stringId;
    const char* name;
};
constexpr TypeName kTypeNames[] = {
    {X_SHORT, 6085, "INT16"},   {X_LONG, 6086, "LONG"}, {X_FLOAT, 6087, "FLOAT"},
    {X_DOUBLE, 6088, "DOUBLE"}, {X_BYTE, 6089, "BYTE"}, {X_UINT16, 6090, "UINT16"},
    {X_ULONG, 6091, "ULONG"},
};
constexpr uint32_t kUnknownTypeId = 7373;

// Widest first.
constexpr int32_t kWidthOrder[] = {X_DOUBLE, X_FLOAT, X_LONG, X_ULONG, X_SHORT, X_UINT16, X_BYTE};

} // namespace

// Replays the copy list from source to destination. Fields outside the list keep the destination's
// values, and a null document on either side makes the call do nothing.
void CopyDocParams(CPellamDoc* source, CPellamDoc* destination)
{
    if (!source || !destination) return;
    for (const Copy& c : CopyList()) {
        switch (c.kind) {
        case Kind::Long: {
            // The results of the reads are not looked at: if a read leaves v alone, the 0 set here
            // is what the destination gets.
            int32_t v = 0;
            source->GetParam(c.id, v, c.index);
            destination->SetParam(c.id, v, c.index);
            break;
        }
        case Kind::Double: {
            double v = 0;
            source->GetParamDouble(c.id, v, c.index);
            destination->SetParamDouble(c.id, v, c.index);
            break;
        }
        case Kind::Text: {
            std::array<char, 256> buffer{}; // the widest text field and its end
            source->GetParamString(c.id, buffer.data(), c.size);
            destination->SetParamString(c.id, buffer.data(), c.size);
            break;
        }
        case Kind::Roi: {
            int32_t count = 0;
            source->GetParam(DM_NUMROI, count);
            // Two limits end the loop: the count the source reports and the size of the table, so
            // a count larger than kRoiEntries cannot index past it.
            for (int16_t i = 0; i < count && i < HeaderParams::kRoiEntries; ++i) {
                RoiRecord roi;
                source->GetRoi(i, roi);
                destination->SetRoi(i, roi);
            }
            break;
        }
        }
    }
}

void SetResultDocParams(CPellamDoc* document)
{
    if (!document) return;
    document->SetParamDouble(DM_FILEVERSION, 2.0);
    QString version =
        QStringLiteral("%1 %2").arg(QLatin1String(kProgramVersion), QLatin1String(kProgramBuildDate));
    // The field takes 16 characters. "2.5.7 NOV2001" has 13 and goes in whole; with a longer
    // version or date the build date is dropped, so the number is not cut.
    if (version.size() > 16) version = QLatin1String(kProgramVersion);
    const QByteArray text = version.toLatin1();
    document->SetParamString(DM_SWVERSION, text.constData(), 16);
    // The build's maker flag: this program marks its results 1.
    document->SetParam(DM_SWMADE, 1);
    document->StampDate();
}

void ClearCalibrationParams(CPellamDoc* document)
{
    if (!document) return;
    for (int32_t id : {DM_xCAL_CURR_UNIT, DM_xCAL_INPUT_UNIT, DM_xCAL_POLYNOM_UNIT, DM_xCAL_POLYNOM_ORDER,
                       DM_xCAL_VALID, DM_xCAL_CALIB_COUNT})
        document->SetParam(id, 0);
    document->SetParamString(DM_xCAL_STRING, "", 40);
    document->SetParamString(DM_xCAL_FILE_LABEL, "", 81);
    for (int32_t id : {DM_xCAL_OFFSET, DM_xCAL_FACTOR, DM_xCAL_LASERLINE})
        document->SetParamDouble(id, 0.0);
    // These are arrays, so each element is cleared on its own. Find's answer is used directly: an
    // id put in this list must exist in the header table.
    for (int32_t id : {DM_xCAL_PXL_POS, DM_xCAL_PXL_VAL, DM_xCAL_COEFFS})
        for (int16_t i = 0; i < HeaderParams::Find(id)->count; ++i)
            document->SetParamDouble(id, 0.0, i);
}

// Fills name in both outcomes, so a caller may show it without testing the result. stringId may be
// null when only the text is wanted.
bool GetDataTypeName(int32_t type, uint32_t* stringId, QString& name)
{
    for (const TypeName& t : kTypeNames) {
        if (t.type != type) continue;
        if (stringId) *stringId = t.stringId;
        name = QLatin1String(t.name);
        return true;
    }
    if (stringId) *stringId = kUnknownTypeId;
    name = QStringLiteral("Unknown");
    return false;
}

void FillDataTypeCombo(fw::CComboBox& combo)
{
    // A choice of five: LONG is offered, while DOUBLE and ULONG have names but are left out. The
    // type is stored as item data, so readers select by type and do not depend on the order of the
    // rows.
    for (int32_t type : {X_BYTE, X_SHORT, X_LONG, X_FLOAT, X_UINT16}) {
        QString name;
        GetDataTypeName(type, nullptr, name);
        combo.SetItemData(combo.AddString(name), type);
    }
}

int32_t WiderDataType(int32_t a, int32_t b)
{
    // The first type in width order that equals either argument wins, so the answer is one of the
    // two and not a third type: LONG with ULONG gives LONG. A 0 matches no entry, which lets
    // GetResultDataType pass 0 for "no minimum".
    for (int32_t type : kWidthOrder)
        if (type == a || type == b) return type;
    return 0;
}

// Takes the wider input type and raises it to the least type the operation needs. Two BYTE files
// added give LONG, the square root of a SHORT gives FLOAT, and a DOUBLE stays DOUBLE. MIN, MAX and
// the bit operations set no minimum and keep the input type.
int32_t GetResultDataType(int32_t typeA, bool twoFiles, int32_t typeB, int32_t operation)
{
    // typeB counts only when there are two files; with a constant or a one-input operation it is
    // ignored.
    const int32_t base = twoFiles ? WiderDataType(typeA, typeB) : typeA;
    int32_t minimum = 0;
    switch (operation) {
    case IMAGEMATH_ABSOLUTE:
    case IMAGEMATH_ADDITION:
    case IMAGEMATH_MULTIPLICATION:
    case IMAGEMATH_SQUARED:
    case IMAGEMATH_SUBTRACTION:
        minimum = X_LONG;
        break;
    case IMAGEMATH_DIVISION:
    case IMAGEMATH_LOG10:
    case IMAGEMATH_NATURALLOG:
    case IMAGEMATH_SQUAREROOT:
        minimum = X_FLOAT;
        break;
    default:
        break;
    }
    return WiderDataType(base, minimum);
}

QString ProcErrorText(int32_t code)
{
    switch (code) {
    case PROCERR_BADPARAM:
        return QStringLiteral("Image Math Failed");
    case PROCERR_BADINPUTA:
        return QStringLiteral("A Valid Name For Input File 'A' Must Be Provided");
    case PROCERR_BADINPUTB:
        return QStringLiteral("A Valid Name For Input File 'B' Must Be Provided");
    case PROCERR_BADOP:
        return QStringLiteral("Invalid Math Operation");
    case PROCERR_OUTFILECONFLICTA:
        return QStringLiteral("Input File 'A' And Output File 'C' Cannot Be The Same");
    case PROCERR_OUTFILECONFLICTB:
        return QStringLiteral("Input File 'B' And Output File 'C' Cannot Be The Same");
    case PROCERR_ABSIZEMISMATCH:
        return QStringLiteral("File B Must Have the Same X/Y/Frame Dimensions as File A");
    case PROCERR_FILEOPENA:
        return QStringLiteral("Cannot Open Input File 'A'");
    case PROCERR_FILEOPENB:
        return QStringLiteral("Cannot Open Input File 'B'");
    case PROCERR_FILEOPENOUTPUT:
        return QStringLiteral("Cannot Create Output File 'C'");
    case PROCERR_BADRANGEA:
        return QStringLiteral("Range Of Input File 'A' Lies Outside The File");
    case PROCERR_BADRANGEB:
        return QStringLiteral("Range Of Input File 'B' Lies Outside The File");
    // Success and a cancelled run (-1) end here too, so empty text means there is nothing to show.
    default:
        return QString();
    }
}
