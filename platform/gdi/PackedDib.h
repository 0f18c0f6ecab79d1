// The packed 8-bit bottom-up device-independent bitmap: a 40-byte header, 256 colour
// quads (blue, green, red, reserved), optional gap bytes, then rows padded to 4 bytes,
// the last picture row first. Painted through an Indexed8 QImage over the same memory,
// never copied. Owned by one thread at a time (the UI thread for display bitmaps).
#pragma once

#include "platform/gdi/Color.h"

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace gdi {

class CPalette;

// Header field offsets (little-endian) of the 40-byte bitmap header.
namespace dibheader {
constexpr int biSize = 0;
constexpr int biWidth = 4;
constexpr int biHeight = 8;
constexpr int biPlanes = 12;
constexpr int biBitCount = 14;
constexpr int biCompression = 16;
constexpr int biSizeImage = 20;
constexpr int biXPelsPerMeter = 24;
constexpr int biYPelsPerMeter = 28;
constexpr int biClrUsed = 32;
constexpr int biClrImportant = 36;
} // namespace dibheader

class PackedDib {
public:
    static constexpr int kHeaderSize = 40;
    static constexpr int kColorCount = 256;
    static constexpr int kColorTableSize = kColorCount * 4;

    // Row stride of an 8-bit row of that width.
    static constexpr int StrideFor(int width) { return (width + 3) & ~3; }

    PackedDib() = default;
    // A zeroed bitmap of width x height pixels; gapBytes sit between the colour table and
    // the rows (some callers keep 4 there). Fails (IsNull) for non-positive sizes.
    PackedDib(int width, int height, int gapBytes = 0);
    // Takes a packed block (header, colours, rows) as the clipboard or a file holds it;
    // nothing when it is not an uncompressed 8-bit bitmap or is too short.
    static std::optional<PackedDib> FromPacked(const QByteArray& block);

    bool IsNull() const { return m_block.empty(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return StrideFor(m_width); }
    int BitsOffset() const { return kHeaderSize + kColorTableSize + m_gap; }

    // The whole block and its parts.
    std::uint8_t* Data() { return m_block.data(); }
    const std::uint8_t* Data() const { return m_block.data(); }
    std::size_t Size() const { return m_block.size(); }
    std::uint8_t* Bits() { return m_block.data() + BitsOffset(); }
    const std::uint8_t* Bits() const { return m_block.data() + BitsOffset(); }
    // Row y of the picture, counted from the top (stored bottom-up).
    std::uint8_t* ScanLine(int y) { return Bits() + static_cast<std::size_t>(m_height - 1 - y) * Stride(); }
    const std::uint8_t* ScanLine(int y) const
    {
        return Bits() + static_cast<std::size_t>(m_height - 1 - y) * Stride();
    }

    std::uint32_t HeaderField(int offset) const;
    void SetHeaderField(int offset, std::uint32_t value);
    std::uint16_t HeaderField16(int offset) const;

    void SetColor(int index, COLORREF color);
    COLORREF Color(int index) const;
    // Copies the palette's entries into the colour table (blue, green, red, 0).
    void SetColors(const CPalette& palette, int first = 0, int count = kColorCount);

    // The stored rows as an Indexed8 image over this block's memory (row 0 of the image
    // is the bottom picture row). Valid while the bitmap lives and is not resized.
    QImage StoredImage() const;
    // A top-down true-colour copy of the picture (clipboard, tests).
    QImage ToImage() const;
    // The block with a 14-byte file header in front (a ".bmp" file).
    QByteArray ToBmpFile() const;

    // Draws source rectangle (sx, sy, sw, sh) in bitmap coordinates (sy counted from the
    // bottom row, as for bottom-up bitmaps) into (x, y, w, h); a negative w or h mirrors.
    // Nearest-pixel scaling.
    void Paint(QPainter& painter, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const;

private:
    std::vector<std::uint8_t> m_block;
    int m_width = 0;
    int m_height = 0;
    int m_gap = 0;
};

} // namespace gdi
