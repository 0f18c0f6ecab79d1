// The program's multi-document template: picks files by extension only (a name
// without one goes to the default data-file type) and keeps a macro being
// recorded open when all its documents close. User-interface thread.
#pragma once

#include "platform/framework/docview/MultiDocTemplate.h"

class CQVDocTemplate : public fw::CMultiDocTemplate
{
    DECLARE_DYNAMIC(CQVDocTemplate)
public:
    CQVDocTemplate(fw::UINT nIDResource, const QString& docStrings, const fw::CRuntimeClass* docClass,
                   const fw::CRuntimeClass* frameClass, const fw::CRuntimeClass* viewClass);

    Confidence MatchDocType(const QString& path, fw::CDocument*& matched) override;
    void CloseAllDocuments(fw::BOOL endSession) override;
    // The data-file type of a data template; 0 for the others.
    virtual int GetFileType() const { return 0; }
};
