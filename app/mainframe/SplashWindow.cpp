// Splash window.
#include "app/mainframe/SplashWindow.h"

#include "app/mainframe/Version.h"

#include "platform/framework/docview/WinApp.h"

#include <QAction>
#include <QApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

using namespace fw;

namespace {

// Puts up one picture window at start-up and takes it down again after a time limit or on the
// user's first input. ShowSplash creates the object and records it in g_splash; the timer, the
// message hook and the shortcut filter each end in HideSplash. That clears g_splash before it
// destroys the window, and the destroyed window deletes its own object. A null g_splash therefore
// means that there is nothing to hide.
bool g_enabled = true;
CSplashWindow* g_splash = nullptr;

class SplashWidget : public QWidget
{
public:
    SplashWidget(QWidget* owner, const QImage& image)
        : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          m_image(image)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFixedSize(image.size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
};

// The window whose shortcut it is: a menu's item is its menu bar's window's.
QWidget* ShortcutWindow(QObject* owner)
{
    // A failed cast gives null, so an owner that is no widget, shortcut or action ends as null.
    QWidget* widget = qobject_cast<QWidget*>(owner);
    if (auto* shortcut = qobject_cast<QShortcut*>(owner)) widget = qobject_cast<QWidget*>(shortcut->parent());
    // An action can sit in several places; the first widget among them decides.
    if (auto* action = qobject_cast<QAction*>(owner))
        for (QObject* o : action->associatedObjects())
            if ((widget = qobject_cast<QWidget*>(o))) break;
    // A menu is a window of its own, so window() would stop at it; climbing past nested menus
    // reaches the window that holds them.
    while (qobject_cast<QMenu*>(widget))
        widget = widget->parentWidget();
    return widget ? widget->window() : nullptr;
}

// A key that is a shortcut (F1, an accelerator, Alt and a menu's letter) never comes as a
// key press: the shortcut takes it before any window, and the splash's message hook never
// sees it. While the splash shows, such a key removes it, and the main window's shortcut
// does not act; a dialog's (opened meanwhile) still does.
class SplashKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, the filter sees the events of its objects; without a
        // splash they pass untouched.
        if (event->type() != QEvent::Shortcut || !g_splash) return false;
        CWnd* main = AfxGetMainWnd();
        const bool mains = main && ShortcutWindow(watched) == main->GetSafeHwnd();
        HideSplash();
        // True ends the event here, so the main window's command does not run; false lets a
        // dialog's shortcut go on.
        return mains;
    }
};

void WatchKeys()
{
    // The application owns the filter; when it goes, the QPointer turns null instead of dangling.
    static QPointer<SplashKeys> keys;
    if (keys || !qApp) return;
    keys = new SplashKeys(qApp);
    qApp->installEventFilter(keys);
}

} // namespace

CSplashWindow::CSplashWindow() : m_bitmap(MakeBitmap()) {}

CSplashWindow::~CSplashWindow()
{
    // Covers a deletion that did not come through HideSplash; the comparison leaves another
    // splash's pointer alone.
    if (g_splash == this) g_splash = nullptr;
}

QImage CSplashWindow::MakeBitmap()
{
    QImage image(420, 240, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, image.height());
    g.setColorAt(0.0, QColor(12, 28, 60));
    g.setColorAt(1.0, QColor(2, 6, 18));
    // A new QImage has undefined pixels, so the gradient must cover it before the text.
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont title(QStringLiteral("Liberation Sans"), 28, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(0, 50, image.width(), 60), Qt::AlignCenter, QStringLiteral("Lumetra/32"));
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 11));
    p.drawText(QRect(0, 110, image.width(), 30), Qt::AlignCenter,
               QStringLiteral("Imaging workstation for scientific CCD cameras"));
    // The notice line: transparent, white, bottom-aligned at a third of the width.
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    // The point is the text's baseline start: 420 / 3 = 140 across and 240 - 6 = 234 down.
    p.drawText(image.width() / 3, image.height() - 6, QStringLiteral("Version %1  Quillan").arg(QLatin1String(app::kProductVersion)));
    return image;
}

QWidget* CSplashWindow::CreateWidget(QWidget* parent, const CREATESTRUCT&)
{
    return new SplashWidget(parent, m_bitmap);
}

bool CSplashWindow::CreateSplash(CWnd* parent)
{
    if (m_bitmap.isNull()) return false;
    const QRect rect(0, 0, m_bitmap.width(), m_bitmap.height());
    if (!Create(QString(), WS_POPUP | WS_VISIBLE, rect, parent, 0)) return false;
    QWidget* w = GetSafeHwnd();
    QWidget* owner = parent ? parent->GetSafeHwnd() : nullptr;
    const QRect around =
        owner && owner->isVisible()
            ? owner->frameGeometry()
            : QRect(QPoint(0, 0), w->screen() ? w->screen()->geometry().size() : QSize(1024, 768));
    // On a bare 1024 x 768 area the centre is (511, 383), so a 420 x 240 splash goes to (301,
    // 263).
    w->move(around.center() - QPoint(w->width() / 2, w->height() / 2));
    // HideSplash deletes this object, so nothing after it may touch a member.
    MapMessage(WM_TIMER, [this](WPARAM id, LPARAM) -> LRESULT {
        if (id == kTimerId) HideSplash();
        return 0;
    });
    SetTimer(kTimerId, kShowMs);
    return true;
}

void CSplashWindow::PostNcDestroy()
{
    // The object must come from new, as in ShowSplash.
    delete this;
}

void EnableSplash(bool enable)
{
    g_enabled = enable;
}
bool IsSplashEnabled()
{
    return g_enabled;
}
CSplashWindow* CurrentSplash()
{
    return g_splash;
}

void ShowSplash(CWnd* parent)
{
    if (!g_enabled || g_splash) return;
    WatchKeys();
    auto* splash = new CSplashWindow;
    g_splash = splash;
    if (!splash->CreateSplash(parent)) {
        g_splash = nullptr;
        delete splash;
        return;
    }
    splash->UpdateWindow();
}

BOOL SplashPreTranslateMessage(MSG* msg)
{
    if (!g_splash || !msg) return FALSE;
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        HideSplash();
        return TRUE;
    default:
        return FALSE;
    }
}

void HideSplash()
{
    CSplashWindow* splash = g_splash;
    if (!splash) return;
    // Cleared first, so a nested call during the destruction returns at the null check.
    g_splash = nullptr;
    splash->KillTimer(CSplashWindow::kTimerId);
    splash->DestroyWindow(); // deletes the object
    if (CWnd* main = AfxGetMainWnd()) main->UpdateWindow();
}
