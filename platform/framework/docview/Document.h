// Base of every document: title, path, modified flag, the list of its views and the
// open/save/close protocol with the save prompt. Lives on the user-interface thread.
#pragma once

#include "platform/framework/base/CmdTarget.h"

#include <QString>
#include <vector>

class QIODevice;

namespace fw {

class CView;
class CFrameWnd;
class CDocTemplate;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    const QString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const QString& title); // also refreshes the frame titles
    const QString& GetPathName() const { return m_strPathName; }
    // Sets the path (made absolute) and the title (the file name); adds it to the
    // recent-file list when asked.
    virtual void SetPathName(const QString& path, BOOL addToMRU = TRUE);
    void ClearPathName() { m_strPathName.clear(); }

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    // Views in the order they were added.
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    CView* GetFirstView() const { return m_viewList.empty() ? nullptr : m_viewList.front(); }
    void AddView(CView* view);
    void RemoveView(CView* view);
    // OnUpdate(sender, hint, object) on every view but the sender.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
    // The last view is gone: closes the document (auto-delete documents).
    virtual void OnChangedViewList();

    virtual void DeleteContents();
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const QString& path);
    virtual BOOL OnSaveDocument(const QString& path);
    // Destroys every frame showing the document, then the contents, then the document.
    virtual void OnCloseDocument();
    virtual void PreCloseFrame(CFrameWnd* frame);
    // FALSE keeps a frame open (the last frame of a modified document asks first).
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    // Asks "Save changes to <name>?" (yes/no/cancel); FALSE only for cancel or a failed save.
    virtual BOOL SaveModified();
    // Saves under path, or asks for a name when path is empty or replace is false
    // (Save As). The file is replaced only once the new one is complete.
    virtual BOOL DoSave(const QString& path, BOOL replace = TRUE);
    virtual BOOL DoFileSave();
    // Content streaming of the default open and save (the base stores nothing).
    virtual BOOL Serialize(QIODevice& device, BOOL storing);

    // Called by the template once the document belongs to it.
    void SetDocTemplate(CDocTemplate* docTemplate) { m_pDocTemplate = docTemplate; }
    // Sends the command to the document, then to its template.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    void UpdateFrameCounts(); // window numbers of the frames (":1", ":2")

    BOOL m_bAutoDelete = TRUE; // deleted when the last view goes
    BOOL m_bEmbedded = FALSE;

protected:
    virtual void OnFileClose();
    virtual void OnFileSave();
    virtual void OnFileSaveAs();
    virtual void ReportSaveLoadException(const QString& path, BOOL saving);

    QString m_strTitle;
    QString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
    BOOL m_bModified = FALSE;
    bool m_closing = false;
};

} // namespace fw
