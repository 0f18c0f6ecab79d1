// Snap-in host interface over the main frame.
#include "app/mainframe/SnapInHost.h"

#include "app/mainframe/MainFrameHost.h"
#include "app/mainframe/QVStatusBar.h"
#include "app/mainframe/SnapInFrame.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/MDIChildWnd.h"
#include "platform/framework/docview/View.h"
#include "platform/framework/docview/WinApp.h"

using namespace fw;

namespace {

// The window of the frame that shows the document's first view; null when the document
// is not open or has no view.
HWND FirstViewFrameWindow(CDocument* doc)
{
    CWinApp* app = AfxGetApp();
    if (!doc || !app || !app->GetDocManager()) return nullptr;
    // The document is matched by pointer value alone and is used only after a match, so a pointer
    // to a document that has since been closed is never followed; it matches nothing and the
    // answer is null.
    for (CDocTemplate* t : app->GetDocManager()->GetTemplates())
        for (CDocument* open : t->GetDocuments()) {
            if (open != doc) continue;
            // front() below needs at least one view, so an open document without views answers
            // null here.
            if (doc->GetViews().empty()) return nullptr;
            CFrameWnd* frame = doc->GetViews().front()->GetParentFrame();
            return frame ? frame->GetSafeHwnd() : nullptr;
        }
    return nullptr;
}

// The document template registered under a file-type id (as the document manager finds it).
CDocTemplate* FindTemplate(const QString& fileTypeId)
{
    CWinApp* app = AfxGetApp();
    if (!app || !app->GetDocManager()) return nullptr;
    // A template without a file-type string is passed over, and the first match wins. Ids are
    // compared without regard to case.
    for (CDocTemplate* t : app->GetDocManager()->GetTemplates()) {
        QString id;
        if (t->GetDocString(id, CDocTemplate::regFileTypeId) &&
            id.compare(fileTypeId, Qt::CaseInsensitive) == 0)
            return t;
    }
    return nullptr;
}

} // namespace

// Only a reference is kept, so the frame must outlive this object.
CSnapInHost::CSnapInHost(CSnapInFrame& frame) : m_frame(frame) {}

CSnapInHost::~CSnapInHost() = default;

com::HRESULT CSnapInHost::QueryInterface(const com::Guid& iid, void** out)
{
    if (!out) return com::E_POINTER;
    *out = nullptr;
    // *out has already been cleared, so a caller that ignores E_NOINTERFACE finds null and not a
    // stale pointer.
    if (iid != IID_ISnapInHost && iid != com::IID_IUnknown) return com::E_NOINTERFACE;
    *out = static_cast<ISnapInHost*>(this);
    AddRef();
    return com::S_OK;
}

std::uint32_t CSnapInHost::AddRef()
{
    return ++m_refs;
}

// The count stops at zero: an extra Release answers 0 instead of wrapping round to 4294967295.
// Reaching zero deletes nothing, as the frame owns the object.
std::uint32_t CSnapInHost::Release()
{
    return m_refs > 0 ? --m_refs : 0;
}

void CSnapInHost::SetStatusText(const QString& text)
{
    m_frame.SetMessageText(text);
}

HWND CSnapInHost::GetMainWindow()
{
    return m_frame.GetSafeHwnd();
}

// A null document asks for the active child window; a given document that is not open answers null
// and does not fall back to the active one.
HWND CSnapInHost::GetDocumentWindow(CDocument* doc)
{
    if (doc) return FirstViewFrameWindow(doc);
    CMDIChildWnd* active = m_frame.MDIGetActive();
    return active ? active->GetSafeHwnd() : nullptr;
}

// A null and an empty path both ask for the active child window. When the path lookup yields no
// document, FirstViewFrameWindow turns that null into a null window.
HWND CSnapInHost::GetFileWindow(const QString* path)
{
    if (path && !path->isEmpty()) return FirstViewFrameWindow(CPellamDoc::FindOpenDocumentByPath(*path));
    CMDIChildWnd* active = m_frame.MDIGetActive();
    return active ? active->GetSafeHwnd() : nullptr;
}

