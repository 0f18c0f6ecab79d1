// A logical palette of up to 256 entries. Our displays are true colour, so realising a
// palette changes nothing on the device and answers 0; the entries still travel to
// DIB colour tables and the clipboard. Owned by one thread at a time.
#pragma once

#include <QVector>
#include <QtGui/qrgb.h>
#include <cstdint>
#include <vector>

namespace gdi {

constexpr std::uint8_t PC_RESERVED = 0x01;
constexpr std::uint8_t PC_EXPLICIT = 0x02;
constexpr std::uint8_t PC_NOCOLLAPSE = 0x04;

struct PALETTEENTRY {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
};

class CPalette {
public:
    CPalette() = default;
    explicit CPalette(std::vector<PALETTEENTRY> entries, std::uint16_t version = 0x300);

    bool IsNull() const { return m_entries.empty(); }
    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    std::uint16_t Version() const { return m_version; }

    // Copies entries in and out; both answer the number of entries handled.
    int SetPaletteEntries(int start, int count, const PALETTEENTRY* entries);
    int GetPaletteEntries(int start, int count, PALETTEENTRY* entries) const;
    const PALETTEENTRY& Entry(int index) const { return m_entries.at(static_cast<std::size_t>(index)); }
    // Replaces reserved entries as palette animation does; others stay.
    void AnimatePalette(int start, int count, const PALETTEENTRY* entries);

    // The device is never palette-based: nothing to map, nothing changed.
    int Realize() const { return 0; }
    void Unrealize() const {}

    // Opaque Qt colours of the entries, for Indexed8 images.
    QVector<QRgb> ColorTable() const;
    // A copy with every flag cleared (as the clipboard hands palettes out).
    CPalette CopyWithoutFlags() const;

private:
    std::vector<PALETTEENTRY> m_entries;
    std::uint16_t m_version = 0x300;
};

} // namespace gdi
