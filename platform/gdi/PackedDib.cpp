// Packed DIB storage, header fields and painting through QImage.
#include "platform/gdi/PackedDib.h"

#include "platform/gdi/Palette.h"

#include <QPainter>
#include <QTransform>

namespace gdi {
namespace {

// Keeps a whole 8-bit bitmap in one byte block and finds each part of it by offset. A bitmap made
// from a packed block first goes through the sizing constructor, so the size members and the
// block's length agree. Multi-byte header fields are put together byte by byte, low byte first,
// whatever the host's byte order. Conversion and painting both start from the stored rows as an
// image and turn it upright.
void put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t get32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

PackedDib::PackedDib(int width, int height, int gapBytes)
{
    // A refused size leaves the block empty, and that emptiness is what IsNull reports.
    if (width <= 0 || height <= 0 || gapBytes < 0)
        return;
    // The members come first because Stride and BitsOffset read them. For 5 x 3 pixels without a
    // gap the stride is 8, the rows take 24 bytes and start at 1064, so the block has 1088 bytes.
    m_width = width;
    m_height = height;
    m_gap = gapBytes;
    const std::size_t image = static_cast<std::size_t>(Stride()) * static_cast<std::size_t>(height);
    // The block must exist before the header is written, since SetHeaderField ignores a null
    // bitmap.
    m_block.assign(static_cast<std::size_t>(BitsOffset()) + image, 0);
    using namespace dibheader;
    SetHeaderField(biSize, kHeaderSize);
    SetHeaderField(biWidth, static_cast<std::uint32_t>(width));
    SetHeaderField(biHeight, static_cast<std::uint32_t>(height));
    // Planes and bit count are 16-bit fields; their high bytes are already 0 from the fill.
    m_block[biPlanes] = 1;
    m_block[biBitCount] = 8;
    SetHeaderField(biSizeImage, static_cast<std::uint32_t>(image));
    SetHeaderField(biClrUsed, kColorCount);
}

std::optional<PackedDib> PackedDib::FromPacked(const QByteArray& block)
{
    using namespace dibheader;
    if (block.size() < kHeaderSize + kColorTableSize)
        return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(block.constData());
    const auto width = static_cast<std::int32_t>(get32(p + biWidth));
    const auto height = static_cast<std::int32_t>(get32(p + biHeight));
    const std::uint16_t bits = static_cast<std::uint16_t>(p[biBitCount] | (p[biBitCount + 1] << 8));
    // Top-down (negative height), compressed and non-8-bit blocks are not ours.
    if (get32(p + biSize) != kHeaderSize || bits != 8 || get32(p + biCompression) != 0 || width <= 0
        || height <= 0 || width > 65536 || height > 65536)
        return std::nullopt;
    // Multiplied as qsizetype, because 65536 x 65536 is 2^32 and does not fit an int.
    const qsizetype rows = static_cast<qsizetype>(StrideFor(width)) * height;
    // Whatever the header, colours and rows leave over counts as the gap before the rows: a 5 x 3
    // block of 1092 bytes gives 1092 - 1064 - 24 = 4. A negative result means the block is too
    // short.
    const qsizetype gap = block.size() - (kHeaderSize + kColorTableSize) - rows;
    if (gap < 0 || gap > 16)
        return std::nullopt;
    PackedDib dib(width, height, static_cast<int>(gap));
    // With that gap the new block is exactly as long as the input. The copy also replaces the
    // header the constructor wrote, so the incoming fields are kept as they came.
    std::copy(p, p + block.size(), dib.m_block.begin());
    return dib;
}

std::uint32_t PackedDib::HeaderField(int offset) const
{
    // A four-byte field may start at 36 at the latest; other offsets read as 0.
    return IsNull() || offset < 0 || offset > kHeaderSize - 4 ? 0 : get32(m_block.data() + offset);
}

std::uint16_t PackedDib::HeaderField16(int offset) const
{
    return IsNull() || offset < 0 || offset > kHeaderSize - 2
        ? 0
        : static_cast<std::uint16_t>(m_block[offset] | (m_block[offset + 1] << 8));
}

void PackedDib::SetHeaderField(int offset, std::uint32_t value)
{
    if (!IsNull() && offset >= 0 && offset <= kHeaderSize - 4)
        put32(m_block.data() + offset, value);
}

void PackedDib::SetColor(int index, COLORREF color)
{
    if (IsNull() || index < 0 || index >= kColorCount)
        return;
    std::uint8_t* quad = m_block.data() + kHeaderSize + index * 4;
    quad[0] = static_cast<std::uint8_t>(GetBValue(color));
    quad[1] = static_cast<std::uint8_t>(GetGValue(color));
    quad[2] = static_cast<std::uint8_t>(GetRValue(color));
    quad[3] = 0;
}

COLORREF PackedDib::Color(int index) const
{
    if (IsNull() || index < 0 || index >= kColorCount)
        return 0;
    const std::uint8_t* quad = m_block.data() + kHeaderSize + index * 4;
    return RGB(quad[2], quad[1], quad[0]);
}

void PackedDib::SetColors(const CPalette& palette, int first, int count)
{
    // A shorter palette ends the copy early and the later colours stay: 16 entries with the
    // default range set colours 0 to 15.
    for (int i = first; i < first + count && i < palette.GetEntryCount(); ++i) {
        const auto& e = palette.Entry(i);
        SetColor(i, RGB(e.peRed, e.peGreen, e.peBlue));
    }
}

QImage PackedDib::StoredImage() const
{
    if (IsNull())
        return {};
    // The stride is passed explicitly because rows are padded: a width of 5 takes 8 bytes per row.
    QImage image(Bits(), m_width, m_height, Stride(), QImage::Format_Indexed8);
    QVector<QRgb> table(kColorCount);
    const std::uint8_t* quad = m_block.data() + kHeaderSize;
    for (int i = 0; i < kColorCount; ++i, quad += 4)
        table[i] = qRgb(quad[2], quad[1], quad[0]);
    image.setColorTable(table);
    return image;
}

QImage PackedDib::ToImage() const
{
    if (IsNull())
        return {};
    // The vertical mirror puts the top picture row first; the result has its own pixels and does
    // not depend on this block.
    return StoredImage().mirrored(false, true).convertToFormat(QImage::Format_RGB32);
}

QByteArray PackedDib::ToBmpFile() const
{
    QByteArray file(14, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(file.data());
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, static_cast<std::uint32_t>(14 + Size()));
    // Where the rows start in the file, gap included: 1078 without a gap, 1082 with one of 4.
    put32(p + 10, static_cast<std::uint32_t>(14 + BitsOffset()));
    file.append(reinterpret_cast<const char*>(Data()), static_cast<qsizetype>(Size()));
    return file;
}

void PackedDib::Paint(QPainter& painter, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const
{
    // The source sizes are divisors below and must be positive, while a negative w or h passes as
    // a mirror.
    if (IsNull() || w == 0 || h == 0 || sw <= 0 || sh <= 0)
        return;
    const QImage image = StoredImage();
    // Image row v (stored order, bottom row first) lands at y + h - (v - sy) * h / sh,
    // which flips the stored rows upright; negative w or h mirror on top of that.
    const double kx = static_cast<double>(w) / sw;
    const double ky = static_cast<double>(h) / sh;
    // With y = 10, h = 20, sy = 5 and sh = 10, ky is 2: source edge 5 lands at 40 - 10 = 30 and
    // edge 15 at 40 - 30 = 10.
    const QTransform flip(kx, 0, 0, -ky, x - sx * kx, y + h + sy * ky);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Combined with the painter's present transform, so a caller's own offset or scale still
    // applies.
    painter.setTransform(flip, true);
    const QRectF source(sx, sy, sw, sh);
    painter.drawImage(source, image, source);
    painter.restore();
}

} // namespace gdi
