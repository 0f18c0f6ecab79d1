// Screen size, colour depth and the window-part sizes the layout code asks for. Tests
// and headless runs inject their own values so layouts are the same on every machine.
// Thread-safe.
#pragma once

#include <QRect>
#include <QSize>
#include <optional>

namespace gdi {

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;

struct ScreenMetrics {
    int width = 1024;
    int height = 768;
    int bitsPerPixel = 24;
    int captionHeight = 19;     // SM_CYCAPTION
    int captionButtonWidth = 18; // SM_CXSIZE
    int captionButtonHeight = 18; // SM_CYSIZE
    int verticalScrollWidth = 16; // SM_CXVSCROLL
    int horizontalScrollHeight = 16; // SM_CYHSCROLL
    int borderSize = 1;
    int frameSize = 4;
    int dialogFrameSize = 3;
    int menuHeight = 19;
    int logPixels = 96;
};

// The injected metrics when set, else those of the primary screen and the style.
ScreenMetrics CurrentScreenMetrics();
void SetScreenMetrics(const std::optional<ScreenMetrics>& metrics);

int GetSystemMetrics(int index); // 0 for an index we do not know

// The part of the screen windows may use (without the desktop's panels); the whole
// injected screen when metrics are injected.
QRect WorkArea();
// The rectangle moved and, where it is larger, shrunk so it lies whole inside the work
// area; never smaller than minimum unless the work area is. An empty or negative size
// takes fallback's size.
QRect FitInWorkArea(const QRect& rect, const QSize& minimum, const QSize& fallback);
// The same inside area (a child window inside its parent's client area).
QRect FitInArea(const QRect& rect, const QRect& area, const QSize& minimum, const QSize& fallback);

} // namespace gdi
