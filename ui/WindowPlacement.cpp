// Window placement stored as one line of ten numbers per window.
#include "ui/WindowPlacement.h"

#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/framework/base/Wnd.h"
#include "platform/gdi/ScreenMetrics.h"
#include "ui/AppStrings.h"

#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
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
    return gdi::WorkArea();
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
    // A child window (an MDI window) keeps its place in its parent's client area, where it
    // is put back: in screen coordinates it would move by the area's offset at each start.
    normal = Rect::From(w->isWindow() ? outer : client);
}

namespace {

// The size the window has once laid out: a window not yet shown has its layout's size,
// not the size it was created with.
// The area a window is fitted into: the work area for a top-level window, the visible
// client area of its parent for a child window.
QRect FittingArea(QWidget* w)
{
    if (w->isWindow() || !w->parentWidget()) return gdi::WorkArea();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
        if (QMdiArea* area = sub->mdiArea()) return area->viewport()->rect();
    return w->parentWidget()->rect();
}

QSize LaidOutSize(QWidget* w)
{
    if (w->isVisible()) return w->frameGeometry().size();
    if (QLayout* layout = w->layout()) layout->activate();
    QSize size = w->size();
    if (!w->testAttribute(Qt::WA_Resized) && w->sizeHint().isValid()) size = w->sizeHint();
    return size.expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
}

} // namespace

void CWindowPlacement::ApplyTo(fw::CWnd* window, bool show) const
{
    QWidget* w = window ? window->GetSafeHwnd() : nullptr;
    if (!w) return;
    const QRect r = normal.ToQRect();
    // The stored rectangle is the outer frame; the frame's margins are known once the window
    // is shown. Fitted again each time, so the frame never reaches past the work area.
    auto place = [w, r] {
        const QSize margins = w->frameGeometry().size() - w->geometry().size();
        const QSize minimum = w->minimumSizeHint().expandedTo(w->minimumSize()) + margins;
        const QRect outer = gdi::FitInArea(r, FittingArea(w), minimum, LaidOutSize(w) + margins);
        w->move(outer.topLeft());
        w->resize((outer.size() - margins).expandedTo(QSize(1, 1)));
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
    QWidget* w = window ? window->GetSafeHwnd() : nullptr;
    if (!w) return false;
    const QRect desktop = DesktopRect();
    const QRect current(w->isWindow() ? window->GetWindowRect().topLeft() : w->pos(), LaidOutSize(w));
    const QString section = WindowsSection();
    const bool stored = Read(section, entry);
    if (!stored) {
        showCmd = maximizeByDefault ? SW_PLACE_SHOWMAXIMIZED : SW_PLACE_SHOW;
        normal = Rect::From(current);
        maxX = maxY = 0;
    } else {
        const QRect rect = normal.ToQRect();
        if (keepSize && rect.size() != current.size()) {
            // The window's size changed since it was stored: keep the new size, centred.
            QRect centred(desktop.topLeft(), current.size());
            centred.translate((desktop.width() - current.width()) / 2,
                              (desktop.height() - current.height()) / 2);
            normal = Rect::From(centred);
        } else if (showCmd == SW_PLACE_SHOWMAXIMIZED) {
            normal = Rect::From(current);
        }
    }
    ApplyTo(window, show);
    // What is written is what the window got, never the stored numbers again.
    const QRect applied(w->isVisible() ? w->frameGeometry().topLeft() : w->pos(),
                        w->isVisible() ? w->frameGeometry().size() : w->size());
    if (!w->isMaximized() && !w->isMinimized()) normal = Rect::From(applied);
    if (stored) showCmd = SW_PLACE_RESTORE;
    Write(section, entry);
    return stored;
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
            // The dialog fits the rectangle into the work area when it applies it.
            if (!p.Read(WindowsSection(), name)) return false;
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
