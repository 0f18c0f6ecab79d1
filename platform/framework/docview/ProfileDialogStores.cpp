// Placements and last pages in the application's profile.
#include "platform/framework/docview/ProfileDialogStores.h"

#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/CLocale.h"

#include <QStringList>

namespace fw {
namespace {

// Supplies the load and save functions through which dialogs and property sheets remember their
// placement and last page in the profile. Placements travel as text through FormatPlacement and
// ParsePlacement, pages as two bytes. The functions keep the store pointer and resolve it again on
// each call, so a store passed in must outlive them.
const QString kWindows = QStringLiteral("Windows");
const QString kLastActivePage = QStringLiteral("Last Active Page");
constexpr int kPlacementFlags = 0x44; // what the program's own placement records carry

} // namespace

// A rectangle at (100, 50), 300 wide and 200 high, with show command 1 gives
// "1,68,0,0,0,0,100,400,50,250". The edges are computed from the width and height because
// QRect::right() would answer 399.
QString FormatPlacement(const WINDOWPLACEMENT& p)
{
    const QRect& r = p.rcNormalPosition;
    // Exclusive right and bottom edges, as the stored rectangles have them.
    return QString::fromStdString(win32::FormatC("%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", p.showCmd, kPlacementFlags, 0, 0, 0,
                                                 0, r.left(), r.left() + r.width(), r.top(), r.top() + r.height()));
}

bool ParsePlacement(const QString& text, WINDOWPLACEMENT& out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 10)
        return false;
    int v[10];
    // All ten fields must parse before the output is touched, so on failure the caller's placement
    // is unchanged.
    for (int i = 0; i < 10; ++i) {
        const auto n = win32::ParseIntC(parts[i].trimmed().toStdString());
        if (!n)
            return false;
        v[i] = static_cast<int>(*n);
    }
    out.showCmd = v[0];
    // Fields 1 to 5 are checked but not used. The two-point QRect takes inclusive corners, hence
    // the minus one: 100,400,50,250 becomes (100, 50) to (399, 249), again 300 by 200.
    out.rcNormalPosition = QRect(QPoint(v[6], v[8]), QPoint(v[7] - 1, v[9] - 1));
    return true;
}

PlacementStore MakeProfilePlacementStore(ProfileStore* store)
{
    PlacementStore s;
    s.load = [store](const QString& name, WINDOWPLACEMENT& out) {
        ProfileStore* profile = StoreOrAppProfile(store);
        if (!profile)
            return false;
        const auto text = profile->GetString(kWindows, name);
        return text && ParsePlacement(*text, out);
    };
    s.save = [store](const QString& name, const WINDOWPLACEMENT& placement) {
        if (ProfileStore* profile = StoreOrAppProfile(store))
            profile->WriteString(kWindows, name, FormatPlacement(placement));
    };
    return s;
}

LastPageStore MakeProfileLastPageStore(ProfileStore* store)
{
    LastPageStore s;
    s.load = [store](const QString& sheet) {
        ProfileStore* profile = StoreOrAppProfile(store);
        const auto bytes = profile ? profile->GetBinary(kLastActivePage, sheet) : std::nullopt;
        // A 16-bit value; anything else is not ours and counts as none.
        if (!bytes || bytes->size() != 2)
            return -1;
        // Low byte first. The unsigned casts keep a byte above 0x7F from spreading its sign into
        // the high half. Bytes FF FF read as -1, the same answer as no stored page.
        return static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes->at(0)) |
                                                          (static_cast<std::uint8_t>(bytes->at(1)) << 8)));
    };
    s.save = [store](const QString& sheet, int index) {
        ProfileStore* profile = StoreOrAppProfile(store);
        if (!profile)
            return;
        // Only the low 16 bits are kept: 300 is written as 2C 01, while 70000 would come back as
        // 4464.
        const auto page = static_cast<std::uint16_t>(static_cast<std::int16_t>(index));
        QByteArray bytes(2, '\0');
        bytes[0] = static_cast<char>(page & 0xFF);
        bytes[1] = static_cast<char>(page >> 8);
        profile->WriteBinary(kLastActivePage, sheet, bytes);
    };
    return s;
}

} // namespace fw
