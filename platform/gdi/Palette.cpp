// Logical palettes: entry storage and their colour tables.
#include "platform/gdi/Palette.h"

#include <algorithm>

namespace gdi {

// Stores palette entries and hands them out raw or as Qt colours. The constructor cuts the list to
// 256, and the methods that write replace entries in place without changing its length.
CPalette::CPalette(std::vector<PALETTEENTRY> entries, std::uint16_t version)
    : m_entries(std::move(entries)), m_version(version)
{
    if (m_entries.size() > 256)
        m_entries.resize(256);
}

int CPalette::SetPaletteEntries(int start, int count, const PALETTEENTRY* entries)
{
    if (start < 0 || count <= 0 || start >= GetEntryCount() || !entries)
        return 0;
    // Only the part inside the palette is copied: start 250 and count 10 of 256 entries handle 6.
    count = std::min(count, GetEntryCount() - start);
    std::copy(entries, entries + count, m_entries.begin() + start);
    return count;
}

int CPalette::GetPaletteEntries(int start, int count, PALETTEENTRY* entries) const
{
    if (start < 0 || count <= 0 || start >= GetEntryCount() || !entries)
        return 0;
    count = std::min(count, GetEntryCount() - start);
    std::copy(m_entries.begin() + start, m_entries.begin() + start + count, entries);
    return count;
}

void CPalette::AnimatePalette(int start, int count, const PALETTEENTRY* entries)
{
    if (start < 0 || !entries)
        return;
    for (int i = 0; i < count && start + i < GetEntryCount(); ++i) {
        auto& target = m_entries[static_cast<std::size_t>(start + i)];
        // The whole entry is replaced, flags included, so a new entry without PC_RESERVED is left
        // alone by later calls. Skipped entries still use up their place in the input.
        if (target.peFlags & PC_RESERVED)
            target = entries[i];
    }
}

QVector<QRgb> CPalette::ColorTable() const
{
    QVector<QRgb> table;
    table.reserve(GetEntryCount());
    for (const auto& e : m_entries)
        table.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
    return table;
}

CPalette CPalette::CopyWithoutFlags() const
{
    // Works on a copy because AnimatePalette needs the flags of this palette.
    CPalette copy(*this);
    for (auto& e : copy.m_entries)
        e.peFlags = 0;
    return copy;
}

} // namespace gdi
