// The colour-table object over the image window's display bitmap, its palette
// and the colour-bar pane's bitmap.
#include "automation/documents/ColorTable.h"

#include "automation/documents/DocWindow.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamTypeLib.h"
#include "display/DispInfo.h"
#include "display/DisplayDib.h"
#include "platform/com/EnumVariant.h"
#include "platform/gdi/PackedDib.h"
#include "platform/gdi/Palette.h"

#include <array>

namespace automation {

using namespace com;

namespace {

// Item and Val read the same colour, but Val alone has a put row, so whole colours are assigned
// through it. _NewEnum is the member that a For Each loop asks for.
constexpr MemberBinding<CPellamColorTable> kBindings[] = {
    {"Item", INVOKE_PROPERTYGET, &CPellamColorTable::GetItem},
    {"_NewEnum", INVOKE_PROPERTYGET, &CPellamColorTable::NewEnum},
    {"Val", INVOKE_PROPERTYGET, &CPellamColorTable::GetVal},
    {"Val", INVOKE_PROPERTYPUT, &CPellamColorTable::PutVal},
    {"Red", INVOKE_PROPERTYGET, &CPellamColorTable::GetRed},
    {"Red", INVOKE_PROPERTYPUT, &CPellamColorTable::PutRed},
    {"Green", INVOKE_PROPERTYGET, &CPellamColorTable::GetGreen},
    {"Green", INVOKE_PROPERTYPUT, &CPellamColorTable::PutGreen},
    {"Blue", INVOKE_PROPERTYGET, &CPellamColorTable::GetBlue},
    {"Blue", INVOKE_PROPERTYPUT, &CPellamColorTable::PutBlue},
    {"Realize", INVOKE_FUNC, &CPellamColorTable::Realize},
    {"SetWindow", INVOKE_FUNC, &CPellamColorTable::SetWindowMember},
};

constexpr int kEntries = 256;
constexpr int kColourBarPane = 2;
constexpr int kImagePane = 5;
// Separate bits, so one call of Change can select a single component or combine all three.
enum : unsigned { kRed = 1, kGreen = 2, kBlue = 4 };

std::int32_t ColourOf(const gdi::PALETTEENTRY& e)
{
    // Red takes the low byte, then green, then blue: red 255, green 128, blue 0 gives 255 + 128 *
    // 256 = 33023. The flags byte is left out.
    return static_cast<std::int32_t>(e.peRed | (e.peGreen << 8) | (e.peBlue << 16));
}

// The colour table of a packed bitmap holds blue, green, red, 0 per entry.
void WriteColourTable(CDisplayDib* dib, int index, const gdi::PALETTEENTRY& e, unsigned components)
{
    // A null bitmap is a normal case here, since Change passes the colour bar without testing
    // whether the window has one.
    gdi::PackedDib* packed = dib ? dib->GetPackedDib() : nullptr;
    if (!packed)
        return;
    // Entries are 4 bytes long, so index 10 starts 40 bytes after the header. The index is not
    // tested here; callers have to bring one that GetEntry accepted.
    std::uint8_t* quad = packed->Data() + gdi::PackedDib::kHeaderSize + index * 4;
    if (components & kBlue)
        quad[0] = e.peBlue;
    if (components & kGreen)
        quad[1] = e.peGreen;
    if (components & kRed)
        quad[2] = e.peRed;
}

} // namespace

CPellamColorTable::CPellamColorTable() : DispatchImpl(LibraryInterface("IPellamColorTable"), kBindings) {}

std::span<const Guid> CPellamColorTable::ErrorInfoInterfaces() const
{
    static const Guid ids[] = {LibraryInterface("IPellamColorTable")->iid};
    return ids;
}

// Replacing the pointer lets go of the window held before. With null the table is detached, and
// its colour members then fail with kNoDocWindow.
void CPellamColorTable::SetWindow(CDocWindow* window) { m_window = ComPtr<CDocWindow>(window); }

// Looks everything up again on each call, because the window can change its view or bitmap between
// two script statements. The pointers put into target are borrowed and meant for the current call,
// not for keeping.
HRESULT CPellamColorTable::GetTarget(CallArgs& a, Target& target)
{
    if (!m_window)
        return a.Fail(E_FAIL, QLatin1String(kNoDocWindow));
    target.window = m_window->Window();
    if (!target.window)
        return a.Fail(E_FAIL, QLatin1String(kNoWindow));
    CDispInfo* state = target.window->DisplayState();
    // A graph or 3-D window may still own the bitmap of an earlier image
    // view; only an image window's palette is what the user sees.
    target.image = state && state->m_pictureType == PELLAM_IMAGE ? state->GetDisplayDib() : nullptr;
    // The null test has to stand first, as the palette is reached through the image.
    if (!target.image || target.image->GetPalette().IsNull())
        return a.Fail(E_FAIL, QLatin1String(kNotImage));
    target.colorBar = target.window->ColorBarDib();
    return S_OK;
}

HRESULT CPellamColorTable::GetEntry(CallArgs& a, std::int32_t index, Target& target, gdi::PALETTEENTRY& entry)
{
    if (const HRESULT hr = GetTarget(a, target); hr != S_OK)
        return hr;
    // The window is checked before the index, so a bad index on a graph window reports the
    // window's failure. The palette's own size counts too: with 16 entries, index 16 is refused
    // although it is below 256.
    if (index < 0 || index >= kEntries || index >= target.image->GetPalette().GetEntryCount())
        return DISP_E_BADINDEX;
    // The entry is filled on this path alone. Callers leave theirs uninitialised and must not read
    // it unless the result is S_OK.
    target.image->GetPalette().GetPaletteEntries(index, 1, &entry);
    return S_OK;
}

HRESULT CPellamColorTable::GetItem(CallArgs& a)
{
    std::int32_t index = 0;
    // The index is converted by hand so that a value which is no number returns its own conversion
    // error before the window is looked at.
    if (const HRESULT hr = a[0].ToI4(index); FAILED(hr))
        return hr;
    Target target;
    gdi::PALETTEENTRY entry;
    if (const HRESULT hr = GetEntry(a, index, target, entry); hr != S_OK)
        return hr;
    a.Result() = Variant(ColourOf(entry));
    return S_OK;
}

HRESULT CPellamColorTable::NewEnum(CallArgs& a)
{
    Target target;
    if (const HRESULT hr = GetTarget(a, target); hr != S_OK)
        return hr;
    // Zeroed at the start, so slots that a shorter palette does not fill are listed as 0 and the
    // script still gets 256 items.
    std::array<gdi::PALETTEENTRY, kEntries> entries{};
    target.image->GetPalette().GetPaletteEntries(0, kEntries, entries.data());
    std::vector<Variant> items;
    items.reserve(kEntries);
    // Unlike Item, the enumeration carries the entry's flags in the top byte; with flags 0 the two
    // give the same number.
    for (const gdi::PALETTEENTRY& e : entries)
        items.emplace_back(static_cast<std::int32_t>(ColourOf(e) | (e.peFlags << 24)));
    // The enumerator owns a list of finished values, so colours changed during a loop do not show
    // up in it.
    ComPtr<EnumVariant> e = EnumVariant::Create(std::move(items));
    a.Result() = Variant::Unknown(e.Get());
    return S_OK;
}

HRESULT CPellamColorTable::GetVal(CallArgs& a) { return GetItem(a); }

// The whole entry is read first, so components that are not selected go back with their old
// values. The new ones are taken from their own byte of colour: for green, 11264 shifted right by
// 8 gives 44.
HRESULT CPellamColorTable::Change(CallArgs& a, std::int32_t index, unsigned components, std::uint32_t colour)
{
    Target target;
    gdi::PALETTEENTRY entry;
    if (const HRESULT hr = GetEntry(a, index, target, entry); hr != S_OK)
        return hr;
    if (components & kRed)
        entry.peRed = static_cast<std::uint8_t>(colour & 0xFF);
    if (components & kGreen)
        entry.peGreen = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
    if (components & kBlue)
        entry.peBlue = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
    // The palette and the two bitmaps hold separate copies of the colours, so all three are
    // written to keep them in agreement. Nothing is redrawn yet; that is left to Realize, which
    // lets a script change many entries first.
    target.image->GetPalette().SetPaletteEntries(index, 1, &entry);
    WriteColourTable(target.image, index, entry, components);
    WriteColourTable(target.colorBar, index, entry, components);
    return S_OK;
}

HRESULT CPellamColorTable::PutVal(CallArgs& a)
{
    return Change(a, a.I4(0), kRed | kGreen | kBlue, static_cast<std::uint32_t>(a.I4(1)));
}

// The shift picks the byte of the packed colour: 33023 shifted by 8 and masked gives its green
// part, 128.
HRESULT CPellamColorTable::GetComponent(CallArgs& a, int shift)
{
    Target target;
    gdi::PALETTEENTRY entry;
    if (const HRESULT hr = GetEntry(a, a.I4(0), target, entry); hr != S_OK)
        return hr;
    a.Result() = Variant(static_cast<std::int16_t>((ColourOf(entry) >> shift) & 0xFF));
    return S_OK;
}

// A component setter takes the low byte of the value (300 stores 44).
HRESULT CPellamColorTable::GetRed(CallArgs& a) { return GetComponent(a, 0); }
HRESULT CPellamColorTable::PutRed(CallArgs& a)
{
    return Change(a, a.I4(0), kRed, static_cast<std::uint32_t>(a.I2(1)) & 0xFF);
}
HRESULT CPellamColorTable::GetGreen(CallArgs& a) { return GetComponent(a, 8); }
HRESULT CPellamColorTable::PutGreen(CallArgs& a)
{
    // The mask comes before the shift, so the sign bits of a negative value do not spill into
    // other bytes: -1 stores 255.
    return Change(a, a.I4(0), kGreen, (static_cast<std::uint32_t>(a.I2(1)) & 0xFF) << 8);
}
HRESULT CPellamColorTable::GetBlue(CallArgs& a) { return GetComponent(a, 16); }
HRESULT CPellamColorTable::PutBlue(CallArgs& a)
{
    return Change(a, a.I4(0), kBlue, (static_cast<std::uint32_t>(a.I2(1)) & 0xFF) << 16);
}

HRESULT CPellamColorTable::Realize(CallArgs& a)
{
    Target target;
    if (const HRESULT hr = GetTarget(a, target); hr != S_OK)
        return hr;
    QWidget* frame = target.window->FrameWidget();
    for (CDisplayDib* dib : {target.image, target.colorBar}) {
        if (!dib)
            continue;
        // Dropping the old mapping first makes the next realization work from the entries as they
        // are now, not from what was mapped before the change.
        dib->UnrealizePalette();
        dib->RealizePalette(frame, false);
    }
    // The picture and the colour bar are drawn with the same colours, so both panes are repainted.
    target.window->InvalidatePane(kColourBarPane);
    target.window->InvalidatePane(kImagePane);
    return S_OK;
}

HRESULT CPellamColorTable::SetWindowMember(CallArgs& a)
{
    // Nothing is accepted and detaches the table. The refusal below concerns an object that is
    // present but is not a DocWindow.
    Dispatch* object = a.Object(0);
    auto* window = dynamic_cast<CDocWindow*>(object);
    // Only a DocWindow of this program carries a window we can reach.
    if (object && !window) return a.RefuseObject(E_INVALIDARG, 0);
    SetWindow(window);
    return S_OK;
}

} // namespace automation
