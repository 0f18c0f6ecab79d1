// Document templates: document strings, matching by extension, creation of
// documents and frames.
#include "platform/framework/docview/DocTemplate.h"

#include "platform/framework/docview/CreateContext.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"

#include <QFileInfo>

namespace fw {

// Supplies the common part of a template: reading the document strings, rating a path, and
// creating a document or a frame from the run-time classes. The list of documents belongs to
// derived classes, which expose it through GetDocuments; this base only sets and clears a
// document's back pointer. Overrides of AddDocument and RemoveDocument must keep that list in
// step, because CloseAllDocuments loops until it is empty.
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)

CDocTemplate::CDocTemplate(UINT nIDResource, const QString& docStrings, const CRuntimeClass* docClass,
                           const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass), m_nIDResource(nIDResource),
      m_strDocStrings(docStrings)
{
}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate() {}

BOOL CDocTemplate::GetDocString(QString& out, DocStringIndex index) const
{
    // Fields are found by position, so an empty one must keep its newline: in "Run\n\n\nRun
    // Files\n.kxd" index 4 gives ".kxd", while index 1 is empty and returns FALSE.
    const QStringList fields = m_strDocStrings.split(QLatin1Char('\n'));
    out = index < fields.size() ? fields[index] : QString();
    return !out.isEmpty();
}

void CDocTemplate::AddDocument(CDocument* doc)
{
    if (doc)
        doc->SetDocTemplate(this);
}

void CDocTemplate::RemoveDocument(CDocument* doc)
{
    // A document that has since been given to another template keeps that template's pointer.
    if (doc && doc->GetDocTemplate() == this)
        doc->SetDocTemplate(nullptr);
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(const QString& path, CDocument*& matched)
{
    matched = nullptr;
    const QString full = QFileInfo(path).absoluteFilePath();
    for (CDocument* doc : GetDocuments()) {
        // A document without a path is compared by its title, made absolute against the current
        // directory.
        const QString docPath =
            doc->GetPathName().isEmpty() ? QFileInfo(doc->GetTitle()).absoluteFilePath() : doc->GetPathName();
        if (docPath == full) {
            matched = doc;
            return yesAlreadyOpen;
        }
    }
    QString ext;
    if (GetDocString(ext, filterExt) && !ext.isEmpty()) {
        // Extensions compare without regard to case; the file name is case-sensitive.
        const QString name = QFileInfo(path).fileName();
        // The last dot counts and the stored extension must include it: "a.b.KXD" yields ".KXD",
        // which matches ".kxd".
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0 && name.mid(dot).compare(ext, Qt::CaseInsensitive) == 0)
            return yesAttemptNative;
    }
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    CObject* object = m_pDocClass->CreateObject();
    // The cast also fails for a class that is not a document; the object is then deleted because
    // nothing else owns it, and deleting null does nothing.
    auto* doc = dynamic_cast<CDocument*>(object);
    if (!doc) {
        delete object;
        return nullptr;
    }
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other)
{
    if (!m_pFrameClass)
        return nullptr;
    // Lives on the stack, so nothing reached through LoadFrame may keep a pointer to it after the
    // call.
    CCreateContext context;
    context.m_pCurrentFrame = other;
    context.m_pCurrentDoc = doc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CObject* object = m_pFrameClass->CreateObject();
    auto* frame = dynamic_cast<CFrameWnd*>(object);
    if (!frame) {
        delete object;
        return nullptr;
    }
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, AfxGetMainWnd(), &context)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible)
{
    if (frame)
        frame->InitialUpdateFrame(doc, makeVisible);
}

BOOL CDocTemplate::SaveAllModified()
{
    // A copy, because GetDocuments returns the live list, which may change while a document is
    // being asked.
    const std::vector<CDocument*> docs = GetDocuments();
    for (CDocument* doc : docs) {
        if (!doc->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    // Closing removes the document from the list.
    while (!GetDocuments().empty()) {
        CDocument* doc = GetDocuments().front();
        doc->OnCloseDocument();
        // Only the pointer value is compared, since the document may have deleted itself. Without
        // the removal a document that stays would remain at the front and the loop would not end.
        if (!GetDocuments().empty() && GetDocuments().front() == doc)
            RemoveDocument(doc); // a document that stayed (not auto-deleted) leaves the list
    }
}

} // namespace fw