CDocument* CSnapInHost::OpenFile(const QString& path, const NewFileInfo* openRecord)
{
    CDocument* doc = nullptr;
    IMainFrameHost* host = MainFrameHost();
    // The main frame host gets the first try. The application opens the file when there is no host
    // or the host answers false, and that second route does not carry openRecord.
    if (!(host && host->OpenDocumentFile(path, true, openRecord, doc)))
        if (CWinApp* plain = AfxGetApp()) doc = plain->OpenDocumentFile(path);
    // The snap-in gets the call back only when the new window is laid out and painted.
    m_frame.PumpWaitingMessages();
    return doc;
}

std::int32_t CSnapInHost::GetMainClientRect(QRect* rect)
{
    if (rect) *rect = m_frame.GetClientRect();
    return 0;
}

// The remembered frame is only compared here, never dereferenced: the widget pointer clears itself
// when the widget dies, and the lookup by widget shows whether the same frame still owns it.
CFrameWnd* CSnapInHost::PrintWindow() const
{
    // A print window the user closed is forgotten: the widget must still be alive and
    // still belong to the frame remembered with it.
    if (!m_printFrame || !m_printWidget || CWnd::FromHandlePermanent(m_printWidget.data()) != m_printFrame)
        return nullptr;
    return m_printFrame;
}

CFrameWnd* CSnapInHost::GetPrintWindow()
{
    if (CFrameWnd* frame = PrintWindow()) return frame;
    // The old pair is dropped before anything can fail, so an early return below leaves no print
    // window remembered.
    m_printFrame = nullptr;
    m_printWidget = nullptr;
    CDocTemplate* print = FindTemplate(QStringLiteral("Pellam.PrintFile"));
    if (!print) return nullptr;
    CDocument* doc = print->OpenDocumentFile(QString(), TRUE);
    if (!doc || doc->GetViews().empty()) return nullptr;
    CFrameWnd* frame = doc->GetViews().front()->GetParentFrame();
    // The frame is remembered only once it has a window, because PrintWindow() needs a live widget
    // to confirm it later.
    if (!frame || !frame->GetSafeHwnd()) return nullptr;
    m_printFrame = frame;
    m_printWidget = frame->GetSafeHwnd();
    return frame;
}

void CSnapInHost::ClosePrintWindow()
{
    // The frame is fetched before the fields are cleared, since PrintWindow() reads them. They are
    // cleared before DestroyWindow, so a call arriving during the destruction does not get the
    // dying frame.
    CFrameWnd* frame = PrintWindow();
    m_printFrame = nullptr;
    m_printWidget = nullptr;
    if (frame) frame->DestroyWindow();
}

std::int32_t CSnapInHost::GetOpenDocumentCount()
{
    CWinApp* app = AfxGetApp();
    return app && app->GetDocManager() ? app->GetDocManager()->GetOpenDocumentCount() : 0;
}

// The argument is ignored and the result is 0 whether or not an application object exists.
std::int32_t CSnapInHost::CloseAllDocuments(std::int32_t)
{
    if (CWinApp* app = AfxGetApp()) app->CloseAllDocuments(FALSE);
    return 0;
}

BOOL CSnapInHost::ShowInfoBox(BOOL show)
{
    return m_frame.ShowInfoBox(show);
}

void CSnapInHost::ShowProgress(std::int16_t percent)
{
    // CSnapInFrame itself supplies no status bar, so without an override in the derived frame the
    // progress is dropped and SetPaneTextColored answers FALSE.
    if (CQVStatusBar* bar = m_frame.GetQVStatusBar()) bar->ShowProgress(percent);
}

BOOL CSnapInHost::SetPaneTextColored(int pane, int colorIndex, const QString& text)
{
    CQVStatusBar* bar = m_frame.GetQVStatusBar();
    return bar ? bar->SetPaneTextColored(pane, colorIndex, text) : FALSE;
}
