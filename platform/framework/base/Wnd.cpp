// Windows-style message delivery on Qt widgets: the bridge object turns widget
// events into messages, posted messages ride the Qt event queue, and sends from
// worker threads wait in a queue that the user-interface thread answers.
#include "platform/framework/base/Wnd.h"

#include "platform/framework/base/CmdUI.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>

namespace fw {

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace {

// Dynamic property that holds the address of the owning CWnd as an integer, so a widget leads back
// to its window without any lookup table.
const char* const kWndProperty = "fwWnd";
const char* const kIdProperty = "fwCtrlId";

// Every live window, so cross-thread sends and posts never reach a deleted one.
std::mutex g_liveMutex;
// Hold g_liveMutex for as long as the returned set is in use. The set is built on first call, so a
// window constructed during static initialisation already finds it.
std::unordered_set<const CWnd*>& LiveWindows()
{
    static std::unordered_set<const CWnd*> set;
    return set;
}

// Window numbers to their windows; numbers only ever grow.
std::map<std::int32_t, CWnd*>& NumberedWindows()
{
    static std::map<std::int32_t, CWnd*> map;
    return map;
}
// Guarded by g_liveMutex like the map above. It is incremented before use, so the first number is
// 1 and 0 stays free to mean "no number".
std::int32_t g_lastWindowNumber = 0;

// One waiting call from another thread. It lives on that thread's stack and the queue holds a bare
// pointer, so the caller must not return before done is set.
struct SentRequest {
    CWnd* target;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    // A call of CallOnUserInterfaceThread (no target window).
    const std::function<void()>* call = nullptr;
    // Tells a call that ran from one dropped by CloseSentQueue; done alone is set in both cases.
    bool answered = false;
};

// Guards the queue, the two flags below it and the result, done and answered fields of each queued
// request.
std::mutex g_sentMutex;
std::condition_variable g_sentDone;
std::deque<SentRequest*> g_sentQueue;
// Set at shut-down: nobody answers calls from other threads any more.
bool g_sentQueueClosed = false;
// Set once the user-interface thread's dispatcher answers the queue whenever it wakes.
bool g_answerOnWake = false;

// Messages being handled on this thread, innermost last. GetCurrentMessage and Default read the
// top entry.
thread_local std::vector<MSG> t_messageStack;

// Releases threads still waiting on a window that is going away. Their requests leave the queue
// with the initial result 0, so SendMessage returns 0 there instead of blocking forever.
void CompleteRequestsFor(const CWnd* wnd)
{
    std::lock_guard lock(g_sentMutex);
    bool any = false;
    for (auto it = g_sentQueue.begin(); it != g_sentQueue.end();) {
        if ((*it)->target == wnd && !(*it)->call) {
            (*it)->done = true;
            it = g_sentQueue.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    if (any)
        g_sentDone.notify_all();
}

// Keeps the message stack in step with the C++ call stack: the entry is popped on every way out,
// exceptions included, so nested sends uncover the outer message again.
struct MessageScope {
    MessageScope(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        MSG m;
        m.hwnd = wnd;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        m.time = win32::GetTickCount();
        t_messageStack.push_back(m);
    }
    ~MessageScope() { t_messageStack.pop_back(); }
};

// Saturates instead of wrapping: 40000 becomes 32767, while -5 is kept as 0xFFFB and reads back as
// -5 through a signed 16-bit cast.
WORD Clamp16(int v) { return static_cast<WORD>(static_cast<std::int16_t>(std::clamp(v, -32768, 32767))); }

// Fractions are cut toward zero before packing, so (10.7, 20.2) gives 10 in the low word and 20 in
// the high word.
LPARAM PointParam(const QPointF& p) { return MAKELPARAM(Clamp16(int(p.x())), Clamp16(int(p.y()))); }

} // namespace

// Builds the key-state bits of a mouse message. The left button held with Shift gives 0x0001 |
// 0x0004 = 0x0005.
WPARAM MouseKeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    WPARAM k = 0;
    if (buttons & Qt::LeftButton)
        k |= 0x0001;
    if (buttons & Qt::RightButton)
        k |= 0x0002;
    if (mods & Qt::ShiftModifier)
        k |= 0x0004;
    if (mods & Qt::ControlModifier)
        k |= 0x0008;
    if (buttons & Qt::MiddleButton)
        k |= 0x0010;
    return k;
}

// Maps button and event type to one message. A double click of the middle button comes out as a
// plain WM_MBUTTONDOWN, and other buttons give WM_NULL, which DeliverInput refuses.
UINT MouseMessageOf(const QMouseEvent* e)
{
    const bool dbl = e->type() == QEvent::MouseButtonDblClick;
    const bool up = e->type() == QEvent::MouseButtonRelease;
    switch (e->button()) {
    case Qt::LeftButton:
        return dbl ? WM_LBUTTONDBLCLK : up ? WM_LBUTTONUP : WM_LBUTTONDOWN;
    case Qt::RightButton:
        return dbl ? WM_RBUTTONDBLCLK : up ? WM_RBUTTONUP : WM_RBUTTONDOWN;
    case Qt::MiddleButton:
        return up ? WM_MBUTTONUP : WM_MBUTTONDOWN;
    default:
        return WM_NULL;
    }
}

// Lives on the user-interface thread beside the window: watches the widget's
// events and life, owns the timers, and is the target of queued deliveries.
class WndBridge : public QObject {
public:
    explicit WndBridge(CWnd* wnd) : m_wnd(wnd) {}

    void Watch(QWidget* w)
    {
        w->installEventFilter(this);
        // Covers the widget dying by itself, for instance together with its parent widget.
        // DestroyWindow cuts this connection through Unwatch first, so the later deletion of its
        // widget is not reported a second time.
        m_destroyedConnection = connect(w, &QObject::destroyed, this, [this] { m_wnd->WidgetDestroyed(); });
    }
    void Unwatch(QWidget* w)
    {
        if (w)
            w->removeEventFilter(this);
        disconnect(m_destroyedConnection);
    }

    // Runs before the widget sees the event. State changes are reported and then passed on with
    // false, while a close is swallowed, and input is swallowed when the window has a handler for
    // it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_wnd->m_hWnd.data())
            return false;
        switch (event->type()) {
        case QEvent::Close: {
            // While DestroyWindow is running, a close event goes straight to the widget; sending
            // WM_CLOSE again would ask a window that is already being taken down.
            if (m_wnd->m_inDestroy)
                return false;
            // The window decides: the default OnClose destroys it.
            event->ignore();
            // The default handling may delete the window, and the bridge with it, when the window
            // deletes itself. No member is touched after this call.
            m_wnd->SendMessage(WM_CLOSE);
            return true;
        }
        case QEvent::Resize: {
            auto* w = m_wnd->m_hWnd.data();
            // Minimized is tested first, so a window that reports both states counts as minimized.
            UINT type = SIZE_RESTORED;
            if (w->isMinimized())
                type = SIZE_MINIMIZED;
            else if (w->isMaximized())
                type = SIZE_MAXIMIZED;
            const QSize s = static_cast<QResizeEvent*>(event)->size();
            // Width goes in the low word and height in the high word, the order in which OnWndMsg
            // unpacks them for OnSize.
            m_wnd->SendMessage(WM_SIZE, type, MAKELPARAM(Clamp16(s.width()), Clamp16(s.height())));
            return false;
        }
        case QEvent::Move: {
            const QPoint p = static_cast<QMoveEvent*>(event)->pos();
            m_wnd->SendMessage(WM_MOVE, 0, MAKELPARAM(Clamp16(p.x()), Clamp16(p.y())));
            return false;
        }
        case QEvent::Show:
            m_wnd->SendMessage(WM_SHOWWINDOW, TRUE, 0);
            return false;
        case QEvent::Hide:
            m_wnd->SendMessage(WM_SHOWWINDOW, FALSE, 0);
            return false;
        case QEvent::FocusIn:
            m_wnd->SendMessage(WM_SETFOCUS, 0, 0);
            return false;
        case QEvent::FocusOut:
            m_wnd->SendMessage(WM_KILLFOCUS, 0, 0);
            return false;
        case QEvent::EnabledChange:
            m_wnd->SendMessage(WM_ENABLE, m_wnd->m_hWnd->isEnabled() ? TRUE : FALSE, 0);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Moves are picked out first because a move event carries no button, and
            // MouseMessageOf would turn it into WM_NULL.
            const UINT msg = event->type() == QEvent::MouseMove ? WM_MOUSEMOVE : MouseMessageOf(e);
            // The button that caused the event is added to those held, so a release still shows
            // the released button in the key state, although Qt no longer lists it in buttons().
            return DeliverInput(msg, MouseKeysOf(e->buttons() | e->button(), e->modifiers()),
                                PointParam(e->position()));
        }
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            // Key state sits in the low word and the signed turn in the high word: a delta of -120
            // is stored as 0xFF88. The position is in screen coordinates, unlike the widget
            // coordinates of the other mouse messages.
            const WPARAM wp =
                MAKEWPARAM(LOWORD(MouseKeysOf(e->buttons(), e->modifiers())), Clamp16(e->angleDelta().y()));
            return DeliverInput(WM_MOUSEWHEEL, wp, PointParam(e->globalPosition()));
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(event);
            const UINT msg = event->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
            // wParam carries the Qt key code, not a Windows virtual-key code, so handlers must
            // compare against Qt::Key values.
            return DeliverInput(msg, static_cast<WPARAM>(e->key()), e->isAutoRepeat() ? 0x40000000 : 0);
        }
        default:
            return false;
        }
    }

    // Input is only consumed when the window mapped the message.
    bool DeliverInput(UINT msg, WPARAM wp, LPARAM lp)
    {
        // Without a mapped handler the widget keeps its own behaviour. Overriding WindowProc or
        // OnWndMsg is not enough to receive input; the message must be registered with MapMessage.
        if (msg == WM_NULL || !m_wnd->m_messageHandlers.count(msg))
            return false;
        // The handler's result is ignored: once a handler exists, the widget does not see the
        // event. The handler may destroy the window, so only a constant is returned afterwards.
        m_wnd->SendMessage(msg, wp, lp);
        return true;
    }

    UINT_PTR SetTimer(UINT_PTR id, UINT ms)
    {
        // Looks up or inserts the slot by reference. Setting an id that is already running reuses
        // its QTimer and restarts it with the new interval rather than adding a second one.
        QTimer*& t = m_timers[id];
        if (!t) {
            t = new QTimer(this);
            connect(t, &QTimer::timeout, this, [this, id] { m_wnd->SendMessage(WM_TIMER, id, 0); });
        }
        // An interval of 0 is raised to 1 ms, since a zero QTimer would fire on every pass of the
        // event loop.
        t->start(static_cast<int>(std::max<UINT>(ms, 1)));
        return id;
    }
    bool KillTimer(UINT_PTR id)
    {
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            return false;
        delete it->second;
        m_timers.erase(it);
        return true;
    }
    void KillAllTimers()
    {
        for (auto& [id, t] : m_timers)
            delete t;
        m_timers.clear();
    }

