// A document template: binds a document class, a frame class and a view class with
// the "\n"-separated document strings, picks files by extension (MatchDocType) and
// creates documents with their frames. UI thread only.
#pragma once

#include "platform/framework/base/CmdTarget.h"

#include <QString>
#include <vector>

namespace fw {

class CDocument;
class CFrameWnd;

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    // Indexes of the document string.
    enum DocStringIndex {
        windowTitle = 0,
        docName = 1,
        fileNewName = 2,
        filterName = 3,
        filterExt = 4,
        regFileTypeId = 5,
        regFileTypeName = 6,
    };
    // MatchDocType answers.
    enum Confidence {
        noAttempt = 0,
        maybeAttemptForeign = 1,
        maybeAttemptNative = 2,
        yesAttemptForeign = 3,
        yesAttemptNative = 4,
        yesAlreadyOpen = 5,
    };

    ~CDocTemplate() override;

    UINT GetResourceID() const { return m_nIDResource; }
    // The field of the document string; FALSE when it is missing or empty.
    virtual BOOL GetDocString(QString& out, DocStringIndex index) const;
    void SetDocString(const QString& docString) { m_strDocStrings = docString; }
    const QString& GetDocStrings() const { return m_strDocStrings; }
    virtual void LoadTemplate();

    virtual void AddDocument(CDocument* doc);
    virtual void RemoveDocument(CDocument* doc);
    virtual const std::vector<CDocument*>& GetDocuments() const = 0;

    // Already open (5, doc set) > the filter extension matches (4) > foreign (3).
    virtual Confidence MatchDocType(const QString& path, CDocument*& matched);

    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
    virtual void SetDefaultTitle(CDocument* doc) = 0;
    virtual CDocument* OpenDocumentFile(const QString& path, BOOL makeVisible = TRUE) = 0;
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL endSession);

    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    // Shared menu of the documents' frames (null: the main menu).
    class QMenu* m_hMenuShared = nullptr;

protected:
    CDocTemplate(UINT nIDResource, const QString& docStrings, const CRuntimeClass* docClass,
                 const CRuntimeClass* frameClass, const CRuntimeClass* viewClass);

    UINT m_nIDResource;
    QString m_strDocStrings;
};

} // namespace fw
