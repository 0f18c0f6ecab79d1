// Documents: views, update fan-out, the open/save/close protocol and the save prompt.
#include "platform/framework/docview/Document.h"

#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/View.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/File.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace fw {

// Ties a document to its views, its template and its file. Changes to the view list or title
// renumber the frames and refresh their captions, and losing the last view closes an auto-deleting
// document. Saving runs from the command through DoFileSave and DoSave, which finds a name, to
// OnSaveDocument, which writes through Serialize. OnCloseDocument tears down frames and views
// without asking, so SaveModified has to come first, and the object may be gone when it returns.
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::CDocument()
{
    MapCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
    MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
}

CDocument::~CDocument()
{
    // Views outliving their document must not reach back into it.
    for (CView* v : m_viewList)
        v->SetDocumentPointer(nullptr);
    m_viewList.clear();
    // RemoveDocument calls back into this object to clear the pointer, which works because the
    // members still exist here. The template must outlive the documents that point to it.
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const QString& title)
{
    m_strTitle = title;
    UpdateFrameCounts();
}

void CDocument::SetPathName(const QString& path, BOOL addToMRU)
{
    m_strPathName = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    // The title follows the path: "runs/a.kxd" is stored as an absolute path and titled "a.kxd".
    // An empty path clears the title too, so a caller that wants one sets it afterwards.
    SetTitle(QFileInfo(m_strPathName).fileName());
    if (addToMRU && !m_strPathName.isEmpty()) {
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(m_strPathName);
    }
}

void CDocument::AddView(CView* view)
{
    if (!view || std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end())
        return;
    m_viewList.push_back(view);
    view->SetDocumentPointer(this);
    OnChangedViewList();
}

void CDocument::RemoveView(CView* view)
{
    auto it = std::find(m_viewList.begin(), m_viewList.end(), view);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    view->SetDocumentPointer(nullptr);
    // Has to stay the last statement: when the last view goes, this call can close and delete the
    // document.
    OnChangedViewList();
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    // A copy: a view may close while it updates.
    const std::vector<CView*> views = m_viewList;
    for (CView* v : views) {
        // The lookup compares pointers without reading them, so a view removed earlier in the loop
        // is skipped. A null sender updates all the views.
        if (v != sender && std::find(m_viewList.begin(), m_viewList.end(), v) != m_viewList.end())
            v->OnUpdate(sender, hint, hintObject);
    }
}