private:
    CWnd* m_wnd;
    QMetaObject::Connection m_destroyedConnection;
    std::map<UINT_PTR, QTimer*> m_timers;
};

// ---------------------------------------------------------------------------

CWnd::CWnd()
{
    // A QObject belongs to the thread that creates it. A window constructed on a worker therefore
    // moves its bridge to the application's thread, so that posted messages and timers run there.
    m_bridge = new WndBridge(this);
    if (QCoreApplication::instance() && m_bridge->thread() != QCoreApplication::instance()->thread())
        m_bridge->moveToThread(QCoreApplication::instance()->thread());
    // The window is entered last, when its bridge exists, because PostMessage uses the bridge of
    // any window it finds in the set.
    std::lock_guard lock(g_liveMutex);
    LiveWindows().insert(this);
}

// Leaves the live set first, so no new send or post can reach the window, and then releases the
// senders already waiting. The bridge goes last because UnbindWidget still needs it, and its death
// drops posted messages. The destructor itself sends neither WM_DESTROY nor WM_NCDESTROY.
CWnd::~CWnd()
{
    {
        std::lock_guard lock(g_liveMutex);
        LiveWindows().erase(this);
    }
    DropWindowNumber();
    CompleteRequestsFor(this);
    // Both values are read before UnbindWidget clears them.
    QWidget* w = m_hWnd.data();
    const bool owned = m_ownsWidget;
    UnbindWidget();
    if (w && owned) {
        w->hide();
        w->deleteLater();
    }
    delete m_bridge;
}

