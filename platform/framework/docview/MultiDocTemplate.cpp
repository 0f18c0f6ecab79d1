// Templates of documents with one MDI child window each.
#include "platform/framework/docview/MultiDocTemplate.h"

#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"

#include <QFileInfo>
#include <algorithm>

namespace fw {

// Builds the documents of one template and keeps the list of those still open. OpenDocumentFile
// runs in a fixed order: create the document, give it a frame if it is to be visible, fill it as
// new or from a path, and only then run the frame's first update. Whatever is still in m_docList
// when the template goes is deleted with it.
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, const QString& docStrings, const CRuntimeClass* docClass,
                                     const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : CDocTemplate(nIDResource, docStrings, docClass, frameClass, viewClass)
{
    LoadTemplate();
}

CMultiDocTemplate::~CMultiDocTemplate()
{
    // Documents still open are the template's to delete.
    const std::vector<CDocument*> docs = m_docList;
    // The list is emptied and each document's template pointer cleared before the delete, so a
    // document that reports its own closing cannot change the vector being walked.
    m_docList.clear();
    for (CDocument* doc : docs) {
        doc->SetDocTemplate(nullptr);
        delete doc;
    }
}

void CMultiDocTemplate::AddDocument(CDocument* doc)
{
    // Each document is listed at most once, which is why RemoveDocument needs to erase only one
    // entry.
    if (!doc || std::find(m_docList.begin(), m_docList.end(), doc) != m_docList.end())
        return;
    CDocTemplate::AddDocument(doc);
    m_docList.push_back(doc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* doc)
{
    auto it = std::find(m_docList.begin(), m_docList.end(), doc);
    if (it == m_docList.end())
        return;
    m_docList.erase(it);
    CDocTemplate::RemoveDocument(doc);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* doc)
{
    QString title;
    if (!GetDocString(title, docName))
        title = QStringLiteral("Untitled");
    // The number is taken before OnNewDocument runs, so a failed creation uses it up: after a
    // failed "Untitled3" the next document is "Untitled4".
    title += QString::number(++m_nUntitledCount);
    doc->SetTitle(title);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const QString& path, BOOL makeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        AfxMessageBox(QStringLiteral("Failed to create empty document."), MB_ICONEXCLAMATION);
        return nullptr;
    }
    // The frame must not take the document with it if its creation fails.
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE;
    CFrameWnd* frame = nullptr;
    if (makeVisible) {
        frame = CreateNewFrame(doc, nullptr);
        if (!frame) {
            AfxMessageBox(QStringLiteral("Failed to create empty document."), MB_ICONEXCLAMATION);
            delete doc;
            return nullptr;
        }
    }
    // Restored before the document is filled, because from here on a failure leaves the document's
    // deletion to the frame's teardown.
    doc->m_bAutoDelete = autoDelete;

    // Only one branch may free the document: deleting it here as well as through its frame would
    // free it twice.
    auto fail = [&]() -> CDocument* {
        if (frame) {
            frame->DestroyWindow(); // the last view going closes the document
        } else {
            delete doc;
        }
        return nullptr;
    };

    if (path.isEmpty()) {
        SetDefaultTitle(doc);
        if (!makeVisible)
            doc->m_bEmbedded = TRUE;
        if (!doc->OnNewDocument())
            return fail();
        if (!makeVisible)
            doc->SetModifiedFlag(FALSE);
    } else {
        if (!doc->OnOpenDocument(path))
            return fail();
        // The path is recorded only once loading has succeeded.
        doc->SetPathName(path);
    }
    if (frame)
        InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

} // namespace fw
