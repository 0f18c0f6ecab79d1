// Window placement stored as one line of ten numbers per window.
#include "ui/WindowPlacement.h"

#include "app/AppStrings.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/Wnd.h"
#include "platform/gdi/ScreenMetrics.h"

#include <QWidget>
#include <cstdio>

namespace {

QString WindowsSection()
{
    return app::LoadAppString(app::IDS_WINDOWS_SECTION);
}

} // namespace

QString CWindowPlacement::Format() const
{
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10")
        .arg(showCmd)
        .arg(flags)
        .arg(minX)
        .arg(minY)
        .arg(maxX)
        .arg(maxY)
        .arg(normal.left)
        .arg(normal.right)
        .arg(normal.top)
        .arg(normal.bottom);
}

bool CWindowPlacement::Parse(const QString& text)
{
    int v[10];
    const QByteArray bytes = text.toLatin1();
    if (std::sscanf(bytes.constData(), "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7], &v[8], &v[9]) != 10)
        return false;
    showCmd = v[0];
    flags = v[1];
    minX = v[2];
    minY = v[3];
    maxX = v[4];
    maxY = v[5];
    normal = {v[6], v[8], v[7], v[9]}; // stored as left, right, top, bottom
    return true;
}

bool CWindowPlacement::Read(const QString& section, const QString& entry)
{
    fw::CWinApp* app = fw::AfxGetApp();
    if (!app) return false;
    const QString text = app->GetProfileString(section, entry);
    return !text.isEmpty() && Parse(text);
}

bool CWindowPlacement::Write(const QString& section, const QString& entry) const
{
    fw::CWinApp* app = fw::AfxGetApp();
    return app && app->WriteProfileString(section, entry, Format());
}

QRect CWindowPlacement::DesktopRect()
{
    const gdi::ScreenMetrics m = gdi::CurrentScreenMetrics();
    return QRect(0, 0, m.width, m.height);
}

void CWindowPlacement::GetFrom(const fw::CWnd* window)
{
    QWidget* w = window ? window->GetSafeHwnd() : nullptr;
    if (!w) return;
    if (w->isMaximized())
        showCmd = SW_PLACE_SHOWMAXIMIZED;
    else if (w->isMinimized())
        showCmd = SW_PLACE_SHOWMINIMIZED;
    else
        showCmd = w->isVisible() ? SW_PLACE_SHOWNORMAL : SW_PLACE_HIDE;
    // The normal rectangle is where the window goes when it is neither maximised nor minimised.
    const bool special = w->isMaximized() || w->isMinimized();
    const QRect client = special && w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
    const QRect frame = w->frameGeometry();
    const QRect outer(client.topLeft() - (w->geometry().topLeft() - frame.topLeft()),
                      client.size() + (frame.size() - w->geometry().size()));
    normal = Rect::From(w->isWindow() ? outer : window->GetWindowRect());
}

void CWindowPlacement::ApplyTo(fw::CWnd* window, bool show) const
{
    QWidget* w = window ? window->GetSafeHwnd() : nullptr;
    if (!w) return;
    const QRect r = normal.ToQRect();
    // The stored rectangle is the outer frame; the frame's margins are known once the window is shown.
    auto place = [w, r] {
        const QSize margins = w->frameGeometry().size() - w->geometry().size();
        w->move(r.topLeft());
        w->resize((r.size() - margins).expandedTo(QSize(1, 1)));
    };
    if (w->isMaximized() || w->isMinimized()) w->showNormal();
    place();
    if (!show) return;
    switch (showCmd) {
    case SW_PLACE_HIDE:
        w->hide();
        break;
    case SW_PLACE_SHOWMAXIMIZED:
        w->show();
        place();
        w->showMaximized();
        break;
    case SW_PLACE_SHOWMINIMIZED:
    case 6:
    case 7:
        w->showMinimized();
        break;
    default:
        w->show();
        place();
        break;
    }
}

bool CWindowPlacement::Restore(unsigned stringId, fw::CWnd* window, bool keepSize, bool maximizeByDefault,
                               bool show)
{
    return Restore(app::LoadAppString(stringId), window, keepSize, maximizeByDefault, show);
}

bool CWindowPlacement::Restore(const QString& entry, fw::CWnd* window, bool keepSize, bool maximizeByDefault,
                               bool show)
{
    if (!window || !window->GetSafeHwnd()) return false;
    const QRect current = window->GetWindowRect();
    const QString section = WindowsSection();
    if (!Read(section, entry)) {
        showCmd = maximizeByDefault ? SW_PLACE_SHOWMAXIMIZED : SW_PLACE_SHOW;
        normal = Rect::From(current);
        maxX = maxY = 0;
        ApplyTo(window, show);
        Write(section, entry);
        return false;
    }
    const QRect desktop = DesktopRect();
    if (!normal.ToQRect().intersects(desktop)) {
        // A monitor that is gone: come up where created, leave the entry for when it is back.
        showCmd = SW_PLACE_SHOW;
        normal = Rect::From(current);
        maxX = maxY = 0;
        ApplyTo(window, show);
        return false;
    }
    const QRect stored = normal.ToQRect();
    if (keepSize && (stored.width() != current.width() || stored.height() != current.height())) {
        // The window's size changed since it was stored: keep the new size, centred.
        QRect centred(desktop.topLeft(), current.size());
        centred.translate((desktop.width() - current.width()) / 2, (desktop.height() - current.height()) / 2);
        normal = Rect::From(centred);
    } else if (showCmd == SW_PLACE_SHOWMAXIMIZED) {
        normal = Rect::From(current);
    }
    ApplyTo(window, show);
    showCmd = SW_PLACE_RESTORE;
    Write(section, entry);
    return true;
}

void CWindowPlacement::Save(unsigned stringId, fw::CWnd* window)
{
    Save(app::LoadAppString(stringId), window);
}

void CWindowPlacement::Save(const QString& entry, fw::CWnd* window)
{
    if (!window || !window->GetSafeHwnd()) return;
    GetFrom(window);
    Write(WindowsSection(), entry);
}

void CWindowPlacement::InstallDialogPlacementStore()
{
    fw::CDialog::SetPlacementStore(fw::PlacementStore{
        [](const QString& name, fw::WINDOWPLACEMENT& out) {
            CWindowPlacement p;
            if (!p.Read(WindowsSection(), name) || !p.normal.ToQRect().intersects(DesktopRect()))
                return false;
            out.rcNormalPosition = p.normal.ToQRect();
            out.showCmd = p.showCmd;
            return true;
        },
        [](const QString& name, const fw::WINDOWPLACEMENT& placement) {
            CWindowPlacement p;
            p.Read(WindowsSection(), name);
            p.normal = Rect::From(placement.rcNormalPosition);
            p.showCmd = placement.showCmd;
            p.Write(WindowsSection(), name);
        }});
}