// Without an application object every thread counts as the user-interface thread, so sends then
// run directly in the caller.
bool CWnd::IsUserInterfaceThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The owned flag decides whether DestroyWindow and the destructor delete the widget. Clearing
// m_destroySent lets a window that was destroyed and bound again receive WM_DESTROY once more.
void CWnd::BindWidget(QWidget* widget, bool owned)
{
    m_hWnd = widget;
    m_ownsWidget = owned;
    m_destroySent = false;
    widget->setProperty(kWndProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
    m_bridge->Watch(widget);
}

// Numbers are handed out on first request and dropped with the widget, so the same CWnd gets a
// fresh number after being bound again. 0 means there is no widget.
std::int32_t CWnd::GetWindowNumber()
{
    if (!m_hWnd)
        return 0;
    if (m_windowNumber == 0) {
        std::lock_guard lock(g_liveMutex);
        m_windowNumber = ++g_lastWindowNumber;
        NumberedWindows()[m_windowNumber] = this;
    }
    return m_windowNumber;
}

// A stale number gives null and not another window, since numbers are not reused.
CWnd* CWnd::FromWindowNumber(std::int32_t number)
{
    std::lock_guard lock(g_liveMutex);
    const auto it = NumberedWindows().find(number);
    return it != NumberedWindows().end() && it->second->m_hWnd ? it->second : nullptr;
}

void CWnd::DropWindowNumber()
{
    // Makes repeated calls harmless: the destructor calls this directly and again through
    // UnbindWidget.
    if (m_windowNumber == 0)
        return;
    std::lock_guard lock(g_liveMutex);
    NumberedWindows().erase(m_windowNumber);
    m_windowNumber = 0;
}

void CWnd::UnbindWidget()
{
    DropWindowNumber();
    QWidget* w = m_hWnd.data();
    m_bridge->Unwatch(w);
    m_bridge->KillAllTimers();
    // The property may have been redirected to another window in the meantime, for example by
    // AddWidgetAlias; only our own entry is cleared.
    if (w && FromHandlePermanent(w) == this)
        w->setProperty(kWndProperty, QVariant());
    m_hWnd = nullptr;
    m_ownsWidget = false;
}

// Finds an existing window and creates nothing, unlike FromHandle. Only the widget itself is
// looked at, not its parents.
CWnd* CWnd::FromHandlePermanent(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QVariant v = widget->property(kWndProperty);
    return v.isValid() ? reinterpret_cast<CWnd*>(v.value<quintptr>()) : nullptr;
}

// Makes a further widget resolve to this window. Its events are not watched and m_hWnd stays as it
// is.
void CWnd::AddWidgetAlias(QWidget* widget)
{
    if (widget)
        widget->setProperty(kWndProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
}

// May allocate. The wrapper does not own the widget; when the widget dies, WidgetDestroyed ends in
// PostNcDestroy, which deletes the wrapper because m_bAutoDelete is set. GetParent skips wrappers
// through m_isWrapper.
CWnd* CWnd::FromHandle(QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (CWnd* w = FromHandlePermanent(widget))
        return w;
    // The wrapper lives as long as the widget and deletes itself after it.
    auto* wrapper = new CWnd;
    wrapper->m_isWrapper = true;
    wrapper->m_bAutoDelete = TRUE;
    wrapper->BindWidget(widget, false);
    return wrapper;
}

// Called before any widget exists. An override may change the structure, and returning FALSE
// cancels the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

// Override point for windows that need a different widget class; returning null makes Create fail.
QWidget* CWnd::CreateWidget(QWidget* parent, const CREATESTRUCT&) { return new QWidget(parent); }

BOOL CWnd::Create(const QString& windowName, DWORD style, const QRect& rect, CWnd* pParent, UINT nID,
                  void* createParams)
{
    CREATESTRUCT cs;
    cs.lpszName = windowName;
    cs.style = style;
    cs.rect = rect;
    cs.hwndParent = pParent;
    cs.id = nID;
    cs.lpCreateParams = createParams;
    if (!PreCreateWindow(cs))
        return FALSE;
    // From here on the values come from cs and not from the arguments, so changes made by
    // PreCreateWindow take effect.
    QWidget* parentWidget = cs.hwndParent ? cs.hwndParent->GetClientWidget() : nullptr;
    QWidget* w = CreateWidget(parentWidget, cs);
    if (!w)
        return FALSE;
    if (!cs.lpszName.isEmpty())
        m_strText = cs.lpszName;
    return CreateFromWidget(w, cs.hwndParent, cs.id, cs.style, cs.lpCreateParams) ? TRUE : FALSE;
}

// Takes over a ready-made widget. Style, id and text are in place before WM_CREATE, and the window
// is shown only after WM_CREATE succeeds, so OnCreate can add children before anything is visible.
BOOL CWnd::CreateFromWidget(QWidget* widget, CWnd* pParent, UINT nID, DWORD style, void* createParams)
{
    if (!widget || m_hWnd)
        return FALSE;
    // A widget that already has a parent keeps it, and one without WS_CHILD stays a top-level
    // window even when pParent is given.
    if (pParent && pParent->GetClientWidget() && widget->parentWidget() == nullptr && (style & WS_CHILD))
        widget->setParent(pParent->GetClientWidget());
    m_dwStyle = style;
    BindWidget(widget, true);
    SetDlgCtrlID(nID);
    // Goes directly to the default handling, so a mapped WM_SETTEXT handler does not run before
    // WM_CREATE.
    if (!m_strText.isEmpty())
        DefWindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&m_strText));

    CREATESTRUCT cs;
    cs.lpCreateParams = createParams;
    cs.hwndParent = pParent;
    cs.id = nID;
    // OnCreate sees the widget's actual geometry, which need not equal the rectangle passed to
    // Create.
    cs.rect = widget->geometry();
    cs.style = style;
    cs.lpszName = m_strText;
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        // The caller still owns the object after a failed creation.
        const BOOL autoDelete = m_bAutoDelete;
        // DestroyWindow ends in PostNcDestroy, which would delete this object while its creator
        // still holds it.
        m_bAutoDelete = FALSE;
        DestroyWindow();
        m_bAutoDelete = autoDelete;
        return FALSE;
    }
    // OnCreate can report success and still have destroyed the window; that counts as a failed
    // creation.
    if (!m_hWnd)
        return FALSE;
    if (style & WS_DISABLED)
        m_hWnd->setEnabled(false);
    if (style & WS_VISIBLE)
        m_hWnd->show();
    return TRUE;
}

