/*
 * Implements a scriptable font object over a GDI LOGFONT, which holds all of its state. A call is
 * matched to a row of the member table, and InvokeMember then reads or writes the LOGFONT field
 * behind that property. Size is the one property that needs conversion: scripts see points, while
 * the field holds a negative pixel height that depends on the screen's resolution. RegisterClass
 * makes the object creatable by class id and ProgID, and must run before a script asks for it.
 */
#include "ui/StdFont.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistry.h"
#include "platform/gdi/ScreenMetrics.h"

#include <cmath>
#include <cstdlib>

namespace ui {

// The class id of OLE's standard font, so clients that create the font by that id get this class.
const com::Guid CStdFont::kClassId =
    com::Guid{0x0BE35203, 0x8F91, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

namespace {

// These ids link the rows of kMembers to the cases in InvokeMember; a new property needs an entry
// in all three places.
enum Member : com::DISPID
{
    kName = 0,
    kSize = 2,
    kBold = 3,
    kItalic = 4,
    kUnderline = 5,
    kStrikethrough = 6,
    kWeight = 7,
    kCharset = 8,
};
constexpr com::ParamInfo kText[] = {{"newVal", com::VT_BSTR}};
constexpr com::ParamInfo kDouble[] = {{"newVal", com::VT_R8}};
constexpr com::ParamInfo kBool[] = {{"newVal", com::VT_BOOL}};
constexpr com::ParamInfo kShort[] = {{"newVal", com::VT_I2}};
// A property has two rows with the same id, one for get and one for put; InvokeMember tells them
// apart by the invoke kind.
constexpr com::MemberInfo kMembers[] = {
    {"Name", kName, com::INVOKE_PROPERTYGET, com::VT_BSTR, {}},
    {"Name", kName, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kText},
    {"Size", kSize, com::INVOKE_PROPERTYGET, com::VT_R8, {}},
    {"Size", kSize, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kDouble},
    {"Bold", kBold, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}},
    {"Bold", kBold, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kBool},
    {"Italic", kItalic, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}},
    {"Italic", kItalic, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kBool},
    {"Underline", kUnderline, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}},
    {"Underline", kUnderline, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kBool},
    {"Strikethrough", kStrikethrough, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}},
    {"Strikethrough", kStrikethrough, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kBool},
    {"Weight", kWeight, com::INVOKE_PROPERTYGET, com::VT_I2, {}},
    {"Weight", kWeight, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kShort},
    {"Charset", kCharset, com::INVOKE_PROPERTYGET, com::VT_I2, {}},
    {"Charset", kCharset, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kShort},
};
// The font object's dispatch interface (IFontDisp).
const com::InterfaceInfo kInterface{
    "IFontDisp", com::Guid{0xBEF6E003, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}},
    "Standard font", kMembers, nullptr, false};

int LogPixels()
{
    const int dpi = gdi::CurrentScreenMetrics().logPixels;
    // The fallback also keeps PointsFromHeight from dividing by zero.
    return dpi > 0 ? dpi : 96;
}

} // namespace

CStdFont::CStdFont() : com::Dispatch(&kInterface)
{
    m_font.SetFaceName(QStringLiteral("MS Sans Serif"));
    // A negative lfHeight asks for character height rather than cell height. At 96 dpi, 8 points
    // are 10.67 pixels, stored as -11.
    m_font.lfHeight = -HeightFromPoints(8);
    m_font.lfWeight = 400;
}

CStdFont::CStdFont(const gdi::LOGFONT& font) : com::Dispatch(&kInterface), m_font(font) {}

// Ignores the sign of the height and answers whole points. At 96 dpi a height of -11 gives (792 +
// 48) / 96 = 8, so the default size survives the round trip; a put of 8.5 also becomes -11 and
// reads back as 8.
int CStdFont::PointsFromHeight(std::int32_t height)
{
    // MulDiv: rounded to nearest.
    const long long n = static_cast<long long>(std::llabs(height)) * 72;
    const int dpi = LogPixels();
    return static_cast<int>((n + dpi / 2) / dpi);
}

std::int32_t CStdFont::HeightFromPoints(double points)
{
    return static_cast<std::int32_t>(std::lround(std::fabs(points) * LogPixels() / 72.0));
}

com::HRESULT CStdFont::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    const bool get = kind == com::INVOKE_PROPERTYGET;
    // Shared by the three on/off properties, whose LOGFONT fields are bytes: a nonzero byte reads
    // as True, and a put stores exactly 1 or 0.
    auto flag = [&](std::uint8_t& field) {
        if (get)
            args.Result() = com::Variant::Bool(field != 0);
        else
            field = args.Bool(0) ? 1 : 0;
        return com::S_OK;
    };
    switch (member.memid) {
    case kName:
        if (get)
            args.Result() = com::Variant(m_font.FaceName());
        else
            m_font.SetFaceName(args.Str(0));
        return com::S_OK;
    case kSize:
        if (get) {
            args.Result() = com::Variant(double(PointsFromHeight(m_font.lfHeight)));
        } else {
            const double points = args.R8(0);
            // NaN would pass both comparisons, hence the isfinite test. A refused size leaves the
            // old height in place.
            if (!std::isfinite(points) || points <= 0.0 || points > 1638.0)
                return args.Fail(com::E_INVALIDARG, QStringLiteral("Invalid font size"));
            m_font.lfHeight = -HeightFromPoints(points);
        }
        return com::S_OK;
    // Bold is derived from the weight, not stored: a weight of 500 reads as True, and putting
    // False sets 400 whatever the weight was.
    case kBold:
        if (get)
            args.Result() = com::Variant::Bool(m_font.lfWeight > 400);
        else
            m_font.lfWeight = args.Bool(0) ? 700 : 400;
        return com::S_OK;
    case kItalic: return flag(m_font.lfItalic);
    case kUnderline: return flag(m_font.lfUnderline);
    case kStrikethrough: return flag(m_font.lfStrikeOut);
    case kWeight:
        if (get)
            args.Result() = com::Variant(std::int16_t(m_font.lfWeight));
        else
            m_font.lfWeight = std::clamp<std::int32_t>(args.I2(0), 0, 1000);
        return com::S_OK;
    case kCharset:
        if (get)
            args.Result() = com::Variant(std::int16_t(m_font.lfCharSet));
        else
            m_font.lfCharSet = static_cast<std::uint8_t>(args.I2(0));
        return com::S_OK;
    default: return com::Dispatch::InvokeMember(member, kind, args);
    }
}

void CStdFont::RegisterClass()
{
    static std::uint32_t cookie = 0;
    // A nonzero cookie marks the factory as registered, so repeated calls do nothing.
    if (cookie) return;
    auto factory = com::FunctionClassFactory::Create([](com::ComPtr<com::Dispatch>& out) {
        // Every creation gets its own object with the default font, so scripts do not share
        // settings.
        out = com::ComPtr<com::Dispatch>(new CStdFont);
        return com::S_OK;
    });
    // The ProgID is registered only once the class object is in place, so the name does not lead
    // to a class that failed to register.
    if (com::SUCCEEDED(com::ClassRegistry::RegisterClassObject(kClassId, factory, &cookie)))
        com::ClassRegistry::RegisterProgId(QString::fromLatin1(kProgId), kClassId);
}

} // namespace ui
