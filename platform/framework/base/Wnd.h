// A window of the framework: wraps one QWidget and gives it Windows-style messages
// (SendMessage/PostMessage, WindowProc/OnWndMsg), command dispatch and child lookup
// by control id. Lives on the user-interface thread; SendMessage and PostMessage may
// be called from any thread.
#pragma once

#include "platform/framework/base/CmdTarget.h"
#include "platform/framework/base/Types.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

class QWidget;
class QMenu;

class QMouseEvent;

namespace fw {

// Key state (MK_ bits) and the WM_ message of a mouse event, as window messages carry them.
WPARAM MouseKeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
UINT MouseMessageOf(const QMouseEvent* e);

class CFrameWnd;
class WndBridge;

struct CREATESTRUCT {
    void* lpCreateParams = nullptr; // a CCreateContext* for frames and views
    CWnd* hwndParent = nullptr;
    UINT id = 0;
    QRect rect;
    DWORD style = 0;
    QString lpszName;
};

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;

    // --- creation and destruction ---
    // Creates the widget (CreateWidget) under pParent's client area, sends WM_CREATE
    // (OnCreate may refuse with -1) and applies WS_VISIBLE/WS_DISABLED.
    virtual BOOL Create(const QString& windowName, DWORD style, const QRect& rect, CWnd* pParent, UINT nID,
                        void* createParams = nullptr);
    // The same with a widget the caller made; the window owns it from now on.
    BOOL CreateFromWidget(QWidget* widget, CWnd* pParent, UINT nID, DWORD style = WS_CHILD | WS_VISIBLE,
                          void* createParams = nullptr);
    // Binds an existing widget without WM_CREATE; the window owns it.
    BOOL Attach(QWidget* widget);
    // Unbinds the widget and leaves it alive.
    QWidget* Detach();
    // Sends WM_DESTROY, destroys child windows, then WM_NCDESTROY and PostNcDestroy.
    // The widget is hidden at once and deleted when control returns to the event loop,
    // so a window may destroy itself from its own handlers.
    virtual BOOL DestroyWindow();

    QWidget* GetSafeHwnd() const { return m_hWnd.data(); }
    QWidget* widget() const { return m_hWnd.data(); }
    BOOL IsWindow() const { return m_hWnd != nullptr; }
    // Where child windows go (frames have a separate client area).
    virtual QWidget* GetClientWidget() const { return m_hWnd.data(); }

    // The window bound to a widget; a wrapper (deleted with the widget) when the widget has none.
    static CWnd* FromHandle(QWidget* widget);
    // The window bound to a widget, or null.
    static CWnd* FromHandlePermanent(const QWidget* widget);
    // Lets a helper widget (a floating holder) stand for this window in lookups.
    void AddWidgetAlias(QWidget* widget);

    // The window's program-wide number (what scripts receive as a window handle):
    // given on first request while the window exists, never given again, and dropped
    // when the window goes. 0 for an object without a window.
    std::int32_t GetWindowNumber();
    // The live window with that number, or null (a number whose window went finds nothing).
    static CWnd* FromWindowNumber(std::int32_t number);

    // --- ids and children ---
    UINT GetDlgCtrlID() const;
    void SetDlgCtrlID(UINT id);
    static UINT WidgetCtrlID(const QWidget* widget);
    static void SetWidgetCtrlID(QWidget* widget, UINT id);
    // The child (any depth) with this control id; dialogs override with their id table.
    virtual CWnd* GetDlgItem(UINT nID) const;
    CWnd* GetParent() const; // nearest ancestor with a window of its own
    CWnd* GetTopLevelParent() const;
    CFrameWnd* GetParentFrame() const;
    CFrameWnd* GetTopLevelFrame() const;
    virtual BOOL IsFrameWnd() const { return FALSE; }

    // --- state ---
    BOOL ShowWindow(int nCmdShow); // returns whether it was visible before
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE); // returns whether it was disabled before
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    void SetWindowText(const QString& text); // through WM_SETTEXT
    QString GetWindowText() const;           // through WM_GETTEXT
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const QRect& rect, BOOL repaint = TRUE);
    QRect GetWindowRect() const; // screen coordinates of the outer frame
    QRect GetClientRect() const; // (0, 0, width, height) of the client area
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    void SetFocus();
    void BringWindowToTop();
    DWORD GetStyle() const { return m_dwStyle; }
    BOOL ModifyStyle(DWORD remove, DWORD add);

    // --- messages ---
    // Runs WindowProc now on the user-interface thread. From another thread the
    // caller waits while the user-interface thread runs it. 0 when the window is gone.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message for the user-interface thread; FALSE when the window is gone.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // The messages posted to this window so far run now, in order (a dialog that ends
    // takes what its controls posted first); or are dropped (a dialog that is cancelled).
    void DeliverPostedMessages();
    void DiscardPostedMessages();
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);
    // The message being handled on this thread (empty MSG outside any handler).
    static const MSG* GetCurrentMessage();

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The command being carried out (0 when none): a window it opens knows what opened it.
    static UINT CurrentCommand();
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: low word id, high word code, lParam the control widget (0 for menus,
    // accelerators and commands the program sends).
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    LRESULT Default(); // DefWindowProc of the current message

    // Per-window message handlers (the message map's window-message entries).
    using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;
    void MapMessage(UINT message, MessageHandler handler);

    // Timers deliver WM_TIMER with the id in wParam.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);

    // Answers sends that wait from worker threads; the user-interface thread calls
    // this while it waits on something itself (see WaitWithMessages).
    static void ProcessSentMessages();
    // Waits for a kernel object on the user-interface thread while still answering
    // messages that worker threads send, so a worker sending to us cannot deadlock.
    static DWORD WaitWithSentMessages(win32::HANDLE object, DWORD milliseconds);
    // Runs call on the user-interface thread and waits for it, answered as sends are
    // (so modal loops and WaitWithSentMessages answer it too); on that thread it runs
    // at once. False when nobody answers any more: no application, or the queue closed.
    static bool CallOnUserInterfaceThread(const std::function<void()>& call);
    // Shut-down closes the queue: waiting and later calls from other threads fail.
    // Opening it on the user-interface thread also has that thread answer whenever
    // its dispatcher wakes.
    static void CloseSentQueue(bool closed = true);
    static bool IsUserInterfaceThread();

    // Deletes the object after WM_NCDESTROY (frames and views).
    BOOL m_bAutoDelete = FALSE;

protected:
    // Makes the widget of Create; the default is a plain QWidget.
    virtual QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

    virtual int OnCreate(CREATESTRUCT* cs);
    virtual void OnClose();
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void PostNcDestroy();
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnInitMenuPopup(QMenu* popup, UINT index, BOOL sysMenu);

    QPointer<QWidget> m_hWnd;
    DWORD m_dwStyle = 0;

private:
    friend class WndBridge;
    void BindWidget(QWidget* widget, bool owned);
    void UnbindWidget();
    void WidgetDestroyed();
    void DestroyChildren();
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    WndBridge* m_bridge = nullptr;
    std::map<UINT, MessageHandler> m_messageHandlers;
    bool m_ownsWidget = false;
    bool m_isWrapper = false;
    bool m_destroySent = false;
    bool m_inDestroy = false;
    std::int32_t m_windowNumber = 0;
    void DropWindowNumber();
    QString m_strText; // window text when no widget kind holds one
};

} // namespace fw