// Takes ownership: destroying the window later also deletes the widget. A widget already tied to a
// window, even just to a wrapper, is refused.
BOOL CWnd::Attach(QWidget* widget)
{
    if (!widget || m_hWnd || FromHandlePermanent(widget))
        return FALSE;
    BindWidget(widget, true);
    return TRUE;
}

// Gives the widget back alive and hands its ownership to the caller. No destroy messages are sent,
// but timers stop and the window number is dropped.
QWidget* CWnd::Detach()
{
    QWidget* w = m_hWnd.data();
    UnbindWidget();
    return w;
}

void CWnd::DestroyChildren()
{
    if (!m_hWnd)
        return;
    // Direct child windows only: each destroys its own children.
    std::vector<QPointer<QWidget>> kids;
    // The search is recursive because a child window may sit inside plain layout widgets.
    // GetParent then decides whether this window is its nearest real window.
    for (QWidget* w : m_hWnd->findChildren<QWidget*>()) {
        CWnd* c = FromHandlePermanent(w);
        if (!c || c == this)
            continue;
        if (c->GetParent() == this)
            kids.emplace_back(w);
    }
    // Destroying one child can take others with it, so the QPointer guards the widget and the
    // window is looked up afresh each time.
    for (const auto& k : kids) {
        if (CWnd* c = FromHandlePermanent(k))
            c->DestroyWindow();
    }
}

