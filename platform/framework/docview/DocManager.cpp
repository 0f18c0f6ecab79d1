// The document manager: template choice by confidence, File New/Open, Save All,
// Close All and the file-name prompt.
#include "platform/framework/docview/DocManager.h"

#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/View.h"
#include "platform/framework/docview/WinApp.h"

#include <QFileDialog>
#include <QFileInfo>

namespace fw {

namespace {
// Routes the file commands to the registered document templates, which list the open documents and
// create new ones. File Open prompts for a name and passes it to the application or, without one,
// straight to OpenDocumentFile, which has the templates rate the path and then either activates
// the open document or lets the best template load it. Registration order matters: it breaks ties,
// picks the type for File New and decides the default extension. The replaceable prompt handler is
// a function-local static, so all managers share it.
CDocManager::PromptHandler& Prompt()
{
    static CDocManager::PromptHandler handler;
    return handler;
}
} // namespace

CDocManager::CDocManager() = default;

CDocManager::~CDocManager()
{
    // The templates are deleted here, so each must come from new and must not be deleted by
    // whoever registered it.
    for (CDocTemplate* t : m_templateList)
        delete t;
}

void CDocManager::SetPromptHandler(PromptHandler handler) { Prompt() = std::move(handler); }

void CDocManager::AddDocTemplate(CDocTemplate* docTemplate)
{
    // Registering the same pointer twice would delete it twice in the destructor and count its
    // documents double.
    if (docTemplate && std::find(m_templateList.begin(), m_templateList.end(), docTemplate) == m_templateList.end())
        m_templateList.push_back(docTemplate);
}

int CDocManager::GetOpenDocumentCount() const
{
    int n = 0;
    for (CDocTemplate* t : m_templateList)
        n += static_cast<int>(t->GetDocuments().size());
    return n;
}

std::vector<CDocument*> CDocManager::GetDocuments() const
{
    std::vector<CDocument*> docs;
    for (CDocTemplate* t : m_templateList)
        docs.insert(docs.end(), t->GetDocuments().begin(), t->GetDocuments().end());
    return docs;
}

CDocument* CDocManager::OpenDocumentFile(const QString& path, BOOL makeVisible)
{
    QString name = path.trimmed();
    // Strips shell quoting: a quoted name with spaces loses both quotes, and anything after the
    // closing quote is cut off with it.
    if (name.startsWith(QLatin1Char('"')))
        name.remove(0, 1);
    if (const qsizetype q = name.lastIndexOf(QLatin1Char('"')); q >= 0)
        name.truncate(q);
    const QString full = name.isEmpty() ? QString() : QFileInfo(name).absoluteFilePath();

    CDocTemplate* best = nullptr;
    CDocument* open = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    for (CDocTemplate* t : m_templateList) {
        CDocument* matched = nullptr;
        const CDocTemplate::Confidence c = t->MatchDocType(full, matched);
        // Strictly greater, so among equal answers the earlier template wins: 3, 4, 4 picks the
        // second. Starting from noAttempt means a template that answers 0 is not chosen.
        if (c > bestMatch) {
            bestMatch = c;
            best = t;
        }
        if (c == CDocTemplate::yesAlreadyOpen) {
            open = matched;
            break;
        }
    }
    if (open) {
        if (makeVisible) {
            if (CView* view = open->GetFirstView()) {
                if (CFrameWnd* frame = view->GetParentFrame()) {
                    frame->ActivateFrame();
                    // The document's frame may sit inside a main frame, which then has to be
                    // activated too; a frame that is its own top level is not activated twice.
                    if (CFrameWnd* top = frame->GetTopLevelFrame(); top && top != frame)
                        top->ActivateFrame();
                }
            }
        }
        return open;
    }
    if (!best) {
        AfxMessageBox(QStringLiteral("Failed to open document."), MB_ICONEXCLAMATION);
        return nullptr;
    }
    return best->OpenDocumentFile(full, makeVisible);
}

BOOL CDocManager::SaveAllModified()
{
    for (CDocTemplate* t : m_templateList) {
        // The first Cancel ends the round; documents saved before it stay saved.
        if (!t->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL endSession)
{
    // Closing does not ask about changes, so a caller that wants the prompts runs SaveAllModified
    // first.
    for (CDocTemplate* t : m_templateList)
        t->CloseAllDocuments(endSession);
}

void CDocManager::OnFileNew()
{
    if (m_templateList.empty()) {
        AfxMessageBox(QStringLiteral("No document types are registered."), MB_ICONEXCLAMATION);
        return;
    }
    m_templateList.front()->OpenDocumentFile(QString());
}

void CDocManager::OnFileOpen()
{
    QString name;
    if (!DoPromptFileName(name, QStringLiteral("Open"), 0, TRUE, nullptr))
        return;
    if (CWinApp* app = AfxGetApp())
        app->OpenDocumentFile(name);
    else
        OpenDocumentFile(name);
}

QStringList CDocManager::BuildFilters(CDocTemplate* only, BOOL, QString* defaultExt) const
{
    QStringList filters;
    auto add = [&](CDocTemplate* t) {
        QString filterName, filterExt;
        if (t->GetDocString(filterName, CDocTemplate::filterName) &&
            t->GetDocString(filterExt, CDocTemplate::filterExt)) {
            // The filter name carries its pattern for the dialog, as "Name (*.ext)".
            filters << (filterName.contains(QLatin1Char('(')) ? filterName
                                                              : filterName + QStringLiteral(" (*") + filterExt + ")");
            // Later templates leave the extension alone, so when all are listed the first one with
            // both filter strings decides it.
            if (defaultExt && defaultExt->isEmpty())
                *defaultExt = filterExt;
        }
    };
    if (only)
        add(only);
    else
        for (CDocTemplate* t : m_templateList)
            add(t);
    filters << QStringLiteral("All Files (*.*)");
    return filters;
}

BOOL CDocManager::DoPromptFileName(QString& fileName, const QString& title, DWORD, BOOL openFileDialog,
                                   CDocTemplate* docTemplate, int* chosenType)
{
    if (chosenType)
        *chosenType = 0; // the framework's templates carry no file types
    QString defaultExt;
    const QStringList filters = BuildFilters(docTemplate, openFileDialog, &defaultExt);
    // The handler comes before the suppression test, so a scripted run with message boxes off can
    // still supply a name.
    if (Prompt())
        return Prompt()(fileName, openFileDialog, filters);
    if (MessageBoxService::IsSuppressed() || MessageBoxService::IsPolicyActive())
        return FALSE; // nobody to ask
    QWidget* owner = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
    const QString filter = filters.join(QStringLiteral(";;"));
    QString chosen = openFileDialog ? QFileDialog::getOpenFileName(owner, title, fileName, filter)
                                    : QFileDialog::getSaveFileName(owner, title, fileName, filter);
    if (chosen.isEmpty())
        return FALSE;
    // The extension carries its own dot: "run" with ".kxd" becomes "run.kxd", while "run.txt"
    // already has a suffix and is kept.
    if (!openFileDialog && QFileInfo(chosen).suffix().isEmpty() && !defaultExt.isEmpty())
        chosen += defaultExt;
    fileName = chosen;
    return TRUE;
}

} // namespace fw
