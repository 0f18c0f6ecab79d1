// The template of documents that each open in their own MDI child windows, with the
// per-template "Untitled" counter. UI thread only.
#pragma once

#include "platform/framework/docview/DocTemplate.h"

namespace fw {

class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    CMultiDocTemplate(UINT nIDResource, const QString& docStrings, const CRuntimeClass* docClass,
                      const CRuntimeClass* frameClass, const CRuntimeClass* viewClass);
    ~CMultiDocTemplate() override;

    const std::vector<CDocument*>& GetDocuments() const override { return m_docList; }
    void AddDocument(CDocument* doc) override;
    void RemoveDocument(CDocument* doc) override;
    // "<docName or Untitled><n>", the counter counting up per template from 1.
    void SetDefaultTitle(CDocument* doc) override;
    // No path: a new document (OnNewDocument); else OnOpenDocument. Without
    // makeVisible the document gets no frame. Null (and nothing left over) on failure.
    CDocument* OpenDocumentFile(const QString& path, BOOL makeVisible = TRUE) override;

    UINT m_nUntitledCount = 0;

protected:
    std::vector<CDocument*> m_docList;
};

} // namespace fw