// WM_DESTROY goes out while the widget and its children still exist, then the children are
// destroyed, then WM_NCDESTROY follows. PostNcDestroy comes last because it may delete this
// object, so callers must not use a self-deleting window afterwards.
BOOL CWnd::DestroyWindow()
{
    // Refuses a second entry, such as a handler for WM_DESTROY calling DestroyWindow again.
    if (!m_hWnd || m_inDestroy)
        return FALSE;
    m_inDestroy = true;
    if (!m_destroySent) {
        m_destroySent = true;
        SendMessage(WM_DESTROY);
    }
    DestroyChildren();
    QWidget* w = m_hWnd.data();
    const bool owned = m_ownsWidget;
    // The widget may be in the middle of delivering one of its own events.
    if (w && owned) {
        // The event filter is still installed, so hiding a visible window sends WM_SHOWWINDOW with
        // FALSE between the two destroy messages.
        w->hide();
        if (w->parentWidget())
            w->setParent(nullptr); // leaves layouts and the MDI area at once
        w->deleteLater();
    }
    // Must come before UnbindWidget so that handlers of the last message can still reach the
    // widget; deleteLater has not freed it yet.
    if (w)
        SendMessage(WM_NCDESTROY);
    UnbindWidget();
    m_inDestroy = false;
    CompleteRequestsFor(this);
    PostNcDestroy();
    return TRUE;
}

// The hooks are called directly because SendMessage refuses WM_DESTROY without a widget. Handlers
// registered with MapMessage are therefore not run on this path; code that must see both paths
// belongs in OnDestroy and OnNcDestroy.
void CWnd::WidgetDestroyed()
{
    // The widget went with its parent: the window learns it afterwards.
    DropWindowNumber();
    m_hWnd = nullptr;
    m_bridge->KillAllTimers();
    m_ownsWidget = false;
    if (!m_destroySent) {
        m_destroySent = true;
        MessageScope scope(this, WM_DESTROY, 0, 0);
        OnDestroy();
    }
    {
        MessageScope scope(this, WM_NCDESTROY, 0, 0);
        OnNcDestroy();
    }
    CompleteRequestsFor(this);
    PostNcDestroy();
}

// The last step of both ways a window can end. Nothing may touch the object after it returns, as
// it may be gone.
void CWnd::PostNcDestroy()
{
    if (m_bAutoDelete)
        delete this;
}

// --- ids and children -------------------------------------------------------

UINT CWnd::WidgetCtrlID(const QWidget* widget)
{
    if (!widget)
        return 0;
    const QVariant v = widget->property(kIdProperty);
    return v.isValid() ? v.toUInt() : 0;
}

void CWnd::SetWidgetCtrlID(QWidget* widget, UINT id)
{
    if (widget)
        widget->setProperty(kIdProperty, id);
}

UINT CWnd::GetDlgCtrlID() const { return WidgetCtrlID(m_hWnd); }

void CWnd::SetDlgCtrlID(UINT id) { SetWidgetCtrlID(m_hWnd, id); }

// Searches all descendants, not just direct children, and returns the first match. A plain widget
// gets a wrapper from FromHandle, so this lookup can create a window object.
CWnd* CWnd::GetDlgItem(UINT nID) const
{
    if (!m_hWnd)
        return nullptr;
    for (QWidget* w : m_hWnd->findChildren<QWidget*>()) {
        if (WidgetCtrlID(w) == nID)
            return FromHandle(w);
    }
    return nullptr;
}

// Walks past plain container widgets and wrappers to the nearest real window, so the result can
// differ from the widget's direct parent.
CWnd* CWnd::GetParent() const
{
    if (!m_hWnd)
        return nullptr;
    for (QWidget* p = m_hWnd->parentWidget(); p; p = p->parentWidget()) {
        if (CWnd* w = FromHandlePermanent(p); w && !w->m_isWrapper)
            return w;
    }
    return nullptr;
}

// Returns this window itself when no window lies above it.
CWnd* CWnd::GetTopLevelParent() const
{
    const CWnd* top = this;
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        top = p;
    return const_cast<CWnd*>(top);
}

// --- state ------------------------------------------------------------------

BOOL CWnd::ShowWindow(int nCmdShow)
{
    // The result tells whether the window was visible before the call, not whether the call
    // succeeded.
    if (!m_hWnd)
        return FALSE;
    const BOOL wasVisible = m_hWnd->isVisible();
    switch (nCmdShow) {
    case SW_HIDE:
        m_hWnd->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        m_hWnd->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        m_hWnd->showMaximized();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        m_hWnd->showNormal();
        break;
    default:
        m_hWnd->show();
        break;
    }
    // Keeps the stored style in line with the request, as the style bits are held here and not in
    // the widget.
    if (nCmdShow == SW_HIDE)
        m_dwStyle &= ~WS_VISIBLE;
    else
        m_dwStyle |= WS_VISIBLE;
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_hWnd && m_hWnd->isVisible(); }

// Returns the previous state inverted: TRUE means the window was disabled before the call.
BOOL CWnd::EnableWindow(BOOL enable)
{
    if (!m_hWnd)
        return FALSE;
    const BOOL wasDisabled = !m_hWnd->isEnabled();
    m_hWnd->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd && m_hWnd->isEnabled(); }
BOOL CWnd::IsIconic() const { return m_hWnd && m_hWnd->isMinimized(); }
BOOL CWnd::IsZoomed() const { return m_hWnd && m_hWnd->isMaximized(); }

void CWnd::SetWindowText(const QString& text) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&text)); }

QString CWnd::GetWindowText() const
{
    QString text;
    // Goes through SendMessage so that a mapped WM_GETTEXT handler can supply the text; WPARAM(-1)
    // asks for it without a length limit.
    if (m_hWnd)
        const_cast<CWnd*>(this)->SendMessage(WM_GETTEXT, WPARAM(-1), reinterpret_cast<LPARAM>(&text));
    else
        text = m_strText;
    return text;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    MoveWindow(QRect(x, y, width, height), repaint);
}

