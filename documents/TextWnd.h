// The MDI child frame of text documents: its own status bar with the caret's line and
// column, CAP, NUM, OVR and the READ mark of a read-only file, the message that flips
// the file's read-only attribute, and Maximise as filling the main window's client
// area instead of the maximised state. User-interface thread only.
#pragma once

#include "platform/framework/bars/StatusBar.h"
#include "platform/framework/docview/MDIChildWnd.h"

#include <QPointer>
#include <QStatusBar>
#include <QString>

class QLabel;


namespace documents {

class CTextDoc;

// Status-bar panes of a text frame, in order.
enum : fw::UINT
{
    ID_TEXT_STATUS_BAR = fw::ID_VIEW_STATUS_BAR,
    ID_INDICATOR_LINECOL = 59146, // "Ln %ld,Col %ld"
    ID_INDICATOR_CAPS = fw::ID_INDICATOR_CAPS,
    ID_INDICATOR_NUM = fw::ID_INDICATOR_NUM,
    ID_INDICATOR_OVR = fw::ID_INDICATOR_OVR,
    ID_INDICATOR_READ = 59147, // "READ"
};

// Flips the read-only attribute of the frame's file.
constexpr fw::UINT WM_TOGGLE_READONLY = 0x802D;

class CTextWnd : public fw::CMDIChildWnd {
    DECLARE_DYNCREATE(CTextWnd)
public:
    CTextWnd();
    ~CTextWnd() override;

    QStatusBar* GetStatusBar() const { return m_statusBar; }
    // The label of a pane (ID_INDICATOR_...), null when the bar has none.
    QLabel* GetPane(fw::UINT id) const;
    void SetPaneText(fw::UINT id, const QString& text);
    // Dimmed panes show their text greyed (OVR in insert mode).
    void SetPaneDimmed(fw::UINT id, bool dimmed);
    bool IsPaneDimmed(fw::UINT id) const;
    // READ while the document's file is read-only, four blanks otherwise.
    void RefreshReadPane();
    // CAP and NUM while the lock is on, blank otherwise.
    void RefreshKeyPanes();
    // The Maximise rule: a minimised (or maximised) window is restored first, then
    // sized to the MDI client area at (0, 0) in the normal state (from a restored
    // window once the main window's layout has settled, so from the event loop).
    void FillClientArea();

    // The size a new window is made at: room for columns x lines of the view's font and
    // at least the width its bars ask for, within the main window's client area. The
    // system's size for a new child window shows a few words of a line.
    void SizeForText(int columns, int lines);

    // Inverts the file's read-only attribute; FALSE without a path or attributes.
    fw::BOOL ToggleReadOnly();

    CTextDoc* GetTextDocument() const;

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnTimer(fw::UINT_PTR id) override;
    // System command Maximise takes the rule above; the rest go to the platform.
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    QPointer<QStatusBar> m_statusBar;
};

} // namespace documents
