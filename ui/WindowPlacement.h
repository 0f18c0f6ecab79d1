// A window's remembered placement: ten numbers in the profile section
// "Windows" under the window's name, restored when the window is created again
// and kept on the desktop. User-interface thread.
#pragma once

#include <QRect>
#include <QString>
#include <algorithm>
#include <climits>
#include <cstdint>

namespace fw {
class CWnd;
}

// Show commands of the placement record.
constexpr std::int32_t SW_PLACE_HIDE = 0;
constexpr std::int32_t SW_PLACE_SHOWNORMAL = 1;
constexpr std::int32_t SW_PLACE_SHOWMINIMIZED = 2;
constexpr std::int32_t SW_PLACE_SHOWMAXIMIZED = 3;
constexpr std::int32_t SW_PLACE_SHOW = 5;
constexpr std::int32_t SW_PLACE_RESTORE = 9;

class CWindowPlacement
{
public:
    // Edges as the system keeps them: right and bottom are exclusive.
    struct Rect
    {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
        // Edges as stored may be any numbers: the width is taken without overflow, and
        // an empty or inverted rectangle comes out empty.
        QRect ToQRect() const
        {
            const qint64 w = qint64(right) - left, h = qint64(bottom) - top;
            // QRect keeps x + width - 1: an empty one at the least int would overflow.
            if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX)
                return QRect(std::max(left, INT_MIN + 1), std::max(top, INT_MIN + 1), 0, 0);
            return QRect(QPoint(left, top), QPoint(int(qint64(left) + w - 1), int(qint64(top) + h - 1)));
        }
        static Rect From(const QRect& r)
        {
            return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        }
        bool operator==(const Rect&) const = default;
    };

    CWindowPlacement() = default;

    // TRUE when a stored placement was applied. Whatever is stored, the window comes up
    // whole inside the work area and at least at its laid-out minimum; the placement
    // applied is written back at once.
    // show FALSE applies the geometry but leaves the window hidden (hidden starts).
    bool Restore(unsigned stringId, fw::CWnd* window, bool keepSize, bool maximizeByDefault,
                 bool show = true);
    bool Restore(const QString& entry, fw::CWnd* window, bool keepSize, bool maximizeByDefault,
                 bool show = true);
    // Takes the window's placement and writes it under the entry.
    void Save(unsigned stringId, fw::CWnd* window);
    void Save(const QString& entry, fw::CWnd* window);

    // TRUE when the entry exists and holds ten numbers.
    bool Read(const QString& section, const QString& entry);
    bool Write(const QString& section, const QString& entry) const;
    // "%d,%d,..." in the stored order (show, flags, min x/y, max x/y, left, right, top, bottom).
    QString Format() const;
    bool Parse(const QString& text);

    // Takes the placement of a window / applies this one to it.
    void GetFrom(const fw::CWnd* window);
    void ApplyTo(fw::CWnd* window, bool show) const;

    // The desktop the placement must meet (the screen metrics, injectable by tests).
    static QRect DesktopRect();
    // Placements by name for dialogs and sheets of the framework, kept in this section.
    static void InstallDialogPlacementStore();

    std::int32_t length = 44;
    std::int32_t flags = 0x44;
    std::int32_t showCmd = 0;
    std::int32_t minX = 0, minY = 0;
    std::int32_t maxX = 0, maxY = 0;
    Rect normal;
};