void CWnd::MoveWindow(const QRect& rect, BOOL repaint)
{
    if (!m_hWnd)
        return;
    m_hWnd->setGeometry(rect);
    if (repaint)
        m_hWnd->update();
}

QRect CWnd::GetWindowRect() const
{
    if (!m_hWnd)
        return {};
    const QRect frame = m_hWnd->frameGeometry();
    // A child's frame is relative to its parent and must be mapped to the screen: (10, 20) in a
    // parent whose origin is at (100, 200) gives (110, 220). A top-level frame is already in
    // screen coordinates.
    const QPoint topLeft = m_hWnd->parentWidget() && !m_hWnd->isWindow()
                               ? m_hWnd->parentWidget()->mapToGlobal(frame.topLeft())
                               : frame.topLeft();
    return QRect(topLeft, frame.size());
}

// Measured on the client widget, which may be a different one from m_hWnd, and always placed at
// the origin.
QRect CWnd::GetClientRect() const
{
    QWidget* client = GetClientWidget();
    return client ? QRect(QPoint(0, 0), client->size()) : QRect();
}

// update() merely schedules painting, so several calls can merge into one; UpdateWindow below
// paints at once.
void CWnd::Invalidate(BOOL)
{
    if (m_hWnd)
        m_hWnd->update();
}

void CWnd::UpdateWindow()
{
    if (m_hWnd)
        m_hWnd->repaint();
}

void CWnd::SetFocus()
{
    if (m_hWnd)
        m_hWnd->setFocus(Qt::OtherFocusReason);
}

void CWnd::BringWindowToTop()
{
    if (m_hWnd) {
        m_hWnd->raise();
        m_hWnd->activateWindow();
    }
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add)
{
    const DWORD old = m_dwStyle;
    // Removal comes first, so a bit named in both masks ends up set: 0110 without 0010 plus 0001
    // gives 0101. Only the stored bits change; the widget is not touched.
    m_dwStyle = (m_dwStyle & ~remove) | add;
    return old != m_dwStyle;
}

// --- messages ---------------------------------------------------------------

const MSG* CWnd::GetCurrentMessage()
{
    static thread_local MSG empty;
    return t_messageStack.empty() ? &empty : &t_messageStack.back();
}

LRESULT CWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    MessageScope scope(this, message, wParam, lParam);
    return WindowProc(message, wParam, lParam);
}

// On the user-interface thread this is a plain nested call. From any other thread the request is
// queued and the caller blocks until it is answered or the window goes away.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsUserInterfaceThread()) {
        // A window without a widget takes no messages, apart from WM_NCDESTROY, the last one of
        // its life.
        if (!m_hWnd && message != WM_NCDESTROY)
            return 0;
        return Dispatch(message, wParam, lParam);
    }
    SentRequest request{this, message, wParam, lParam};
    {
        // Held until the request is queued, so the destructor cannot slip in between the check and
        // the push: it either sees the request and completes it, or has already left the set. Take
        // g_liveMutex before g_sentMutex wherever both are needed.
        std::lock_guard live(g_liveMutex);
        if (!LiveWindows().count(this) || !QCoreApplication::instance())
            return 0;
        std::lock_guard lock(g_sentMutex);
        g_sentQueue.push_back(&request);
        // Wake the user-interface thread; it answers every waiting send in order.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &CWnd::ProcessSentMessages, Qt::QueuedConnection);
    }
    std::unique_lock lock(g_sentMutex);
    // The predicate covers both an answer that came before the wait began and wake-ups meant for
    // other senders.
    g_sentDone.wait(lock, [&] { return request.done; });
    return request.result;
}

// Takes one request at a time and runs it without holding the queue lock, so a handler may itself
// send messages or enter this loop again.
void CWnd::ProcessSentMessages()
{
    if (!IsUserInterfaceThread())
        return;
    for (;;) {
        SentRequest* request = nullptr;
        {
            std::lock_guard lock(g_sentMutex);
            if (g_sentQueue.empty())
                return;
            request = g_sentQueue.front();
            g_sentQueue.pop_front();
        }
        if (request->call) {
            (*request->call)();
            std::lock_guard lock(g_sentMutex);
            request->answered = true;
            request->done = true;
            g_sentDone.notify_all();
            continue;
        }
        // Removed from the queue, so a window destroyed while handling cannot complete it twice.
        bool alive;
        {
            // A target that has left the live set is not called, and its sender gets 0.
            std::lock_guard live(g_liveMutex);
            alive = LiveWindows().count(request->target) != 0;
        }
        LRESULT result = alive ? request->target->SendMessage(request->message, request->wParam, request->lParam) : 0;
        // Once done is set and this lock is released, the sender may return and its request vanish
        // from the stack, so the request must not be touched after that.
        std::lock_guard lock(g_sentMutex);
        request->result = result;
        request->done = true;
        g_sentDone.notify_all();
    }
}