void CDocument::OnChangedViewList()
{
    // While OnCloseDocument empties the list itself, m_closing keeps this from starting a second
    // close.
    if (m_viewList.empty() && m_bAutoDelete && !m_closing) {
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

void CDocument::UpdateFrameCounts()
{
    std::vector<CFrameWnd*> frames;
    for (CView* v : m_viewList) {
        CFrameWnd* f = v->GetParentFrame();
        // Several views can share one frame, for instance in a splitter, and the frame must count
        // once.
        if (f && std::find(frames.begin(), frames.end(), f) == frames.end())
            frames.push_back(f);
    }
    int n = 1;
    // Two frames get 1 and 2, a lone frame gets -1 for no number. The titles follow in a second
    // loop, once all the numbers are set.
    for (CFrameWnd* f : frames)
        f->m_nWindow = frames.size() > 1 ? n++ : -1;
    for (CFrameWnd* f : frames)
        f->OnUpdateFrameTitle(TRUE);
}

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    // Cleared directly and not through SetPathName, which would also blank the title.
    m_strPathName.clear();
    // Comes after DeleteContents, so that an override which marks the document while clearing it
    // does not leave a new document modified.
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReportSaveLoadException(path, FALSE);
        return FALSE;
    }
    // The old contents go only once the file is open, so an unreadable file leaves them as they
    // were.
    DeleteContents();
    SetModifiedFlag(TRUE); // dirty while loading, so a failure leaves it marked
    if (!Serialize(file, FALSE)) {
        DeleteContents();
        ReportSaveLoadException(path, FALSE);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const QString& path)
{
    // The old file stays until the new one is complete.
    QSaveFile file(path);
    // Each step runs only if the one before succeeded, and commit is what replaces the target.
    // After a failure the modified flag is untouched, so the changes still count as unsaved.
    if (!file.open(QIODevice::WriteOnly) || !Serialize(file, TRUE) || !file.commit()) {
        file.cancelWriting();
        ReportSaveLoadException(path, TRUE);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Succeeds without touching the device, so a document with data must override it; otherwise a save
// commits an empty file.
BOOL CDocument::Serialize(QIODevice&, BOOL) { return TRUE; }

void CDocument::ReportSaveLoadException(const QString& path, BOOL saving)
{
    if (saving) {
        AfxMessageBox(QStringLiteral("Failed to save document %1.").arg(QFileInfo(path).fileName()),
                      MB_ICONEXCLAMATION);
        return;
    }
    // The whole path and the system's reason: a file from the recent list may have lost its folder.
    QString text = QStringLiteral("Failed to open document %1.").arg(path);
    win32::File probe;
    // Opens the file again only to learn the system's reason. If this works, as when the file was
    // readable but Serialize failed, the message carries no reason.
    if (!probe.Open(path.toStdString(), win32::GENERIC_READ, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE,
                    win32::OPEN_EXISTING))
        text += QLatin1Char('\n') + QString::fromStdString(win32::SystemErrorText(win32::GetLastError()));
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

void CDocument::OnCloseDocument()
{
    if (m_closing)
        return;
    m_closing = true;
    // The frames go first; keep the document alive while they do.
    const BOOL autoDelete = m_bAutoDelete;
    // Without this, removing the last view could lead to deletion in the middle of the loop below.
    m_bAutoDelete = FALSE;
    while (!m_viewList.empty()) {
        CView* view = m_viewList.front();
        CFrameWnd* frame = view->GetParentFrame();
        if (frame) {
            PreCloseFrame(frame);
            frame->DestroyWindow();
        }
        // A view without frame, or one the frame left behind.
        if (!m_viewList.empty() && m_viewList.front() == view) {
            // Guarantees that the front view leaves the list on each pass, so the loop ends even
            // if destroying the frame did not remove it.
            RemoveView(view);
            if (view->IsWindow())
                view->DestroyWindow();
        }
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    // Nothing may touch a member after the delete. A document that is kept resets m_closing
    // instead, so it can be closed again later.
    if (m_bAutoDelete)
        delete this;
    else
        m_closing = false;
}

void CDocument::PreCloseFrame(CFrameWnd*) {}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame)
{
    // Only the last window of the document asks.
    for (CView* v : m_viewList) {
        // One view in another frame is enough to let this frame close unasked, since the document
        // stays open there.
        if (v->GetParentFrame() != frame)
            return TRUE;
    }
    return SaveModified();
}

BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    QString name = m_strPathName.isEmpty() ? m_strTitle : QFileInfo(m_strPathName).fileName();
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    switch (AfxMessageBox(QStringLiteral("Save changes to %1?").arg(name), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        // A save that fails or is cancelled returns FALSE, which stops the close just as Cancel
        // does.
        return DoFileSave();
    default:
        return TRUE; // IDNO: the changes are dropped with the document
    }
}

BOOL CDocument::DoFileSave()
{
    const QFileInfo info(m_strPathName);
    // A read-only file leads to the Save As prompt. The exists test is needed because isWritable
    // is also false for a missing file, which can simply be written at its path.
    if (m_strPathName.isEmpty() || (info.exists() && !info.isWritable()))
        return DoSave(QString());
    return DoSave(m_strPathName);
}

BOOL CDocument::DoSave(const QString& path, BOOL replace)
{
    QString newName = path;
    if (newName.isEmpty()) {
        newName = m_strPathName;
        if (replace && newName.isEmpty()) {
            // Suggests a name from the title: "Run1" with ".kxd" becomes "Run1.kxd", while
            // "Run1.KXD" is left as it is.
            newName = m_strTitle;
            QString ext;
            if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.isEmpty() &&
                !newName.endsWith(ext, Qt::CaseInsensitive))
                newName += ext;
        }
        CWinApp* app = AfxGetApp();
        CDocManager* manager = app ? app->GetDocManager() : nullptr;
        if (!manager ||
            !manager->DoPromptFileName(newName, replace ? QStringLiteral("Save As") : QStringLiteral("Save Copy As"),
                                       0, FALSE, m_pDocTemplate))
            return FALSE;
    }
    if (!OnSaveDocument(newName))
        return FALSE;
    // The document takes the new name only after a successful write; saving a copy keeps the old
    // one.
    if (replace)
        SetPathName(newName);
    return TRUE;
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    // May delete this object, so nothing can follow it.
    OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(QString()); }

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // The document's own handlers go first; the template sees only what they leave unhandled.
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

} // namespace fw
