// The template of the data documents (native, TIFF and 8-bit TIFF): carries
// the data-file type, names new documents after the experiment's data file,
// and creates new files from a document-creation record. UI thread only.
#pragma once

#include "app/application/QVDocTemplate.h"

struct NewFileInfo;

class CPellamDocTemplate : public CQVDocTemplate
{
    DECLARE_DYNAMIC(CPellamDocTemplate)
public:
    CPellamDocTemplate(fw::UINT nIDResource, const QString& docStrings, const fw::CRuntimeClass* docClass,
                       const fw::CRuntimeClass* frameClass, const fw::CRuntimeClass* viewClass, int fileType);

    int GetFileType() const override { return m_fileType; }
    void SetFileType(int type) { m_fileType = type; }

    // Index 1 (document name) is the experiment's data-file name; TRUE when not empty.
    fw::BOOL GetDocString(QString& out, DocStringIndex index) const override;
    void InitialUpdateFrame(fw::CFrameWnd* frame, fw::CDocument* doc, fw::BOOL makeVisible = TRUE) override;
    // The document name, else "Untitled<n>" counted per template.
    void SetDefaultTitle(fw::CDocument* doc) override;
    fw::CDocument* OpenDocumentFile(const QString& path, fw::BOOL makeVisible = TRUE) override;
    // No path: a new file from openInfo (its name is the title); else the file is opened.
    virtual fw::CDocument* OpenDocumentFile(const QString& path, fw::BOOL makeVisible,
                                            const NewFileInfo* openInfo, fw::BOOL flag);

private:
    int m_fileType;
};