// Blocks until the call has run and returns true; false means it did not run, because the queue
// was closed or there was no event dispatcher. Storing a pointer to the caller's function works
// because the caller waits here.
bool CWnd::CallOnUserInterfaceThread(const std::function<void()>& call)
{
    if (IsUserInterfaceThread()) {
        call();
        return true;
    }
    SentRequest request{nullptr, 0, 0, 0};
    request.call = &call;
    {
        std::lock_guard lock(g_sentMutex);
        QCoreApplication* app = QCoreApplication::instance();
        QAbstractEventDispatcher* dispatcher = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
        // Checked under the same lock that CloseSentQueue takes, so a call is either refused here
        // or already queued when the closing pass drops the waiting ones.
        if (g_sentQueueClosed || !dispatcher)
            return false;
        g_sentQueue.push_back(&request);
        // Once the user-interface thread answers whenever its dispatcher wakes, waking it
        // hands nothing across but the queue, which this mutex guards.
        if (g_answerOnWake)
            dispatcher->wakeUp();
        else
            QMetaObject::invokeMethod(app, &CWnd::ProcessSentMessages, Qt::QueuedConnection);
    }
    std::unique_lock lock(g_sentMutex);
    g_sentDone.wait(lock, [&] { return request.done; });
    return request.answered;
}

// Opening the queue on the user-interface thread also hooks ProcessSentMessages to the dispatcher,
// once per process. Closing it refuses further calls and fails the waiting ones.
void CWnd::CloseSentQueue(bool closed)
{
    if (!closed && IsUserInterfaceThread() && QCoreApplication::instance()) {
        static std::once_flag hooked;
        std::call_once(hooked, [] {
            QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
            if (!dispatcher)
                return;
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, &CWnd::ProcessSentMessages,
                             Qt::DirectConnection);
            // Set after the connection is made: from then on a caller relies on wakeUp alone,
            // which would answer nothing without the hook.
            std::lock_guard lock(g_sentMutex);
            g_answerOnWake = true;
        });
    }
    std::lock_guard lock(g_sentMutex);
    g_sentQueueClosed = closed;
    if (!closed)
        return;
    // Calls still waiting are never answered: they fail instead of hanging.
    for (auto it = g_sentQueue.begin(); it != g_sentQueue.end();) {
        // Sends to windows stay in the queue; they are completed by ProcessSentMessages or when
        // their window ends.
        if ((*it)->call) {
            (*it)->done = true;
            it = g_sentQueue.erase(it);
        } else {
            ++it;
        }
    }
    g_sentDone.notify_all();
}

// Lets the user-interface thread wait for a worker that may itself be blocked in SendMessage; a
// plain wait would deadlock the two. On any other thread ProcessSentMessages returns at once and
// this is a simple polled wait.
DWORD CWnd::WaitWithSentMessages(win32::HANDLE object, DWORD milliseconds)
{
    const DWORD start = win32::GetTickCount();
    for (;;) {
        ProcessSentMessages();
        // Short slices bound how long a sender waits for its answer. They also make the timeout
        // coarse: with 12 ms and full slices, the wait ends after about 15.
        const DWORD r = win32::WaitForSingleObject(object, 5);
        if (r != win32::WAIT_TIMEOUT)
            return r;
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
        // 0x00000010 is 0x20, or 32 ms.
        if (milliseconds != win32::INFINITE && win32::GetTickCount() - start >= milliseconds)
            return win32::WAIT_TIMEOUT;
    }
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Held through the call below, so the bridge cannot be deleted by another thread while the
    // delivery is being queued.
    std::lock_guard live(g_liveMutex);
    if (!LiveWindows().count(this) || !QCoreApplication::instance())
        return FALSE;
    // Only the user-interface thread checks the widget here; posts from other threads leave that
    // to the check made at delivery.
    if (IsUserInterfaceThread() && !m_hWnd)
        return FALSE;
    // The bridge dies with the window, and Qt drops deliveries to a dead context.
    QMetaObject::invokeMethod(
        m_bridge,
        [this, message, wParam, lParam] {
            // Checked again on arrival, because the widget may have gone while the message waited.
            if (m_hWnd)
                Dispatch(message, wParam, lParam);
        },
        Qt::QueuedConnection);
    return TRUE;
}

// Handles this window's posted messages now, ahead of other events in the loop. Other windows are
// unaffected, as each has its own bridge.
void CWnd::DeliverPostedMessages()
{
    if (m_bridge && IsUserInterfaceThread())
        QCoreApplication::sendPostedEvents(m_bridge, QEvent::MetaCall);
}

// Drops this window's waiting posts without running them; the PostMessage calls that made them
// have already returned TRUE.
void CWnd::DiscardPostedMessages()
{
    if (m_bridge && IsUserInterfaceThread())
        QCoreApplication::removePostedEvents(m_bridge, QEvent::MetaCall);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep)
{
    if (!m_hWnd)
        return;
    // Without deep, only direct child widgets are searched, so a window inside a plain container
    // is missed, unlike in DestroyChildren.
    const auto option = deep ? Qt::FindChildrenRecursively : Qt::FindDirectChildrenOnly;
    std::vector<QPointer<QWidget>> targets;
    for (QWidget* w : m_hWnd->findChildren<QWidget*>(QString(), option)) {
        if (FromHandlePermanent(w))
            targets.emplace_back(w);
    }
    // Handlers may destroy windows further down the list, so each target is looked up again just
    // before its send.
    for (const auto& t : targets) {
        if (CWnd* w = FromHandlePermanent(t))
            w->SendMessage(message, wParam, lParam);
    }
}

