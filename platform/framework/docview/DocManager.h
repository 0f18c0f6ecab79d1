// The document manager: the list of templates, File New / File Open, the choice of a
// template for a path, closing and saving all documents, and the file-name prompt.
// UI thread only.
#pragma once

#include "platform/framework/base/Types.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace fw {

class CDocTemplate;
class CDocument;

class CDocManager {
public:
    CDocManager();
    virtual ~CDocManager();

    // The manager owns its templates.
    virtual void AddDocTemplate(CDocTemplate* docTemplate);
    const std::vector<CDocTemplate*>& GetTemplates() const { return m_templateList; }
    int GetOpenDocumentCount() const;
    std::vector<CDocument*> GetDocuments() const;

    // The best template (first with the highest confidence); an open document under
    // the path is brought to the front and returned. Null with a message when no
    // template takes the extension.
    virtual CDocument* OpenDocumentFile(const QString& path, BOOL makeVisible = TRUE);
    // Asks every modified document; FALSE when one answered Cancel.
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL endSession);
    virtual void OnFileNew();
    virtual void OnFileOpen();

    // Asks for a file name (open or save dialog) with the filters of the templates.
    // FALSE when cancelled. Tests and scripts answer through SetPromptHandler.
    // chosenType, when given, receives the file type the manager gives the chosen
    // filter; 0 when the filter names none (all files), so the name decides.
    virtual BOOL DoPromptFileName(QString& fileName, const QString& title, DWORD flags, BOOL openFileDialog,
                                  CDocTemplate* docTemplate, int* chosenType = nullptr);
    using PromptHandler = std::function<BOOL(QString& fileName, BOOL openFileDialog, const QStringList& filters)>;
    static void SetPromptHandler(PromptHandler handler);

    // "Name (*.ext)" filters of the templates (one template or all), the all-files entry last.
    QStringList BuildFilters(CDocTemplate* only, BOOL openFileDialog, QString* defaultExt = nullptr) const;

protected:
    std::vector<CDocTemplate*> m_templateList;
};

} // namespace fw
