// The clipboard with the formats the program puts there (text, packed DIB, bitmap,
// palette). Formats may be announced for delayed rendering: the owner renders each one
// only when a reader asks for it, or all at once when it goes away. UI thread only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace gdi {

constexpr unsigned CF_TEXT = 1;
constexpr unsigned CF_BITMAP = 2;
constexpr unsigned CF_DIB = 8;
constexpr unsigned CF_PALETTE = 9;

// What a renderer hands back for one format: bytes (CF_DIB: the packed block; CF_PALETTE:
// 4 bytes per entry, red, green, blue, flags; CF_TEXT: UTF-8) or, for CF_BITMAP, an image.
struct ClipboardData {
    QByteArray bytes;
    QImage image;
    bool IsEmpty() const { return bytes.isEmpty() && image.isNull(); }
};

using ClipboardRenderer = std::function<ClipboardData(unsigned format)>;

class Clipboard {
public:
    // Empties the clipboard and announces the formats; renderer is called at most once per format.
    static void SetDelayed(const std::vector<unsigned>& formats, ClipboardRenderer renderer);
    // Renders every announced format that is still pending (the owner is going away).
    static void RenderAllFormats();
    // Puts rendered data at once.
    static void SetData(unsigned format, const ClipboardData& data);
    static void SetText(const QString& text);
    static bool IsFormatAvailable(unsigned format);
    static ClipboardData GetData(unsigned format);
    static void Empty();
    // How many times the current owner's renderer ran (for tests of laziness).
    static int RenderCount();
};

} // namespace gdi
