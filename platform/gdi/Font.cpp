// LOGFONT conversion and face substitution.
#include "platform/gdi/Font.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace gdi {
namespace {

// Converts LOGFONT records to and from their stored bytes and to and from QFont. The substitution
// table is searched in both directions: by face when a QFont is built, by family when one is
// turned back, so a substituted face returns to storage under its old name. ToBytes and FromBytes
// share one fixed little-endian layout, and equality is defined on those bytes as well.
struct Substitution {
    const char* face;
    const char* family;
};

// Faces the stored settings name, and the packaged families with the same metrics.
constexpr Substitution kSubstitutions[] = {
    {"Arial", "Liberation Sans"},
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"MS Sans Serif", "DejaVu Sans"},
};

// Lowest byte first, whatever the machine's order; the unsigned cast gives negative values a
// defined bit pattern. -13 is stored as F3 FF FF FF.
void put32(QByteArray& b, int at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}

std::int32_t get32(const QByteArray& b, int at)
{
    // A record that ends before this field reads as 0.
    if (b.size() < at + 4)
        return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

} // namespace

QString LOGFONT::FaceName() const
{
    // strnlen stops at the end of the array, so a name without a terminator is still read within
    // bounds.
    return QString::fromLatin1(lfFaceName, static_cast<qsizetype>(strnlen(lfFaceName, sizeof lfFaceName)));
}

void LOGFONT::SetFaceName(const QString& face)
{
    std::memset(lfFaceName, 0, sizeof lfFaceName);
    // One byte per character in Latin-1, so 31 characters leave room for the terminator.
    const QByteArray latin = face.left(31).toLatin1();
    std::memcpy(lfFaceName, latin.constData(), static_cast<std::size_t>(latin.size()));
}

// Five 32-bit fields at 0 to 19, eight single bytes at 20 to 27, the face name from 28. FromBytes
// repeats these offsets and the order of the eight, so change both together.
QByteArray LOGFONT::ToBytes() const
{
    QByteArray b(kStoredSize, '\0');
    put32(b, 0, lfHeight);
    put32(b, 4, lfWidth);
    put32(b, 8, lfEscapement);
    put32(b, 12, lfOrientation);
    put32(b, 16, lfWeight);
    const std::uint8_t bytes[] = {lfItalic, lfUnderline, lfStrikeOut, lfCharSet,
                                  lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily};
    for (int i = 0; i < 8; ++i)
        b[20 + i] = static_cast<char>(bytes[i]);
    std::memcpy(b.data() + 28, lfFaceName, sizeof lfFaceName);
    return b;
}

LOGFONT LOGFONT::FromBytes(const QByteArray& b)
{
    LOGFONT lf;
    lf.lfHeight = get32(b, 0);
    lf.lfWidth = get32(b, 4);
    lf.lfEscapement = get32(b, 8);
    lf.lfOrientation = get32(b, 12);
    lf.lfWeight = get32(b, 16);
    std::uint8_t* fields[] = {&lf.lfItalic, &lf.lfUnderline, &lf.lfStrikeOut, &lf.lfCharSet,
                              &lf.lfOutPrecision, &lf.lfClipPrecision, &lf.lfQuality, &lf.lfPitchAndFamily};
    // With a short record the missing byte fields keep their LOGFONT defaults, unlike the 32-bit
    // ones, which become 0.
    for (int i = 0; i < 8 && 20 + i < b.size(); ++i)
        *fields[i] = static_cast<std::uint8_t>(b[20 + i]);
    if (b.size() > 28)
        std::memcpy(lf.lfFaceName, b.constData() + 28,
                    std::min<std::size_t>(sizeof lf.lfFaceName, static_cast<std::size_t>(b.size() - 28)));
    lf.lfFaceName[31] = '\0'; // a stored name without terminator is cut, never overrun
    return lf;
}

// The whole face buffer counts, including bytes after the terminator; SetFaceName clears them
// before it copies.
bool LOGFONT::operator==(const LOGFONT& o) const { return ToBytes() == o.ToBytes(); }

QString SubstituteFace(const QString& face)
{
    for (const auto& s : kSubstitutions)
        if (face.compare(QLatin1String(s.face), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(s.family);
    // An unlisted face passes through unchanged, and so does an unlisted family in StoredFaceFor.
    return face;
}

QString StoredFaceFor(const QString& family)
{
    for (const auto& s : kSubstitutions)
        if (family.compare(QLatin1String(s.family), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(s.face);
    return family;
}

// Width, orientation and escapement are not carried over; CDC::TextOut applies the escapement
// itself.
QFont FontFromLogFont(const LOGFONT& lf)
{
    QFont font(SubstituteFace(lf.FaceName()));
    font.setStyleStrategy(QFont::PreferMatch);
    const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 900);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    // A negative height is the em size itself: -13 gives 13 pixels.
    if (lf.lfHeight < 0) {
        font.setPixelSize(-lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // A positive height is the whole cell (ascent + descent): scale the em to fit it.
        font.setPixelSize(lf.lfHeight);
        const QFontMetricsF metrics(font);
        if (metrics.height() > 0)
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(lf.lfHeight * lf.lfHeight / metrics.height()))));
    } else {
        font.setPixelSize(13);
    }
    return font;
}

LOGFONT LogFontFromFont(const QFont& font)
{
    LOGFONT lf;
    // pixelSize() is -1 for a font set in points; that size is converted at 96 dpi, so 10 points
    // become 13.33 and are stored as -13.
    if (font.pixelSize() > 0)
        lf.lfHeight = -font.pixelSize();
    else
        lf.lfHeight = -static_cast<std::int32_t>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    lf.lfWeight = static_cast<std::int32_t>(font.weight());
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    lf.SetFaceName(StoredFaceFor(font.family()));
    return lf;
}

} // namespace gdi
