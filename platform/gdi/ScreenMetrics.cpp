// Screen metrics from the primary screen and the widget style, or injected ones.
#include "platform/gdi/ScreenMetrics.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <mutex>

namespace gdi {
namespace {
// Answers size questions from injected metrics when there are some, else from the primary screen
// and the widget style, and fits rectangles into the usable area. The injected value is the shared
// state here, read and written under the mutex. Nothing is cached, so each query sees the present
// screen or injection.
std::mutex g_mutex;
std::optional<ScreenMetrics> g_injected;
} // namespace

ScreenMetrics CurrentScreenMetrics()
{
    {
        // The lock covers only the copy of the injected value; the Qt queries below run without
        // it.
        std::lock_guard lock(g_mutex);
        if (g_injected)
            return *g_injected;
    }
    ScreenMetrics m;
    // With no application or screen the defaults of ScreenMetrics stay.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = app->primaryScreen()) {
            m.width = screen->geometry().width();
            m.height = screen->geometry().height();
            m.bitsPerPixel = screen->depth();
            // Adding 0.5 rounds to the nearest whole number: 95.6 becomes 96.
            m.logPixels = static_cast<int>(screen->logicalDotsPerInch() + 0.5);
        }
    }
    // Styles need a QApplication; a plain QGuiApplication keeps the default part sizes.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyle* style = QApplication::style();
        m.captionHeight = style->pixelMetric(QStyle::PM_TitleBarHeight);
        m.verticalScrollWidth = style->pixelMetric(QStyle::PM_ScrollBarExtent);
        m.horizontalScrollHeight = m.verticalScrollWidth;
        m.captionButtonWidth = m.captionButtonHeight = m.captionHeight - 1;
    }
    return m;
}

void SetScreenMetrics(const std::optional<ScreenMetrics>& metrics)
{
    std::lock_guard lock(g_mutex);
    // An empty optional brings back the live values.
    g_injected = metrics;
}

int GetSystemMetrics(int index)
{
    const ScreenMetrics m = CurrentScreenMetrics();
    switch (index) {
    case SM_CXSCREEN: return m.width;
    case SM_CYSCREEN: return m.height;
    case SM_CXVSCROLL: return m.verticalScrollWidth;
    case SM_CYHSCROLL: return m.horizontalScrollHeight;
    case SM_CYCAPTION: return m.captionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER: return m.borderSize;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return m.dialogFrameSize;
    case SM_CYMENU: return m.menuHeight;
    case SM_CXSIZE: return m.captionButtonWidth;
    case SM_CYSIZE: return m.captionButtonHeight;
    case SM_CXFRAME:
    case SM_CYFRAME: return m.frameSize;
    }
    return 0;
}

QRect WorkArea()
{
    {
        // This scope must close before CurrentScreenMetrics is called below, since it locks the
        // same non-recursive mutex.
        std::lock_guard lock(g_mutex);
        if (g_injected) return QRect(0, 0, g_injected->width, g_injected->height);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = app->primaryScreen()) return screen->availableGeometry();
    const ScreenMetrics m = CurrentScreenMetrics();
    return QRect(0, 0, m.width, m.height);
}

QRect FitInWorkArea(const QRect& rect, const QSize& minimum, const QSize& fallback)
{
    return FitInArea(rect, WorkArea(), minimum, fallback);
}

QRect FitInArea(const QRect& rect, const QRect& area, const QSize& minimum, const QSize& fallback)
{
    // Sizes are taken as 64-bit first: a stored rectangle may hold any 32-bit edges.
    const qint64 storedW = qint64(rect.right()) - rect.left() + 1;
    const qint64 storedH = qint64(rect.bottom()) - rect.top() + 1;
    // An empty QRect has right = left - 1 and so width 0, which takes the fallback. So do edges
    // too far apart for an int, and one bad side replaces both.
    QSize size = storedW > 0 && storedH > 0 && storedW <= INT_MAX && storedH <= INT_MAX
                     ? QSize(int(storedW), int(storedH))
                     : fallback;
    // The order sets the priority: the area wins over the minimum, so a minimum width of 300 in an
    // area 200 wide gives 200. The last step keeps at least one pixel.
    size = size.expandedTo(minimum).boundedTo(area.size()).expandedTo(QSize(1, 1));
    // The size is already cut to the area, so in a non-empty area the upper limit is not below the
    // lower one, as std::clamp requires. In an area from 0 of width 1024, left 1000 and width 100
    // give x = 924.
    const int x = std::clamp(rect.left(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(rect.top(), area.top(), area.top() + area.height() - size.height());
    return QRect(QPoint(x, y), size);
}

} // namespace gdi
