// Window placement stored as one line of ten numbers per window.
#include "ui/WindowPlacement.h"

#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/framework/base/Wnd.h"
#include "platform/gdi/ScreenMetrics.h"
#include "ui/AppStrings.h"

#include <QEvent>
#include <QLayout>
#include <QMargins>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVariant>
#include <QWidget>
#include <cstdio>
#include <functional>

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

namespace {

bool PendingNormalRect(QWidget* w, CWindowPlacement::Rect* normal);

// What the window manager adds around the window in its normal state. A maximised window
// may be framed otherwise (borders dropped), so the normal state's frame, once seen, is
// the one its normal rectangle is taken with.
QMargins FrameMargins(QWidget* w)
{
    const QRect frame = w->frameGeometry(), inside = w->geometry();
    const QMargins now(inside.left() - frame.left(), inside.top() - frame.top(),
                       frame.right() - inside.right(), frame.bottom() - inside.bottom());
    constexpr const char* kNormalMargins = "lumetraNormalFrameMargins";
    if (!w->isWindow()) return QMargins();
    if (!w->isMaximized() && !w->isMinimized() && w->isVisible() && frame.size() != inside.size()) {
        w->setProperty(kNormalMargins, QVariant::fromValue(now));
        return now;
    }
    const QVariant seen = w->property(kNormalMargins);
    return seen.isValid() && (w->isMaximized() || w->isMinimized()) ? seen.value<QMargins>() : now;
}

} // namespace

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
    // A window that came up maximised and was never framed in its normal state still goes
    // back to the rectangle it was given: its normal geometry holds that outer rectangle as
    // its inside, and adding the frame to it would grow the rectangle at every start.
    if (special && w->isWindow() && PendingNormalRect(w, &normal)) return;
    const QRect client = special && w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
    const QMargins margins = FrameMargins(w);
    const QRect outer = client.marginsAdded(margins);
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

// Where a window not yet shown nor placed by anyone comes up: centred over the window it
// belongs to, as the system places a new dialog, or on the work area. Its position as
// created (the origin) is no place a user would look for it.
QRect CreatedRect(QWidget* w, const QRect& asCreated)
{
    if (!w->isWindow() || w->isVisible() || w->testAttribute(Qt::WA_Moved)) return asCreated;
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : gdi::WorkArea();
    QRect centred(QPoint(0, 0), asCreated.size());
    centred.moveCenter(over.center());
    return centred;
}

// What the window manager adds around the window: known once it is shown, else taken
// from the window it belongs to.
QSize ExpectedFrame(QWidget* w)
{
    auto added = [](QWidget* x) { return x->frameGeometry().size() - x->geometry().size(); };
    if (!w->isWindow()) return QSize(0, 0);
    if (w->isVisible()) return added(w);
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    return owner && owner->isVisible() ? added(owner) : QSize(0, 0);
}

// A window manager frames a new window only after it is shown: until then its frame adds
// nothing, and a window sized to the stored outer rectangle would come up larger by its
// title bar at every start. The place is taken once more when the frame is known and the
// window is in its normal state (for a maximised one, when it is first restored).
class FramedWatch : public QObject
{
public:
    FramedWatch(QWidget* w, std::function<QRect()> place, const QRect& placed)
        : QObject(w), m_window(w), m_place(std::move(place)), m_placed(placed)
    {
        w->installEventFilter(this);
    }

    bool Pending() const { return !m_done; }
    // The outer rectangle the window is to have once framed in its normal state.
    const QRect& Placed() const { return m_placed; }

    // A newer placement replaces this one.
    void Retire()
    {
        m_done = true;
        m_window->removeEventFilter(this);
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window) return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Show:
            break;
        case QEvent::Hide:
            if (!m_done) Retire(); // a window hidden again is placed anew when it comes back
            return false;
        default:
            return false;
        }
        if (m_done || m_window->isMaximized() || m_window->isMinimized() || !m_window->isVisible()) return false;
        if (m_window->frameGeometry().size() == m_window->geometry().size()) return false;
        Retire();
        m_place();
        return false;
    }

private:
    QWidget* m_window;
    std::function<QRect()> m_place;
    QRect m_placed;
    bool m_done = false;
};

void PlaceAgainWhenFramed(QWidget* w, const std::function<QRect()>& place, const QRect& placed)
{
    for (QObject* child : w->children())
        if (auto* old = dynamic_cast<FramedWatch*>(child)) old->Retire();
    if (w->frameGeometry().size() != w->geometry().size()) return; // framed already: the place was exact
    new FramedWatch(w, place, placed);
}

bool PendingNormalRect(QWidget* w, CWindowPlacement::Rect* normal)
{
    for (QObject* child : w->children())
        if (auto* watch = dynamic_cast<FramedWatch*>(child); watch && watch->Pending()) {
            *normal = CWindowPlacement::Rect::From(watch->Placed());
            return true;
        }
    return false;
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
        return outer;
    };
    if (w->isMaximized() || w->isMinimized()) w->showNormal();
    const QRect placed = place();
    if (w->isWindow()) PlaceAgainWhenFramed(w, place, placed);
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
    const QRect current =
        CreatedRect(w, QRect(w->isWindow() ? window->GetWindowRect().topLeft() : w->pos(), LaidOutSize(w)));
    const QString section = WindowsSection();
    const bool stored = Read(section, entry);
    if (!stored) {
        showCmd = maximizeByDefault ? SW_PLACE_SHOWMAXIMIZED : SW_PLACE_SHOW;
        normal = Rect::From(current);
        maxX = maxY = 0;
    } else {
        const QRect rect = normal.ToQRect();
        // The stored rectangle is the outer frame; a window not yet framed is compared as
        // framed like its owner, or a size kept would count as changed at every start.
        // Either way round: where no frame is added, the stored and the laid-out size agree.
        if (keepSize && rect.size() != current.size() + ExpectedFrame(w) && rect.size() != current.size()) {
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
    // A window that came up maximised (or is to, once shown) stays stored so: an entry of
    // "restore" would bring it back in its normal state after a start that never reached
    // its exit.
    if (stored && !(showCmd == SW_PLACE_SHOWMAXIMIZED && (w->isMaximized() || !show)))
        showCmd = SW_PLACE_RESTORE;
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