// One handler per message; a later one replaces the earlier. For mouse and key messages the entry
// also makes the bridge take the event away from the widget.
void CWnd::MapMessage(UINT message, MessageHandler handler) { m_messageHandlers[message] = std::move(handler); }

// Mapped handlers and the On... hooks come first; DefWindowProc sees only what they leave
// unhandled.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

namespace {
UINT g_currentCommand = 0;
} // namespace

UINT CWnd::CurrentCommand()
{
    return g_currentCommand;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT dummy = 0;
    LRESULT& result = pResult ? *pResult : dummy;
    // Commands are settled before the handler table is searched, so a WM_COMMAND entry made with
    // MapMessage is not used here.
    if (message == WM_COMMAND) {
        const UINT outer = g_currentCommand;
        // A zero lParam marks a command rather than a control's notification, which leaves the
        // outer id in place. The old id is put back afterwards, so a command started inside
        // another does not hide it for good.
        if (lParam == 0 && LOWORD(wParam) != 0) g_currentCommand = LOWORD(wParam);
        const BOOL done = OnCommand(wParam, lParam);
        g_currentCommand = outer;
        if (done) {
            result = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (auto it = m_messageHandlers.find(message); it != m_messageHandlers.end()) {
        // Copy: the handler may replace itself or destroy the window.
        MessageHandler handler = it->second;
        result = handler(wParam, lParam);
        return TRUE;
    }
    switch (message) {
    case WM_CREATE:
        result = OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
        return TRUE;
    case WM_CLOSE:
        OnClose();
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return TRUE;
    case WM_NCDESTROY:
        OnNcDestroy();
        return TRUE;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_TIMER:
        OnTimer(wParam);
        return TRUE;
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        return TRUE;
    case WM_SETFOCUS:
        // The bridge sends focus messages with wParam 0, so for widget events the hook receives a
        // null window.
        OnSetFocus(reinterpret_cast<CWnd*>(wParam));
        return TRUE;
    case WM_KILLFOCUS:
        OnKillFocus(reinterpret_cast<CWnd*>(wParam));
        return TRUE;
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(reinterpret_cast<QMenu*>(wParam), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const QString*>(lParam);
        // A null pointer sets an empty text. The copy also keeps the value stable if the caller's
        // string is changed by signals the widget emits.
        const QString value = text ? *text : QString();
        m_strText = value;
        QWidget* w = m_hWnd.data();
        if (!w)
            return TRUE;
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(value);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(value);
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(value);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(value);
        else
            w->setWindowTitle(value);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<QString*>(lParam);
        if (!out)
            return 0;
        QWidget* w = m_hWnd.data();
        // The stored text is just the fallback for a window without a widget; otherwise the widget
        // is asked, so what a user typed into a line edit is returned.
        QString value = m_strText;
        if (auto* label = qobject_cast<QLabel*>(w))
            value = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            value = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            value = edit->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            value = group->title();
        else if (w)
            value = w->windowTitle();
        // wParam is the largest number of characters wanted: 3 turns "Hello" into "Hel" and the
        // result is 3. No room for a terminator is counted.
        if (wParam != WPARAM(-1) && value.size() > qsizetype(wParam))
            value.truncate(qsizetype(wParam));
        *out = value;
        return value.size();
    }
    case WM_GETTEXTLENGTH:
        return GetWindowText().size();
    default:
        return 0;
    }
}

// For use inside a handler: applies the default handling to the message being handled, with its
// original parameters. It goes straight to DefWindowProc, so the On... hooks are not called.
LRESULT CWnd::Default()
{
    const MSG* m = GetCurrentMessage();
    return DefWindowProc(m->message, m->wParam, m->lParam);
}

// With lParam 0 the high word is ignored and CN_COMMAND is used. Otherwise wParam 0x00010064 is
// routed as notification 1 from control 100, without the check for a disabled item.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    if (lParam == 0) {
        if (nID == 0)
            return FALSE;
        // A command whose item is disabled at this moment does not run.
        CCmdUI state;
        state.m_nID = nID;
        // The command is held back only if someone answered the state query and left the item
        // disabled; with no answer it goes on to be routed.
        if (OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr) && !state.m_bEnabled)
            return FALSE;
        nCode = CN_COMMAND;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Returns 0 when there is no widget, so no timer was started. Timers do not outlive the binding:
// UnbindWidget and WidgetDestroyed remove them.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs) { return m_hWnd ? m_bridge->SetTimer(id, elapseMs) : 0; }

BOOL CWnd::KillTimer(UINT_PTR id) { return m_bridge->KillTimer(id); }

// An override that returns -1 makes CreateFromWidget destroy the window and report failure.
int CWnd::OnCreate(CREATESTRUCT*) { return 0; }
// Override this without calling the base to keep the window open, for example after asking the
// user; the widget's own close event has already been ignored.
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnDestroy() {}
void CWnd::OnNcDestroy() {}
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnShowWindow(BOOL, UINT) {}
void CWnd::OnSetFocus(CWnd*) {}
void CWnd::OnKillFocus(CWnd*) {}
void CWnd::OnInitMenuPopup(QMenu*, UINT, BOOL) {}

} // namespace fw
